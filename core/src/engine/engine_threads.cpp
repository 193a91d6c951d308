/*
 * Starts detached threads and keeps count of those still running, all of them and the background
 * jobs among them, behind one mutex. Both public starters go through spawn, which raises the
 * counts before the thread exists; the thread lowers them through finished as its last step, and
 * that wakes whoever waits. A wait therefore tells that the bodies have ended, not that the system
 * threads are gone.
 */
#include "engine/engine_threads.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/thread.h"
#include "util/log.h"

namespace zelm {
namespace {

struct Running {
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t count = 0;
    std::size_t jobs = 0;  // of `count`, the background jobs
};

Running& running() {
    // Never destroyed: a detached thread may still finish while the process exits.
    static Running* r = new Running;
    return *r;
}

void finished(bool job) {
    Running& r = running();
    std::lock_guard lock(r.mutex);
    --r.count;
    if (job) --r.jobs;
    // All waiters are woken because they wait for different things, a total or no jobs left; a
    // single wake-up could go to one whose condition still fails.
    r.idle.notify_all();
}

Result<void> spawn(std::string_view full_name, std::string_view os_name, std::function<void()> body, bool job) {
    Running& r = running();
    {
        // Counted before the thread starts, so a caller that spawns and waits at once cannot miss
        // a thread that has yet to run.
        std::lock_guard lock(r.mutex);
        ++r.count;
        if (job) ++r.jobs;
    }
    try {
        // The names are copied because the detached thread can outlive the text the views point
        // into.
        std::thread([name = std::string(os_name), full = std::string(full_name), body = std::move(body), job]() mutable {
            if (!name.empty()) platform::set_current_thread_name(name);
            try {
                body();
            } catch (const std::exception& e) {
                log_line("[engine] ", "线程 " + full + " 异常结束: " + e.what());
            } catch (...) {
                log_line("[engine] ", "线程 " + full + " 异常结束");
            }
            // What the job holds (a store handle) is let go before anyone hears it ended.
            body = nullptr;
            finished(job);
        }).detach();
    } catch (const std::system_error& e) {
        // No thread was created to call finished, so the count is taken back here; otherwise later
        // waits would run to their limit.
        finished(job);
        return fail(e.what());
    }
    return {};
}

}  // namespace

Result<void> spawn_engine_thread(std::string_view full_name, std::string_view os_name, std::function<void()> body) {
    return spawn(full_name, os_name, std::move(body), false);
}

Result<void> spawn_background_job(std::string_view full_name, std::string_view os_name, std::function<void()> body) {
    return spawn(full_name, os_name, std::move(body), true);
}

std::size_t running_engine_threads() {
    Running& r = running();
    std::lock_guard lock(r.mutex);
    return r.count;
}

bool wait_for_engine_threads(std::chrono::milliseconds limit, std::size_t left) {
    Running& r = running();
    std::unique_lock lock(r.mutex);
    return r.idle.wait_for(lock, limit, [&] { return r.count <= left; });
}

std::size_t running_background_jobs() {
    Running& r = running();
    std::lock_guard lock(r.mutex);
    return r.jobs;
}

bool wait_for_background_jobs(std::chrono::milliseconds limit) {
    Running& r = running();
    std::unique_lock lock(r.mutex);
    return r.idle.wait_for(lock, limit, [&] { return r.jobs == 0; });
}

}  // namespace zelm
