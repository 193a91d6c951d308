// The last line of a crashed server: the release, the environment and what struck where,
// for a fatal signal and for std::terminate, written once each.
#include <gtest/gtest.h>

#include <csignal>
#include <exception>
#include <stdexcept>

#include "server_main.h"

namespace zelm {
namespace {

class Crash : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Crash, FatalSignalLeavesOneLine) {
    EXPECT_DEATH(
        {
            install_crash_hook();
            std::raise(SIGSEGV);
        },
        "\\[zelm-server\\] 崩溃 zelm-ime@1\\.0\\.9 \\(production\\): 信号 SIGSEGV，地址 0x[0-9a-f]+\n");
    EXPECT_DEATH(
        {
            install_crash_hook();
            std::raise(SIGFPE);
        },
        "\\(production\\): 信号 SIGFPE");
}

TEST_F(Crash, TerminateNamesTheExceptionOnce) {
    EXPECT_DEATH(
        {
            install_crash_hook();
            try {
                throw std::runtime_error("词库坏了");
            } catch (...) {
                std::terminate();
            }
        },
        // Our line, then the handler that was there before; no second line for the abort.
        "^\\[zelm-server\\] 崩溃 zelm-ime@1\\.0\\.9 \\(production\\): std::terminate: 词库坏了\n"
        "terminate called after throwing an instance of 'std::runtime_error'\n"
        "  what\\(\\):  词库坏了\n$");
}

}  // namespace
}  // namespace zelm
