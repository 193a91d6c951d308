#include "window_style.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "config/accessors.h"
#include "platform/theme.h"
#include "util/text.h"

namespace zelm {

const std::array<Palette, 8> PALETTES = {{
    {0xfaf7f2, 0x262626, 0x909090, 0xe6e0d9, 0xf0ebe4, 0xd9d9d9},
    {0xfaf7f2, 0x262626, 0x909090, 0xe6e0d9, 0xf0ebe4, 0xd9d9d9},  // light
    {0x1f1f1f, 0xf2f2f2, 0x8a8a8a, 0x383838, 0x2c2c2c, 0x404040},  // dark
    {0xebf2fa, 0x1a3366, 0x6b8cae, 0xd6e4f7, 0xe0eaf5, 0xb3cce6},  // blue
    {0xedf7ed, 0x1a4d26, 0x7a9b7d, 0xd5ebd9, 0xe2f0e4, 0xbfe0c7},  // green
    {0xf2edfa, 0x402659, 0x8c7ba8, 0xe4daf2, 0xebe3f5, 0xd9cce6},  // purple
    {0xfaf2eb, 0x59331a, 0xb08968, 0xf0e2d4, 0xf5ebe0, 0xe6d1bf},  // warm
    {0x1a1a1a, 0xffffff, 0xaaaaaa, 0x333333, 0x262626, 0x666666},  // frosted glass
}};

namespace {

constexpr std::size_t LIGHT = 1;
constexpr std::size_t DARK = 2;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A double as the nearest 32-bit float; beyond the float range (after rounding) an
// infinity of its sign, as the IEEE conversion gives it, without the undefined cast.
float narrow_to_float(double v) {
    // Halfway between the largest float and the next power of two: from here on the
    // rounding goes to infinity.
    constexpr double OVERFLOW_FROM = 0x1.ffffffp127;
    if (std::isfinite(v) && std::fabs(v) >= OVERFLOW_FROM) {
        return v > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(v);
}

std::size_t palette_index(std::int32_t theme, std::optional<bool> system_light) {
    if (theme == THEME_FOLLOW_SYSTEM) return system_light == false ? DARK : LIGHT;
    if (theme == THEME_CUSTOM) return LIGHT;
    return static_cast<std::size_t>(std::clamp(theme, 0, 7));
}

void override_colour(std::uint32_t& slot, const std::string& text) {
    if (auto rgb = parse_colour_text(text)) slot = wire_colour(*rgb);
}

}  // namespace

std::optional<std::uint32_t> parse_colour_text(std::string_view text) {
    text = trim(text);
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6) return std::nullopt;
    std::string_view digits = text;
    if (digits.front() == '+') digits.remove_prefix(1);
    std::uint32_t value = 0;
    for (char c : digits) {
        int d = hex_digit(c);
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    return value;
}

std::int32_t font_size_points(double size) {
    if (std::isnan(size)) return 0;
    const double rounded = std::round(size);  // halves away from zero
    if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(rounded);
}

WindowStyle make_window_style(const StyleSettings& settings) {
    const Palette& p = PALETTES[palette_index(settings.theme, settings.system_light)];
    WindowStyle style;
    style.bg = wire_colour(p.bg);
    style.text = wire_colour(p.text);
    style.label = wire_colour(p.label);
    style.highlight = wire_colour(p.highlight);
    style.row_highlight = wire_colour(p.row_highlight);
    style.border = wire_colour(p.border);
    if (settings.theme == THEME_CUSTOM) {
        // The label and active-row colours always stay the palette's.
        override_colour(style.bg, settings.custom_bg);
        override_colour(style.text, settings.custom_text);
        override_colour(style.highlight, settings.custom_highlight);
        override_colour(style.border, settings.custom_border);
    }
    style.font_size = font_size_points(settings.font_size);
    style.opacity = narrow_to_float(settings.transparency);
    // fmin takes the cap when the setting is not a number, so the glass stays see-through.
    if (settings.theme == THEME_FROSTED_GLASS) style.opacity = std::fmin(style.opacity, FROSTED_GLASS_MAX_OPACITY);
    style.show_row_label = true;
    return style;
}

StyleSettings current_style_settings() {
    StyleSettings s;
    s.theme = get_theme();
    // Only the theme that follows the system asks it, on every update, so a switch of the
    // system theme shows at the next key.
    if (s.theme == THEME_FOLLOW_SYSTEM) s.system_light = platform::apps_use_light_theme();
    s.font_size = get_font_size();
    s.transparency = get_transparency();
    if (s.theme == THEME_CUSTOM) {
        s.custom_bg = get_custom_bg_color();
        s.custom_text = get_custom_text_color();
        s.custom_highlight = get_custom_highlight_color();
        s.custom_border = get_custom_border_color();
    }
    return s;
}

}  // namespace zelm
