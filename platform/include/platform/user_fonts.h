#pragma once
// Fonts installed for the current user alone: where their files go, their registration,
// loading one for the running session and telling the running programs about it.
// Windows: %LOCALAPPDATA%\Microsoft\Windows\Fonts, the value under HKEY_CURRENT_USER's
// "Software\Microsoft\Windows NT\CurrentVersion\Fonts", AddFontResourceW and the
// WM_FONTCHANGE broadcast. Here: <local app-data>/fonts, a name → path value in
// registry.json of that folder, FreeType's reading of the file and fc-cache on the folder.
#include <filesystem>
#include <optional>
#include <string_view>

namespace zelm::platform {

// The user's font folder; "." (the working folder) when no local application-data folder
// is known. Not created here.
std::filesystem::path user_font_folder();

// The system's font folder: "Fonts" in the folder named by WINDIR; none when it is unset.
std::optional<std::filesystem::path> system_font_folder();

// Registers `file` for this user under `value_name` (a name such as "Foo (TrueType)"),
// replacing a value of that name. 0, or the system's error code of the failed write.
long register_user_font(std::string_view value_name, const std::filesystem::path& file);

// Removes the value `value_name` (none is no failure); true when none is left.
bool unregister_user_font(std::string_view value_name);

// Makes the font file usable in this session; false when the system cannot load it.
bool load_font_file(const std::filesystem::path& file);

// Tells the running programs that the user's fonts changed; nothing is reported.
void announce_font_change();

}  // namespace zelm::platform
