#pragma once
// Standard error, written one whole line at a time.
#include <string_view>

namespace zelm::platform {

// Writes `line` and a line feed to standard error in a single write call, so lines
// from several threads or processes never interleave.
void write_stderr_line(std::string_view line);

}  // namespace zelm::platform
