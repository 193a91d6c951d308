#pragma once
// A toolkit context without a window, for tests of the window's parts: 880 × 660 points,
// the interface fonts and both styles installed, the probe on, and this harness standing in
// for a renderer that takes the toolkit's texture requests (without one the toolkit falls
// back to fonts baked at one size). The pointer goes where a test says and clicks with a
// press frame and a release frame.
//
//   Headless ui;
//   auto draw = [&] { ui::card_section("", [&](ui::SectionBody& body) { ... }); };
//   ui.frame(draw);
//   ui.click(*ui.find(ui::ProbeKind::Chip, "全拼"), draw);
#include <functional>
#include <ostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "palette.h"
#include "prefs_app.h"
#include "ui/context.h"
#include "ui/probe.h"

namespace zelm {
// Readable colours and probe items in test failures.
void PrintTo(const Rgba& colour, std::ostream* out);
namespace ui {
void PrintTo(const ProbeItem& item, std::ostream* out);
}
}  // namespace zelm

namespace zelm::testing {

class Headless {
public:
    struct Options {
        float width = 880;
        float height = 660;
        bool light = true;      // which style is in force (the system is not asked)
        bool fonts = true;      // install the interface fonts and the styles
    };
    Headless();
    explicit Headless(const Options& options);
    ~Headless();
    Headless(const Headless&) = delete;
    Headless& operator=(const Headless&) = delete;

    // One frame drawing `draw` inside a window that fills the display (as the central
    // panel's content does), or `app`'s whole window.
    void frame(const std::function<void()>& draw);
    void app_frame(PrefsApp& app);
    void app_frame(PrefsApp& app, ShellFrame& shell);

    // The probe's list of the last frame.
    const std::vector<ui::ProbeItem>& items() const;
    std::optional<ui::ProbeItem> find(ui::ProbeKind kind, std::string_view text) const;
    std::vector<ui::ProbeItem> all(ui::ProbeKind kind) const;

    // The pointer to (x, y), one frame of `draw`.
    void hover(float x, float y, const std::function<void()>& draw);
    // Press at (x, y) on one frame, release on the next, both drawing `draw`.
    void click(float x, float y, const std::function<void()>& draw);
    void click(const ui::ProbeItem& item, const std::function<void()>& draw);
    // The same with frames of the whole window.
    void click(const ui::ProbeItem& item, PrefsApp& app);
    // The mouse wheel at (x, y): `steps` notches down (negative: up), then `one_frame`
    // (a frame of the caller's choice, e.g. [&] { ui.app_frame(app); }).
    void scroll(float x, float y, float steps, const std::function<void()>& one_frame);
    // The left button pressed at (x, y), the pointer moved by dx in `steps` frames, then
    // released.
    void drag(float x, float y, float dx, int steps, const std::function<void()>& draw);
    // Characters typed (UTF-8), one frame.
    void type(std::string_view text, const std::function<void()>& draw);
    // A key pressed on one frame and released on the next.
    void key(ImGuiKey key, const std::function<void()>& draw);

    // The time step of the next frames (the toolkit's clock moves by it each frame).
    void set_delta_time(float seconds);
    void set_light(bool light) { light_ = light; }

    // The colour of the topmost flat fill (not text) that covers (x, y) in the last frame's
    // draw lists; none when nothing does.
    std::optional<Rgba> fill_at(float x, float y) const;
    // The colours of the shapes (fills and lines, not text) with a corner inside the
    // rectangle, each once.
    std::vector<Rgba> line_colours(float x0, float y0, float x1, float y1) const;
    // The colour of the first glyph (textured triangle) drawn inside the item's rectangle.
    std::optional<Rgba> text_colour(const ui::ProbeItem& item) const;
    // How many texture requests the harness has served (creations and updates).
    int texture_requests() const { return texture_requests_; }

private:
    void press_release(float x, float y, const std::function<void()>& one_frame);
    void run(const std::function<void()>& body);
    void serve_textures();

    ImGuiContext* context_ = nullptr;
    ui::Context ui_;
    bool light_ = true;
    float delta_ = 1.0f / 60.0f;
    int texture_requests_ = 0;
    int next_texture_ = 1;
};

}  // namespace zelm::testing
