#pragma once
// The two colour sets of the window (light and dark) and the colour type every drawing
// operation takes them in. Which set is in force is the current style's dark flag
// (theme.h, active_palette).
#include <cstdint>

namespace zelm {

// An opaque or translucent colour, 8 bits a channel, in the stored (gamma) encoding.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

// #RRGGBB, alpha 255.
constexpr Rgba rgb(std::uint32_t hex) {
    return Rgba{static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
                static_cast<std::uint8_t>(hex), 255};
}

inline constexpr Rgba WHITE = rgb(0xFFFFFF);

// Every channel, alpha included, times 0.5 and rounded: how a control draws its own
// colours while its layout is disabled.
Rgba half_strength(Rgba c);
// Each channel moved from a toward b by t (0 … 1), rounded.
Rgba lerp_colour(Rgba a, Rgba b, float t);

struct Palette {
    Rgba side_panel_fill;
    Rgba central_fill;
    Rgba card_fill;
    Rgba card_stroke;
    Rgba control_fill;
    Rgba text;
    Rgba hint_text;
    Rgba accent;
    Rgba accent_text;
    Rgba selected_fill;
    Rgba selection_fill;
    Rgba hover_fill;
    Rgba pressed_fill;
    Rgba spare_fill;
    Rgba ok_color;
    Rgba error_color;
};

inline constexpr Palette LIGHT_PALETTE{
    rgb(0xECECF0), rgb(0xF6F6F8), rgb(0xFFFFFF), rgb(0xE3E3E8), rgb(0xECECF0), rgb(0x1D1D1F),
    rgb(0x6E6E73), rgb(0x2563EB), rgb(0x1D4ED8), rgb(0xD9E3F7), rgb(0xDCE7FD), rgb(0xE9E9EE),
    rgb(0xDEDEE5), rgb(0xFFFFFF), rgb(0x16A34A), rgb(0xDC2626),
};

inline constexpr Palette DARK_PALETTE{
    rgb(0x1E1E21), rgb(0x161618), rgb(0x232326), rgb(0x2F2F33), rgb(0x2E2E32), rgb(0xF2F2F5),
    rgb(0x9B9BA1), rgb(0x3B82F6), rgb(0x93B8F8), rgb(0x263651), rgb(0x1F3A66), rgb(0x333337),
    rgb(0x3D3D42), rgb(0x55555B), rgb(0x4ADE80), rgb(0xF87171),
};

}  // namespace zelm
