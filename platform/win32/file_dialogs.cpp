// The open and save dialogs on Windows: the shell's IFileOpenDialog and IFileSaveDialog,
// shown modal to no window on the calling thread, which must be free to run a message
// loop while the dialog is up (the GUI thread is).
#include <objbase.h>
#include <shobjidl.h>
#include <windows.h>

#include <string>
#include <vector>

#include "../common/file_dialog_answers.h"
#include "platform/file_dialogs.h"
#include "wide.h"

namespace zelm::platform {

namespace detail {

std::optional<std::filesystem::path> file_dialog_answers_from_environment() {
    auto answers = win32::env_wide(L"ZELM_FILE_DIALOG_ANSWERS");
    if (!answers) return std::nullopt;
    return std::filesystem::path(*answers);
}

}  // namespace detail

namespace {

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (p_ != nullptr) p_->Release();
    }
    T** out() { return &p_; }
    T* operator->() const { return p_; }
    T* get() const { return p_; }

private:
    T* p_ = nullptr;
};

// COM for the calling thread, for as long as the dialog is up; a thread already in a
// multi-threaded apartment keeps it (the dialog still works there).
class ComScope {
public:
    ComScope() : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComScope() {
        if (SUCCEEDED(result_)) ::CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT result_;
};

std::optional<std::filesystem::path> show(const FileDialogRequest& request, bool save) {
    ComScope com;
    ComPtr<IFileDialog> dialog;
    const HRESULT created =
        save ? ::CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                                  reinterpret_cast<void**>(dialog.out()))
             : ::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                  reinterpret_cast<void**>(dialog.out()));
    if (FAILED(created) || dialog.get() == nullptr) return std::nullopt;

    DWORD options = 0;
    if (SUCCEEDED(dialog->GetOptions(&options))) {
        options |= FOS_FORCEFILESYSTEM;
        options |= save ? FOS_OVERWRITEPROMPT : FOS_FILEMUSTEXIST;
        dialog->SetOptions(options);
    }
    if (!request.title.empty()) dialog->SetTitle(win32::to_wide(request.title).c_str());
    // The texts must outlive SetFileTypes' copy: keep them in vectors of their own.
    std::vector<std::wstring> names, patterns;
    for (const FileFilter& filter : request.filters) {
        std::wstring pattern;
        for (const auto& extension : filter.extensions) {
            if (!pattern.empty()) pattern += L";";
            pattern += L"*." + win32::to_wide(extension);
        }
        names.push_back(win32::to_wide(filter.name));
        patterns.push_back(pattern.empty() ? std::wstring(L"*.*") : pattern);
    }
    std::vector<COMDLG_FILTERSPEC> specs;
    for (std::size_t i = 0; i < names.size(); ++i) specs.push_back(COMDLG_FILTERSPEC{names[i].c_str(), patterns[i].c_str()});
    if (!specs.empty()) dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
    if (save) {
        if (!request.default_name.empty()) dialog->SetFileName(win32::to_wide(request.default_name).c_str());
        if (!request.filters.empty() && !request.filters.front().extensions.empty()) {
            dialog->SetDefaultExtension(win32::to_wide(request.filters.front().extensions.front()).c_str());
        }
    }
    if (FAILED(dialog->Show(nullptr))) return std::nullopt;  // cancelled, or it could not open
    ComPtr<IShellItem> item;
    if (FAILED(dialog->GetResult(item.out())) || item.get() == nullptr) return std::nullopt;
    PWSTR name = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) || name == nullptr) return std::nullopt;
    std::filesystem::path chosen(name);
    ::CoTaskMemFree(name);
    return chosen;
}

class ShellFileDialogs final : public FileDialogs {
public:
    std::optional<std::filesystem::path> open_file(const FileDialogRequest& request) override { return show(request, false); }
    std::optional<std::filesystem::path> save_file(const FileDialogRequest& request) override { return show(request, true); }
};

}  // namespace

std::unique_ptr<FileDialogs> system_file_dialogs() { return std::make_unique<ShellFileDialogs>(); }

}  // namespace zelm::platform
