// The service manager's stand-in: a start with "--service" runs the service, a start without
// it is refused as the manager refuses a process it did not start (1063), and a second start
// while the first holds the lock is turned away (1056).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/files.h"
#include "platform/process.h"
#include "support/scratch_folder.h"
#include "support/helper_program.h"
#include "probe.h"

namespace zelm::platform {
namespace {

TEST(ServiceStandInTest, RunsOnlyAsTheServiceAndOneAtATime) {
    testing::ScratchFolder folder("service");
    const auto lock = folder.path() / "update" / "updater.lock";
    SpawnOptions quiet;
    quiet.standard_error = ChildStandardError::Null;

    SpawnOptions first_errors;
    first_errors.standard_error = ChildStandardError::File;
    first_errors.standard_error_file = folder.path() / "first.err";
    auto refused = run_capturing_output(probe, {"service", lock.string()}, first_errors);
    ASSERT_TRUE(refused) << refused.error();
    EXPECT_EQ(refused->exit_code, 1);
    EXPECT_EQ(refused->standard_output, "");
    EXPECT_EQ(read_file(folder.path() / "first.err").value_or(""),
              "Error: 服务进程无法连接到服务控制器 (os error 1063)\n");
    EXPECT_FALSE(path_exists(folder.path() / "update"));  // nothing touched

    auto ran = run_capturing_output(probe, {"service", lock.string(), "--service", "a", "b"}, quiet);
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(ran->exit_code, 0);
    EXPECT_EQ(ran->standard_output, "args ZelmProbe a b\nreport running 0 0\nreport stopped 1066 7\n");
    struct stat st {};
    ASSERT_EQ(::stat((folder.path() / "update").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // One holds the lock while it runs; a second start is turned away until it ends.
    const auto marker = folder.path() / "held";
    auto holder = spawn_process(probe, {"service", lock.string(), "--service", "hold", marker.string()});
    ASSERT_TRUE(holder) << holder.error();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!path_exists(marker) && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(path_exists(marker));
    SpawnOptions errors_captured;
    errors_captured.standard_error = ChildStandardError::File;
    errors_captured.standard_error_file = folder.path() / "second.err";
    auto second = run_capturing_output(probe, {"service", lock.string(), "--service"}, errors_captured);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->exit_code, 1);
    EXPECT_EQ(second->standard_output, "");
    EXPECT_EQ(read_file(folder.path() / "second.err").value_or(""), "Error: 服务已在运行 (os error 1056)\n");
    ASSERT_TRUE(kill_process(*holder));
    (void)wait_process(*holder);
    auto after = run_capturing_output(probe, {"service", lock.string(), "--service"}, quiet);
    ASSERT_TRUE(after) << after.error();
    EXPECT_EQ(after->standard_output, "args ZelmProbe\nreport running 0 0\nreport stopped 1066 7\n");
}

}  // namespace
}  // namespace zelm::platform
