#pragma once
// Whether the user's applications are set to the light or the dark theme.
#include <optional>

namespace zelm::platform {

// true: light, false: dark, none: nothing says. On Windows the DWORD AppsUseLightTheme
// under HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize (0 is dark).
// Here: the environment variable ZELM_APPS_USE_LIGHT_THEME (a number, 0 is dark) when set;
// else GTK's choice: $GTK_THEME, then gtk-application-prefer-dark-theme and
// gtk-theme-name in the [Settings] of gtk-3.0/settings.ini or gtk-4.0/settings.ini in the
// user's configuration folder (a theme name holding "-dark" or ":dark" is dark). The files'
// answer is kept until one of them changes (its time, size or identity), so that asking on
// every window update reads them only when the user picks another theme.
std::optional<bool> apps_use_light_theme();

}  // namespace zelm::platform
