#pragma once
// The helper programs that the platform tests start as real children, built beside them
// in the platform folder of the build tree, with the system's program suffix.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.h"
#include "platform/process.h"

namespace zelm::testing {

inline std::filesystem::path helper_program(std::string_view stem) {
    // Absolute on every system (a build folder named the POSIX way lacks a drive on Windows).
    return std::filesystem::absolute(std::filesystem::path(ZELM_BINARY_DIR) / "platform" /
                                     platform::program_file(stem).filename());
}

// Runs `program` with `args` to its end: its exit code, or -1 (and a test failure) when it
// could not be started or waited for.
inline int run_to_end(const std::filesystem::path& program, const std::vector<std::string>& args) {
    auto pid = platform::spawn_process(program, args);
    EXPECT_TRUE(pid.has_value()) << pid.error();
    if (!pid) return -1;
    auto code = platform::wait_process(*pid);
    EXPECT_TRUE(code.has_value());
    return code ? *code : -1;
}

}  // namespace zelm::testing
