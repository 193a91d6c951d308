#pragma once
// The command line of a Windows program is one string that the started program splits
// again by the C runtime's rules (CommandLineToArgvW). Built here, so that every argument
// arrives exactly as given, whatever spaces, quotes and backslashes it holds.
#include <string>
#include <string_view>
#include <vector>

namespace zelm::platform {

// One argument quoted by those rules: left as it is when it has no space, tab, line feed,
// vertical tab or quote and is not empty; else wrapped in quotes, with each quote preceded
// by a backslash and the backslashes that stand before a quote (or before the closing
// quote) doubled.
std::string quote_windows_argument(std::string_view arg);

// The program (always quoted, so a path with spaces is not split) followed by each argument.
std::string windows_command_line(std::string_view program, const std::vector<std::string>& args);

}  // namespace zelm::platform
