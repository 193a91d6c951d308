// Starting, waiting for and killing real child processes.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process.h"
#include "support/helper_program.h"
#include "probe.h"

namespace zelm::platform {
namespace {

// A killed child reports what a child ended by SIGKILL reports on POSIX (128 + 9), on
// every system.
TEST(ProcessTest, KillEndsARunningChildWithSigkill) {
    auto child = spawn_process(probe, {"sleep", "30"});
    ASSERT_TRUE(child.has_value()) << child.error();
    ASSERT_TRUE(kill_process(*child).has_value());
    auto code = wait_process(*child);
    ASSERT_TRUE(code.has_value()) << code.error();
    EXPECT_EQ(*code, 128 + 9);
}

TEST(ProcessTest, ChildThatEndsOnItsOwnGivesItsExitCode) {
    auto child = spawn_process(probe, {"sleep", "0"});
    ASSERT_TRUE(child.has_value()) << child.error();
    auto code = wait_process(*child);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    // And a code of its own choosing (the probe's for a mode it does not know).
    auto other = spawn_process(probe, {"no-such-mode"});
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(wait_process(*other).value_or(-1), 2);
}

// An id that names no started child is refused, never read as "whichever child ends
// first": that one's end stays for its own waiter.
TEST(ProcessTest, AMissingProgramIsAnErrorAndAnInvalidIdIsNotWaitedFor) {
    EXPECT_FALSE(spawn_process(std::filesystem::path(ZELM_BINARY_DIR) / "no-such-program", {}).has_value());
    auto child = spawn_process(probe, {"sleep", "0"});
    ASSERT_TRUE(child.has_value());
    EXPECT_FALSE(wait_process(ProcessId{}).has_value());
    EXPECT_FALSE(wait_process(ProcessId{0}).has_value());
    EXPECT_EQ(wait_process(*child).value_or(-1), 0);
}

TEST(ProcessTest, KillRefusesAnInvalidId) {
    EXPECT_FALSE(kill_process(ProcessId{}).has_value());
    EXPECT_FALSE(kill_process(ProcessId{0}).has_value());
}

}  // namespace
}  // namespace zelm::platform
