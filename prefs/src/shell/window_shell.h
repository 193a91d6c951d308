#pragma once
// The native window around the toolkit: it opens the window with an OpenGL context, runs
// the frame loop and hands each frame to the application. The loop waits for input or for
// the next repaint the application wished for, and draws two frames after any input; an
// idle window uses no processor time.
#include <functional>
#include <memory>
#include <string>

#include "prefs_app.h"
#include "util/result.h"

namespace zelm {

struct WindowOptions {
    std::string app_name;
    std::string title;
    float inner_width = 880;
    float inner_height = 660;
    float min_width = 780;
    float min_height = 560;
};

// The application as the shell sees it: created once the GL and toolkit contexts exist,
// called once per frame between the toolkit's NewFrame and Render.
class ShellApp {
public:
    virtual ~ShellApp() = default;
    virtual void update(ShellFrame& frame) = 0;
};
using ShellAppCreator = std::function<std::unique_ptr<ShellApp>()>;

// Runs the window until it is closed. A window that cannot be opened (no display, no
// OpenGL 3.3 context) gives the reason.
Result<void> run_window_shell(const WindowOptions& options, const ShellAppCreator& create);

}  // namespace zelm
