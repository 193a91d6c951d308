#pragma once
// The state of one update run: made by the service entry, lent to the run and to every
// status write, dropped when the run is over.
#include <filesystem>
#include <string>

namespace zelm::updater {

struct UpdateContext {
    std::filesystem::path install_dir;  // the program folder: where the installer installs
    std::filesystem::path update_dir;   // install_dir/update: status file, log, download
    std::string version;                // carried by every status record; set by the run
    std::string last_logged_phase;      // the phase of the run's last log line
};

// The context a run starts from: `update_dir` is `install_dir`/update, the rest empty.
UpdateContext new_update_context(const std::filesystem::path& install_dir);

}  // namespace zelm::updater
