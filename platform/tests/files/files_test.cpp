#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace zelm::platform {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zelm-files-" + std::to_string(current_process_id()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        refuse_hard_links_for_tests(false);
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }
    fs::path dir_;
};

TEST_F(FilesTest, ReplaceWritesWholeContentAndLeavesNoTemporary) {
    fs::path target = dir_ / "config.json";
    ASSERT_TRUE(replace_file(target, "first").has_value());
    ASSERT_TRUE(replace_file(target, std::string(100000, 'x')).has_value());
    EXPECT_EQ(*read_file(target), std::string(100000, 'x'));
    EXPECT_EQ(entries(), 1u);
}

TEST_F(FilesTest, FailedReplaceKeepsOldContent) {
    fs::path target = dir_ / "config.json";
    ASSERT_TRUE(replace_file(target, "old content").has_value());
    // Writing fails part way when the file size limit is below the new content.
    struct rlimit old_limit {};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    struct rlimit small = old_limit;
    small.rlim_cur = 16;
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    auto r = replace_file(target, std::string(4096, 'n'));
    setrlimit(RLIMIT_FSIZE, &old_limit);
    EXPECT_FALSE(r.has_value());
    EXPECT_EQ(*read_file(target), "old content");
    EXPECT_EQ(entries(), 1u) << "the temporary file must be removed";
}

TEST_F(FilesTest, ReplaceInUnwritableFolderFailsAndKeepsTarget) {
    if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    fs::path target = dir_ / "a";
    ASSERT_TRUE(replace_file(target, "keep").has_value());
    fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_FALSE(replace_file(target, "new").has_value());
    EXPECT_EQ(*read_file(target), "keep");
}

TEST_F(FilesTest, SizeAndSubSecondModificationTime) {
    fs::path f = dir_ / "f";
    ASSERT_TRUE(replace_file(f, "12345").has_value());
    EXPECT_EQ(*platform::file_size(f), 5u);
    const std::int64_t when = 1700000000LL * 1000000000LL + 123456789LL;
    ASSERT_TRUE(set_modification_time_ns(f, when).has_value());
    EXPECT_EQ(*modification_time_ns(f), when);
    EXPECT_FALSE(platform::file_size(dir_ / "missing").has_value());
    EXPECT_FALSE(modification_time_ns(dir_ / "missing").has_value());
}

TEST_F(FilesTest, HardLinkOrCopy) {
    fs::path from = dir_ / "data.mdb";
    ASSERT_TRUE(replace_file(from, "pages").has_value());
    auto linked = hard_link_or_copy(from, dir_ / "linked");
    ASSERT_TRUE(linked.has_value());
    EXPECT_EQ(*linked, LinkKind::HardLink);
    EXPECT_EQ(fs::hard_link_count(from), 2u);

    refuse_hard_links_for_tests(true);
    auto copied = hard_link_or_copy(from, dir_ / "copied");
    ASSERT_TRUE(copied.has_value());
    EXPECT_EQ(*copied, LinkKind::Copy);
    EXPECT_EQ(*read_file(dir_ / "copied"), "pages");
    EXPECT_EQ(fs::hard_link_count(dir_ / "copied"), 1u);
    // An existing target is never overwritten.
    EXPECT_FALSE(hard_link_or_copy(from, dir_ / "copied").has_value());
}

TEST_F(FilesTest, RenameReplaceAndRemoveAll) {
    ASSERT_TRUE(replace_file(dir_ / "a", "A").has_value());
    ASSERT_TRUE(replace_file(dir_ / "b", "B").has_value());
    ASSERT_TRUE(rename_replace(dir_ / "a", dir_ / "b").has_value());
    EXPECT_EQ(*read_file(dir_ / "b"), "A");
    EXPECT_FALSE(fs::exists(dir_ / "a"));
    EXPECT_FALSE(rename_replace(dir_ / "a", dir_ / "c").has_value());

    fs::create_directories(dir_ / "x" / "y");
    ASSERT_TRUE(replace_file(dir_ / "x" / "y" / "z", "Z").has_value());
    ASSERT_TRUE(platform::remove_all(dir_ / "x").has_value());
    EXPECT_FALSE(fs::exists(dir_ / "x"));
    EXPECT_TRUE(platform::remove_all(dir_ / "never-there").has_value());
}

TEST_F(FilesTest, OutputFileTruncatesWritesInPiecesAndReportsAFullDisk) {
    const fs::path file = dir_ / "font.ttf.part";
    ASSERT_TRUE(replace_file(file, std::string(5000, 'o')));
    auto out = OutputFile::create(file);
    ASSERT_TRUE(out) << out.error();
    ASSERT_TRUE(out->write("abc"));
    ASSERT_TRUE(out->write(std::string(70000, 'd')));
    ASSERT_TRUE(out->finish());
    EXPECT_EQ(*read_file(file), "abc" + std::string(70000, 'd'));
    EXPECT_FALSE(out->write("more")) << "a finished file takes nothing";

    EXPECT_FALSE(OutputFile::create(dir_ / "missing" / "x.part"));

    // The file size limit stands in for a full disk.
    auto limited = OutputFile::create(file);
    ASSERT_TRUE(limited);
    struct rlimit old_limit {};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    struct rlimit small = old_limit;
    small.rlim_cur = 16;
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    auto written = limited->write(std::string(4096, 'n'));
    setrlimit(RLIMIT_FSIZE, &old_limit);
    EXPECT_FALSE(written);
}

TEST(PathsTest, DataFolderFollowsEnvironment) {
    const char* old_appdata = std::getenv("APPDATA");
    std::string saved = old_appdata ? old_appdata : "";
    setenv("APPDATA", "/tmp/zelm-appdata", 1);
    EXPECT_EQ(data_folder(), fs::path("/tmp/zelm-appdata/Zelm"));
    setenv("LOCALAPPDATA", "/tmp/zelm-local", 1);
    EXPECT_EQ(*local_appdata_folder(), fs::path("/tmp/zelm-local"));
    unsetenv("APPDATA");
    const char* old_home = std::getenv("HOME");
    std::string saved_home = old_home ? old_home : "";
    const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
    std::string saved_xdg = old_xdg ? old_xdg : "";
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_EQ(data_folder(), fs::path("."));
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(data_folder(), fs::path("/home/someone/.config/Zelm"));
    if (old_home) setenv("HOME", saved_home.c_str(), 1);
    if (old_xdg) setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
    if (old_appdata) setenv("APPDATA", saved.c_str(), 1);
    unsetenv("LOCALAPPDATA");
}

TEST(PathsTest, ProgramFolderOverride) {
    EXPECT_TRUE(fs::exists(program_folder() / "zelm-test-platform-files"));
    set_program_folder_override(fs::path("/opt/zelm"));
    EXPECT_EQ(program_folder(), fs::path("/opt/zelm"));
    set_program_folder_override(std::nullopt);
    setenv("ZELM_PROGRAM_FOLDER", "/srv/zelm", 1);
    EXPECT_EQ(program_folder(), fs::path("/srv/zelm"));
    unsetenv("ZELM_PROGRAM_FOLDER");
}

MonotonicClock::time_point fixed_time() { return MonotonicClock::time_point(std::chrono::hours(5)); }

TEST(ClockTest, MonotonicSourceCanBeReplaced) {
    set_monotonic_source_for_tests(&fixed_time);
    EXPECT_EQ(monotonic_now(), fixed_time());
    set_monotonic_source_for_tests(nullptr);
    EXPECT_NE(monotonic_now(), fixed_time());
    EXPECT_GT(unix_now_secs(), 1700000000u);
}

}  // namespace
}  // namespace zelm::platform

namespace zelm::platform {
namespace {

TEST(AppendTest, AppendsAccumulateInAnOwnerOnlyFileAndAMissingFolderFails) {
    const fs::path dir = fs::temp_directory_path() / ("zelm-append-" + std::to_string(current_process_id()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "zelm-candidate-starts.log";
    ASSERT_TRUE(append_to_file(file, "1\tfirst\n").has_value());
    ASSERT_TRUE(append_to_file(file, "").has_value());
    ASSERT_TRUE(append_to_file(file, "2\tsecond\n").has_value());
    EXPECT_EQ(read_file(file).value_or(""), "1\tfirst\n2\tsecond\n");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(append_to_file(dir / "missing" / "x.log", "x").has_value());
    fs::remove_all(dir);
}

TEST(ProgramFileTest, NamesAFileInTheProgramFolder) {
    set_program_folder_override(fs::path("/opt/zelm"));
    EXPECT_EQ(program_file("zelm-candidate"), fs::path("/opt/zelm/zelm-candidate"));
    set_program_folder_override(std::nullopt);
}

}  // namespace
}  // namespace zelm::platform
