#include "dict/upgrade.h"

#include <cstdio>
#include <limits>

#include "dict/carry_over.h"
#include "dict/encoding.h"
#include "dict/storage.h"
#include "dict/upgrade_faults.h"
#include "platform/clock.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "util/log.h"
#include "util/text.h"

namespace zelm {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view DATA_FILE = "data.mdb";
constexpr std::string_view LMDB_LOCK_FILE = "lock.mdb";
constexpr std::string_view STORE_LOCK_FILE = "zelm.lock";

void log_failure(std::string_view why) { log_line("[dict] ", "换新词库失败，照用原词库: " + std::string(why)); }

// An unsigned 32-bit decimal number: an optional "+", then digits only.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::string one_decimal(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", value);
    return buf;
}

std::string whole_megabytes(std::uint64_t bytes) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(bytes) / 1048576.0);
    return buf;
}

// The folder name of a store path, also when it is written with a trailing separator.
fs::path without_trailing_separator(const fs::path& path) {
    fs::path p = path;
    while (!p.empty() && !p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return p;
}

void remove_old_leftover(const fs::path& store) {
    const fs::path kept = store / PRE_UPGRADE_FILE;
    auto modified = platform::modification_time_ns(kept);
    if (!modified) return;
    // Only an age strictly above the limit counts; a time in the future never does.
    const std::int64_t now = platform::unix_now_ns();
    if (now <= *modified || now - *modified <= PRE_UPGRADE_MAX_AGE_NS) return;
    if (auto removed = platform::remove_all(kept); !removed) {
        log_line("[dict] ", "删留底的原词库失败: " + removed.error());
        return;
    }
    log_line("[dict] ", "删掉换词库时留底的原词库（已过一周）");
}

// LMDB maps the data file and trusts it: a read past the end of a file that was cut short
// (an interrupted install, a full disk) kills the process with SIGBUS instead of giving an
// error. The shipped store is read before any attempt is counted, so such a crash would
// come back at every start; a file shorter than the pages its newest meta page names is
// refused here instead.
Result<void> check_data_file_whole(const fs::path& folder, const lmdb::Env& env) {
    auto size = platform::file_size(folder / DATA_FILE);
    if (!size) return fail(size.error());
    auto needed = env.used_bytes();
    if (!needed) return fail("打不开词库 " + folder.string() + ": " + needed.error());
    if (*size < *needed) {
        return fail("词库文件 " + (folder / DATA_FILE).string() + " 不完整: " + std::to_string(*size) + " 字节，应有 " +
                    std::to_string(*needed) + " 字节");
    }
    return {};
}

Result<std::uint32_t> shipped_version(const fs::path& shipped) {
    // Opening reads only the two meta pages at the head of the file; nothing past them
    // is touched before the size check.
    auto env = lmdb::Env::open(shipped, shipped_store_env_options());
    if (!env) return fail(env.error());
    if (auto whole = check_data_file_whole(shipped, *env); !whole) {
        env->close();
        return fail(whole.error());
    }
    Result<std::uint32_t> version = [&]() -> Result<std::uint32_t> {
        auto txn = env->begin_read();
        if (!txn) return fail(txn.error());
        return read_meta_u32(*txn, META_PINYIN_TABLE);
    }();
    env->close();
    return version;
}

Result<std::uint32_t> user_version(const lmdb::Env& env) {
    auto txn = env.begin_read();
    if (!txn) return fail(txn.error());
    return read_meta_u32(*txn, META_PINYIN_TABLE);
}

// The build folder of the last attempt, when this version is not tried any more (that
// attempt may have been killed). Only under the exclusive lock: an upgrade running in
// another process right now would be building there.
void remove_build_leftover(const fs::path& store, const fs::path& new_folder) {
    if (!platform::path_exists(new_folder)) return;
    auto lock = platform::FileLock::exclusive_try(store / STORE_LOCK_FILE);
    if (lock && lock->has_value()) (void)platform::remove_all(new_folder);
}

// Closes the user's environment; false when something in this process still holds it,
// so its data file must not be replaced under it.
bool release_user_env(lmdb::Env& env) { return env.close(); }

}  // namespace

std::string new_store_dir_name(std::string_view folder_name) { return std::string(folder_name) + ".new"; }

std::optional<fs::path> find_shipped_store(const fs::path& program_folder) {
    const fs::path candidates[] = {program_folder / ".." / "Resources" / "zelm.lmdb", program_folder / "data" / "zelm.lmdb"};
    for (const fs::path& candidate : candidates) {
        if (platform::is_regular_file(candidate / DATA_FILE)) return candidate;
    }
    return std::nullopt;
}

std::uint32_t read_upgrade_failures(const fs::path& store, std::uint32_t version) {
    auto text = platform::read_file(store / UPGRADE_FAILURES_FILE);
    if (!text) return 0;
    const std::string_view all = *text;
    const std::size_t space = all.find(' ');
    if (space == std::string_view::npos) return 0;
    auto recorded = parse_u32(trim(all.substr(0, space)));
    if (!recorded || *recorded != version) return 0;
    return parse_u32(trim(all.substr(space + 1))).value_or(0);
}

bool record_upgrade_failure(const fs::path& store, std::uint32_t version) {
    std::uint32_t count = read_upgrade_failures(store, version);
    if (count < std::numeric_limits<std::uint32_t>::max()) ++count;
    const std::string content = std::to_string(version) + " " + std::to_string(count);
    if (auto written = platform::replace_file(store / UPGRADE_FAILURES_FILE, content); !written) {
        log_line("[dict] ", "记不下换库失败次数: " + written.error());
        return false;
    }
    return true;
}

Result<void> check_store_readable(const fs::path& store) {
    auto env = lmdb::Env::open(store, shipped_store_env_options());
    if (!env) return fail(env.error());
    Result<void> usable = check_data_file_whole(store, *env);
    if (usable) {
        if (auto txn = env->begin_read(); !txn) usable = fail(txn.error());
    }
    env->close();
    return usable;
}

Result<lmdb::Env> open_user_env_for_upgrade(const fs::path& store) {
    return lmdb::Env::open(store, upgrade_env_options(store_env_options()));
}

Result<std::uint64_t> swap_in_new_store(const fs::path& store, const fs::path& new_folder, std::uint64_t carried) {
    const fs::path data = store / DATA_FILE;
    const fs::path kept = store / PRE_UPGRADE_FILE;
    (void)platform::remove_all(kept);
    if (auto linked = platform::hard_link_or_copy(data, kept); !linked) {
        (void)platform::remove_all(kept);
        return fail("留不下原词库: " + linked.error());
    }
    // Until the rename below the kept file is only a second name (or a copy) of the live
    // data file: on any failure it goes again, and the store is as it was.
    if (auto touched = platform::set_modification_time_ns(kept, platform::unix_now_ns()); !touched) {
        (void)platform::remove_all(kept);
        return fail("改不了留底原词库的时间: " + touched.error());
    }
    if (upgrade_fault_at(UpgradePoint::AfterLink)) {
        (void)platform::remove_all(kept);
        return fail("换上新词库失败: 测试注入的故障");
    }
    if (auto moved = platform::rename_replace(new_folder / DATA_FILE, data); !moved) {
        (void)platform::remove_all(kept);
        return fail(moved.error());
    }
    upgrade_fault_at(UpgradePoint::AfterRename);
    // LMDB's lock file still describes the old data file; nobody has the store open (the
    // exclusive lock says so), and the next open makes a fresh one.
    (void)platform::remove_all(store / LMDB_LOCK_FILE);
    (void)platform::remove_all(new_folder);
    return carried;
}

UpgradeOutcome upgrade_shipped_dictionary(const fs::path& path) {
    const fs::path store = without_trailing_separator(store_folder_path(path));

    remove_old_leftover(store);

    const fs::path program = platform::program_folder();
    if (program.empty()) return UpgradeOutcome::Stopped;
    auto shipped = find_shipped_store(program);
    if (!shipped) return UpgradeOutcome::Stopped;
    if (!platform::is_regular_file(store / DATA_FILE)) return UpgradeOutcome::Stopped;

    auto version = shipped_version(*shipped);
    if (!version) {
        log_failure(version.error());
        return UpgradeOutcome::Failed;
    }
    const fs::path new_folder = store.parent_path() / new_store_dir_name(store.filename().string());
    if (*version == 0 || STORE_LOCK_FAILED.load()) return UpgradeOutcome::Stopped;
    if (read_upgrade_failures(store, *version) >= UPGRADE_FAILURE_LIMIT) {
        remove_build_leftover(store, new_folder);
        return UpgradeOutcome::Stopped;
    }

    auto lock = platform::FileLock::exclusive_try(store / STORE_LOCK_FILE);
    if (!lock) {
        log_failure(lock.error());
        return UpgradeOutcome::Failed;
    }
    // Another process has the store open: try again at a later start.
    if (!lock->has_value()) return UpgradeOutcome::Stopped;
    // Held until this function returns, through every exit below.
    platform::FileLock held = std::move(**lock);

    auto user = open_user_env_for_upgrade(store);
    if (!user) {
        log_failure(user.error());
        return UpgradeOutcome::Failed;
    }
    auto current = user_version(*user);
    if (!current) {
        release_user_env(*user);
        log_failure(current.error());
        return UpgradeOutcome::Failed;
    }
    if (*current == *version) {
        release_user_env(*user);
        // What an upgrade that was killed after its rename leaves behind: the new store is
        // in place, so the build folder and the attempt count for this version are stale.
        // (A count kept for another version stays.)
        (void)platform::remove_all(new_folder);
        if (read_upgrade_failures(store, *version) > 0) (void)platform::remove_all(store / UPGRADE_FAILURES_FILE);
        return UpgradeOutcome::Stopped;
    }

    const auto started = platform::monotonic_now();
    auto old_size = platform::file_size(store / DATA_FILE);
    if (!old_size) {
        release_user_env(*user);
        log_failure(old_size.error());
        return UpgradeOutcome::Failed;
    }

    // A leftover of an interrupted upgrade goes this way.
    (void)platform::remove_all(new_folder);
    if (auto made = platform::create_folders(new_folder); !made) {
        release_user_env(*user);
        log_failure(made.error());
        return UpgradeOutcome::Failed;
    }

    // The attempt counts before it starts: a build that kills the process (a damaged
    // page, the out-of-memory killer) must not be retried at every start for ever.
    if (!record_upgrade_failure(store, *version)) {
        release_user_env(*user);
        (void)platform::remove_all(new_folder);
        log_failure("记不下这次换库，先不换");
        return UpgradeOutcome::Failed;
    }

    auto carried = carry_over_user_data(*user, *shipped, new_folder, *version);
    const bool released = release_user_env(*user);
    if (carried && !released) carried = fail("原词库在这个进程里还有别处开着，不能换");
    if (!carried) {
        (void)platform::remove_all(new_folder);
        log_failure(carried.error());
        return UpgradeOutcome::Failed;
    }

    auto swapped = swap_in_new_store(store, new_folder, *carried);
    if (!swapped) {
        (void)platform::remove_all(new_folder);
        log_failure(swapped.error());
        return UpgradeOutcome::Failed;
    }

    (void)platform::remove_all(store / UPGRADE_FAILURES_FILE);

    const auto elapsed = platform::monotonic_now() - started;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    auto new_size = platform::file_size(store / DATA_FILE);
    if (new_size) {
        log_line("[dict] ", "已换成新词库：" + whole_megabytes(*old_size) + " → " + whole_megabytes(*new_size) +
                                " MB，带过来原库的词 " + std::to_string(*swapped) + " 个，用时 " + one_decimal(seconds) +
                                " 秒");
    } else {
        log_line("[dict] ", "已换成新词库：带过来原库的词 " + std::to_string(*swapped) + " 个，用时 " +
                                one_decimal(seconds) + " 秒（新库大小读不出: " + new_size.error() + "）");
    }
    return UpgradeOutcome::Upgraded;
}

}  // namespace zelm
