#pragma once
// Asking the system's service manager to start a service, and starting programs the way
// the user's shell does. Windows: "sc.exe start NAME" of the system folder, waited for;
// a program started through explorer.exe. Here a stand-in for the one service this system
// has, ZelmUpdater: the program zelm-updater in the program folder, started detached with
// "--service" unless it is missing or not executable (1060, the manager's code for a
// service that does not exist) or its instance lock update/updater.lock in the program
// folder is held (1056, already running).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace zelm::platform {

// The exit code of the start request (0 started, 1056 running already, 1060 no such
// service, or another of the manager's codes), or the failure text when the request could
// not be made at all.
Result<int> start_service(std::string_view name);

// The code the manager gives for a service that is not installed.
inline constexpr int SERVICE_DOES_NOT_EXIST = 1060;
inline constexpr int SERVICE_ALREADY_RUNNING = 1056;

// Starts `program` as the user's shell would (explorer.exe on Windows, directly here),
// without waiting; every failure is ignored.
void start_program_through_shell(const std::filesystem::path& program);

// The running program's own file; none when it cannot be learned.
std::optional<std::filesystem::path> own_program_file();

}  // namespace zelm::platform
