#pragma once
// The program entry of zelm-prefs: the configuration from the data folder, then the window.
#include <span>
#include <string>

namespace zelm {

// The process's exit status: 0 when the window was closed, 1 when it could not be opened
// (after one line on standard error).
int prefs_main(std::span<const std::string> args);

}  // namespace zelm
