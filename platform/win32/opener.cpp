#include "platform/opener.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/process.h"
#include "wide.h"

namespace zelm::platform {

Result<void> open_folder(const std::filesystem::path& folder) {
    // explorer.exe of the Windows folder itself, never one that PATH or the working folder
    // could put first.
    wchar_t windows[MAX_PATH];
    const UINT n = ::GetWindowsDirectoryW(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return fail("找不到 Windows 目录: " + win32::error_text(::GetLastError()));
    const std::filesystem::path explorer = std::filesystem::path(std::wstring(windows, n)) / L"explorer.exe";
    auto started = spawn_detached(explorer, {win32::path_text(folder)});
    if (!started) return fail(started.error());
    return {};
}

void open_url(std::string_view url) {
    if (!openable_url(url)) return;
    // The shell's opener takes the address as one value; no command interpreter reads it.
    const std::wstring wide = win32::to_wide(url);
    (void)::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace zelm::platform
