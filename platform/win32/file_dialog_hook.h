#pragma once
// For the tests of the shell's file dialogs (Windows only): a hook that is handed each
// system dialog of the process as soon as it is up, after which the dialog is closed as
// cancelled. So the dialog's COM calls run whole, creation, settings, Show and the
// cancel, without a user at the screen.
#include <functional>
#include <string>

namespace zelm::platform::win32 {

// What the hook sees of a dialog, read back from the dialog itself once it is shown.
struct ShownFileDialog {
    bool save = false;              // an IFileSaveDialog; otherwise an IFileOpenDialog
    std::wstring title;             // the dialog window's title
    std::wstring file_name;         // the text of its file-name field
    bool file_system_only = false;  // FOS_FORCEFILESYSTEM
    bool must_exist = false;        // FOS_FILEMUSTEXIST
    bool overwrite_prompt = false;  // FOS_OVERWRITEPROMPT
    unsigned file_type_index = 0;   // the file type shown, counted from 1
};

// With a hook set, every system dialog of this process is handed to it and then cancelled;
// an empty hook lets the dialogs wait for the user again.
void set_file_dialog_test_hook(std::function<void(const ShownFileDialog&)> hook);

}  // namespace zelm::platform::win32
