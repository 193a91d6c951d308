// The service shell with the service manager's stand-in of this system: exactly two reports
// per start, the exit status of the run, and the starts that are turned away.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "platform/private_folder.h"
#include "service.h"
#include "service_fixture.h"

namespace zelm::testing {
namespace {

// Starts the updater as a child process and judges it from outside: exit code, captured output and
// what it leaves in the update folder. A start that gets as far as a run prints a running report
// and then a stopped report, and exits with 0 or 2. A start turned away before that prints no
// report and exits with 1. The last test publishes a release of its own for each case, so the
// outcome follows from the release's version and signature.
TEST_F(UpdaterProgramTest, AFailedRunIsReportedAsAFailure) {
    // The compiled-in update server cannot be reached from a test: the run fails at once.
    for (const auto& args : std::vector<std::vector<std::string>>{{"--service"}, {"--service", "a", "b"}}) {
        const Ran r = start(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "report running 0 0\nreport stopped 1066 1\n");
        EXPECT_EQ(r.err, "");
        auto s = updater::read_status(signing::read_bytes(update() / "status.json"));
        ASSERT_TRUE(s) << s.error();
        EXPECT_EQ(s->phase, "failed");
        EXPECT_TRUE(s->message.starts_with("读取更新清单失败：")) << s->message;
        EXPECT_EQ(fs::status(update()).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    }
}

TEST_F(UpdaterProgramTest, ASecondStartWhileOneRunsIsTurnedAway) {
    ASSERT_TRUE(platform::create_private_folder(update()));
    auto held = platform::FileLock::exclusive_try(update() / "updater.lock");
    // Two separate conditions: the attempt itself must succeed, and it must have obtained the
    // lock. `held` has to stay in scope until the child has ended, or the start would no longer
    // meet a running service.
    ASSERT_TRUE(held && *held);
    const Ran r = start({"--service"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: 服务已在运行 (os error 1056)\n");
    EXPECT_FALSE(fs::exists(update() / "status.json"));
}

TEST_F(UpdaterProgramTest, WithoutAnUpdateFolderItReportsAndWritesNothing) {
    // A plain file occupies the folder's path, so neither a lock nor a status file can be put
    // there; its unchanged bytes are checked at the end.
    signing::write_bytes(update(), "a file where the folder goes");
    const Ran r = start({"--service"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "report running 0 0\nreport stopped 1066 1\n");
    EXPECT_EQ(signing::read_bytes(update()), "a file where the folder goes");
}

TEST_F(UpdateRunProgramTest, ExactlyTwoReportsAndTheRunsOutcomeAsExitStatus) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int code;
        std::string stopped;
        std::string phase;
    };
    // The second and third cases publish the same unsigned installer. Under 1.0.9 the run ends
    // with 0 because nothing is newer, so the missing signature plays no part; under 1.0.10 it
    // makes the run fail with 2.
    Case cases[] = {
        {"a newer release", [&] { publish("1.0.10", keys_->signed_installer("1.0.10")); }, 0, "report stopped 0 0",
         "done"},
        {"no newer release", [&] { publish("1.0.9", keys_->installer); }, 0, "report stopped 0 0", "uptodate"},
        {"a release signed by no one", [&] { publish("1.0.10", keys_->installer); }, 2, "report stopped 1066 1",
         "failed"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const Ran r = start();
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out, "report running 0 0\n" + c.stopped + "\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(status().phase, c.phase);
        // The lock file may remain or not; anything else left behind fails the case.
        EXPECT_TRUE(left_in_update().empty() || left_in_update() == std::vector<std::string>{"updater.lock"});
    }
}

}  // namespace
}  // namespace zelm::testing
