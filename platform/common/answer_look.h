#pragma once
// Looking for an answer before sleeping, the same on every system: right after a channel
// sent a request, its blocking receive first tries again and again, without waiting, to
// take the answer, handing the processor to any other ready thread between tries, and only
// sleeps when the look is over. A thread put to sleep and woken again costs more than a
// quick answer takes to come. Each system's receive keeps only its own try that does not
// wait; when to look, for how long, and when to leave looking alone live here.
#include <atomic>
#include <chrono>
#include <optional>

namespace zelm::platform {

enum class LookEnd {
    Found,  // a try took the answer (or found the end of the pipe)
    Empty,  // the look ended without it: the time was up, or the processors were busy
};

// A channel's bookkeeping of its looks. The poll time and the time of the last send may
// be written by any thread; the rest belongs to the one thread that receives.
class ReceiveLook {
public:
    using Clock = std::chrono::steady_clock;

    // How long after a send a blocking receive looks for its answer; 0: never.
    void set_poll(int poll_us) { poll_us_.store(poll_us < 0 ? 0 : poll_us, std::memory_order_relaxed); }
    int poll_us() const { return poll_us_.load(std::memory_order_relaxed); }
    void note_send(Clock::time_point at = Clock::now()) {
        last_send_.store(at.time_since_epoch().count(), std::memory_order_relaxed);
    }
    Clock::time_point last_send() const {
        return Clock::time_point(Clock::duration(last_send_.load(std::memory_order_relaxed)));
    }

    // The receiving thread's: whether this receive may look, or sleeps at once because
    // looks came up empty lately (it then counts as one of the receives that do).
    bool take_turn();
    // How the look of this receive ended.
    void ended(LookEnd end);
    // How many receives still sleep at once.
    unsigned skips() const { return skips_; }

private:
    std::atomic<int> poll_us_{0};
    std::atomic<Clock::rep> last_send_{0};
    unsigned skips_ = 0;
    unsigned backoff_ = 0;
};

// One receive's look for the answer: tries that do not wait, with the processor handed on
// between them, until the channel's poll time after its last send is up or the receive's
// deadline comes first. Only one thread of a process looks at a time: several threads that
// look at once (a server with many front ends typing) would keep from the processors the
// very threads that answer.
class AnswerLook {
public:
    using Clock = ReceiveLook::Clock;

    // `blocking`: the receive would sleep; a receive that does not wait never looks.
    AnswerLook(ReceiveLook& book, bool blocking, std::optional<Clock::time_point> deadline);
    ~AnswerLook() { close(); }
    AnswerLook(const AnswerLook&) = delete;
    AnswerLook& operator=(const AnswerLook&) = delete;

    // Whether the receive tries (again) without waiting.
    bool open() const { return open_; }
    // Time went into tries that found nothing; it comes off the receive's time-out.
    bool spent() const { return spent_; }

    // A try found the answer or the end of the pipe.
    void found();
    // A try found nothing: the processor goes to whoever else wants it, then the look
    // goes on while its time lasts.
    void missed();

private:
    void end(LookEnd how);
    void close();

    ReceiveLook& book_;
    Clock::time_point until_{};
    Clock::time_point now_{};
    bool open_ = false;
    bool holds_ = false;
    bool spent_ = false;
};

}  // namespace zelm::platform
