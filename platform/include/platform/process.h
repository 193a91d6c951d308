#pragma once
// Starting other programs, always with an argument vector and never through a shell.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.h"

namespace zelm::platform {

struct ProcessId {
    long value = -1;
};

Result<ProcessId> spawn_process(const std::filesystem::path& program, const std::vector<std::string>& args);
// Waits for the process to end; its exit code, or 128 + signal number when a signal ended it.
Result<int> wait_process(ProcessId pid);
long current_process_id();
// Ends the process at once, without giving it a chance to clean up (SIGKILL here,
// TerminateProcess on Windows). The caller still waits for it with wait_process.
Result<void> kill_process(ProcessId pid);

}  // namespace zelm::platform
