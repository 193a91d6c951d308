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
// The same, then a space and `raw_last` as it is: never quoted nor escaped, whatever it
// holds (see SpawnOptions::raw_last_argument).
std::string windows_command_line(std::string_view program, const std::vector<std::string>& args,
                                 std::string_view raw_last);

// A variable for a started program's environment.
struct EnvironmentVariable {
    std::string name;
    std::string value;
};

// How names of environment variables compare: exactly (here), or without regard to ASCII
// case (Windows).
enum class EnvironmentNames { Exact, IgnoreCase };

// The environment a started program gets: `current` ("NAME=value" entries, as the process
// has them) with each of `additions` replacing every entry of its name, or added after
// them. With IgnoreCase the result is sorted by name without regard to case, as a Windows
// environment block wants it; an entry that begins with "=" (a per-drive folder,
// "=C:=C:\\") keeps that "=" as part of its name.
std::vector<std::string> merged_environment(const std::vector<std::string>& current,
                                            const std::vector<EnvironmentVariable>& additions,
                                            EnvironmentNames names);

}  // namespace zelm::platform
