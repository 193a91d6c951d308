// File cases that stand on POSIX alone: a file size limit standing in for a full disk,
// folder permission bits, nanosecond file times, the XDG folders and symbolic links.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "files_fixture.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "support/scratch_folder.h"

namespace zelm::platform {
namespace {

namespace fs = std::filesystem;

// Lowers the file size limit for as long as it lives, so that a write fails part way as
// it would on a full disk.
class FileSizeLimit {
public:
    // The limit holds for the whole process, so a test keeps the object alive just around the
    // write that is to fail.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        struct rlimit small = old_;
        // Just the soft limit goes down. The hard limit stays, which lets the destructor raise the
        // soft one again without special rights.
        small.rlim_cur = bytes;
        // By default this signal ends a process that writes past the limit. Ignored, it lets the
        // write return an error instead.
        signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

private:
    struct rlimit old_ {};
};

TEST_F(FilesTest, FailedReplaceKeepsOldContent) {
    fs::path target = dir_ / "config.json";
    ASSERT_TRUE(replace_file(target, "old content").has_value());
    // Declared outside the block so that the result is checked after the limit is lifted. Reading
    // and reporting then run as usual.
    Result<void> r;
    {
        FileSizeLimit limit(16);
        // 4096 bytes against a limit of 16: the write can't complete, and the target must not show
        // any of the new bytes.
        r = replace_file(target, std::string(4096, 'n'));
    }
    EXPECT_FALSE(r.has_value());
    EXPECT_EQ(*read_file(target), "old content");
    EXPECT_EQ(entries(), 1u) << "the temporary file must be removed";
}

TEST_F(FilesTest, ReplaceInUnwritableFolderFailsAndKeepsTarget) {
    if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    fs::path target = dir_ / "a";
    ASSERT_TRUE(replace_file(target, "keep").has_value());
    // Without write permission no new entry can be made in the folder. Reading the target still
    // works, and TearDown gives the permission back.
    fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_FALSE(replace_file(target, "new").has_value());
    EXPECT_EQ(*read_file(target), "keep");
}

TEST_F(FilesTest, ModificationTimeToTheNanosecond) {
    fs::path f = dir_ / "f";
    ASSERT_TRUE(replace_file(f, "12345").has_value());
    // The last two digits, 89, are the point: a time kept in steps of 100 nanoseconds would come
    // back ending in 00.
    const std::int64_t when = 1700000000LL * 1000000000LL + 123456789LL;
    ASSERT_TRUE(set_modification_time_ns(f, when).has_value());
    EXPECT_EQ(*modification_time_ns(f), when);
}

TEST_F(FilesTest, OutputFileReportsAFullDisk) {
    const fs::path file = dir_ / "font.ttf.part";
    auto limited = OutputFile::create(file);
    ASSERT_TRUE(limited);
    Result<void> written;
    {
        FileSizeLimit limit(16);
        // The error has to come from write itself, as finish isn't called here.
        written = limited->write(std::string(4096, 'n'));
    }
    EXPECT_FALSE(written);
}

TEST(PathsTest, DataFolderFallsBackToXdgAndHome) {
    testing::EnvOverride env;
    env.set("APPDATA", std::nullopt);
    env.set("XDG_CONFIG_HOME", std::nullopt);
    env.set("HOME", std::nullopt);
    // With none of the variables set, the working folder is the last resort.
    EXPECT_EQ(data_folder(), fs::path("."));
    env.set("HOME", "/home/someone");
    EXPECT_EQ(data_folder(), fs::path("/home/someone/.config/Zelm"));
    // XDG_CONFIG_HOME goes before HOME, which is still set, and is used without a .config added.
    env.set("XDG_CONFIG_HOME", "/srv/config");
    EXPECT_EQ(data_folder(), fs::path("/srv/config/Zelm"));
    env.set("LOCALAPPDATA", std::nullopt);
    env.set("XDG_DATA_HOME", std::nullopt);
    // HOME still holds the value set above. XDG_CONFIG_HOME has no say in this folder.
    EXPECT_EQ(local_appdata_folder(), fs::path("/home/someone/.local/share"));
}

TEST(AppendTest, AnAppendedFileIsTheOwnersAlone) {
    testing::ScratchFolder scratch("append");
    const fs::path file = scratch.path() / "zelm-candidate-starts.log";
    ASSERT_TRUE(append_to_file(file, "1\tfirst\n").has_value());
    // The append made the file, so these are the permissions it was created with: read and write
    // for the owner, nothing for group or others.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(AppendTest, ALinkInTheFilesPlaceIsRefusedNotFollowed) {
    testing::ScratchFolder scratch("append link");
    const fs::path victim = scratch.path() / "victim";
    ASSERT_TRUE(replace_file(victim, "keep\n").has_value());
    const fs::path log = scratch.path() / "updater.log";
    // The victim is an ordinary file that this user could write, so the refusal can come only from
    // the link.
    fs::create_symlink(victim, log);
    EXPECT_FALSE(append_to_file(log, "line\n").has_value());
    EXPECT_EQ(read_file(victim).value_or(""), "keep\n");
    // A dangling one makes no file where it points either.
    const fs::path dangling = scratch.path() / "dangling.log";
    fs::create_symlink(scratch.path() / "made", dangling);
    EXPECT_FALSE(append_to_file(dangling, "line\n").has_value());
    EXPECT_FALSE(fs::exists(scratch.path() / "made"));
}

TEST_F(FilesTest, KindsOfLinks) {
    std::ofstream(dir_ / "file") << "x";
    fs::create_symlink(dir_ / "file", dir_ / "link-to-file");
    fs::create_symlink(dir_ / "gone", dir_ / "dangling");
    // This check follows the link to its target, while path_exists below looks at the link itself.
    // A dangling link therefore exists but is no regular file.
    EXPECT_TRUE(platform::is_regular_file(dir_ / "link-to-file"));
    EXPECT_FALSE(platform::is_regular_file(dir_ / "dangling"));
    EXPECT_TRUE(platform::path_exists(dir_ / "dangling"));
}

}  // namespace
}  // namespace zelm::platform
