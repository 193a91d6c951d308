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

// Starts `body` on a detached thread. The system sees `os_name` (at most 15 bytes; an empty
// name leaves the thread unnamed, so it shows the name of the thread that started it);
// logs use the full name. Fails with the system's text when no thread can be created.
Result<void> spawn_engine_thread(std::string_view full_name, std::string_view os_name, std::function<void()> body);

// The same for a background job: a thread that ends by itself once its work is done (the
// preheat, its status writer, the store jobs, the full-code builds), unlike the learn
// writer, which runs as long as the engine. Jobs are counted among the engine's threads
// and also on their own.
Result<void> spawn_background_job(std::string_view full_name, std::string_view os_name, std::function<void()> body);

// How many threads started by spawn_engine_thread or spawn_background_job have not
// finished yet.
std::size_t running_engine_threads();

// Waits until at most `left` of them run; false when `limit` passed first.
bool wait_for_engine_threads(std::chrono::milliseconds limit, std::size_t left = 0);

// How many background jobs have not finished yet, and a wait until none has.
std::size_t running_background_jobs();
bool wait_for_background_jobs(std::chrono::milliseconds limit);

}  // namespace zelm
