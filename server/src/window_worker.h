#pragma once
// The candidate window's own thread. A client thread answers its front end, hands what the
// window should now show to this thread and goes back to reading its pipe: drawing the
// rows (reading the look, encoding the JSON, writing to zelm-candidate) never stands
// between two requests of a connection.
//
// Jobs are applied one at a time, in the order they were handed over, each under the
// window lock. Only the latest state of the window is worth drawing: a show, hide or move
// that has not been applied yet is dropped when a later show or hide arrives (and a move
// is dropped when a show or hide is still waiting, which reads the caret when it is
// applied). Status hints are separate messages and keep their place among the rest. A
// hide or move while the window is hidden and nothing that could show it is on its way
// changes nothing and is dropped at once: the thread is not even woken for it.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "candidate_window_link.h"

namespace zelm {

struct WindowJob {
    enum class Kind { Show, Hide, Move, Hint };
    Kind kind = Kind::Hide;
    LastUpdate update;  // Show: what to draw
    std::string text;   // Hint: the status text
};

// Hints beyond this many waiting are dropped, oldest first: a window that lags that far
// behind shows none of them in time anyway.
inline constexpr std::size_t MAX_WAITING_WINDOW_JOBS = 256;

class WindowWorker {
public:
    // `lock` guards `window`; the worker takes it around every job. A null link takes the
    // jobs and does nothing with them.
    WindowWorker(std::mutex& lock, std::unique_ptr<CandidateWindowLink>& window);
    WindowWorker(const WindowWorker&) = delete;
    WindowWorker& operator=(const WindowWorker&) = delete;
    // Applies what is still waiting, then ends the thread.
    ~WindowWorker();

    // Hands the job over and returns at once (the thread starts with the first job). The
    // number returned is what `wait_for` waits for. When no thread can be started, the job
    // is applied on the calling thread before this returns.
    std::uint64_t post(WindowJob job);
    // Returns once the job `ticket` and every one before it has been applied or dropped.
    void wait_for(std::uint64_t ticket);
    // Returns once everything handed over before the call has been applied or dropped.
    void settle();

    // Jobs applied and dropped so far, and jobs waiting now (for tests of the rules).
    std::uint64_t applied() const;
    std::uint64_t dropped() const;
    std::size_t waiting() const;

private:
    struct Waiting {
        std::uint64_t ticket;
        WindowJob job;
    };
    void run();
    // Applies the job under the window lock; true when the window counts as shown after it.
    bool apply(const WindowJob& job);
    // Called with mutex_ held.
    void drop_waiting_state_jobs();
    bool state_job_waiting() const;

    std::mutex& window_lock_;
    std::unique_ptr<CandidateWindowLink>& window_;

    mutable std::mutex mutex_;
    std::condition_variable work_;     // the thread waits here for jobs
    std::condition_variable settled_;  // wait_for waits here
    std::deque<Waiting> queue_;
    std::uint64_t posted_ = 0;  // the ticket of the last job handed over
    std::uint64_t done_ = 0;    // every ticket up to this one is applied or dropped
    std::uint64_t applied_ = 0;
    std::uint64_t dropped_ = 0;
    std::size_t waiters_ = 0;
    bool shown_ = false;              // the window counted as shown after the last job applied
    bool state_job_applying_ = false;  // the thread is applying a show, hide or move now
    bool stopping_ = false;
    bool started_ = false;
    std::thread thread_;
};

}  // namespace zelm
