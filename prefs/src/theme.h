#pragma once
// The window's theme: which palette is in force (the current style's dark flag), the two
// toolkit styles made from the palettes, and the sizes every page shares.
#include "palette.h"

struct ImGuiStyle;

namespace zelm {

// Text sizes (points) of the five text styles.
inline constexpr float HEADING_SIZE = 22.0f;
inline constexpr float BODY_SIZE = 14.0f;
inline constexpr float BUTTON_SIZE = 14.0f;
inline constexpr float SMALL_SIZE = 12.0f;
inline constexpr float MONO_SIZE = 13.0f;

// Spacing.
inline constexpr float ITEM_SPACING = 8.0f;
inline constexpr float BUTTON_PADDING_X = 12.0f;
inline constexpr float BUTTON_PADDING_Y = 5.0f;
inline constexpr float INTERACT_WIDTH = 40.0f;
inline constexpr float INTERACT_HEIGHT = 26.0f;
inline constexpr float SLIDER_WIDTH = 150.0f;
inline constexpr float COMBO_WIDTH = 150.0f;

// The palette of the style in force: DARK_PALETTE when its dark flag is set.
const Palette& active_palette();
bool style_is_dark();

// Sets the values of the window's theme on `style` from `palette`; `dark` chooses the
// fixed background colours. What it does not set keeps the style's value.
void apply_palette_style(ImGuiStyle& style, const Palette& palette, bool dark);

// Builds the light style from the toolkit's light one and LIGHT_PALETTE, and the dark one
// from its dark one and DARK_PALETTE, on the current context.
void install_theme_styles();

// Puts the light or the dark style in force (and its dark flag); a call that changes
// nothing costs nothing. The window calls it before every frame with the system's choice.
void use_theme(bool light);

}  // namespace zelm
