// Detached programs leave no zombies; ending the copies of one program file spares other
// files, other users and the caller.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/process.h"
#include "support/scratch_folder.h"

namespace zelm::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path probe = fs::path(ZELM_BINARY_DIR) / "platform" / "zelm-platform-probe";

bool eventually(const auto& condition) {
    for (int i = 0; i < 500; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

// Waits until the child has become the program (before its exec it still runs ours).
bool runs(ProcessId pid, const fs::path& program) {
    return eventually([&] {
        std::error_code ec;
        return fs::read_symlink("/proc/" + std::to_string(pid.value) + "/exe", ec) == program;
    });
}

class EndProcessesTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"a", "b"}) {
            fs::create_directories(scratch_.path() / sub);
            fs::copy_file(probe, scratch_.path() / sub / "zelm-candidate");
        }
        a_ = scratch_.path() / "a" / "zelm-candidate";
        b_ = scratch_.path() / "b" / "zelm-candidate";
        // Another user must be able to run the copy.
        fs::permissions(scratch_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    }
    void TearDown() override {
        for (auto pid : children_) {
            kill_process(pid);
            wait_process(pid);
        }
    }
    ProcessId start(const fs::path& program, std::vector<std::string> args) {
        auto pid = spawn_process(program, args);
        EXPECT_TRUE(pid.has_value()) << pid.error();
        children_.push_back(*pid);
        EXPECT_TRUE(runs(*pid, program));
        return *pid;
    }

    testing::ScratchFolder scratch_{"end"};
    fs::path a_, b_;
    std::vector<ProcessId> children_;
};

TEST_F(EndProcessesTest, EndsEveryCopyOfThatFileAndNothingElse) {
    ProcessId a1 = start(a_, {"sleep", "30"});
    ProcessId a2 = start(a_, {"sleep", "30"});
    ProcessId b1 = start(b_, {"sleep", "30"});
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

TEST_F(EndProcessesTest, PathThroughALinkMeansTheSameFile) {
    ProcessId a1 = start(a_, {"sleep", "30"});
    fs::create_symlink(a_, scratch_.path() / "link");
    auto ended = end_processes_by_path(scratch_.path() / "link");
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(*ended, 1u);
    EXPECT_FALSE(process_running(a1));
}

TEST_F(EndProcessesTest, CallerSparesItself) {
    ProcessId other = start(a_, {"sleep", "30"});
    auto self = spawn_process(a_, {"end-copies"});
    ASSERT_TRUE(self.has_value());
    // Its exit code is how many it ended: the other copy, not itself.
    EXPECT_EQ(wait_process(*self).value_or(-1), 1);
    EXPECT_FALSE(process_running(other));
}

TEST_F(EndProcessesTest, AnotherUsersCopyIsSpared) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a copy as another user";
    passwd* pw = ::getpwnam("nobody");
    if (pw == nullptr) GTEST_SKIP() << "no user nobody";
    const uid_t uid = pw->pw_uid;
    const gid_t gid = pw->pw_gid;
    const std::string program = a_.string();
    pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(3);
        ::execl(program.c_str(), program.c_str(), "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(4);
    }
    ProcessId theirs{static_cast<long>(child)};
    children_.push_back(theirs);
    ASSERT_TRUE(runs(theirs, a_));
    auto ended = end_processes_by_path(a_);
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(*ended, 0u);
    EXPECT_TRUE(process_running(theirs));
}

TEST_F(EndProcessesTest, MissingProgramIsAnError) {
    EXPECT_FALSE(end_processes_by_path(scratch_.path() / "absent").has_value());
}

TEST(SpawnDetachedTest, RunsInItsOwnSessionAndLeavesNoZombie) {
    testing::ScratchFolder scratch("det");
    auto child = spawn_detached(probe, {"sleep", "1"});
    ASSERT_TRUE(child.has_value()) << child.error();
    EXPECT_TRUE(process_running(*child));
    EXPECT_EQ(::getsid(static_cast<pid_t>(child->value)), static_cast<pid_t>(child->value));
    const fs::path entry = "/proc/" + std::to_string(child->value);
    // Once it ends it is collected: not even a zombie entry stays.
    for (int i = 0; i < 500 && fs::exists(entry); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(process_running(*child));
}

TEST(SpawnDetachedTest, OnlyAFullPathIsStarted) {
    EXPECT_FALSE(spawn_detached("sleep", {"1"}).has_value());
    EXPECT_FALSE(spawn_detached("/nonexistent/zelm-candidate", {}).has_value());
}

TEST(ProcessRunningTest, EndedOrUnknownProcessesAreNotRunning) {
    EXPECT_TRUE(process_running(ProcessId{current_process_id()}));
    EXPECT_FALSE(process_running(ProcessId{}));
    auto child = spawn_process("/bin/sleep", {"0"});
    ASSERT_TRUE(child.has_value());
    // Ended but not yet waited for.
    EXPECT_TRUE(eventually([&] { return !process_running(*child); }));
    wait_process(*child);
    EXPECT_FALSE(process_running(*child));
}

}  // namespace
}  // namespace zelm::platform
