#pragma once
// The preferences window's application: one state per page, the current page, and the
// frame: a fixed side panel with the page list and a central panel with the current page
// in its own scroll area. prefs_app_new runs once the toolkit context exists (fonts, then
// styles, then the first page from the command line, then the page states).
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "page_states.h"
#include "tabs.h"

namespace zelm {

struct PrefsApp {
    SchemePageState scheme_page_state;
    KeysPageState keys_page_state;
    FuzzyPageState fuzzy_page_state;
    AppearancePageState appearance_page_state;
    RankingPageState ranking_page_state;
    FrequencyPageState frequency_page_state;
    DictPageState dict_page_state;
    FontsPageState fonts_page_state;
    SyncPageState sync_page_state;
    PreheatPageState preheat_page_state;
    AboutPageState about_page_state;
    bool window_fitted = false;
    Tab current_tab = Tab::Scheme;
};

// What the window shell tells a frame, and what the frame asks of it.
struct ShellFrame {
    float inner_width = 0;   // the window's content area, points
    float inner_height = 0;
    std::optional<float> monitor_height;  // the monitor's height when known
    // Set by the frame: the inner size the window should take.
    std::optional<std::pair<float, float>> set_inner_size;
};

inline constexpr float SIDE_PANEL_WIDTH = 208.0f;
inline constexpr float MIN_INNER_HEIGHT = 560.0f;

// Builds the application on the current toolkit context (which has a ui::Context
// attached): fonts, styles, the first page from `args` (the program path first), the
// page states.
std::unique_ptr<PrefsApp> prefs_app_new(std::span<const std::string> args);
// One frame, between the toolkit's NewFrame and Render.
void prefs_app_update(PrefsApp& app, ShellFrame& frame);

// The inner height the first frame asks for: the bottom of the tab list plus 24, held
// under the monitor's height less 80, never under MIN_INNER_HEIGHT; none when the window
// already has it (within a point).
std::optional<float> fitted_height(float tab_list_bottom, float current_inner_height, std::optional<float> monitor_height);

}  // namespace zelm
