#pragma once
// The background tasks of the data pages: each runs once on a thread of its own that
// nobody waits for, and meets its page only in a shared block behind that block's mutex.
#include <functional>

namespace zelm {

// Starts `body` on a new detached thread. False when no thread could be started (the
// system is out of threads or memory); `body` has then not run and the caller puts its
// block back as the task would have left it.
bool spawn_task(std::function<void()> body);

}  // namespace zelm
