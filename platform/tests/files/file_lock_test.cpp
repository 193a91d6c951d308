/*
 * Takes locks on a file in this process and checks what a second process, or a second open in this
 * one, can still get. The fixture gives each test a new folder and lock file path, and run_probe
 * turns a helper program's attempt into an exit code. Calls that try for a lock have two layers of
 * result: the outer one says whether the attempt worked, the inner one whether the lock was free.
 * The order of steps matters, since a lock lasts until it is released, replaced or destroyed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/file_lock.h"
#include "platform/process.h"
#include "support/helper_program.h"
#include "support/scratch_folder.h"

namespace zelm::platform {
namespace {

namespace fs = std::filesystem;

const fs::path probe = testing::helper_program("zelm-lock-probe");

class FileLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zelm-lock-" + std::to_string(current_process_id()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left behind by an earlier run with the same process id would bring its old
        // files along.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        lock_file_ = dir_ / "zelm.lock";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the probe to its end and gives its exit code: 0 when it got the lock, 1 when another
    // holder was in the way. As the probe has ended by then, its own lock is gone before the next
    // step.
    int run_probe(const std::string& mode, const fs::path& file) {
        auto pid = spawn_process(probe, {mode, testing::ScratchFolder::utf8(file)});
        EXPECT_TRUE(pid.has_value()) << pid.error();
        auto code = wait_process(*pid);
        EXPECT_TRUE(code.has_value());
        return *code;
    }

    fs::path dir_;
    fs::path lock_file_;
};

TEST_F(FileLockTest, SharedHolderBlocksExclusiveInAnotherProcess) {
    ASSERT_EQ(run_probe("try-exclusive", lock_file_), 0) << "free lock file must be lockable";
    auto shared = FileLock::shared_wait(lock_file_);
    ASSERT_TRUE(shared.has_value()) << shared.error();
    EXPECT_EQ(run_probe("try-exclusive", lock_file_), 1);
    // Other processes may share it.
    EXPECT_EQ(run_probe("shared-wait", lock_file_), 0);
    // Released by hand while the object lives on. The probe after it shows that the system let go
    // too, not just that held() changed.
    shared->release();
    EXPECT_FALSE(shared->held());
    EXPECT_EQ(run_probe("try-exclusive", lock_file_), 0);
}

TEST_F(FileLockTest, ExclusiveTryReportsBusyWithoutWaiting) {
    auto first = FileLock::shared_wait(lock_file_);
    ASSERT_TRUE(first.has_value());
    // A lock belongs to the open file (flock's open file description, LockFileEx's handle),
    // so a second open in this process conflicts just as another process would.
    auto start = std::chrono::steady_clock::now();
    auto second = FileLock::exclusive_try(lock_file_);
    ASSERT_TRUE(second.has_value()) << second.error();
    // Busy is no error: the outer result has a value and the optional inside it is empty.
    EXPECT_FALSE(second->has_value());
    // The shared lock is held by this same thread, so a call that waited for it would not come
    // back. The five seconds leave room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(FileLockTest, SharedWaitWaitsForExclusiveHolder) {
    auto excl = FileLock::exclusive_try(lock_file_);
    ASSERT_TRUE(excl.has_value() && excl->has_value());
    // Atomic because the waiter writes it while this thread reads it.
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        auto shared = FileLock::shared_wait(lock_file_);
        got = shared.has_value();
    });
    // Gives the waiter time to reach the lock. Without the pause the check below could pass before
    // the thread had even started.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(got.load());
    (*excl)->release();
    // Joined before the last check, so that the waiter has stored its result by then.
    waiter.join();
    EXPECT_TRUE(got.load());
}

TEST_F(FileLockTest, ChildProcessDoesNotInheritTheLock) {
    auto lock = FileLock::exclusive_try(lock_file_);
    ASSERT_TRUE(lock.has_value() && lock->has_value());
    // A long-lived child started while we hold the lock.
    auto child = spawn_process(probe, {"sleep", "3"});
    ASSERT_TRUE(child.has_value());
    (*lock)->release();
    // Were the descriptor inherited, the sleeping child would still hold the lock.
    EXPECT_EQ(run_probe("try-exclusive", lock_file_), 0);
    // Waited for so that the child doesn't outlive the test and its folder.
    EXPECT_EQ(*wait_process(*child), 0);
}

// A missing lock file is made on demand, but not a missing folder. This failure shows in the outer
// result, unlike a busy lock.
TEST_F(FileLockTest, UnopenableLockFileIsAnError) {
    auto lock = FileLock::shared_wait(dir_ / "missing-folder" / "zelm.lock");
    EXPECT_FALSE(lock.has_value());
    auto excl = FileLock::exclusive_try(dir_ / "missing-folder" / "zelm.lock");
    EXPECT_FALSE(excl.has_value());
}

TEST_F(FileLockTest, MovedLockStaysHeld) {
    auto lock = FileLock::exclusive_try(lock_file_);
    ASSERT_TRUE(lock.has_value() && lock->has_value());
    FileLock moved = std::move(**lock);
    EXPECT_TRUE(moved.held());
    EXPECT_EQ(run_probe("try-exclusive", lock_file_), 1);
    // Assigning an empty lock lets go of the one held. The probe then succeeds while the
    // moved-from object still lives, so that one holds nothing either.
    moved = FileLock();
    EXPECT_EQ(run_probe("try-exclusive", lock_file_), 0);
}

}  // namespace
}  // namespace zelm::platform
