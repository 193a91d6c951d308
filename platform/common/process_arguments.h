#pragma once
// What a start of a program refuses on every system before anything is started: a NUL in
// the program's path, in an argument (the raw last one too) or in a variable given for the
// child's environment. Both systems end a text at its first NUL (a POSIX argument there,
// the whole command line on Windows, an entry of the environment block on both), so the
// program would start with other arguments than the caller gave, fewer of them on Windows,
// or with a variable split in two, while the start said it succeeded.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace zelm::platform::process_rules {

// The failure text for such a start; none when it may go ahead. The texts themselves are
// never repeated (an argument may carry what a log must not).
std::optional<std::string> refused_start(const std::filesystem::path& program, const std::vector<std::string>& args,
                                         const SpawnOptions& options = {});

}  // namespace zelm::platform::process_rules
