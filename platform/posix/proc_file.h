#pragma once
// A file of /proc/<pid>/ read whole. A process may end and be collected between the open
// and the read, which then fails with ESRCH; a standard stream would throw from the middle
// of its read there, so every reading of these files goes through here.
#include <optional>
#include <string>

namespace zelm::platform::posix {

// None when the file cannot be opened or read (the process is gone, or never was).
std::optional<std::string> read_proc_file(long pid, const char* name);

}  // namespace zelm::platform::posix
