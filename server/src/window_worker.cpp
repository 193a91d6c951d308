/*
 * Hands window work from the request threads to one drawing thread through a queue of numbered
 * jobs. post merges or drops what a newer job makes pointless, run applies the rest in order, and
 * wait_for blocks until done_ has reached a ticket. The queue, the counters and the flags are
 * guarded by mutex_, the window itself by the lock passed in. The thread is started by the first
 * post.
 */
#include "window_worker.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/thread.h"
#include "util/log.h"

namespace zelm {
namespace {

bool changes_the_window(WindowJob::Kind kind) { return kind != WindowJob::Kind::Hint; }

}  // namespace

// Both arguments are kept by reference, so the lock and the window pointer must outlive the
// worker.
WindowWorker::WindowWorker(std::mutex& lock, std::unique_ptr<CandidateWindowLink>& window)
    : window_lock_(lock), window_(window) {}

// run leaves only when the queue is empty, so jobs still waiting are applied before the join
// returns.
WindowWorker::~WindowWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_one();
    if (thread_.joinable()) thread_.join();
}

// Reads the queue without locking; the caller must hold mutex_. The same goes for
// drop_waiting_state_jobs.
bool WindowWorker::state_job_waiting() const {
    return std::any_of(queue_.begin(), queue_.end(), [](const Waiting& w) { return changes_the_window(w.job.kind); });
}

void WindowWorker::drop_waiting_state_jobs() {
    const auto before = queue_.size();
    std::erase_if(queue_, [](const Waiting& w) { return changes_the_window(w.job.kind); });
    dropped_ += before - queue_.size();
}

std::uint64_t WindowWorker::post(WindowJob job) {
    std::unique_lock lock(mutex_);
    if (!started_) {
        // Set before the attempt, so a failed start is not tried again and every later post takes
        // the path without a thread.
        started_ = true;
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error& e) {
            log_line("[zelm-server] ", std::string("无法启动候选窗线程，候选窗改在请求线程里更新: ") + e.what());
        }
    }
    if (!thread_.joinable()) {
        // No thread of its own: the caller draws, as it did before there was one. The lock
        // keeps the tickets in step with the order of the work.
        const std::uint64_t ticket = ++posted_;
        shown_ = apply(job);
        ++applied_;
        done_ = ticket;
        return ticket;
    }
    // shown_ is only as fresh as the last finished job, so it proves the window hidden only when
    // no show, hide or move is being applied or waiting.
    const bool settled_hidden = !shown_ && !state_job_applying_ && !state_job_waiting();
    switch (job.kind) {
    case WindowJob::Kind::Move:
        // A show or hide still waiting reads the caret when it is applied; the move adds
        // nothing to it. Nor to a hidden window.
        if (settled_hidden || state_job_waiting()) {
            ++dropped_;
            // No new ticket is issued. The last one covers any waiting job that makes this move
            // needless, so a caller waiting on it still sees that job done.
            return posted_;
        }
        break;
    case WindowJob::Kind::Hide:
        if (settled_hidden) {
            ++dropped_;
            return posted_;
        }
        // At most one show, hide or move ever waits: show and hide clear the others first, and a
        // move is queued only when there is none. Hints keep their place.
        drop_waiting_state_jobs();
        break;
    case WindowJob::Kind::Show:
        drop_waiting_state_jobs();
        break;
    case WindowJob::Kind::Hint:
        // Only hints can pile up, so the oldest hint makes room for the new one.
        if (queue_.size() >= MAX_WAITING_WINDOW_JOBS) {
            auto oldest = std::find_if(queue_.begin(), queue_.end(),
                                       [](const Waiting& w) { return w.job.kind == WindowJob::Kind::Hint; });
            if (oldest != queue_.end()) {
                queue_.erase(oldest);
                ++dropped_;
            }
        }
        break;
    }
    const std::uint64_t ticket = ++posted_;
    queue_.push_back(Waiting{ticket, std::move(job)});
    lock.unlock();
    work_.notify_one();
    return ticket;
}

void WindowWorker::wait_for(std::uint64_t ticket) {
    std::unique_lock lock(mutex_);
    if (done_ >= ticket) return;
    // Counted under the mutex so that run can skip the wake-up when nobody waits.
    ++waiters_;
    settled_.wait(lock, [&] { return done_ >= ticket; });
    --waiters_;
}

void WindowWorker::settle() {
    std::uint64_t last = 0;
    {
        std::lock_guard lock(mutex_);
        // Jobs posted after this read are not waited for. The mutex is released first because
        // wait_for takes it again.
        last = posted_;
    }
    wait_for(last);
}

std::uint64_t WindowWorker::applied() const {
    std::lock_guard lock(mutex_);
    return applied_;
}

std::uint64_t WindowWorker::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

std::size_t WindowWorker::waiting() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

bool WindowWorker::apply(const WindowJob& job) {
    std::lock_guard lock(window_lock_);
    if (!window_) return false;
    switch (job.kind) {
    case WindowJob::Kind::Show: {
        const LastUpdate& u = job.update;
        window_->update(u.input, u.rows, u.active_row, u.rare_font_hint, u.hint);
        break;
    }
    case WindowJob::Kind::Hide: window_->hide(); break;
    case WindowJob::Kind::Move: window_->move(); break;
    case WindowJob::Kind::Hint: window_->show_status_hint(job.text); break;
    }
    // Tells post whether the window still has an update on show. Without a window the answer is
    // false, so later hides and moves are dropped early.
    return window_->last_sent().has_value();
}

void WindowWorker::run() {
    platform::set_current_thread_name("zelm-window");
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and everything handed over is applied
        Waiting next = std::move(queue_.front());
        queue_.pop_front();
        // Set before the mutex is released, so post never finds the job neither waiting nor being
        // applied.
        state_job_applying_ = changes_the_window(next.job.kind);
        // Drawing runs without the mutex, so post can queue more work and return meanwhile.
        lock.unlock();
        const bool shown = apply(next.job);
        lock.lock();
        shown_ = shown;
        state_job_applying_ = false;
        // With show 4 and hint 5 waiting, a new show 6 removes 4; finishing 5 then also releases a
        // caller waiting for 4.
        ++applied_;
        // Jobs dropped before this one had smaller tickets: they are settled as well.
        done_ = next.ticket;
        if (waiters_ > 0) settled_.notify_all();
    }
}

}  // namespace zelm
