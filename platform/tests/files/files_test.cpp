// Whole-file replaces, reads, times, links, renames and appends, the same on every system.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "files_fixture.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "support/helper_program.h"
#include "support/scratch_folder.h"

namespace zelm::platform {
namespace {

namespace fs = std::filesystem;

TEST_F(FilesTest, ReplaceWritesWholeContentAndLeavesNoTemporary) {
    fs::path target = dir_ / "config.json";
    ASSERT_TRUE(replace_file(target, "first").has_value());
    // The second replace goes over an existing file and with a much longer text, so both making
    // and replacing the target are covered.
    ASSERT_TRUE(replace_file(target, std::string(100000, 'x')).has_value());
    EXPECT_EQ(*read_file(target), std::string(100000, 'x'));
    EXPECT_EQ(entries(), 1u);
}

// A reader that opened the file without delete sharing (as std::ifstream does on Windows)
// holds it for a moment while the file is replaced: the replace waits for it to let go
// rather than failing and leaving the old content in place.
TEST_F(FilesTest, ReplaceWaitsForAReaderThatHoldsTheFileAMoment) {
    const fs::path target = dir_ / "status.json";
    ASSERT_TRUE(replace_file(target, "old").has_value());
    // In an optional so that the other thread can close the file by resetting it, at a moment of
    // the test's choosing.
    std::optional<std::ifstream> reader(std::in_place, target, std::ios::binary);
    ASSERT_TRUE(*reader);
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        reader.reset();
    });
    const auto replaced = replace_file(target, "new");
    // Joined before the assertion, because a failed ASSERT leaves the function at once, and
    // destroying a thread that is still joinable ends the program.
    closer.join();
    ASSERT_TRUE(replaced.has_value()) << replaced.error();
    EXPECT_EQ(*read_file(target), "new");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(FilesTest, ReplaceIntoAMissingFolderFailsAndLeavesNothing) {
    auto r = replace_file(dir_ / "missing" / "config.json", "x");
    ASSERT_FALSE(r.has_value());
    // The message must name the file, so that whoever reads it can tell which write failed.
    EXPECT_NE(r.error().find("config.json"), std::string::npos) << r.error();
    // Nothing may be left over: neither a temporary file nor a newly made "missing" folder.
    EXPECT_EQ(entries(), 0u);
}

// A path with spaces and Chinese, as a user's data folder may have: the names reach the
// system unchanged, in both directions.
TEST_F(FilesTest, NamesWithSpacesAndChineseRoundTrip) {
    // The u8 literal makes the path from UTF-8 whatever the system's own narrow encoding is.
    const fs::path folder = dir_ / fs::path(u8"我的 数据");
    ASSERT_TRUE(create_folders(folder).has_value());
    const fs::path file = folder / fs::path(u8"用户 词库.json");
    ASSERT_TRUE(replace_file(file, "词").has_value());
    EXPECT_EQ(read_file(file).value_or(""), "词");
    ASSERT_TRUE(rename_replace(file, folder / fs::path(u8"改名 后.json")).has_value());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(testing::ScratchFolder::utf8(e.path().filename()));
    // Exactly one name: the rename left nothing under the old one, and the new one came back byte
    // for byte.
    EXPECT_EQ(names, std::vector<std::string>{"改名 后.json"});
    EXPECT_TRUE(platform::remove_all(folder).has_value());
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(FilesTest, SizeAndSubSecondModificationTime) {
    fs::path f = dir_ / "f";
    ASSERT_TRUE(replace_file(f, "12345").has_value());
    EXPECT_EQ(*platform::file_size(f), 5u);
    // Sub-second to the tenth of a microsecond, which every system's file times keep.
    const std::int64_t when = 1700000000LL * 1000000000LL + 123456700LL;
    ASSERT_TRUE(set_modification_time_ns(f, when).has_value());
    EXPECT_EQ(*modification_time_ns(f), when);
    // A missing file is an error in these three calls, not a size or time of zero.
    EXPECT_FALSE(platform::file_size(dir_ / "missing").has_value());
    EXPECT_FALSE(modification_time_ns(dir_ / "missing").has_value());
    EXPECT_FALSE(set_modification_time_ns(dir_ / "missing", when).has_value());
}

TEST_F(FilesTest, HardLinkOrCopy) {
    fs::path from = dir_ / "data.mdb";
    ASSERT_TRUE(replace_file(from, "pages").has_value());
    auto linked = hard_link_or_copy(from, dir_ / "linked");
    ASSERT_TRUE(linked.has_value());
    EXPECT_EQ(*linked, LinkKind::HardLink);
    // Two names now lead to the same data. An error would turn into 0, which doesn't match either.
    EXPECT_EQ(platform::hard_link_count(from).value_or(0), 2u);

    // Forces the way taken when a hard link can't be made. The fixture's TearDown switches it off
    // again, even if an assertion ends the test early.
    refuse_hard_links_for_tests(true);
    auto copied = hard_link_or_copy(from, dir_ / "copied");
    ASSERT_TRUE(copied.has_value());
    EXPECT_EQ(*copied, LinkKind::Copy);
    EXPECT_EQ(*read_file(dir_ / "copied"), "pages");
    // A count of 1 shows that the copy is a file of its own, not one more name for the first.
    EXPECT_EQ(platform::hard_link_count(dir_ / "copied").value_or(0), 1u);
    // An existing target is never overwritten.
    EXPECT_FALSE(hard_link_or_copy(from, dir_ / "copied").has_value());
    EXPECT_FALSE(platform::hard_link_count(dir_ / "missing").has_value());
}

TEST_F(FilesTest, RenameReplaceAndRemoveAll) {
    ASSERT_TRUE(replace_file(dir_ / "a", "A").has_value());
    ASSERT_TRUE(replace_file(dir_ / "b", "B").has_value());
    // The target exists already, and its content "B" has to give way to "A".
    ASSERT_TRUE(rename_replace(dir_ / "a", dir_ / "b").has_value());
    EXPECT_EQ(*read_file(dir_ / "b"), "A");
    EXPECT_FALSE(fs::exists(dir_ / "a"));
    // The source went away with the first rename, so there is nothing left to move.
    EXPECT_FALSE(rename_replace(dir_ / "a", dir_ / "c").has_value());

    fs::create_directories(dir_ / "x" / "y");
    ASSERT_TRUE(replace_file(dir_ / "x" / "y" / "z", "Z").has_value());
    ASSERT_TRUE(platform::remove_all(dir_ / "x").has_value());
    EXPECT_FALSE(fs::exists(dir_ / "x"));
    // Removing what isn't there counts as success, so callers need not check first.
    EXPECT_TRUE(platform::remove_all(dir_ / "never-there").has_value());
}

TEST_F(FilesTest, OutputFileTruncatesAndWritesInPieces) {
    const fs::path file = dir_ / "font.ttf.part";
    ASSERT_TRUE(replace_file(file, std::string(5000, 'o')));
    auto out = OutputFile::create(file);
    ASSERT_TRUE(out) << out.error();
    ASSERT_TRUE(out->write("abc"));
    // The pieces must join without a gap: 3 bytes, then 70000, for 70003 in all.
    ASSERT_TRUE(out->write(std::string(70000, 'd')));
    ASSERT_TRUE(out->finish());
    EXPECT_EQ(*read_file(file), "abc" + std::string(70000, 'd'));
    EXPECT_FALSE(out->write("more")) << "a finished file takes nothing";
    EXPECT_FALSE(out->finish());

    // Creating the file doesn't create the folder it belongs in.
    EXPECT_FALSE(OutputFile::create(dir_ / "missing" / "x.part"));

    // Closed without finish: what was written stays.
    {
        // The file holds 70003 bytes at this point, so reading back just "half" also shows that
        // create emptied it.
        auto partial = OutputFile::create(file);
        ASSERT_TRUE(partial);
        ASSERT_TRUE(partial->write("half"));
    }
    EXPECT_EQ(*read_file(file), "half");
}

TEST(PathsTest, DataFoldersFollowTheEnvironment) {
    testing::EnvOverride env;
    const fs::path appdata = fs::temp_directory_path() / "zelm-appdata";
    const fs::path local = fs::temp_directory_path() / "zelm-local";
    env.set("APPDATA", testing::ScratchFolder::utf8(appdata));
    env.set("LOCALAPPDATA", testing::ScratchFolder::utf8(local));
    EXPECT_EQ(appdata_folder(), appdata);
    // data_folder adds the program's own folder to the APPDATA value, while the other two give
    // their variable's value as it is.
    EXPECT_EQ(data_folder(), appdata / "Zelm");
    EXPECT_EQ(local_appdata_folder(), local);
    // Non-ASCII folder names arrive unchanged.
    const fs::path chinese = fs::temp_directory_path() / fs::path(u8"用户 甲");
    env.set("APPDATA", testing::ScratchFolder::utf8(chinese));
    EXPECT_EQ(data_folder(), chinese / "Zelm");
}

TEST(PathsTest, ProgramFolderOverride) {
    // With no override set, the program folder has to be a real one that holds a program of this
    // name.
    EXPECT_TRUE(fs::exists(program_file("zelm-test-platform-files")));
    EXPECT_EQ(program_file("zelm-test-platform-files").parent_path(), program_folder());
    // The override is taken as given, without the folder having to exist.
    set_program_folder_override(fs::path("/opt/zelm"));
    EXPECT_EQ(program_folder(), fs::path("/opt/zelm"));
    // Taken back first, so that the environment variable below is what decides.
    set_program_folder_override(std::nullopt);
    testing::EnvOverride env;
    // The program folder was already asked for above, so this also shows that the variable is
    // looked at anew and not remembered from the first call.
    env.set("ZELM_PROGRAM_FOLDER", "/srv/zelm");
    EXPECT_EQ(program_folder(), fs::path("/srv/zelm"));
}

// A plain function, since the source is handed over as a function pointer. It gives the same
// moment on each call, five hours after the clock's zero.
MonotonicClock::time_point fixed_time() { return MonotonicClock::time_point(std::chrono::hours(5)); }

TEST(ClockTest, MonotonicSourceCanBeReplaced) {
    set_monotonic_source_for_tests(&fixed_time);
    EXPECT_EQ(monotonic_now(), fixed_time());
    // A null pointer brings the real clock back. Left in place, the fixed time would stand still
    // for later tests in this process too.
    set_monotonic_source_for_tests(nullptr);
    EXPECT_NE(monotonic_now(), fixed_time());
    EXPECT_GT(unix_now_secs(), 1700000000u);
}

TEST(AppendTest, AppendsAccumulateAndAMissingFolderFails) {
    const fs::path dir = fs::temp_directory_path() / ("zelm-append-" + std::to_string(current_process_id()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "zelm-candidate-starts.log";
    ASSERT_TRUE(append_to_file(file, "1\tfirst\n").has_value());
    // Appending nothing succeeds and adds nothing, not even a line break: the text below goes
    // straight from the first line to the second.
    ASSERT_TRUE(append_to_file(file, "").has_value());
    ASSERT_TRUE(append_to_file(file, "2\tsecond\n").has_value());
    EXPECT_EQ(read_file(file).value_or(""), "1\tfirst\n2\tsecond\n");
    // The file is made when missing, as the first append shows, but its folder is not.
    EXPECT_FALSE(append_to_file(dir / "missing" / "x.log", "x").has_value());
    fs::remove_all(dir);
}

// Appends of several processes at once land whole, one after another, never over one
// another.
TEST(AppendTest, ProcessesAppendingAtOnceKeepEveryLine) {
    testing::ScratchFolder scratch("append");
    const fs::path file = scratch.path() / "starts.log";
    std::vector<ProcessId> children;
    // The four children are started before any of them is waited for, so that their appends can
    // overlap.
    for (const char* tag : {"a", "b", "c", "d"}) {
        auto child = spawn_process(testing::helper_program("zelm-lock-probe"),
                                   {"append", testing::ScratchFolder::utf8(file), tag});
        ASSERT_TRUE(child.has_value()) << child.error();
        children.push_back(*child);
    }
    // The file is read once the four writers have ended. A wait that fails gives -1 and so fails
    // the check.
    for (auto child : children) EXPECT_EQ(wait_process(child).value_or(-1), 0);
    auto text = read_file(file);
    ASSERT_TRUE(text.has_value()) << text.error();
    std::map<std::string, int> lines;
    std::size_t start = 0;
    // Cuts the text at line breaks. When the loop ends, start is just past the last break, so a
    // tail without one would leave start short of the size.
    for (std::size_t end; (end = text->find('\n', start)) != std::string::npos; start = end + 1) {
        ++lines[text->substr(start, end - start)];
    }
    EXPECT_EQ(start, text->size()) << "the file ends with a whole line";
    const std::string full(200, '.');
    // A whole line is the child's letter and 200 dots, and each child must account for 100 of
    // them, which makes 400 lines in the file.
    for (const char* tag : {"a", "b", "c", "d"}) EXPECT_EQ(lines[tag + full], 100) << tag;
    // A torn or mixed line would have been counted under a text of its own and made a fifth entry.
    EXPECT_EQ(lines.size(), 4u);
}

TEST(ProgramFileTest, NamesAFileInTheProgramFolder) {
    set_program_folder_override(fs::path("/opt/zelm"));
    // Callers give the bare name, and the system's suffix for programs is added for them.
    EXPECT_EQ(program_file("zelm-candidate"), fs::path("/opt/zelm") / (std::string("zelm-candidate") + ZELM_EXE_SUFFIX));
    // The override holds for the process, so it is taken back for the tests that follow.
    set_program_folder_override(std::nullopt);
}

}  // namespace
}  // namespace zelm::platform
