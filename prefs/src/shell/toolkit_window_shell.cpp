// The window shell over the platform layer's toolkit window (the Windows build): the same
// frame work, fitting and screenshot as the GLFW shell, with the window itself and its
// loop in the platform layer.
#include <chrono>
#include <cstdlib>
#include <memory>

#include "frame.h"
#include "imgui.h"
#include "platform/toolkit_window.h"
#include "shell/screenshot.h"
#include "shell/window_shell.h"
#include "util/log.h"

namespace zelm {

namespace {

// What ZELM_PREFS_SCREENSHOT asks for: the picture is taken on the third frame after the
// one that fitted the window, or later when ZELM_PREFS_SCREENSHOT_DELAY_MS asks the window
// to draw that long first.
constexpr int SCREENSHOT_FRAME = 4;

std::chrono::steady_clock::duration screenshot_delay() {
    const char* text = std::getenv("ZELM_PREFS_SCREENSHOT_DELAY_MS");
    if (text == nullptr || *text == '\0') return {};
    char* end = nullptr;
    const double ms = std::strtod(text, &end);
    if (end == nullptr || *end != '\0' || ms <= 0 || ms >= 600000) return {};
    return std::chrono::milliseconds(static_cast<long long>(ms));
}

}  // namespace

Result<void> run_window_shell(const WindowOptions& options, const ShellAppCreator& create) {
    platform::ToolkitWindowOptions window;
    window.title = options.title;
    window.inner_width = static_cast<int>(options.inner_width);
    window.inner_height = static_cast<int>(options.inner_height);
    window.min_inner_width = static_cast<int>(options.min_width);
    window.min_inner_height = static_cast<int>(options.min_height);

    std::unique_ptr<ShellApp> app;
    const char* screenshot = std::getenv("ZELM_PREFS_SCREENSHOT");
    const bool take_screenshot = screenshot != nullptr && *screenshot != '\0';
    const auto screenshot_at = std::chrono::steady_clock::now() + screenshot_delay();

    platform::ToolkitWindowHooks hooks;
    hooks.ready = [&] { app = create(); };
    hooks.begin_frame = [] { begin_frame(); };
    hooks.draw = [&](const platform::ToolkitFrameSize& size) {
        ShellFrame frame;
        frame.inner_width = size.inner_width;
        frame.inner_height = size.inner_height;
        frame.monitor_height = size.monitor_height;
        app->update(frame);
        return frame.set_inner_size;
    };
    hooks.drawn = [&](int frame_number, int width, int height) {
        end_frame();
        if (!take_screenshot || frame_number < SCREENSHOT_FRAME || std::chrono::steady_clock::now() < screenshot_at) {
            return;
        }
        auto written = write_screenshot(screenshot, width, height,
                                        reinterpret_cast<GlReadPixels>(platform::toolkit_gl_function("glReadPixels")),
                                        reinterpret_cast<GlPixelStorei>(platform::toolkit_gl_function("glPixelStorei")));
        if (!written) {
            log_line("[zelm-prefs] ", written.error());
            std::_Exit(1);
        }
        // At once: no detached task of a page runs on after the picture.
        std::_Exit(0);
    };
    hooks.repaint_delay = [&] { return take_screenshot ? 0.0 : repaint_delay(); };
    hooks.input_pending = [] { return input_pending(); };
    hooks.wants_text = [] { return ImGui::GetIO().WantTextInput; };
    hooks.closing = [&] { app.reset(); };
    return platform::run_toolkit_window(window, hooks);
}

}  // namespace zelm
