// The apps' light or dark theme, as the user set it in the system's settings.
#include "platform/theme.h"

#include <windows.h>

namespace zelm::platform {

std::optional<bool> apps_use_light_theme() {
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS rc = ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    return value != 0;
}

}  // namespace zelm::platform
