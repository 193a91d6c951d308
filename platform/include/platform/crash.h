#pragma once
// The last line of a process that dies of a fault: one line on standard error naming the
// fault and where it struck, after which the process dies as it would have (a handler
// installed before this one still runs). Here the fatal signals SIGSEGV, SIGBUS, SIGILL,
// SIGFPE and SIGABRT; on Windows an unhandled-exception filter.
#include <string_view>

namespace zelm::platform {

// `prefix` starts the line (kept from now on; at most 400 bytes are used); the platform
// adds the fault's name and address. The line is written with a single write and no
// allocation, so a fault in any state of the process still gets it out.
void install_fault_line(std::string_view prefix);

// Lets the next abort end the process without the fault line (the caller has already
// written a line of its own about it).
void skip_fault_line_on_abort();

// Ends the process at once with `code`: no destructors, no buffers flushed, no handlers.
[[noreturn]] void exit_now(int code);

}  // namespace zelm::platform
