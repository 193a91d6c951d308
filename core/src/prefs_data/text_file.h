#pragma once
// Reading a whole file that must be UTF-8 text (the files the user picks for an import,
// the request file of the preheat exchange).
#include <filesystem>
#include <string>

#include "util/result.h"

namespace zelm {

// The file's bytes, or an error when it cannot be read or is not well-formed UTF-8.
Result<std::string> read_utf8_file(const std::filesystem::path& file);

}  // namespace zelm
