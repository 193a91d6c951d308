#include "answer_look.h"

#include <algorithm>
#include <thread>

namespace zelm::platform {

namespace {

// Handing the processor over and getting it back at once takes a few microseconds; longer
// means another thread ran: the processors are busy, and there a sleeping receive is the
// faster one, since the scheduler runs a thread that wakes from a sleep ahead of one that
// keeps asking.
constexpr auto CONTENDED_YIELD = std::chrono::microseconds(20);
// After a look came up empty, that many receives sleep at once, doubled on every further
// empty look and one fewer after every look that found its answer: where the processors
// stay busy, looks stay rare.
constexpr unsigned MAX_POLL_BACKOFF = 1024;

std::atomic<bool> SOMEONE_LOOKS{false};

}  // namespace

bool ReceiveLook::take_turn() {
    if (skips_ == 0) return true;
    --skips_;
    return false;
}

void ReceiveLook::ended(LookEnd end) {
    if (end == LookEnd::Found) {
        if (backoff_ > 0) --backoff_;
        return;
    }
    backoff_ = std::min(MAX_POLL_BACKOFF, std::max(1u, backoff_ * 2));
    skips_ = backoff_;
}

AnswerLook::AnswerLook(ReceiveLook& book, bool blocking, std::optional<Clock::time_point> deadline)
    : book_(book) {
    const int poll_us = book.poll_us();
    if (!blocking || poll_us <= 0 || !book.take_turn()) return;
    until_ = book.last_send() + std::chrono::microseconds(poll_us);
    if (deadline && *deadline < until_) until_ = *deadline;
    now_ = Clock::now();
    if (now_ >= until_ || SOMEONE_LOOKS.exchange(true, std::memory_order_acquire)) return;
    open_ = true;
    holds_ = true;
}

void AnswerLook::found() {
    if (open_) end(LookEnd::Found);
}

void AnswerLook::missed() {
    if (!open_) return;
    spent_ = true;
    std::this_thread::yield();
    const auto after = Clock::now();
    if (after - now_ > CONTENDED_YIELD) {
        end(LookEnd::Empty);
        return;
    }
    now_ = after;
    // The answer takes longer than the look lasts (a slow request, or a peer that is not
    // there yet): looking again next time would only burn the processor.
    if (now_ >= until_) end(LookEnd::Empty);
}

void AnswerLook::end(LookEnd how) {
    close();
    book_.ended(how);
}

void AnswerLook::close() {
    open_ = false;
    if (holds_) SOMEONE_LOOKS.store(false, std::memory_order_release);
    holds_ = false;
}

}  // namespace zelm::platform
