// Ending the copies of one program file spares other files and the caller; detached
// programs run on their own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "end_fixture.h"
#include "platform/process.h"
#include "support/helper_program.h"
#include "support/scratch_folder.h"
#include "probe.h"

namespace zelm::platform {
namespace {

namespace fs = std::filesystem;

TEST_F(EndProcessesTest, EndsEveryCopyOfThatFileAndNothingElse) {
    ProcessId a1 = start(a_);
    ProcessId a2 = start(a_);
    ProcessId b1 = start(b_);
    auto ended = end_processes_by_path(a_);
    ASSERT_TRUE(ended.has_value()) << ended.error();
    EXPECT_EQ(*ended, 2u);
    // Gone by the time it returns (our own children stay as zombies until waited for,
    // which counts as ended).
    EXPECT_FALSE(process_running(a1));
    EXPECT_FALSE(process_running(a2));
    EXPECT_TRUE(process_running(b1));
    EXPECT_EQ(wait_process(a1).value_or(-1), 128 + 9);
}

TEST_F(EndProcessesTest, CallerSparesItself) {
    ProcessId other = start(a_);
    auto self = spawn_process(a_, {"end-copies"});
    ASSERT_TRUE(self.has_value());
    // Its exit code is how many it ended: the other copy, not itself.
    EXPECT_EQ(wait_process(*self).value_or(-1), 1);
    EXPECT_FALSE(process_running(other));
}

TEST_F(EndProcessesTest, MissingProgramIsAnErrorAndNoCopyIsNone) {
    EXPECT_FALSE(end_processes_by_path(scratch_.path() / "absent").has_value());
    auto none = end_processes_by_path(b_);
    ASSERT_TRUE(none.has_value()) << none.error();
    EXPECT_EQ(*none, 0u);
}

TEST(SpawnDetachedTest, RunsOnItsOwnUntilItEnds) {
    testing::ScratchFolder scratch("det");
    const fs::path marker = scratch.path() / "running";
    auto child = spawn_detached(probe, {"sleep", "1", testing::ScratchFolder::utf8(marker)});
    ASSERT_TRUE(child.has_value()) << child.error();
    EXPECT_TRUE(eventually([&] { return fs::exists(marker); }));
    EXPECT_TRUE(process_running(*child));
    EXPECT_TRUE(eventually([&] { return !process_running(*child); }));
}

TEST(SpawnDetachedTest, OnlyAFullPathIsStarted) {
    EXPECT_FALSE(spawn_detached("zelm-platform-probe", {"sleep", "1"}).has_value());
    EXPECT_FALSE(spawn_detached(fs::path(ZELM_BINARY_DIR) / "nonexistent" / "zelm-candidate", {}).has_value());
}

// Asked again and again while the process ends and its detached reaper collects it: the
// answer turns to "not running" and the question never fails, even when the process goes
// between the opening and the reading of what the system says of it.
TEST(ProcessRunningTest, AskingWhileTheProcessGoesNeverFails) {
    for (int i = 0; i < 50; ++i) {
        auto child = spawn_detached(probe, {"sleep", "0"});
        ASSERT_TRUE(child.has_value()) << child.error();
        // Asked without a pause, so some question meets the process on its way out.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (process_running(*child) && std::chrono::steady_clock::now() < give_up) {
        }
        EXPECT_FALSE(process_running(*child)) << i;
    }
}

TEST(ProcessRunningTest, EndedOrUnknownProcessesAreNotRunning) {
    EXPECT_TRUE(process_running(ProcessId{current_process_id()}));
    EXPECT_FALSE(process_running(ProcessId{}));
    auto child = spawn_process(probe, {"sleep", "0"});
    ASSERT_TRUE(child.has_value());
    // Ended but not yet waited for.
    EXPECT_TRUE(eventually([&] { return !process_running(*child); }));
    wait_process(*child);
    EXPECT_FALSE(process_running(*child));
}

}  // namespace
}  // namespace zelm::platform
