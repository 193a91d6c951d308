#pragma once
// The look of the candidate window as the server sends it: the palette of the theme, the
// user's own colours, the font size and the opacity, read from the configuration on every
// update.
//
// Colours on the wire are 0x00BBGGRR (red in the low byte); the palettes and the
// configuration keep them as 0xRRGGBB.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelm {

struct WindowStyle {
    std::uint32_t bg = 0;
    std::uint32_t text = 0;
    std::uint32_t label = 0;
    std::uint32_t highlight = 0;
    std::uint32_t row_highlight = 0;
    std::uint32_t border = 0;
    std::int32_t font_size = 0;
    float opacity = 1.0f;  // not finite: sent as null
    bool show_row_label = true;

    bool operator==(const WindowStyle&) const = default;
};

// One palette, colours as 0xRRGGBB.
struct Palette {
    std::uint32_t bg, text, label, highlight, row_highlight, border;
};

// Indexed by theme: 0 and 1 light, 2 dark, 3 blue, 4 green, 5 purple, 6 warm, 7 frosted glass.
extern const std::array<Palette, 8> PALETTES;

inline constexpr std::int32_t THEME_FOLLOW_SYSTEM = 0;
inline constexpr std::int32_t THEME_FROSTED_GLASS = 7;
inline constexpr std::int32_t THEME_CUSTOM = 8;
// The frosted-glass theme is never more opaque than this.
inline constexpr float FROSTED_GLASS_MAX_OPACITY = 0.75f;

// 0xRRGGBB to the wire form 0x00BBGGRR (the highest byte cleared).
constexpr std::uint32_t wire_colour(std::uint32_t rgb) {
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

// A colour setting as the user wrote it: blanks around it and any number of leading "#"
// are dropped; the rest must be exactly six bytes of a hexadecimal number (as the
// standard number reader takes it, "+" and five digits too). None for anything else.
std::optional<std::uint32_t> parse_colour_text(std::string_view text);

// The font size in whole points: rounded half away from zero, held to the signed 32-bit
// range; not a number gives 0.
std::int32_t font_size_points(double size);

// What the style is made from: the configuration and, for theme 0, the system's choice.
struct StyleSettings {
    std::int32_t theme = 0;
    std::optional<bool> system_light;  // theme 0 only; none counts as light
    double font_size = 13.0;
    double transparency = 1.0;
    // Theme 8 only: the user's background, text, highlight and border colours.
    std::string custom_bg, custom_text, custom_highlight, custom_border;
};

WindowStyle make_window_style(const StyleSettings& settings);

// The settings as the configuration (and the system theme, for theme 0) has them now.
StyleSettings current_style_settings();

}  // namespace zelm
