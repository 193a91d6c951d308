#pragma once
// The window's own state beside the toolkit's, one per toolkit context: the dark flag of
// the style in force, both styles, the fonts, the probe, the repaint wished for and the
// layout of the row being drawn. Internal to prefs/src: it names the toolkit's types.
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "imgui.h"
#include "palette.h"
#include "ui/probe.h"

namespace zelm::ui {

// How the items of a region are placed.
enum class Flow {
    Down,   // the toolkit's own: one item under the other
    Right,  // left to right, centred on the row's height
    Left,   // right to left from the right edge, centred on the row's height
};

struct RowLayout {
    Flow flow = Flow::Right;
    bool wrap = false;
    float left = 0, right = 0;  // the row's horizontal extent (screen x)
    float start_top = 0;        // the top of the first line
    float top = 0;              // the top of the current line
    float height = 0;           // the height items are centred on
    float cursor = 0;           // where the next item goes: its left (Right) or right (Left) edge
    float line_height = 0;      // the tallest item of the current line
    float bottom = 0;           // the lowest edge of any item so far
    bool line_empty = true;
};

// An annotation for the next item the toolkit's hooks report: what kind it is and how
// the probe should name it.
struct PendingItem {
    ImGuiID id = 0;  // the identity of the item it names
    ProbeKind kind = ProbeKind::Button;
    std::string text;
    bool on = false;
    bool error = false;
    bool skip = false;  // an item of ours that the probe lists in another form, or not at all
    std::optional<std::string> value;
};

struct ProbeState;

struct Context {
    Context();
    ~Context();

    bool dark = false;
    ImGuiStyle light_style;
    ImGuiStyle dark_style;
    bool styles_installed = false;

    ImFont* proportional = nullptr;
    ImFont* mono = nullptr;
    // Text sizes are given as the size of the font's em square (points); the toolkit sizes a
    // font by the height of its line (ascender to descender), which is this many times more.
    float text_scale = 1.0f;

    // Seconds of toolkit time at which a new frame is wanted without input; infinity when
    // none is.
    double repaint_at = std::numeric_limits<double>::infinity();

    std::vector<RowLayout> rows;
    // The label of the setting row being drawn: switches, sliders, combos and inputs are
    // named by it in the probe.
    std::vector<std::string> row_labels;
    std::optional<PendingItem> pending;
    // Untitled cards drawn so far in this frame: each card is an identity scope of its own,
    // named by its title or, untitled, by its place among the untitled ones.
    int untitled_cards = 0;

    std::unique_ptr<ProbeState> probe;

    // Each sliding switch's linear progress toward its flag and when it was last drawn.
    struct SwitchAnimation {
        float value = 0;
        double tick = 0;
    };
    std::unordered_map<ImGuiID, SwitchAnimation> switches;
};

// The context of the current toolkit context (ImGuiIO::UserData); attach_context makes one.
Context& context();
// Attaches `ctx` to the current toolkit context (it stays owned by the caller).
void attach_context(Context& ctx);

ImU32 colour(Rgba c);         // with the disabled fade (style alpha) applied
ImU32 colour_exact(Rgba c);   // as given
ImVec4 colour_vec(Rgba c);

// Probe entry points for the widgets (no effect while the probe is off).
bool probing();
void probe_add(ProbeItem item);  // position in screen points; made window-relative here
void probe_annotate(PendingItem pending);
bool current_disabled();

}  // namespace zelm::ui
