// Starting, waiting for and killing real child processes.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process.h"

namespace zelm::platform {
namespace {

const std::filesystem::path SLEEP = "/bin/sleep";

TEST(ProcessTest, KillEndsARunningChildWithSigkill) {
    auto child = spawn_process(SLEEP, {"30"});
    ASSERT_TRUE(child.has_value()) << child.error();
    ASSERT_TRUE(kill_process(*child).has_value());
    auto code = wait_process(*child);
    ASSERT_TRUE(code.has_value()) << code.error();
    EXPECT_EQ(*code, 128 + 9);
}

TEST(ProcessTest, ChildThatEndsOnItsOwnGivesItsExitCode) {
    auto child = spawn_process(SLEEP, {"0"});
    ASSERT_TRUE(child.has_value()) << child.error();
    auto code = wait_process(*child);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
}

TEST(ProcessTest, KillRefusesAnInvalidId) {
    EXPECT_FALSE(kill_process(ProcessId{}).has_value());
    EXPECT_FALSE(kill_process(ProcessId{0}).has_value());
}

}  // namespace
}  // namespace zelm::platform
