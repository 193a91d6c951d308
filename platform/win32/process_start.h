#pragma once
// The one way the Windows side starts a program that it later waits for: CreateProcessW
// with the options' standard handles, environment block and flags, its handle kept so
// that wait_process, poll_process and kill_process find it.
#include <filesystem>
#include <string>

#include "platform/process.h"
#include "wide.h"

namespace zelm::platform::win32 {

// Starts `program` with the whole command line `line`; `output`, when given, becomes the
// child's standard output (an inheritable handle). The process is remembered for the
// waits; its number is returned.
Result<ProcessId> start_process(const std::filesystem::path& program, const std::string& line,
                                const SpawnOptions& options, HANDLE output = nullptr);

// Our environment with the options' variables on top, as a block for CreateProcessW;
// empty when there are none (the child then inherits ours as it is).
std::wstring environment_block(const std::vector<EnvironmentVariable>& additions);

}  // namespace zelm::platform::win32
