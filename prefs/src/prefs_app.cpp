/*
 * Builds the application state once, then draws each frame as two undecorated panels side by side.
 * The side panel comes first because drawing its tab list both settles the current page and gives
 * the list's bottom edge. From that edge the first frame works out the window height it asks of
 * the shell through ShellFrame. The central panel then draws the page that is current after any
 * click of this frame.
 */
#include "prefs_app.h"

#include <algorithm>
#include <cmath>

#include "fonts.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "navigation.h"
#include "theme.h"
#include "ui/context.h"

namespace zelm {

namespace {

constexpr float FIT_MARGIN = 24.0f;
constexpr float MONITOR_MARGIN = 80.0f;

// A panel filling `pos`/`size` of the display, without decoration, in `fill`.
bool begin_panel(const char* name, ImVec2 pos, ImVec2 size, Rgba fill, ImVec2 padding) {
    // The colour and style pushes are read by Begin and popped straight after it, so the panel's
    // contents don't inherit them. The caller must call End whatever this returns, as the toolkit
    // requires for Begin.
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::colour_vec(fill));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    const bool open = ImGui::Begin(name, nullptr,
                                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                       ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();
    return open;
}

}  // namespace

// The minimum is applied last and so wins over the monitor limit. With the list ending at 600 the
// target is 624; a monitor 700 high lowers it to 620, and one 600 high gives 520, which is raised
// back to 560.
std::optional<float> fitted_height(float tab_list_bottom, float current_inner_height, std::optional<float> monitor_height) {
    float target = tab_list_bottom + FIT_MARGIN;
    if (monitor_height) {
        const float limit = *monitor_height - MONITOR_MARGIN;
        if (!std::isnan(limit)) target = std::min(target, limit);
    }
    target = std::max(target, MIN_INNER_HEIGHT);
    if (std::fabs(current_inner_height - target) > 1.0f) return target;
    return std::nullopt;
}

std::unique_ptr<PrefsApp> prefs_app_new(std::span<const std::string> args) {
    setup_cjk_fonts();
    install_theme_styles();
    auto app = std::make_unique<PrefsApp>();
    app->current_tab = first_tab(args);
    // The page states, in page order: each reads the configuration once, here.
    app->scheme_page_state = scheme_page_state_new();
    app->keys_page_state = keys_page_state_new();
    app->fuzzy_page_state = fuzzy_page_state_new();
    app->appearance_page_state = appearance_page_state_new();
    app->ranking_page_state = ranking_page_state_new();
    app->frequency_page_state = frequency_page_state_new();
    app->preheat_page_state = preheat_page_state_new();
    app->dict_page_state = dict_page_state_new();
    app->sync_page_state = sync_page_state_new();
    app->about_page_state = about_page_state_new();
    app->window_fitted = false;
    return app;
}

void prefs_app_update(PrefsApp& app, ShellFrame& frame) {
    const Palette& p = active_palette();
    const ImVec2 display = ImGui::GetIO().DisplaySize;

    // Stays 0 when the side panel isn't open; the fit below then comes out at MIN_INNER_HEIGHT.
    float tab_list_bottom = 0;
    if (begin_panel("##side", ImVec2(0, 0), ImVec2(SIDE_PANEL_WIDTH, display.y), p.side_panel_fill, ImVec2(12.0f, 14.0f))) {
        tab_list_bottom = draw_tab_list(app.current_tab);
    }
    ImGui::End();

    if (!app.window_fitted) {
        // Set even when no new height is needed, so a later resize by the user is not undone.
        app.window_fitted = true;
        if (auto height = fitted_height(tab_list_bottom, frame.inner_height, frame.monitor_height)) {
            frame.set_inner_size = std::make_pair(frame.inner_width, *height);
        }
    }

    // The central panel's margins: 32 left, 20 right, 22 top, none at the bottom.
    if (begin_panel("##central", ImVec2(SIDE_PANEL_WIDTH, 0), ImVec2(std::max(1.0f, display.x - SIDE_PANEL_WIDTH), display.y),
                    p.central_fill, ImVec2(0, 0))) {
        ImGui::SetCursorPos(ImVec2(32.0f, 22.0f));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        // The group makes x = 32 the start of the following lines too; without it they would
        // return to the panel's left edge.
        ImGui::BeginGroup();
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        // The panel has no padding, so the right margin is made by narrowing both rectangles that
        // widgets take their width from. On a display 1000 wide the panel ends at 1000 and its
        // content at 980.
        window->ContentRegionRect.Max.x = window->Pos.x + window->Size.x - 20.0f;
        window->WorkRect.Max.x = window->ContentRegionRect.Max.x;
        draw_central_panel(app);
        ImGui::EndGroup();
        ImGui::PopStyleVar();
    }
    ImGui::End();
}

}  // namespace zelm
