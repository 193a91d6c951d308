// The open and save dialogs on Windows: the shell's IFileOpenDialog and IFileSaveDialog,
// shown modal to no window on the calling thread, which must be free to run a message
// loop while the dialog is up (the GUI thread is).
#include <objbase.h>
#include <shobjidl.h>
#include <windows.h>

#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "../common/file_dialog_answers.h"
#include "file_dialog_hook.h"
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

// The tests' hook (file_dialog_hook.h), and the dialog it is to see on this thread.
std::mutex hook_mutex;
std::function<void(const win32::ShownFileDialog&)> test_hook;

struct HookedDialog {
    IFileDialog* dialog = nullptr;
    std::function<void(const win32::ShownFileDialog&)> hook;
};
thread_local HookedDialog hooked;

// A thread timer, run by the dialog's own message loop: once the dialog's window is up,
// hands what it shows to the hook and closes it as cancelled. Before that it waits for
// the next tick.
void CALLBACK hooked_dialog_tick(HWND, UINT, UINT_PTR timer, DWORD) {
    IFileDialog* dialog = hooked.dialog;
    if (dialog == nullptr) {
        ::KillTimer(nullptr, timer);
        return;
    }
    HWND window = nullptr;
    ComPtr<IOleWindow> ole;
    if (SUCCEEDED(dialog->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(ole.out()))) && ole.get() != nullptr) {
        if (FAILED(ole->GetWindow(&window))) window = nullptr;
    }
    if (window == nullptr || !::IsWindow(window)) return;
    ::KillTimer(nullptr, timer);
    win32::ShownFileDialog shown;
    ComPtr<IFileSaveDialog> save;
    shown.save = SUCCEEDED(dialog->QueryInterface(IID_IFileSaveDialog, reinterpret_cast<void**>(save.out())));
    wchar_t title[512] = {};
    ::GetWindowTextW(window, title, static_cast<int>(std::size(title)));
    shown.title = title;
    PWSTR name = nullptr;
    if (SUCCEEDED(dialog->GetFileName(&name)) && name != nullptr) {
        shown.file_name = name;
        ::CoTaskMemFree(name);
    }
    DWORD options = 0;
    if (SUCCEEDED(dialog->GetOptions(&options))) {
        shown.file_system_only = (options & FOS_FORCEFILESYSTEM) != 0;
        shown.must_exist = (options & FOS_FILEMUSTEXIST) != 0;
        shown.overwrite_prompt = (options & FOS_OVERWRITEPROMPT) != 0;
    }
    UINT type = 0;
    if (SUCCEEDED(dialog->GetFileTypeIndex(&type))) shown.file_type_index = type;
    hooked.hook(shown);
    dialog->Close(HRESULT_FROM_WIN32(ERROR_CANCELLED));
}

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
    std::function<void(const win32::ShownFileDialog&)> hook;
    {
        std::lock_guard lock(hook_mutex);
        hook = test_hook;
    }
    UINT_PTR timer = 0;
    if (hook) {
        hooked = HookedDialog{dialog.get(), std::move(hook)};
        timer = ::SetTimer(nullptr, 0, 20, hooked_dialog_tick);
    }
    const HRESULT shown = dialog->Show(nullptr);
    if (timer != 0) ::KillTimer(nullptr, timer);
    hooked = HookedDialog{};
    if (FAILED(shown)) return std::nullopt;  // cancelled, or it could not open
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

namespace win32 {

void set_file_dialog_test_hook(std::function<void(const ShownFileDialog&)> hook) {
    std::lock_guard lock(hook_mutex);
    test_hook = std::move(hook);
}

}  // namespace win32

}  // namespace zelm::platform
