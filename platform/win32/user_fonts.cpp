/*
 * Installs fonts for the current user through the registry, without touching the machine-wide
 * list. The registry value makes a font last across sign-ins, load_font_file makes it usable in
 * the present session, and announce_font_change tells open windows to look again.
 */
#include "platform/user_fonts.h"

#include <windows.h>

#include <string>

#include "wide.h"

namespace zelm::platform {
namespace {

constexpr const wchar_t* FONTS_KEY = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

}  // namespace

std::filesystem::path user_font_folder() {
    if (auto local = win32::env_wide(L"LOCALAPPDATA")) {
        return std::filesystem::path(*local) / L"Microsoft" / L"Windows" / L"Fonts";
    }
    return std::filesystem::path(L".");
}

std::optional<std::filesystem::path> system_font_folder() {
    auto windir = win32::env_wide(L"WINDIR");
    if (!windir) return std::nullopt;
    return std::filesystem::path(*windir) / L"Fonts";
}

long register_user_font(std::string_view value_name, const std::filesystem::path& file) {
    const std::wstring name = win32::to_wide(value_name);
    const std::wstring data = file.wstring();
    // The data is the path with its terminating NUL.
    const LSTATUS status =
        ::RegSetKeyValueW(HKEY_CURRENT_USER, FONTS_KEY, name.c_str(), REG_SZ, data.c_str(),
                          static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    // Zero (ERROR_SUCCESS) means the value was written; anything else is the Windows error code.
    return static_cast<long>(status);
}

bool unregister_user_font(std::string_view value_name) {
    const std::wstring name = win32::to_wide(value_name);
    const LSTATUS status = ::RegDeleteKeyValueW(HKEY_CURRENT_USER, FONTS_KEY, name.c_str());
    // A value that is already gone counts as removed, so a repeated call succeeds.
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

bool load_font_file(const std::filesystem::path& file) { return ::AddFontResourceW(file.c_str()) != 0; }

// Posted rather than sent, so a window that has stopped responding cannot hold up the caller.
void announce_font_change() { (void)::PostMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0); }

}  // namespace zelm::platform
