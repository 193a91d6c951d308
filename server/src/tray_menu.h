#pragma once
// The tray menu's own parts: the names of the input modes, the menu text the front end
// draws (QueryMenu), the numbers of its items, and the start of zelm-prefs.
//
// Menu text: "action=menu", then one "menu.item=<number>|<flag>|<text>" line per item, then
// ".", each line ended by "\n". Flags: empty for a normal item, "-" for a separator, "c"
// for the checked item, "g" for a greyed information item.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelm {

inline constexpr std::string_view PROGRAM_VERSION = "1.0.9";

inline constexpr std::uint32_t TRAY_PREFERENCES = 40008;
inline constexpr std::uint32_t TRAY_DICTIONARIES = 40010;
inline constexpr std::uint32_t TRAY_CHINESE_TO_ENGLISH = 40013;
inline constexpr std::uint32_t TRAY_ENGLISH_TO_CHINESE = 40014;
inline constexpr std::uint32_t TRAY_FULL_WIDTH = 41001;
inline constexpr std::uint32_t TRAY_NAME_MODE = 41002;
inline constexpr std::uint32_t TRAY_OUTPUT_SCRIPT = 41003;
inline constexpr std::uint32_t TRAY_MODE_BASE = 41100;  // + the input mode, 0 to 5

// The hints a toggle shows near the caret.
inline constexpr std::string_view HINT_FULL_WIDTH = "全";
inline constexpr std::string_view HINT_HALF_WIDTH = "半";
inline constexpr std::string_view HINT_NAME_MODE = "名";
inline constexpr std::string_view HINT_NORMAL_MODE = "常";
inline constexpr std::string_view HINT_TRADITIONAL = "繁";
inline constexpr std::string_view HINT_SIMPLIFIED = "简";

// The input modes of the menu, in its order, with their keys in enabled_modes. Mode 2
// (Wubi 86 and 98 together) has no key and is never listed.
struct TrayMode {
    std::int32_t mode;
    std::string_view key;
};
inline constexpr std::array<TrayMode, 5> TRAY_MODES = {{
    {0, "wubi86"},
    {1, "wubi98"},
    {3, "pinyin"},
    {5, "mixed"},
    {4, "shuangpin"},
}};

// The key of a mode in enabled_modes; none for mode 2 and numbers outside 0 to 5.
std::optional<std::string_view> tray_mode_key(std::int32_t mode);

// The name of an input mode (0 to 5) in the menu and in the mode hints. Double pinyin
// carries its scheme, the mixed mode names its primary method first.
std::string mode_display_name(std::int32_t mode);

// What the menu shows.
struct MenuState {
    bool ascii_mode = false;
    bool full_width = false;
    bool name_mode = false;
    bool output_traditional = false;
    std::int32_t input_mode = 0;
    std::vector<std::string> enabled_modes;
};

// The menu text for that state (mode names read from the configuration).
std::string menu_text(const MenuState& state);

// Starts zelm-prefs from the program folder with `args`, without waiting for it. A
// program that cannot be started is only logged.
void open_prefs(const std::vector<std::string>& args);

}  // namespace zelm
