/*
 * Builds a light and a dark toolkit style from the two palettes and switches between them.
 * install_theme_styles must run first: it stores both styles in the ui context and puts the light
 * one in force. From then on use_theme changes the live style and the context's dark flag
 * together. Toolkit widgets read the style while hand-drawn controls ask active_palette, which
 * follows the flag, so the two must not drift apart.
 */
#include "theme.h"

#include <algorithm>
#include <cmath>

#include "ui/context.h"

namespace zelm {

Rgba half_strength(Rgba c) {
    auto half = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * 0.5)); };
    return Rgba{half(c.r), half(c.g), half(c.b), half(c.a)};
}

// Mixes each channel on its own: from 200 to 100 at t = 0.25 gives 175. t is not clamped here, so
// callers keep it within 0 to 1 for the result to fit a byte.
Rgba lerp_colour(Rgba a, Rgba b, float t) {
    auto mix = [t](std::uint8_t x, std::uint8_t y) {
        return static_cast<std::uint8_t>(std::lround(x + (static_cast<float>(y) - x) * t));
    };
    return Rgba{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

bool style_is_dark() { return ui::context().dark; }

const Palette& active_palette() { return style_is_dark() ? DARK_PALETTE : LIGHT_PALETTE; }

// The text scale is read while the style is built, so a later change of scale needs a new build.
// At scale 1 the line is 14 and the vertical padding (26 - 14) / 2 = 6; a line taller than 26 gets
// no padding rather than a negative one.
void apply_palette_style(ImGuiStyle& style, const Palette& p, bool dark) {
    using ui::colour_vec;
    // The toolkit's own widgets draw their text at the body size, as tall as its line.
    const float body_line = BODY_SIZE * ui::context().text_scale;
    style.FontSizeBase = body_line;
    style.ItemSpacing = ImVec2(ITEM_SPACING, ITEM_SPACING);
    // A frame is its text's line plus twice the vertical padding; the padding makes frames
    // the interact height (26), as the button padding does around a body-size line.
    style.FramePadding = ImVec2(BUTTON_PADDING_X, std::max(0.0f, (INTERACT_HEIGHT - body_line) / 2));
    style.ItemInnerSpacing = ImVec2(ITEM_SPACING, ITEM_SPACING / 2);
    style.WindowPadding = ImVec2(0, 0);
    style.WindowBorderSize = 0.0f;
    style.ChildBorderSize = 0.0f;
    style.PopupBorderSize = 1.0f;
    style.FrameBorderSize = 0.0f;
    style.WindowRounding = 10.0f;
    style.ChildRounding = 10.0f;
    style.PopupRounding = 8.0f;
    style.FrameRounding = 6.0f;
    style.GrabRounding = 6.0f;
    style.TabRounding = 6.0f;
    style.ScrollbarRounding = 6.0f;
    style.ScrollbarSize = 10.0f;
    style.GrabMinSize = 12.0f;
    style.IndentSpacing = 18.0f;
    style.SelectableTextAlign = ImVec2(0.0f, 0.5f);
    style.DisabledAlpha = 0.5f;
    // Lines are drawn as geometry in their colour, not sampled from a texture of the atlas.
    style.AntiAliasedLinesUseTex = false;
    style.TreeLinesFlags = ImGuiTreeNodeFlags_DrawLinesNone;

    ImVec4* c = style.Colors;
    const ImVec4 none(0, 0, 0, 0);
    const Rgba extreme = dark ? rgb(0x1A1A1D) : rgb(0xF2F2F5);
    const Rgba faint = dark ? rgb(0x29292D) : rgb(0xF6F6F8);
    c[ImGuiCol_Text] = colour_vec(p.text);
    c[ImGuiCol_TextDisabled] = colour_vec(p.hint_text);
    c[ImGuiCol_WindowBg] = colour_vec(p.central_fill);
    c[ImGuiCol_ChildBg] = none;
    c[ImGuiCol_PopupBg] = colour_vec(p.card_fill);
    c[ImGuiCol_Border] = colour_vec(p.card_stroke);
    c[ImGuiCol_BorderShadow] = none;
    // The same colour in all three states, so a frame does not change under the pointer.
    c[ImGuiCol_FrameBg] = colour_vec(extreme);
    c[ImGuiCol_FrameBgHovered] = colour_vec(extreme);
    c[ImGuiCol_FrameBgActive] = colour_vec(extreme);
    c[ImGuiCol_Button] = colour_vec(p.hover_fill);
    c[ImGuiCol_ButtonHovered] = colour_vec(p.pressed_fill);
    c[ImGuiCol_ButtonActive] = colour_vec(p.pressed_fill);
    c[ImGuiCol_Header] = colour_vec(p.selection_fill);
    c[ImGuiCol_HeaderHovered] = colour_vec(p.pressed_fill);
    c[ImGuiCol_HeaderActive] = colour_vec(p.pressed_fill);
    c[ImGuiCol_CheckMark] = colour_vec(p.accent);
    c[ImGuiCol_SliderGrab] = colour_vec(p.accent);
    c[ImGuiCol_SliderGrabActive] = colour_vec(p.accent_text);
    c[ImGuiCol_Separator] = colour_vec(p.control_fill);
    c[ImGuiCol_SeparatorHovered] = colour_vec(p.control_fill);
    c[ImGuiCol_SeparatorActive] = colour_vec(p.control_fill);
    c[ImGuiCol_ScrollbarBg] = none;
    c[ImGuiCol_ScrollbarGrab] = colour_vec(p.pressed_fill);
    c[ImGuiCol_ScrollbarGrabHovered] = colour_vec(p.hint_text);
    c[ImGuiCol_ScrollbarGrabActive] = colour_vec(p.hint_text);
    c[ImGuiCol_PlotHistogram] = colour_vec(p.accent);
    c[ImGuiCol_PlotHistogramHovered] = colour_vec(p.accent);
    c[ImGuiCol_TableHeaderBg] = none;
    c[ImGuiCol_TableBorderStrong] = colour_vec(p.control_fill);
    c[ImGuiCol_TableBorderLight] = colour_vec(p.control_fill);
    c[ImGuiCol_TableRowBg] = none;
    c[ImGuiCol_TableRowBgAlt] = colour_vec(faint);
    c[ImGuiCol_TextLink] = colour_vec(p.accent_text);
    c[ImGuiCol_TextSelectedBg] = colour_vec(p.selection_fill);
    c[ImGuiCol_NavCursor] = colour_vec(p.accent_text);
    c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, dark ? 0.43f : 0.16f);
}

void install_theme_styles() {
    ui::Context& ctx = ui::context();
    ImGuiStyle light;
    // Fills the whole colour table first; entries that apply_palette_style leaves alone, such as
    // the tab colours, keep these values.
    ImGui::StyleColorsLight(&light);
    apply_palette_style(light, LIGHT_PALETTE, false);
    ImGuiStyle dark;
    ImGui::StyleColorsDark(&dark);
    apply_palette_style(dark, DARK_PALETTE, true);
    ctx.light_style = light;
    ctx.dark_style = dark;
    ctx.styles_installed = true;
    ctx.dark = false;
    ImGui::GetStyle() = ctx.light_style;
}

void use_theme(bool light) {
    ui::Context& ctx = ui::context();
    // Before the styles are installed there is nothing to copy. Otherwise the call goes on only
    // when the flag differs from the wanted theme.
    if (!ctx.styles_installed || ctx.dark == !light) return;
    ctx.dark = !light;
    // Replaces the whole live style, so a value changed directly on it is lost at the next switch.
    ImGui::GetStyle() = light ? ctx.light_style : ctx.dark_style;
}

}  // namespace zelm
