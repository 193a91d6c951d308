// The shell's own dialogs on Windows: IFileOpenDialog and IFileSaveDialog created, set up,
// shown and cancelled through the tests' hook, which reads back from each dialog what it
// shows; and no dialog at all while ZELM_FILE_DIALOG_ANSWERS answers them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "file_dialog_hook.h"
#include "platform/file_dialogs.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "support/scratch_folder.h"

namespace zelm::platform {
namespace {

using testing::ScratchFolder;
using win32::ShownFileDialog;

// Every dialog shown while it lives is recorded and cancelled.
class Hooked {
public:
    // The hook keeps a pointer to this object, so the object must stay where it is while the hook
    // is set. That is why copying is deleted below.
    Hooked() {
        win32::set_file_dialog_test_hook([this](const ShownFileDialog& dialog) { shown.push_back(dialog); });
    }
    // Cleared here because the hook would otherwise push into a vector that is gone.
    ~Hooked() { win32::set_file_dialog_test_hook(nullptr); }
    Hooked(const Hooked&) = delete;
    Hooked& operator=(const Hooked&) = delete;
    // In the order the dialogs were shown, so index 0 is the first one opened.
    std::vector<ShownFileDialog> shown;
};

TEST(ShellDialogs, OpenAndSaveAreShownWithTheirSettingsAndCancelled) {
    Hooked hooked;
    auto dialogs = system_file_dialogs();
    const FileDialogRequest open{"导入词库", {{"文本文件", {"txt"}}, {"词库文件", {"dict", "yaml"}}}, ""};
    EXPECT_EQ(dialogs->open_file(open), std::nullopt);
    const FileDialogRequest save{"导出词频备份", {{"文本文件", {"txt"}}}, "词频备份 2026.txt"};
    EXPECT_EQ(dialogs->save_file(save), std::nullopt);
    // An assertion, not an expectation: the lines below index both records.
    ASSERT_EQ(hooked.shown.size(), 2u) << "each dialog was shown once";

    const ShownFileDialog& o = hooked.shown[0];
    EXPECT_FALSE(o.save);
    EXPECT_EQ(o.title, L"导入词库");
    EXPECT_TRUE(o.file_system_only);
    // The two kinds differ here: an open dialog insists on a file that exists, while a save dialog
    // takes a new name and asks before overwriting.
    EXPECT_TRUE(o.must_exist);
    EXPECT_FALSE(o.overwrite_prompt);
    // The shell counts file types from 1, so 1 is the text filter given first.
    EXPECT_EQ(o.file_type_index, 1u) << "the first file type is shown";

    const ShownFileDialog& s = hooked.shown[1];
    EXPECT_TRUE(s.save);
    EXPECT_EQ(s.title, L"导出词频备份");
    EXPECT_EQ(s.file_name, L"词频备份 2026.txt");
    EXPECT_TRUE(s.file_system_only);
    EXPECT_FALSE(s.must_exist);
    EXPECT_TRUE(s.overwrite_prompt);
}

TEST(ShellDialogs, WithoutATitleOrFiltersTheSystemsOwnAreShown) {
    Hooked hooked;
    auto dialogs = system_file_dialogs();
    EXPECT_EQ(dialogs->open_file({}), std::nullopt);
    EXPECT_EQ(dialogs->save_file({}), std::nullopt);
    ASSERT_EQ(hooked.shown.size(), 2u);
    // The requests carry no title, so the text read back has to come from the system.
    EXPECT_FALSE(hooked.shown[0].title.empty());
    EXPECT_FALSE(hooked.shown[1].title.empty());
    EXPECT_TRUE(hooked.shown[1].file_name.empty());
}

TEST(ShellDialogs, AnAnswersFileKeepsTheSystemDialogsShut) {
    Hooked hooked;
    ScratchFolder scratch("dialogs-win");
    const auto answers = scratch.path() / "answers.txt";
    // Two answers: a path, then an empty line that stands for a cancelled dialog.
    ASSERT_TRUE(replace_file(answers, "C:\\备份\\词频.txt\n\n"));
    scratch.env().set("ZELM_FILE_DIALOG_ANSWERS", ScratchFolder::utf8(answers));
    const auto chosen = file_dialogs().save_file({"导出", {{"文本文件", {"txt"}}}, "词频.txt"});
    ASSERT_TRUE(chosen);
    EXPECT_EQ(path_to_utf8(*chosen), "C:\\备份\\词频.txt");
    // The hook's cancelling would give no file either. The empty record checked next shows that
    // this answer came from the file's second line.
    EXPECT_EQ(file_dialogs().open_file({}), std::nullopt);
    EXPECT_TRUE(hooked.shown.empty());
    // Without the variable the shell's dialog opens again.
    scratch.env().set("ZELM_FILE_DIALOG_ANSWERS", std::nullopt);
    // No file again, but this time through the hook, as the count going from 0 to 1 shows.
    EXPECT_EQ(file_dialogs().open_file({}), std::nullopt);
    EXPECT_EQ(hooked.shown.size(), 1u);
}

}  // namespace
}  // namespace zelm::platform
