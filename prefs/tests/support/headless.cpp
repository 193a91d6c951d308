/*
 * Runs Dear ImGui frames with no window and no graphics device, and lets a test act on them and
 * look at the result. Input methods queue events and then draw one or more frames, all of which
 * pass through run(), where texture requests are answered in place of a renderer. Afterwards the
 * probe items tell what was drawn and where, and the draw data's vertices tell in which colours.
 * Both describe the last frame, so a test draws before it looks. The toolkit's current context is
 * global, so methods select their own before using it, which lets several harnesses live side by
 * side.
 */
#include "headless.h"

#include <algorithm>
#include <cstdio>

#include "fonts.h"
#include "frame.h"
#include "imgui_internal.h"
#include "theme.h"

namespace zelm {

// Found by GoogleTest through the argument's namespace and used in failure messages. Red 255,
// green 0, blue 16 with alpha 128 prints as #FF0010/128; the longest text has 11 characters, which
// fits the buffer.
void PrintTo(const Rgba& c, std::ostream* out) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X/%d", c.r, c.g, c.b, c.a);
    *out << text;
}

void ui::PrintTo(const ProbeItem& item, std::ostream* out) { *out << item.line(); }

}  // namespace zelm

namespace zelm::testing {

Headless::Headless() : Headless(Options{}) {}

Headless::Headless(const Options& options) : light_(options.light) {
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // Without a file name the toolkit neither loads nor saves window settings, so no run depends
    // on what an earlier one left on disk.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(options.width, options.height);
    io.DeltaTime = delta_;
    // Announces that texture requests will be answered, which serve_textures() does after each
    // frame. The toolkit may then create and grow its font atlas on demand, up to the size set
    // below.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    ImGuiPlatformIO& platform_io = ImGui::GetPlatformIO();
    platform_io.Renderer_TextureMaxWidth = platform_io.Renderer_TextureMaxHeight = 8192;
    ui::attach_context(ui_);
    ui::enable_probe();
    if (options.fonts) {
        setup_cjk_fonts();
        install_theme_styles();
    }
}

Headless::~Headless() {
    // Destroying the context that is current leaves none current, so another harness has to select
    // its own again before its next toolkit call.
    ImGui::SetCurrentContext(context_);
    ImGui::DestroyContext(context_);
}

// Plays the renderer's part in the texture protocol: each request is marked as done and no pixels
// go anywhere. Creations and updates are counted, destructions are not.
void Headless::serve_textures() {
    ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr || data->Textures == nullptr) return;
    for (ImTextureData* tex : *data->Textures) {
        switch (tex->Status) {
            case ImTextureStatus_WantCreate:
                // A made-up id, different for each texture, is enough because nothing is ever
                // sampled.
                tex->SetTexID(static_cast<ImTextureID>(next_texture_++));
                tex->SetStatus(ImTextureStatus_OK);
                ++texture_requests_;
                break;
            case ImTextureStatus_WantUpdates:
                tex->SetStatus(ImTextureStatus_OK);
                ++texture_requests_;
                break;
            case ImTextureStatus_WantDestroy:
                // The toolkit expects the id to be cleared once a texture is reported as
                // destroyed.
                tex->SetTexID(ImTextureID_Invalid);
                tex->SetStatus(ImTextureStatus_Destroyed);
                break;
            default:
                break;
        }
    }
}

void Headless::run(const std::function<void()>& body) {
    ImGui::SetCurrentContext(context_);
    // Set again on each frame, so a value from set_delta_time() counts from the next frame on.
    ImGui::GetIO().DeltaTime = delta_;
    begin_frame();
    use_theme(light_);
    ImGui::NewFrame();
    body();
    ImGui::Render();
    // Has to follow Render(), which makes the draw data and its texture list available.
    serve_textures();
    end_frame();
}

void Headless::frame(const std::function<void()>& draw) {
    run([&] {
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        // The host window covers the display from its top left corner without padding, so
        // positions inside draw() are display coordinates.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(display);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
        ImGui::Begin("##test", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoBringToFrontOnFocus);
        // Begin() has already used both values. They are popped before draw() so that the page's
        // own windows and children get the theme's padding and rounding.
        ImGui::PopStyleVar(2);
        draw();
        ImGui::End();
    });
}

void Headless::app_frame(PrefsApp& app) {
    ShellFrame shell;
    shell.inner_width = ImGui::GetIO().DisplaySize.x;
    shell.inner_height = ImGui::GetIO().DisplaySize.y;
    app_frame(app, shell);
}

// Takes the caller's ShellFrame, so a test can set its fields beforehand and read afterwards what
// the update left in it. No host window is opened here, unlike in frame().
void Headless::app_frame(PrefsApp& app, ShellFrame& shell) {
    run([&] { prefs_app_update(app, shell); });
}

const std::vector<ui::ProbeItem>& Headless::items() const {
    ImGui::SetCurrentContext(context_);
    return ui::probe_items();
}

// The text must match exactly, and of several matches the first in probe order wins. The result is
// a copy, so it stays usable while later frames are drawn.
std::optional<ui::ProbeItem> Headless::find(ui::ProbeKind kind, std::string_view text) const {
    for (const auto& item : items()) {
        if (item.kind == kind && item.text == text) return item;
    }
    return std::nullopt;
}

std::vector<ui::ProbeItem> Headless::all(ui::ProbeKind kind) const {
    std::vector<ui::ProbeItem> out;
    for (const auto& item : items()) {
        if (item.kind == kind) out.push_back(item);
    }
    return out;
}

void Headless::hover(float x, float y, const std::function<void()>& draw) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().AddMousePosEvent(x, y);
    frame(draw);
}

// Three frames: move, press, release. Widgets that act on release do so in the last one, so the
// items read afterwards are those of the frame that handled the click. The context is selected
// again after each frame because the callback may have changed it.
void Headless::press_release(float x, float y, const std::function<void()>& one_frame) {
    ImGui::SetCurrentContext(context_);
    // The pointer arrives on a frame of its own: the toolkit takes a move and a press of
    // the same frame one frame apart anyway.
    ImGui::GetIO().AddMousePosEvent(x, y);
    one_frame();
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, true);
    one_frame();
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, false);
    one_frame();
}

void Headless::click(float x, float y, const std::function<void()>& draw) {
    press_release(x, y, [&] { frame(draw); });
}

void Headless::click(const ui::ProbeItem& item, const std::function<void()>& draw) {
    click(item.centre_x(), item.centre_y(), draw);
}

void Headless::click(const ui::ProbeItem& item, PrefsApp& app) {
    press_release(item.centre_x(), item.centre_y(), [&] { app_frame(app); });
}

// Draws steps + 3 frames: arrival, press, one per step, release. The height stays the same
// throughout.
void Headless::drag(float x, float y, float dx, int steps, const std::function<void()>& draw) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(x, y);
    frame(draw);
    ImGui::SetCurrentContext(context_);
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, true);
    frame(draw);
    for (int i = 1; i <= steps; ++i) {
        ImGui::SetCurrentContext(context_);
        // Computed from the start, not added up, so the last step lands on x + dx: with dx 100 and
        // 4 steps the offsets are 25, 50, 75 and 100.
        ImGui::GetIO().AddMousePosEvent(x + dx * static_cast<float>(i) / static_cast<float>(steps), y);
        frame(draw);
    }
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, false);
    frame(draw);
}

void Headless::scroll(float x, float y, float steps, const std::function<void()>& one_frame) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(x, y);
    // Negated because a positive wheel value scrolls up in the toolkit, while positive steps here
    // scroll down. The toolkit may take the move and the wheel one frame apart, so draw another
    // frame before reading positions.
    io.AddMouseWheelEvent(0.0f, -steps);
    one_frame();
}

void Headless::type(std::string_view text, const std::function<void()>& draw) {
    ImGui::SetCurrentContext(context_);
    // Copied into a string because the toolkit wants a terminated text, which a string_view does
    // not promise.
    ImGui::GetIO().AddInputCharactersUTF8(std::string(text).c_str());
    frame(draw);
}

// Press and release get a frame each, so the key is no longer held when the next input comes.
void Headless::key(ImGuiKey key, const std::function<void()>& draw) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().AddKeyEvent(key, true);
    frame(draw);
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().AddKeyEvent(key, false);
    frame(draw);
}

void Headless::set_delta_time(float seconds) { delta_ = seconds; }

// Finds the topmost flat fill at a point by testing each triangle of the draw data. Lists and
// commands are walked in paint order and a later hit replaces an earlier one, so a card over the
// window's fill gives the card's colour. Nothing is blended: a translucent fill is returned with
// its own alpha.
std::optional<Rgba> Headless::fill_at(float x, float y) const {
    ImGui::SetCurrentContext(context_);
    const ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr) return std::nullopt;
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    const ImVec2 p(x, y);
    std::optional<Rgba> found;
    for (const ImDrawList* list : data->CmdLists) {
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
                const ImDrawVert* v[3];
                // Indices count from the command's own vertex offset, so both offsets are needed
                // to reach the right vertex.
                for (int k = 0; k < 3; ++k) v[k] = &list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset + i + k]];
                bool flat = true;
                for (int k = 0; k < 3; ++k) {
                    // Text samples glyphs; a flat fill samples the atlas's white pixel.
                    if (v[k]->uv.x != white.x || v[k]->uv.y != white.y || v[k]->col != v[0]->col) flat = false;
                }
                // Triangles whose corners differ in colour, such as the fading edge of an
                // anti-aliased shape, are left out, and so are fully transparent ones.
                if (!flat || ((v[0]->col >> IM_COL32_A_SHIFT) & 0xFF) == 0) continue;
                if (!ImTriangleContainsPoint(v[0]->pos, v[1]->pos, v[2]->pos, p)) continue;
                const ImU32 c = v[0]->col;
                found = Rgba{static_cast<std::uint8_t>(c >> IM_COL32_R_SHIFT), static_cast<std::uint8_t>(c >> IM_COL32_G_SHIFT),
                             static_cast<std::uint8_t>(c >> IM_COL32_B_SHIFT), static_cast<std::uint8_t>(c >> IM_COL32_A_SHIFT)};
            }
        }
    }
    return found;
}

// Looks at vertices, not triangles, because a thin line has hardly any inside for a point to hit.
// A line is therefore seen only if some of its vertices lie in the box. Each colour is listed
// once, in the order it is first met.
std::vector<Rgba> Headless::line_colours(float x0, float y0, float x1, float y1) const {
    ImGui::SetCurrentContext(context_);
    std::vector<Rgba> out;
    const ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr) return out;
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    const ImRect box(x0, y0, x1, y1);
    for (const ImDrawList* list : data->CmdLists) {
        for (const ImDrawVert& v : list->VtxBuffer) {
            if (v.uv.x != white.x || v.uv.y != white.y || !box.Contains(v.pos)) continue;
            const ImU32 c = v.col;
            const Rgba colour{static_cast<std::uint8_t>(c >> IM_COL32_R_SHIFT), static_cast<std::uint8_t>(c >> IM_COL32_G_SHIFT),
                              static_cast<std::uint8_t>(c >> IM_COL32_B_SHIFT), static_cast<std::uint8_t>(c >> IM_COL32_A_SHIFT)};
            if (colour.a != 0 && std::find(out.begin(), out.end(), colour) == out.end()) out.push_back(colour);
        }
    }
    return out;
}

// Returns the colour of the first glyph vertex inside the item's box, so a text in several colours
// reports just the one painted first.
std::optional<Rgba> Headless::text_colour(const ui::ProbeItem& item) const {
    ImGui::SetCurrentContext(context_);
    const ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr) return std::nullopt;
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    // One unit wider on each side, for glyphs that reach slightly over the item and because the
    // right and bottom edges do not count as inside: x 10 with width 40 gives 9 to 51.
    const ImRect box(item.x - 1, item.y - 1, item.x + item.w + 1, item.y + item.h + 1);
    for (const ImDrawList* list : data->CmdLists) {
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            for (unsigned i = 0; i < cmd.ElemCount; ++i) {
                const ImDrawVert& v = list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[cmd.IdxOffset + i]];
                if (v.uv.x == white.x && v.uv.y == white.y) continue;
                if (!box.Contains(v.pos)) continue;
                const ImU32 c = v.col;
                return Rgba{static_cast<std::uint8_t>(c >> IM_COL32_R_SHIFT), static_cast<std::uint8_t>(c >> IM_COL32_G_SHIFT),
                            static_cast<std::uint8_t>(c >> IM_COL32_B_SHIFT), static_cast<std::uint8_t>(c >> IM_COL32_A_SHIFT)};
            }
        }
    }
    return std::nullopt;
}

}  // namespace zelm::testing
