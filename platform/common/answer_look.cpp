#include "answer_look.h"

#include <algorithm>
#include <thread>

#include "platform/thread.h"

namespace zelm::platform {

namespace {

// Handing the processor over and getting it back at once takes a few microseconds; longer
// means another thread ran.
constexpr auto CONTENDED_YIELD = std::chrono::microseconds(20);
// Looks for answers that take the engine's time; shorter ones end within a few hand-overs.
constexpr int LONG_LOOK_US = 100;
constexpr unsigned EMPTY_LOOKS_BEFORE_BACKOFF = 2;
constexpr unsigned FIRST_BACKOFF = 2;
constexpr unsigned MAX_BACKOFF = 16;

std::atomic<bool> SOMEONE_LOOKS{false};

}  // namespace

bool ReceiveLook::take_turn() {
    if (skips_ == 0) return true;
    --skips_;
    return false;
}

void ReceiveLook::ended(LookEnd end) {
    if (end == LookEnd::Found) {
        empty_in_a_row_ = 0;
        backoff_ = 0;
        return;
    }
    if (++empty_in_a_row_ < EMPTY_LOOKS_BEFORE_BACKOFF) return;
    backoff_ = std::min(MAX_BACKOFF, std::max(FIRST_BACKOFF, backoff_ * 2));
    skips_ = backoff_;
}

AnswerLook::AnswerLook(ReceiveLook& book, bool blocking, std::optional<LookClock::time_point> deadline)
    : AnswerLook(book, blocking, deadline, [] {
          static const int processors = usable_processor_count();
          return processors;
      }()) {}

AnswerLook::AnswerLook(ReceiveLook& book, bool blocking, std::optional<LookClock::time_point> deadline,
                       int processors)
    : book_(book) {
    const int poll_us = book.poll_us();
    if (!blocking || poll_us <= 0 || !book.take_turn()) return;
    until_ = book.last_send() + std::chrono::microseconds(poll_us);
    if (deadline && *deadline < until_) until_ = *deadline;
    now_ = LookClock::now();
    if (now_ >= until_ || (poll_us > LONG_LOOK_US && processors <= 2)) return;
    if (SOMEONE_LOOKS.exchange(true, std::memory_order_acquire)) return;
    open_ = true;
    holds_ = true;
}

void AnswerLook::found() {
    if (open_) end(LookEnd::Found);
}

void AnswerLook::missed() {
    if (!open_) return;
    spent_ = true;
    if (last_try_) {
        end(LookEnd::Empty);
        return;
    }
    std::this_thread::yield();
    const auto after = LookClock::now();
    if (after - now_ > CONTENDED_YIELD) {
        // Another thread ran meanwhile; whether it was the one that answers, the try
        // that follows shows.
        last_try_ = true;
        return;
    }
    now_ = after;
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
