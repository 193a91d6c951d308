// The window shell over GLFW and OpenGL 3.3 core, with the toolkit's GLFW and OpenGL 3
// backends.
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "frame.h"
#include "imgui.h"
#include "imgui_impl_glfw.h"
#include "imgui_impl_opengl3.h"
#include "shell/screenshot.h"
#include "shell/window_shell.h"
#include "util/log.h"

namespace zelm {

namespace {

// GLFW's error callback takes no user pointer, so the latest description is kept here for
// run_window_shell to return.
std::string& last_glfw_error() {
    static std::string text;
    return text;
}

// Set by every input callback: the loop draws two more frames after any input.
bool input_seen = false;

// This and the callbacks below are installed in place of the toolkit backend's own, so each must
// pass its event on, or the toolkit would never receive it.
void on_cursor_pos(GLFWwindow* w, double x, double y) {
    input_seen = true;
    ImGui_ImplGlfw_CursorPosCallback(w, x, y);
}
void on_mouse_button(GLFWwindow* w, int button, int action, int mods) {
    input_seen = true;
    ImGui_ImplGlfw_MouseButtonCallback(w, button, action, mods);
}
void on_scroll(GLFWwindow* w, double x, double y) {
    input_seen = true;
    ImGui_ImplGlfw_ScrollCallback(w, x, y);
}
void on_key(GLFWwindow* w, int key, int scancode, int action, int mods) {
    input_seen = true;
    ImGui_ImplGlfw_KeyCallback(w, key, scancode, action, mods);
}
void on_char(GLFWwindow* w, unsigned int c) {
    input_seen = true;
    ImGui_ImplGlfw_CharCallback(w, c);
}
void on_focus(GLFWwindow* w, int focused) {
    input_seen = true;
    ImGui_ImplGlfw_WindowFocusCallback(w, focused);
}
void on_enter(GLFWwindow* w, int entered) {
    input_seen = true;
    ImGui_ImplGlfw_CursorEnterCallback(w, entered);
}
// A resize or refresh has nothing to pass on here; it just marks input so that the contents are
// drawn again.
void on_size(GLFWwindow*, int, int) { input_seen = true; }
void on_refresh(GLFWwindow*) { input_seen = true; }

// What ZELM_PREFS_SCREENSHOT asks for: the picture is taken on the third frame after the
// one that fitted the window, or later when ZELM_PREFS_SCREENSHOT_DELAY_MS asks the window
// to draw that long first (a page that fetches its data shows it by then).
constexpr int SCREENSHOT_FRAME = 4;

double screenshot_delay_seconds() {
    const char* text = std::getenv("ZELM_PREFS_SCREENSHOT_DELAY_MS");
    if (text == nullptr || *text == '\0') return 0;
    char* end = nullptr;
    const double ms = std::strtod(text, &end);
    // The whole text must be a number: "1500" gives 1.5 seconds, while "1500ms" stops at the m and
    // gives 0. Zero, negative values, NaN and anything from 600000 up also give 0.
    return (end != nullptr && *end == '\0' && ms > 0 && ms < 600000) ? ms / 1000.0 : 0;
}

}  // namespace

Result<void> run_window_shell(const WindowOptions& options, const ShellAppCreator& create) {
    // Installed before glfwInit so that a failure of the initialisation itself leaves its
    // description.
    glfwSetErrorCallback([](int, const char* description) { last_glfw_error() = description != nullptr ? description : ""; });
    if (!glfwInit()) return fail(last_glfw_error().empty() ? "GLFW 初始化失败" : last_glfw_error());
    // Exists only once glfwInit has succeeded, and ends GLFW on each return from here on, after
    // the explicit clean-up of that path.
    struct Terminate {
        ~Terminate() { glfwTerminate(); }
    } terminate;

    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    // macOS gives a core context of this version only when it is forward-compatible.
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_name.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_name.c_str());
    GLFWwindow* window = glfwCreateWindow(static_cast<int>(options.inner_width), static_cast<int>(options.inner_height),
                                          options.title.c_str(), nullptr, nullptr);
    if (window == nullptr) return fail(last_glfw_error().empty() ? "无法创建窗口" : last_glfw_error());
    glfwSetWindowSizeLimits(window, static_cast<int>(options.min_width), static_cast<int>(options.min_height),
                            GLFW_DONT_CARE, GLFW_DONT_CARE);
    // The context must be current before the OpenGL backend starts and before the function
    // addresses are looked up below.
    glfwMakeContextCurrent(window);
    // Each swap waits for a screen refresh, which paces the loop while it polls without sleeping.
    glfwSwapInterval(1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Nothing of the window is kept between runs.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // With false the backend installs no callbacks; the ones set below mark the input and forward
    // it.
    ImGui_ImplGlfw_InitForOpenGL(window, false);
    glfwSetCursorPosCallback(window, on_cursor_pos);
    glfwSetMouseButtonCallback(window, on_mouse_button);
    glfwSetScrollCallback(window, on_scroll);
    glfwSetKeyCallback(window, on_key);
    glfwSetCharCallback(window, on_char);
    glfwSetWindowFocusCallback(window, on_focus);
    glfwSetCursorEnterCallback(window, on_enter);
    glfwSetWindowSizeCallback(window, on_size);
    glfwSetWindowRefreshCallback(window, on_refresh);
    if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
        // Undoes by hand what has been set up so far, in reverse order; no application exists yet.
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
        glfwDestroyWindow(window);
        return fail("OpenGL 3.3 无法使用");
    }

    // Created this late because its constructor loads fonts and styles, which need the toolkit
    // context.
    std::unique_ptr<ShellApp> app = create();

    const char* screenshot = std::getenv("ZELM_PREFS_SCREENSHOT");
    const bool take_screenshot = screenshot != nullptr && *screenshot != '\0';
    // The delay counts from here, so the time taken to build the application is not part of it.
    const double screenshot_at = glfwGetTime() + screenshot_delay_seconds();
    auto read_pixels = reinterpret_cast<GlReadPixels>(glfwGetProcAddress("glReadPixels"));
    auto pixel_store = reinterpret_cast<GlPixelStorei>(glfwGetProcAddress("glPixelStorei"));
    auto clear_colour = reinterpret_cast<void (*)(float, float, float, float)>(glfwGetProcAddress("glClearColor"));
    auto clear = reinterpret_cast<void (*)(unsigned)>(glfwGetProcAddress("glClear"));
    auto viewport = reinterpret_cast<void (*)(int, int, int, int)>(glfwGetProcAddress("glViewport"));

    // Starts at 2 so that the first frames are drawn without waiting for an event.
    int frames_after_input = 2;
    int frame_number = 0;
    double wait = -1.0;
    while (!glfwWindowShouldClose(window)) {
        // Polls while frames are still owed or a picture is awaited, sleeps until an event when no
        // repaint is due (a negative wait), and otherwise sleeps for at most the wait the last
        // frame left.
        if (frames_after_input > 0 || take_screenshot) {
            glfwPollEvents();
        } else if (wait < 0) {
            glfwWaitEvents();
        } else {
            glfwWaitEventsTimeout(wait);
        }
        if (input_seen) {
            input_seen = false;
            frames_after_input = 2;
        }

        begin_frame();
        // The two backends go before ImGui::NewFrame because they supply the display size, the
        // time and the input it starts from.
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        ShellFrame frame;
        int width = 0, height = 0;
        // This size is in screen coordinates, the framebuffer size below in pixels. On a display
        // with a scale of 2 a window 800 wide can have a framebuffer 1600 wide, so the viewport
        // and the picture use the latter.
        glfwGetWindowSize(window, &width, &height);
        frame.inner_width = static_cast<float>(width);
        frame.inner_height = static_cast<float>(height);
        // Without a primary monitor or its video mode the height stays empty, and the fit then has
        // no upper limit.
        if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
            if (const GLFWvidmode* mode = glfwGetVideoMode(monitor)) frame.monitor_height = static_cast<float>(mode->height);
        }
        app->update(frame);
        ImGui::Render();
        int fb_width = 0, fb_height = 0;
        glfwGetFramebufferSize(window, &fb_width, &fb_height);
        viewport(0, 0, fb_width, fb_height);
        clear_colour(0, 0, 0, 1);
        clear(0x00004000);  // GL_COLOR_BUFFER_BIT
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        end_frame();
        ++frame_number;
        // Read before the swap, since the back buffer's contents are undefined after it.
        if (take_screenshot && frame_number >= SCREENSHOT_FRAME && glfwGetTime() >= screenshot_at) {
            auto written = write_screenshot(screenshot, fb_width, fb_height, read_pixels, pixel_store);
            if (!written) {
                log_line("[zelm-prefs] ", written.error());
                // Ends the process without running destructors; the status tells the caller that
                // no picture was written.
                std::_Exit(1);
            }
            // At once: no detached task of a page runs on after the picture.
            std::_Exit(0);
        }
        glfwSwapBuffers(window);
        if (frame.set_inner_size) {
            // Applied after this frame is shown, so the next one is the first to be laid out at
            // the new size. GLFW takes whole numbers, and rounding turns 623.6 into 624 where a
            // plain cast would give 623.
            glfwSetWindowSize(window, static_cast<int>(std::lround(frame.set_inner_size->first)),
                              static_cast<int>(std::lround(frame.set_inner_size->second)));
        }
        // After one event the frame that receives it leaves 1 and the next leaves 0, and then the
        // loop sleeps again.
        if (frames_after_input > 0) --frames_after_input;
        // Input the toolkit has not taken yet counts as input still arriving.
        if (input_pending()) frames_after_input = 2;
        wait = repaint_delay();
        // Applies only when the frame asked for no repaint of its own, so a shorter delay is not
        // lengthened.
        if (wait < 0 && io.WantTextInput) wait = 0.5;  // the text cursor blinks
    }

    // The application goes first, while the toolkit and the OpenGL context still exist. The
    // backends follow, then the toolkit context, and last the window that owns the OpenGL context.
    app.reset();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    return {};
}

}  // namespace zelm
