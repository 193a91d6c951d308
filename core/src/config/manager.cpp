/*
 * Keeps one configuration per process in step with config.json, behind the mutex of the cell that
 * CONFIG_MANAGER returns. The functions in config lock that cell and then work on its manager,
 * while the manager's own methods take no lock on it. A load parses the file, copies five settings
 * into atomics that can be read without the mutex, and runs the hooks. An update loads, applies
 * the change and saves. Bytes that fail to parse stay in memory from the load to the next save,
 * which writes them to a backup before it replaces the file.
 */
#include "config/manager.h"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <vector>

#include "config/atomic_config.h"
#include "config/config_json.h"
#include "json/reader.h"
#include "json/writer.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "util/log.h"

namespace zelm {
namespace {

constexpr std::string_view TAG = "[CONFIG] ";

const char* bool_text(bool b) { return b ? "true" : "false"; }

struct LoadHooks {
    std::mutex mutex;
    std::vector<ConfigLoadHook> hooks;
};

LoadHooks& load_hooks() {
    // Never destroyed, and built on first use: hooks are added while the program's static
    // objects are made, in no order this file could rely on.
    static auto* hooks = new LoadHooks;
    return *hooks;
}

// Copies the list under the lock and calls the hooks after releasing it, so a hook may itself call
// add_config_load_hook without deadlock; a hook added that way first runs at the next load.
void run_load_hooks(const EngineConfig& config) {
    std::vector<ConfigLoadHook> hooks;
    {
        auto& all = load_hooks();
        std::lock_guard lock(all.mutex);
        hooks = all.hooks;
    }
    for (ConfigLoadHook hook : hooks) hook(config);
}

}  // namespace

void add_config_load_hook(ConfigLoadHook hook) {
    auto& all = load_hooks();
    std::lock_guard lock(all.mutex);
    if (std::find(all.hooks.begin(), all.hooks.end(), hook) == all.hooks.end()) all.hooks.push_back(hook);
}

ConfigManagerCell& CONFIG_MANAGER() {
    // Never destroyed: a background thread may still ask for a setting while the process
    // exits.
    static auto* cell = new ConfigManagerCell;
    return *cell;
}

ConfigManager ConfigManager::create(const std::filesystem::path& folder) {
    ConfigManager m;
    m.config_path = folder / "config.json";
    log_line(TAG, "ConfigManager::new: config_path=" + m.config_path.string());
    // The defaults go in before load, which leaves config alone when the file is missing or does
    // not parse.
    m.config = default_engine_config();
    m.load();
    log_line(TAG, std::string("ConfigManager::new: 加载后 chinese_mode=") + bool_text(m.config.state.chinese_mode));
    return m;
}

std::filesystem::path ConfigManager::backup_path() const {
    std::filesystem::path p = config_path;
    // Appends to the file name itself, giving config.json.bad; operator/= would name an entry
    // inside config.json.
    p += ".bad";
    return p;
}

// Gives none unless both the time and the size can be had, so a half-known look cannot count as
// equal to an earlier one.
std::optional<ConfigManager::FileLook> ConfigManager::look_at_file() const {
    auto mtime = platform::modification_time_ns(config_path);
    auto size = platform::file_size(config_path);
    if (!mtime || !size) return std::nullopt;
    return FileLook{*mtime, *size};
}

bool ConfigManager::load() {
    const bool first = !loaded_before_;
    loaded_before_ = true;
    // Taken before the read, so that the second look after a failed parse can show whether the
    // file changed in between.
    const std::optional<FileLook> before = look_at_file();
    // The same unparsable file as last time: it was said once, and the configuration held
    // stays as it is.
    if (before && unparsed_look_ && *before == *unparsed_look_) return false;
    bool parsed_file = false;
    if (auto bytes = platform::read_file(config_path)) {
        std::string_view text = *bytes;
        // Only the view skips a UTF-8 byte order mark; bytes keeps it, so a backup matches what
        // was read exactly.
        if (text.size() >= 3 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        if (auto parsed = deserialize_engine_config(text)) {
            config = std::move(*parsed);
            unparsed_file_.reset();
            unparsed_look_.reset();
            parsed_file = true;
        } else {
            log_line(TAG, std::string(first ? "解析失败，本次使用默认配置: " : "解析失败，保留之前的配置: ") +
                              parsed.error() + " (" + config_path.string() + ")");
            unparsed_file_ = std::move(*bytes);
            // A file that changed while it was read (caught half-written) is read again at
            // the next look.
            const std::optional<FileLook> after = look_at_file();
            // With size 100 before and 220 after, none is stored and the next load parses again.
            // With equal looks the next load returns early, skipping the cells and the hooks too.
            unparsed_look_ = before && after && *before == *after ? before : std::nullopt;
        }
    } else {
        // Nothing on disk that a save could destroy (or nothing we could copy).
        unparsed_file_.reset();
        unparsed_look_.reset();
    }
    // Runs after a failed read or parse as well, so a first load without a usable file publishes
    // the defaults.
    sync_atomic_config();
    run_load_hooks(config);
    return parsed_file;
}

void ConfigManager::sync_atomic_config() const {
    auto version = static_cast<std::uint32_t>(config.mixed_mode_wubi_version);
    ATOMIC_MIXED_MODE_WUBI_VERSION.store(version);
    log_line(TAG, "sync_atomic_config: mixed_mode_wubi_version=" + std::to_string(version));
    auto primary = static_cast<std::uint32_t>(config.mixed_mode_primary);
    ATOMIC_MIXED_MODE_PRIMARY.store(primary);
    log_line(TAG, "sync_atomic_config: mixed_mode_primary=" + std::to_string(primary));
    ATOMIC_PREFIX_MATCH_SHOW_REMAINING.store(config.prefix_match_show_remaining);
    ATOMIC_PREFIX_MATCH_SHOW_REMAINING_WUBI.store(config.prefix_match_show_remaining_wubi);
    ATOMIC_PREFIX_MATCH_ENABLED.store(config.prefix_match_enabled);
}

Result<void> ConfigManager::save() {
    log_line(TAG, "save: 保存到 " + config_path.string());
    // A bare file name has an empty parent, and there is then no folder to create.
    const auto folder = config_path.parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            log_line(TAG, "save: 创建目录失败: " + ec.message());
            return fail("创建目录失败: " + ec.message());
        }
    }
    // The JSON is built in memory first, so a failed serialization returns before any file is
    // replaced.
    json::Writer writer(json::Layout::Pretty);
    if (auto ok = serialize_engine_config(config, writer); !ok) {
        log_line(TAG, "save: JSON 序列化失败: " + ok.error());
        return fail("JSON 序列化失败: " + ok.error());
    }
    if (unparsed_file_) {
        // The file holds settings this process could not read (a typo, or a newer
        // version's file). Writing over it would lose every one of them, so it is put
        // aside first; if even that fails the file is left alone.
        const auto bad = backup_path();
        if (auto kept = platform::replace_file(bad, *unparsed_file_); !kept) {
            log_line(TAG, "save: 无法保留无法解析的配置文件，放弃保存: " + kept.error());
            return fail("无法保留无法解析的配置文件: " + kept.error());
        }
        log_line(TAG, "save: 无法解析的配置文件已另存为 " + bad.string());
        // Forgotten only once the backup is written, so a failed backup is tried again at the next
        // save. If the write below fails, the next load reads the old file afresh.
        unparsed_file_.reset();
        unparsed_look_.reset();
    }
    if (auto written = platform::replace_file(config_path, writer.text()); !written) {
        log_line(TAG, "save: 写入文件失败: " + written.error());
        return fail("写入文件失败: " + written.error());
    }
    log_line(TAG, "save: 成功保存");
    return {};
}

namespace config {

Result<void> init(const std::filesystem::path& data_folder) {
    auto& cell = CONFIG_MANAGER();
    std::lock_guard lock(cell.mutex);
    if (cell.manager) {
        log_line(TAG, "init: 已初始化，跳过");
        return {};
    }
    log_line(TAG, "init: 初始化配置管理器, 目录=" + data_folder.string());
    // load and its hooks run here with cell.mutex held; std::mutex is not recursive, so a hook
    // must not call config_dir, reload or update.
    cell.manager = ConfigManager::create(data_folder);
    log_line(TAG, "init: 配置管理器已初始化");
    return {};
}

Result<void> init() { return init(platform::data_folder()); }

bool reload() {
    auto& cell = CONFIG_MANAGER();
    std::lock_guard lock(cell.mutex);
    return cell.manager && cell.manager->load();
}

std::optional<std::filesystem::path> config_dir() {
    auto& cell = CONFIG_MANAGER();
    std::lock_guard lock(cell.mutex);
    if (!cell.manager) return std::nullopt;
    return cell.manager->config_path.parent_path();
}

Result<void> update(const std::function<void(EngineConfig&)>& change) {
    auto& cell = CONFIG_MANAGER();
    std::lock_guard lock(cell.mutex);
    if (!cell.manager) {
        log_line(TAG, "update: CONFIG_MANAGER 为 None，跳过更新!");
        return fail("配置尚未初始化，设置未保存");
    }
    ConfigManager& m = *cell.manager;
    log_line(TAG, "update: 开始更新配置");
    m.load();
    auto before = config_to_value(m.config);
    change(m.config);
    auto after = config_to_value(m.config);
    Result<void> result{};
    // When either conversion failed, equality cannot be shown, so save runs and its result is
    // returned.
    if (!(before && after && *before == *after)) result = m.save();
    log_line(TAG, std::string("update: 更新完成, chinese_mode=") + bool_text(m.config.state.chinese_mode));
    return result;
}

void reset_for_tests() {
    auto& cell = CONFIG_MANAGER();
    std::lock_guard lock(cell.mutex);
    // The registered load hooks stay, so the next init runs them again.
    cell.manager.reset();
    ATOMIC_MIXED_MODE_PRIMARY.store(0);
    ATOMIC_MIXED_MODE_WUBI_VERSION.store(0);
    ATOMIC_PREFIX_MATCH_ENABLED.store(true);
    ATOMIC_PREFIX_MATCH_SHOW_REMAINING.store(false);
    ATOMIC_PREFIX_MATCH_SHOW_REMAINING_WUBI.store(false);
}

}  // namespace config
}  // namespace zelm
