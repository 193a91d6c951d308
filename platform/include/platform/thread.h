#pragma once
// Names of threads as the operating system shows them (in a debugger, top, a crash dump).
#include <string>
#include <string_view>

namespace zelm::platform {

// The longest name every system takes: Linux keeps 15 bytes.
inline constexpr std::size_t THREAD_NAME_MAX_BYTES = 15;

// Names the calling thread; a longer name is cut to THREAD_NAME_MAX_BYTES. Best effort:
// a failure changes nothing else.
void set_current_thread_name(std::string_view name);

// The calling thread's name as the system holds it; empty when it cannot be read.
std::string current_thread_name();

// How many processors this process may run on (its affinity, not the machine's count);
// at least 1.
int usable_processor_count();

}  // namespace zelm::platform
