#pragma once
// The ZelmUpdater service: every start performs one update run. The service reports
// itself running, runs the update to its end, writes a failed run's record, and reports
// itself stopped: with exit code 0 after a run that succeeded, with 1066 and the service's
// own code 1 otherwise, so the service manager (and whoever asks it) sees the failure too.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/service.h"
#include "run.h"
#include "util/result.h"

namespace zelm::updater {

inline constexpr std::string_view SERVICE_NAME = "ZelmUpdater";
// The service's own exit code after a run that did not end in "uptodate" or "done".
inline constexpr std::uint32_t FAILED_RUN_CODE = 1;
// The lock file of the service manager's stand-in, in the update folder.
inline constexpr std::string_view INSTANCE_LOCK_FILE = "updater.lock";

// The service name as the service interfaces take it: UTF-16, NUL-terminated.
std::u16string service_name_wide();

// Interrogate (4) is answered with 0, every other control with 120 (not implemented);
// nothing is touched. The service accepts no controls, so it is never stopped midway.
std::uint32_t handle_service_control(std::uint32_t control, std::uint32_t event_type, void* event_data, void* context);

// What one service start runs with.
struct ServiceRun {
    // The folder to install into; none: the folder of the running program.
    std::optional<std::filesystem::path> install_dir;
    // The run's settings, asked for once the update folder is there.
    std::function<Result<RunSettings>()> settings;
};

enum class RunOutcome { Succeeded, Failed };

// The service entry: the arguments of the start request are accepted and ignored.
RunOutcome updater_service_main(platform::ServiceHost& host, const std::vector<std::string>& args,
                                const ServiceRun& run);

// The program entry: connects to the service manager and runs the service once. 0 after
// a run that succeeded, 2 after one that did not, 1 (with "Error: …" on standard error)
// when the process is not started as the service or the service runs already.
int updater_main(platform::ServiceHost& host, const ServiceRun& run);

}  // namespace zelm::updater
