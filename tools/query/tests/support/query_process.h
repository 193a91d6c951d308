#pragma once
// zelm-query run as a real child process from a test, its standard output captured.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"

namespace zelm::testing {

struct QueryOutput {
    int code = -1;
    std::string out;
};

inline QueryOutput run_query(const std::vector<std::string>& args) {
    ::testing::internal::CaptureStdout();
    auto pid = platform::spawn_process(std::filesystem::path(ZELM_BINARY_DIR) / "tools/query/zelm-query" ZELM_EXE_SUFFIX, args);
    QueryOutput o;
    o.code = pid ? platform::wait_process(*pid).value_or(-1) : -1;
    o.out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(pid) << pid.error();
    return o;
}

}  // namespace zelm::testing
