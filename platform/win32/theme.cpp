// The apps' light or dark theme, as the user set it in the system's settings; the
// environment variable ZELM_APPS_USE_LIGHT_THEME first, as on Linux, so that tests and
// a second set of programs can choose one without touching the user's registry.
#include "platform/theme.h"

#include "wide.h"

#include <string_view>

namespace zelm::platform {

std::optional<bool> apps_use_light_theme() {
    if (auto v = win32::env_wide(L"ZELM_APPS_USE_LIGHT_THEME")) {
        // A number, blanks around it allowed; anything else says nothing.
        std::wstring_view text = *v;
        while (!text.empty() && (text.front() == L' ' || text.front() == L'\t')) text.remove_prefix(1);
        while (!text.empty() && (text.back() == L' ' || text.back() == L'\t')) text.remove_suffix(1);
        if (text.empty() || text.size() > 10 || text.find_first_not_of(L"0123456789") != std::wstring_view::npos) {
            return std::nullopt;
        }
        return text.find_first_not_of(L'0') != std::wstring_view::npos;
    }
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS rc = ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    return value != 0;
}

}  // namespace zelm::platform
