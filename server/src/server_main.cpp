#include "server_main.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "background_tasks.h"
#include "candidate_window_link.h"
#include "config/accessors.h"
#include "config/manager.h"
#include "dict/upgrade.h"
#include "engine/background_jobs.h"
#include "engine/engine.h"
#include "engine/learning.h"
#include "glyphs.h"
#include "pipe_server.h"
#include "platform/console.h"
#include "platform/crash.h"
#include "platform/end_request.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/input_method.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/single_instance.h"
#include "platform/thread.h"
#include "server_state.h"
#include "sync/state.h"
#include "util/log.h"

namespace zelm {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view TAG = "[zelm-server] ";

// The C library's heaps for all the server's threads (see server_main).
constexpr int SERVER_ALLOCATOR_ARENAS = 2;

std::string crash_line_prefix() {
    return std::string(TAG) + "崩溃 " + std::string(RELEASE_NAME) + " (" + std::string(CRASH_ENVIRONMENT) + "): ";
}

// What std::terminate was called for, as far as it can be told.
std::string terminate_reason() {
    std::string where = "std::terminate";
    if (auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            where += std::string(": ") + e.what();
        } catch (...) {
            where += ": 未知异常";
        }
    }
    return where;
}

std::terminate_handler previous_terminate = nullptr;

void on_terminate() {
    report_crash(terminate_reason());
    // The abort that follows is this crash, already reported.
    platform::skip_fault_line_on_abort();
    if (previous_terminate != nullptr) previous_terminate();
    std::abort();
}

// Seeds the store folder; the caller holds zelm.lock exclusively.
SeedOutcome seed_locked(const fs::path& data_folder, const fs::path& store, const fs::path& shipped) {
    const fs::path data = store / "data.mdb";
    const fs::path temporary = store / "data.mdb.tmp";
    std::uint64_t old_size = 0;
    if (platform::path_exists(data)) {
        auto size = platform::file_size(data);
        if (!size) {
            log_line(TAG, "读取用户词库失败，不装入自带词库: " + size.error());
            return SeedOutcome::Failed;
        }
        old_size = *size;
        // A store that opens is never replaced, whatever its size: the upgrade brings in the
        // shipped tables and carries the user's learning over.
        if (old_size > 0 && check_store_readable(store)) return SeedOutcome::Kept;
    }
    auto failed = [&](const std::string& why) {
        (void)platform::remove_all(temporary);
        log_line(TAG, "装入自带词库失败: " + why);
        return SeedOutcome::Failed;
    };
    std::error_code ec;
    (void)platform::remove_all(temporary);
    fs::copy_file(shipped, temporary, fs::copy_options::overwrite_existing, ec);
    if (ec) return failed(ec.message());
    if (old_size > 0) {
        // The damaged store is kept for whoever wants to look at it or save what it holds.
        if (auto kept = platform::rename_replace(data, store / "data.mdb.bak"); !kept) return failed(kept.error());
    }
    if (auto moved = platform::rename_replace(temporary, data); !moved) return failed(moved.error());
    (void)platform::remove_all(store / "lock.mdb");
    reset_sync_cursor(data_folder);
    log_line(TAG, "已装入自带词库（原词库 " + std::to_string(old_size) + " 字节）");
    return SeedOutcome::Seeded;
}

}  // namespace

void rotate_log_file(const fs::path& log) {
    auto size = platform::file_size(log);
    if (!size || *size <= LOG_ROTATE_BYTES) return;
    fs::path rotated = log;
    rotated += ".1";
    (void)platform::rename_replace(log, rotated);
}

Result<void> open_log_file(const fs::path& log) { return platform::redirect_standard_error(log); }

void reset_sync_cursor(const fs::path& data_folder) {
    auto lock = sync_state_lock();
    SyncState state = load_sync_state(data_folder);
    if (state.last_sync_at == 0 && state.last_sync_key.empty()) return;
    state.last_sync_at = 0;
    state.last_sync_key.clear();
    if (auto saved = save_sync_state(state, data_folder); !saved) log_line(TAG, "同步游标归零失败: " + saved.error());
}

SeedOutcome seed_user_store(const fs::path& data_folder, const fs::path& program_folder) {
    if (program_folder.empty()) return SeedOutcome::NoShipped;
    const fs::path shipped = program_folder / "data" / "zelm.lmdb" / "data.mdb";
    if (auto size = platform::file_size(shipped); !size) {
        log_line(TAG, "安装目录里没有词库: " + shipped.string());
        return SeedOutcome::NoShipped;
    }
    const fs::path store = data_folder / "zelm.lmdb";
    if (auto made = platform::create_folders(store); !made) {
        log_line(TAG, "装入自带词库失败: " + made.error());
        return SeedOutcome::Failed;
    }
    // Only while nobody has the store open: zelm-prefs holds the shared lock while it
    // reads and writes it.
    auto lock = platform::FileLock::exclusive_try(store / "zelm.lock");
    if (!lock) {
        log_line(TAG, "装入自带词库失败: " + lock.error());
        return SeedOutcome::Failed;
    }
    if (!lock->has_value()) {
        log_line(TAG, "词库正被其他程序使用，暂不装入自带词库");
        return SeedOutcome::StoreBusy;
    }
    // Released on return: the engine's open takes the shared lock through another
    // descriptor, which this one would block.
    return seed_locked(data_folder, store, shipped);
}

Result<std::shared_ptr<ServerState>> build_server_state(const fs::path& data_folder,
                                                        std::optional<std::int64_t> config_mtime) {
    auto engine = open_engine(data_folder / "zelm.lmdb");
    if (!engine) return fail(engine.error());
    reload_engine_config(**engine);
    start_background_jobs((*engine)->store);
    log_line(TAG, "词频缓存 " + std::to_string(frequency_cache_len(**engine)) +
                      " 条, 学习开关=" + ((*engine)->learning_on ? "true" : "false"));

    auto state = std::make_shared<ServerState>();
    state->config_path = data_folder / "config.json";
    state->engine = std::move(*engine);
    state->config_mtime = config_mtime;
    WindowLinkOptions window;
    window.position = [] {
        const InputPosition at = current_input_position();
        return WindowPoint{at.x, at.y};
    };
    state->window = CandidateWindowLink::start(std::move(window));
    const std::string activate = get_activate_chinese_mode();
    state->ascii_mode.store(activate == "english");
    return state;
}

void flush_before_exit(ServerState& state) {
    LearnSender sender;
    {
        std::lock_guard lock(state.engine_lock);
        flush_frequency_cache(*state.engine);
        sender = clone_learn_sender(*state.engine);
    }
    flush_learn_writer(sender);
}

namespace {

// The single-instance claim, held for the life of the process and given up at its orderly
// end.
std::optional<platform::SingleInstance>& instance_claim() {
    static auto* claim = new std::optional<platform::SingleInstance>;
    return *claim;
}

// Hides the window and lets go of its pipe, after what the window was handed so far. Jobs
// handed over later find no link and change nothing.
void close_window_link(ServerState& state) {
    state.window_worker.settle();
    std::lock_guard lock(state.window_lock);
    if (!state.window) return;
    state.window->hide();
    state.window.reset();
}

}  // namespace

void end_server(ServerState& state) {
    // Never released: the process ends under it.
    static std::mutex ending;
    ending.lock();
    flush_before_exit(state);
    close_window_link(state);
    if (instance_claim()) instance_claim()->release();
    // Nothing else is saved; the other threads end with the process.
    platform::exit_now(0);
}

void serve_until_end_requested(ServerState& state) {
    for (;;) {
        if (auto request = platform::wait_for_end_request(-1)) {
            log_line(TAG, "收到结束请求 " + *request + "，保存后退出");
            end_server(state);
        }
        // Without a way to hear requests the main thread has nothing more to do.
        std::this_thread::sleep_for(std::chrono::hours(24));
    }
}

void report_crash(std::string_view location) { log_line("", crash_line_prefix() + std::string(location)); }

void install_crash_hook() {
    platform::install_fault_line(crash_line_prefix());
    previous_terminate = std::set_terminate(on_terminate);
}

int server_main() {
    // Every connection is served by a thread of its own: two heaps for all of them keep the
    // memory where it was after thousands of connections have come and gone (with a heap per
    // thread it grew by tens of megabytes and stayed there).
    platform::limit_allocator_arenas(SERVER_ALLOCATOR_ARENAS);
    // Before anything opens a file: a closed standard error must not become a lock file.
    platform::prepare_standard_streams();
    platform::keep_system_input_method_out();

    auto claim = platform::SingleInstance::claim(SINGLE_INSTANCE_NAME);
    if (!claim) {
        log_line(TAG, "无法确认单实例: " + claim.error());
        return 1;
    }
    // Another zelm-server runs for this user: leave without a word.
    if (!claim->has_value()) return 0;
    instance_claim() = std::move(*claim);

    const fs::path data_folder = platform::data_folder();
    if (!platform::standard_error_usable()) {
        (void)platform::create_folders(data_folder);
        const fs::path log = data_folder / "server.log";
        rotate_log_file(log);
        (void)platform::remove_all(data_folder / "server.log.old");
        if (open_log_file(log)) {
            if (auto started = spawn_log_maintenance(log); !started) {
                log_line(TAG, started.error());
                return 1;
            }
        }
    }
    install_crash_hook();
    log_line(TAG, "启动");
    // From here on a logout or kill no longer ends the process on the spot: the request is
    // noted, and the main thread answers it once the server runs (or at once then, when it
    // came during the start).
    if (auto caught = platform::catch_end_requests(); !caught) log_line(TAG, "无法接收结束请求: " + caught.error());

    // The time is taken before the file is read: a save in between shows as a change.
    std::optional<std::int64_t> config_mtime;
    if (auto t = platform::modification_time_ns(data_folder / "config.json")) config_mtime = *t;
    (void)config::init(data_folder);

    (void)seed_user_store(data_folder, platform::program_folder());

    auto state = build_server_state(data_folder, config_mtime);
    if (!state) {
        log_line(TAG, "引擎初始化失败: " + state.error());
        return 1;
    }
    if (auto started = spawn_background_tasks(data_folder, *state); !started) {
        log_line(TAG, started.error());
        return 1;
    }
    try {
        std::thread(glyph_preload_thread).detach();
        // The pipe is served on a thread of its own; the main thread waits for a request
        // to end, woken from a signal handler or the end of the session.
        std::thread([shared = *state] {
            platform::set_current_thread_name("zelm-pipe");
            run_pipe_listener(shared);
        }).detach();
    } catch (const std::system_error& e) {
        log_line(TAG, std::string("无法启动线程: ") + e.what());
        return 1;
    }
    serve_until_end_requested(**state);
}

}  // namespace zelm
