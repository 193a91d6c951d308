// Ending copies of a program on POSIX: a path through a link, another user's copy, and a
// detached program's session and its collected end.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "end_fixture.h"
#include "platform/process.h"
#include "support/helper_program.h"
#include "support/scratch_folder.h"

namespace zelm::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits until the child has become the program (before its exec it still runs ours).
bool runs(ProcessId pid, const fs::path& program) {
    return eventually([&] {
        std::error_code ec;
        return fs::read_symlink("/proc/" + std::to_string(pid.value) + "/exe", ec) == program;
    });
}

TEST_F(EndProcessesTest, PathThroughALinkMeansTheSameFile) {
    ProcessId a1 = start(a_);
    fs::create_symlink(a_, scratch_.path() / "link");
    auto ended = end_processes_by_path(scratch_.path() / "link");
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(*ended, 1u);
    EXPECT_FALSE(process_running(a1));
}

TEST_F(EndProcessesTest, AnotherUsersCopyIsSpared) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a copy as another user";
    passwd* pw = ::getpwnam("nobody");
    if (pw == nullptr) GTEST_SKIP() << "no user nobody";
    // Another user must be able to run the copy.
    fs::permissions(scratch_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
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

TEST(SpawnDetachedTest, RunsInItsOwnSessionAndLeavesNoZombie) {
    testing::ScratchFolder scratch("det");
    auto child = spawn_detached(testing::helper_program("zelm-platform-probe"), {"sleep", "1"});
    ASSERT_TRUE(child.has_value()) << child.error();
    EXPECT_TRUE(process_running(*child));
    EXPECT_EQ(::getsid(static_cast<pid_t>(child->value)), static_cast<pid_t>(child->value));
    const fs::path entry = "/proc/" + std::to_string(child->value);
    // Once it ends it is collected: not even a zombie entry stays.
    for (int i = 0; i < 500 && fs::exists(entry); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(process_running(*child));
}

}  // namespace
}  // namespace zelm::platform
