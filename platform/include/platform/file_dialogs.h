#pragma once
// The system's open and save dialogs, behind one interface so that scripts and tests can
// answer them. Each call blocks until the user closes the dialog and gives the chosen
// file's path as the system names it (a name that is not valid UTF-8 comes through byte
// for byte), or none when the dialog was cancelled or could not be shown.
//
// Linux: zenity (found on PATH) started with an argument vector; Windows: the shell's
// IFileOpenDialog and IFileSaveDialog.
//
// When ZELM_FILE_DIALOG_ANSWERS names a file, no dialog opens: each dialog of the process
// takes the next line of that file as the chosen path (the file is read anew every time, a
// CR before the line break is dropped), and an empty line or no line left means cancelled.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelm::platform {

// One entry of a dialog's file-type list: "Text" with {"txt"} lists *.txt files.
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot
};

struct FileDialogRequest {
    std::string title;                      // empty: the system's own
    std::vector<FileFilter> filters;        // empty: every file
    std::string default_name;               // the name a save dialog proposes
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual std::optional<std::filesystem::path> open_file(const FileDialogRequest& request) = 0;
    // Asks before replacing a file that exists.
    virtual std::optional<std::filesystem::path> save_file(const FileDialogRequest& request) = 0;
};

// The dialogs of this process: answered from ZELM_FILE_DIALOG_ANSWERS when it is set
// (looked at on every call), the system's otherwise.
FileDialogs& file_dialogs();

// The system's dialogs alone, and dialogs answered from `answers` (its own count of the
// lines taken, starting at the first).
std::unique_ptr<FileDialogs> system_file_dialogs();
std::unique_ptr<FileDialogs> answered_file_dialogs(std::filesystem::path answers);

}  // namespace zelm::platform
