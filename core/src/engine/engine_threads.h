#pragma once
// The threads the candidate engine starts (the learn writer, the Wubi full-code builds and
// the other background store jobs) all start through here, so that the process knows how
// many of them are still running and a caller that must not leave one behind (the end of a
// zelm-query session, a test) can wait for them.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string_view>

#include "util/result.h"

namespace zelm {

// Starts `body` on a detached thread. The system sees `os_name` (at most 15 bytes); logs
// use the full name. Fails with the system's text when no thread can be created.
Result<void> spawn_engine_thread(std::string_view full_name, std::string_view os_name, std::function<void()> body);

// How many threads started by spawn_engine_thread have not finished yet.
std::size_t running_engine_threads();

// Waits until at most `left` of them run; false when `limit` passed first.
bool wait_for_engine_threads(std::chrono::milliseconds limit, std::size_t left = 0);

}  // namespace zelm
