#include "platform/service_control.h"

#include <unistd.h>

#include <system_error>

#include "platform/file_lock.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace zelm::platform {

Result<int> start_service(std::string_view name) {
    if (name != "ZelmUpdater") return SERVICE_DOES_NOT_EXIST;
    const std::filesystem::path updater = program_file("zelm-updater");
    if (::access(updater.c_str(), X_OK) != 0 || !std::filesystem::is_regular_file(updater)) {
        return SERVICE_DOES_NOT_EXIST;
    }
    // The running service holds its instance lock; a lock file nobody holds (or none at
    // all) means no run. The lock is looked at only where it exists, so that asking never
    // makes the update folder.
    const std::filesystem::path lock_file = program_folder() / "update" / "updater.lock";
    std::error_code ec;
    if (std::filesystem::exists(lock_file, ec)) {
        auto lock = FileLock::exclusive_try(lock_file);
        if (lock && !*lock) return SERVICE_ALREADY_RUNNING;
    }
    auto started = spawn_detached(updater, {"--service"});
    if (!started) return fail(started.error());
    return 0;
}

void start_program_through_shell(const std::filesystem::path& program) { (void)spawn_detached(program, {}); }

std::optional<std::filesystem::path> own_program_file() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return exe;
}

}  // namespace zelm::platform
