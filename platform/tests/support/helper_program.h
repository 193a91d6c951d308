#pragma once
// The helper programs that the platform tests start as real children, built beside them
// in the platform folder of the build tree, with the system's program suffix.
#include <filesystem>
#include <string_view>

#include "platform/paths.h"

namespace zelm::testing {

inline std::filesystem::path helper_program(std::string_view stem) {
    // Absolute on every system (a build folder named the POSIX way lacks a drive on Windows).
    return std::filesystem::absolute(std::filesystem::path(ZELM_BINARY_DIR) / "platform" /
                                     platform::program_file(stem).filename());
}

}  // namespace zelm::testing
