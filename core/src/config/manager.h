#pragma once
// The process-wide configuration: CONFIG_MANAGER, a mutex around an optional
// ConfigManager that owns the EngineConfig in force and the path of config.json.
//
// zelm-server and zelm-prefs each hold one, over the same file, with no lock between the
// two processes: every update rereads the file first so it keeps what the other program
// saved, and the file is always replaced whole so a reader never meets a cut-short one.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "config/engine_config.h"
#include "util/result.h"

namespace zelm {

class ConfigManager {
public:
    // Builds a manager for `folder` (config.json inside it) and loads the file once;
    // nothing is created on disk. (The manager's constructor is called `new` elsewhere in
    // the logs.)
    static ConfigManager create(const std::filesystem::path& folder);

    // Rereads config.json. A missing or unreadable file, or one that does not parse, keeps
    // the configuration held; either way the AtomicConfig cells and the load hooks
    // (add_config_load_hook: the custom fuzzy-rule table) are then set from the
    // configuration kept. True when the file was read and
    // parsed. A file that did not parse is not read again, nor logged again, while its
    // modification time and size stay as they were: a typo in config.json costs one log
    // line, not one at every look.
    bool load();

    // Copies the five mirrored settings into the AtomicConfig cells.
    void sync_atomic_config() const;

    // Writes the configuration as pretty JSON through a temporary file and a rename. When
    // the file on disk could not be parsed at the last load, it is first kept beside it as
    // config.json.bad, so a typo or a file from a newer version loses nothing.
    Result<void> save();

    std::filesystem::path backup_path() const;

    EngineConfig config;
    std::filesystem::path config_path;

private:
    struct FileLook {
        std::int64_t mtime_ns = 0;
        std::uint64_t size = 0;
        bool operator==(const FileLook&) const = default;
    };
    std::optional<FileLook> look_at_file() const;

    // The bytes of config.json that the last load could not parse; kept until the next
    // save puts them aside or a later load parses the file.
    std::optional<std::string> unparsed_file_;
    // The time and size of that file, when it stood still while it was read.
    std::optional<FileLook> unparsed_look_;
    // The first load starts from the defaults; later ones keep the configuration held.
    bool loaded_before_ = false;
};

struct ConfigManagerCell {
    std::mutex mutex;
    std::optional<ConfigManager> manager;
};

// The process-wide holder. Empty until config::init fills it; never emptied afterwards.
ConfigManagerCell& CONFIG_MANAGER();

// Work that follows every load: a room above this one that keeps a process-wide copy of
// some settings registers it once, when the program starts, and each load then hands it
// the configuration kept (under CONFIG_MANAGER when the load runs through it). The custom
// fuzzy-sound rules are installed this way by their own table, so the configuration does
// not reach up to the rooms that use it. Hooks run in the order they were added; adding one
// twice adds it once.
using ConfigLoadHook = void (*)(const EngineConfig& config);
void add_config_load_hook(ConfigLoadHook hook);

namespace config {

// Fills CONFIG_MANAGER once from the data folder; a second call only logs. Never fails.
Result<void> init(const std::filesystem::path& data_folder);
// The same for the system's data folder (platform::data_folder()).
Result<void> init();

// Runs load on the held manager; nothing when none is held. True when config.json was
// read and parsed (false also when no manager is held).
bool reload();

// The folder that holds config.json, or none before init.
std::optional<std::filesystem::path> config_dir();

// One indivisible reread, change and write: the change applies to what the file holds now,
// and the file is written only when the configuration's JSON form changed (so setting a
// value already held leaves config.json and its modification time alone). Gives the result
// of the save, or a failure when no manager is held. `change` runs under CONFIG_MANAGER and
// must not call an accessor.
Result<void> update(const std::function<void(EngineConfig&)>& change);

// Tests only: empties CONFIG_MANAGER and puts the AtomicConfig cells back to their values
// before the first load, so one test process can try the start of a program again.
void reset_for_tests();

}  // namespace config
}  // namespace zelm
