// Folder creation, file-kind checks and the replaceable wall clock that the store
// upgrade relies on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"

namespace zelm::platform {
namespace {

namespace fs = std::filesystem;

// Tries file-kind checks and folder creation on a real disk, and swaps the sources of two clocks
// for fixed ones. Each test gets a folder of its own under the system's temporary folder, named
// from the process id and the test name, emptied before the test and removed after it. The clock
// sources outlive a single test, so a replaced one must be put back: teardown does so for the
// nanosecond source, while the test that replaces the seconds source resets it itself.
class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zelm-folders-" + std::to_string(current_process_id()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        set_wall_clock_ns_source_for_tests(nullptr);
        // One test takes the write permission away from the folder; without it the entries inside
        // could not be removed.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_F(FoldersTest, FileKinds) {
    std::ofstream(dir_ / "file") << "x";
    fs::create_directory(dir_ / "folder");
    // Links are tried where every system makes them without special rights (files_posix_test).

    EXPECT_TRUE(platform::is_regular_file(dir_ / "file"));
    EXPECT_FALSE(platform::is_regular_file(dir_ / "folder"));
    EXPECT_FALSE(platform::is_regular_file(dir_ / "missing"));

    EXPECT_TRUE(platform::path_exists(dir_ / "file"));
    EXPECT_TRUE(platform::path_exists(dir_ / "folder"));
    EXPECT_FALSE(platform::path_exists(dir_ / "missing"));
}

TEST_F(FoldersTest, CreateFoldersMakesParentsAndAcceptsExisting) {
    const fs::path deep = dir_ / "a" / "b" / "c";
    ASSERT_TRUE(create_folders(deep).has_value());
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(create_folders(deep).has_value());
}

TEST_F(FoldersTest, CreateFoldersRefusesWhereAFileStands) {
    std::ofstream(dir_ / "taken") << "x";
    auto made = create_folders(dir_ / "taken");
    ASSERT_FALSE(made.has_value());
    EXPECT_NE(made.error().find("taken"), std::string::npos);
    // Here the file stands in the middle of the path, as a parent, not at its end.
    EXPECT_FALSE(create_folders(dir_ / "taken" / "below").has_value());
}

TEST_F(FoldersTest, CreateFoldersFailsInAReadOnlyFolder) {
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    // With an error code the expected refusal does not throw; a probe that succeeds means that the
    // permissions do not bind this user.
    std::error_code ec;
    // Running as root ignores folder permissions; nothing to learn then.
    fs::create_directory(dir_ / "probe", ec);
    if (!ec) GTEST_SKIP() << "folder permissions are not enforced for this user";
    EXPECT_FALSE(create_folders(dir_ / "x" / "y").has_value());
}

std::int64_t fixed_now() { return 1234567890123456789LL; }

TEST_F(FoldersTest, WallClockFollowsRealTimeUnlessReplaced) {
    // The whole seconds are read first and scaled up, so the later nanosecond reading cannot be
    // smaller unless the clock is set back; the 60 second limit leaves room for a slow machine yet
    // catches a wrong unit.
    const std::int64_t before = static_cast<std::int64_t>(unix_now_secs()) * 1000000000LL;
    const std::int64_t now = unix_now_ns();
    EXPECT_GE(now, before);
    EXPECT_LT(now - before, 60LL * 1000000000LL);

    set_wall_clock_ns_source_for_tests(&fixed_now);
    EXPECT_EQ(unix_now_ns(), fixed_now());
    set_wall_clock_ns_source_for_tests(nullptr);
    EXPECT_NE(unix_now_ns(), fixed_now());
}

std::uint64_t fixed_secs() { return 1700000000; }

// The whole seconds have a source of their own: replacing one clock leaves the other real.
TEST_F(FoldersTest, WholeSecondsFollowTheirOwnSource) {
    set_unix_now_secs_source_for_tests(&fixed_secs);
    EXPECT_EQ(unix_now_secs(), fixed_secs());
    EXPECT_NE(unix_now_ns() / 1000000000LL, static_cast<std::int64_t>(fixed_secs()));
    set_unix_now_secs_source_for_tests(nullptr);
    set_wall_clock_ns_source_for_tests(&fixed_now);
    // The division gives 1234567890, which the seconds would show if they followed the nanosecond
    // source.
    EXPECT_NE(unix_now_secs(), static_cast<std::uint64_t>(fixed_now() / 1000000000LL));
    // Needs a machine whose clock stands past 1700000000, and fails too if the fixed seconds were
    // still in place.
    EXPECT_GT(unix_now_secs(), fixed_secs());
}

}  // namespace
}  // namespace zelm::platform
