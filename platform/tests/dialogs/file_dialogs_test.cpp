// The dialogs answered from a file (ZELM_FILE_DIALOG_ANSWERS), on every system: one line
// per dialog in the order they open, an empty line or the end of the file meaning
// cancelled, and the environment looked at on every call.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_dialogs.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "support/scratch_folder.h"

namespace zelm::platform {
namespace {

using testing::ScratchFolder;

std::optional<std::string> text_of(const std::optional<std::filesystem::path>& path) {
    if (!path) return std::nullopt;
    return path_to_utf8(*path);
}

TEST(AnsweredDialogs, EachDialogTakesTheNextLine) {
    struct Case {
        std::string label;
        std::string file;  // the answers file's content
        std::vector<std::optional<std::string>> chosen;  // what the dialogs give, in order
    };
    const std::vector<Case> cases = {
        {"two answers", "/tmp/a.txt\n/tmp/b.json\n", {"/tmp/a.txt", "/tmp/b.json", std::nullopt}},
        {"no final line break", "/tmp/a.txt", {"/tmp/a.txt", std::nullopt}},
        {"an empty line is a cancel", "\n/tmp/b.txt\n", {std::nullopt, "/tmp/b.txt", std::nullopt}},
        {"CR LF lines", "/tmp/a.txt\r\n\r\n/tmp/c.txt\r\n", {"/tmp/a.txt", std::nullopt, "/tmp/c.txt"}},
        {"spaces are part of the name", " /tmp/a b.txt \n", {" /tmp/a b.txt ", std::nullopt}},
        {"Chinese names", "/tmp/词频 备份.txt\n", {"/tmp/词频 备份.txt", std::nullopt}},
        {"an empty file", "", {std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        ScratchFolder scratch("answers");
        const auto file = scratch.path() / "answers.txt";
        ASSERT_TRUE(replace_file(file, c.file)) << c.label;
        auto dialogs = answered_file_dialogs(file);
        for (std::size_t i = 0; i < c.chosen.size(); ++i) {
            // Open and save dialogs take from the same list.
            const FileDialogRequest request{"", {{"Text", {"txt"}}}, ""};
            const auto got = i % 2 == 0 ? dialogs->open_file(request) : dialogs->save_file(request);
            EXPECT_EQ(text_of(got), c.chosen[i]) << c.label << ", dialog " << i;
        }
    }
}

TEST(AnsweredDialogs, AMissingFileCancelsAndLinesAddedLaterAreTaken) {
    ScratchFolder scratch("answers");
    const auto file = scratch.path() / "answers.txt";
    auto dialogs = answered_file_dialogs(file);
    EXPECT_EQ(dialogs->open_file({}), std::nullopt);
    // The file is read anew for every dialog: the second dialog takes the second line.
    ASSERT_TRUE(replace_file(file, "/tmp/first.txt\n/tmp/second.txt\n"));
    EXPECT_EQ(text_of(dialogs->open_file({})), "/tmp/second.txt");
}

TEST(ProcessDialogs, FollowTheEnvironmentOnEveryCall) {
    ScratchFolder scratch("answers");
    const auto one = scratch.path() / "one.txt";
    const auto two = scratch.path() / "two.txt";
    ASSERT_TRUE(replace_file(one, "/tmp/1a.txt\n/tmp/1b.txt\n"));
    ASSERT_TRUE(replace_file(two, "/tmp/2a.txt\n"));
    scratch.env().set("ZELM_FILE_DIALOG_ANSWERS", ScratchFolder::utf8(one));
    EXPECT_EQ(text_of(file_dialogs().open_file({})), "/tmp/1a.txt");
    scratch.env().set("ZELM_FILE_DIALOG_ANSWERS", ScratchFolder::utf8(two));
    EXPECT_EQ(text_of(file_dialogs().save_file({})), "/tmp/2a.txt");
    // Each file keeps its own count of the lines taken.
    scratch.env().set("ZELM_FILE_DIALOG_ANSWERS", ScratchFolder::utf8(one));
    EXPECT_EQ(text_of(file_dialogs().open_file({})), "/tmp/1b.txt");
    EXPECT_EQ(file_dialogs().open_file({}), std::nullopt);
}

}  // namespace
}  // namespace zelm::platform
