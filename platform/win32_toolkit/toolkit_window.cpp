// The preferences window over Win32 and WGL (toolkit_window.h). The window procedure
// hands every message to the toolkit's Win32 backend first; input marks the next two
// frames as wanted. The context is made as a legacy one first, which is what gives
// wglCreateContextAttribsARB, and then replaced by a 3.3 core context.
#include "platform/toolkit_window.h"

#include "../win32/wide.h"  // windows.h first

#include <chrono>
#include <cmath>

#include "imgui.h"
#include "imgui_impl_opengl3.h"
#include "imgui_impl_win32.h"

extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

namespace zelm::platform {
namespace {

// Values from the WGL context-creation extensions, which the Windows SDK's own OpenGL header does
// not define.
constexpr int WGL_CONTEXT_MAJOR_VERSION_ARB = 0x2091;
constexpr int WGL_CONTEXT_MINOR_VERSION_ARB = 0x2092;
constexpr int WGL_CONTEXT_PROFILE_MASK_ARB = 0x9126;
constexpr int WGL_CONTEXT_CORE_PROFILE_BIT_ARB = 0x0001;
constexpr int WGL_CONTEXT_FLAGS_ARB = 0x2094;
constexpr int WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB = 0x0002;
using CreateContextAttribs = HGLRC(WINAPI*)(HDC, HGLRC, const int*);
using SwapInterval = BOOL(WINAPI*)(int);

// An OpenGL extension's entry point, typed. The driver hands every one back as a bare PROC;
// the pass through a plain function pointer says the cast is meant.
template <typename Function>
Function gl_extension(const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::wglGetProcAddress(name)));
}

constexpr DWORD WINDOW_STYLE = WS_OVERLAPPEDWINDOW;

// What the window procedure and the loop tell each other. Both run on the same thread, the
// procedure from inside calls such as DispatchMessageW, so no lock is needed.
struct WindowState {
    bool input_seen = false;
    bool closed = false;
    int min_inner_width = 0;
    int min_inner_height = 0;
};
// Points at the running window's state, and is null outside run_toolkit_window. The procedure has
// no other way to reach it, so one window at a time is assumed.
WindowState* state = nullptr;

HMODULE opengl_library() {
    // Loaded on first use and kept until the process ends, since function pointers taken from it
    // stay in use.
    static HMODULE module = ::LoadLibraryW(L"opengl32.dll");
    return module;
}

// The outer size of a window whose content area is `width` × `height`.
SIZE outer_size(int width, int height) {
    // The call pushes left and top below zero, so the size is a difference. If 800 × 600 became
    // (-8, -31, 808, 608), the result would be 816 × 639.
    RECT r{0, 0, width, height};
    ::AdjustWindowRectEx(&r, WINDOW_STYLE, FALSE, 0);
    return {r.right - r.left, r.bottom - r.top};
}

// Messages after which the picture may be out of date. Besides mouse and keyboard these include
// size, focus, paint and display changes, which need a redraw just as much.
bool is_input(UINT msg) {
    return (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) ||
           msg == WM_SETFOCUS || msg == WM_KILLFOCUS || msg == WM_MOUSELEAVE || msg == WM_SIZE || msg == WM_PAINT ||
           msg == WM_SETCURSOR || msg == WM_ACTIVATE || msg == WM_CAPTURECHANGED || msg == WM_DISPLAYCHANGE;
}

LRESULT CALLBACK window_procedure(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    // A message the backend claims ends here: it neither sets input_seen nor reaches the cases
    // below.
    if (ImGui_ImplWin32_WndProcHandler(hwnd, msg, wparam, lparam)) return 1;
    if (state != nullptr && is_input(msg)) state->input_seen = true;
    switch (msg) {
    case WM_GETMINMAXINFO:
        if (state != nullptr) {
            // Windows wants the least outer size, while the options give the content's. This
            // message already arrives during CreateWindowExW, so state has to be set before the
            // window is made.
            const SIZE least = outer_size(state->min_inner_width, state->min_inner_height);
            reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = {least.cx, least.cy};
        }
        return 0;
    case WM_PAINT: {
        // Drawn by the loop; the area counts as painted.
        PAINTSTRUCT ps;
        ::BeginPaint(hwnd, &ps);
        ::EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_CLOSE:
        // The window is not destroyed here. The loop sees the flag and ends, so that the closing
        // hook and the toolkit's shutdown still have a live window and context.
        if (state != nullptr) state->closed = true;
        return 0;
    default:
        return ::DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

// The window, its device context and its GL context, let go of in reverse.
struct Window {
    HWND hwnd = nullptr;
    HDC dc = nullptr;
    HGLRC gl = nullptr;
    ~Window() {
        if (gl != nullptr) {
            ::wglMakeCurrent(nullptr, nullptr);
            ::wglDeleteContext(gl);
        }
        if (dc != nullptr) ::ReleaseDC(hwnd, dc);
        if (hwnd != nullptr) ::DestroyWindow(hwnd);
    }
};

// Needs w.dc to be set. The core context goes into w as soon as it exists, so on failure the
// destructor of w releases whatever was made; the legacy context is released here on each path.
Result<void> make_context(Window& w) {
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.cAlphaBits = 8;
    pfd.cDepthBits = 24;
    pfd.iLayerType = PFD_MAIN_PLANE;
    const int format = ::ChoosePixelFormat(w.dc, &pfd);
    if (format == 0 || !::SetPixelFormat(w.dc, format, &pfd)) return fail("OpenGL 3.3 无法使用：没有合适的像素格式");
    HGLRC legacy = ::wglCreateContext(w.dc);
    if (legacy == nullptr || !::wglMakeCurrent(w.dc, legacy)) {
        if (legacy != nullptr) ::wglDeleteContext(legacy);
        return fail("OpenGL 3.3 无法使用：无法建立 OpenGL 环境");
    }
    // wglGetProcAddress answers only while a context is current, so the lookup comes before the
    // legacy one is let go.
    auto create = gl_extension<CreateContextAttribs>("wglCreateContextAttribsARB");
    // Pairs of name and value, ended by a single 0.
    const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 3,
                              WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB, WGL_CONTEXT_FLAGS_ARB,
                              WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB, 0};
    HGLRC core = create != nullptr ? create(w.dc, nullptr, attributes) : nullptr;
    ::wglMakeCurrent(nullptr, nullptr);
    ::wglDeleteContext(legacy);
    if (core == nullptr) return fail("OpenGL 3.3 无法使用");
    w.gl = core;
    if (!::wglMakeCurrent(w.dc, w.gl)) return fail("OpenGL 3.3 无法使用：无法启用 OpenGL 环境");
    // An optional extension: without it the driver's own setting stands. An interval of 1 has
    // SwapBuffers keep to the screen's refresh, which paces the loop during continuous drawing.
    if (auto interval = gl_extension<SwapInterval>("wglSwapIntervalEXT")) interval(1);
    return {};
}

std::optional<float> monitor_height(HWND hwnd) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // A window that touches no monitor is measured against the primary one.
    if (!::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &info)) return std::nullopt;
    return static_cast<float>(info.rcMonitor.bottom - info.rcMonitor.top);
}

// Handles what has arrived; false once the application has been asked to end.
bool pump() {
    MSG msg;
    // Empties the queue before a frame is drawn, so a burst of mouse moves costs one redraw and
    // not one for each message.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) return false;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return true;
}

}  // namespace

void* toolkit_gl_function(const char* name) {
    // wglGetProcAddress covers extensions and newer functions. Those of OpenGL 1.1, such as
    // glClear, are plain exports of opengl32.dll and are found by the second lookup. Needs a
    // current context.
    if (void* f = reinterpret_cast<void*>(::wglGetProcAddress(name))) return f;
    HMODULE gl = opengl_library();
    return gl != nullptr ? reinterpret_cast<void*>(::GetProcAddress(gl, name)) : nullptr;
}

Result<void> run_toolkit_window(const ToolkitWindowOptions& options, const ToolkitWindowHooks& hooks) {
    WindowState window_state;
    window_state.min_inner_width = options.min_inner_width;
    window_state.min_inner_height = options.min_inner_height;
    state = &window_state;
    // Clears the pointer on each way out. Declared before the Window below, it is destroyed after
    // it, so messages sent during DestroyWindow still find a valid state.
    struct Forget {
        ~Forget() { state = nullptr; }
    } forget;

    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // CS_OWNDC gives the window one device context for its whole life, which the GL context stays
    // bound to. The redraw flags repaint the whole area when the width or height changes.
    wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = window_procedure;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.lpszClassName = L"ZelmPrefsWindow";
    // The class is not unregistered at the end, so a second run in the same process finds it there
    // and goes on.
    if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return fail("无法创建窗口：" + win32::error_text(::GetLastError()));
    }
    const SIZE size = outer_size(options.inner_width, options.inner_height);
    Window w;
    w.hwnd = ::CreateWindowExW(0, wc.lpszClassName, win32::to_wide(options.title).c_str(), WINDOW_STYLE, CW_USEDEFAULT,
                               CW_USEDEFAULT, size.cx, size.cy, nullptr, nullptr, instance, nullptr);
    if (w.hwnd == nullptr) return fail("无法创建窗口：" + win32::error_text(::GetLastError()));
    w.dc = ::GetDC(w.hwnd);
    // On failure the destructor of w releases the device context and the window.
    if (auto made = make_context(w); !made) return made;
    ::ShowWindow(w.hwnd, SW_SHOWDEFAULT);
    ::UpdateWindow(w.hwnd);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Nothing of the window is kept between runs.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui_ImplWin32_InitForOpenGL(w.hwnd);
    // Only the Win32 backend and the toolkit's context are undone by hand here; the window and its
    // GL context go with w.
    if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
        ImGui_ImplWin32_Shutdown();
        ImGui::DestroyContext();
        return fail("OpenGL 3.3 无法使用");
    }
    // Both backends are set up and the GL context is current by now, while no frame has been
    // started.
    if (hooks.ready) hooks.ready();

    auto viewport = reinterpret_cast<void(APIENTRY*)(int, int, int, int)>(toolkit_gl_function("glViewport"));
    auto clear_colour = reinterpret_cast<void(APIENTRY*)(float, float, float, float)>(toolkit_gl_function("glClearColor"));
    auto clear = reinterpret_cast<void(APIENTRY*)(unsigned)>(toolkit_gl_function("glClear"));

    // Frames still owed before the loop may sleep. Starting at 2 draws the window without waiting
    // for input; later input sets it to 2 again, and it counts down 2, 1, 0.
    int frames_after_input = 2;
    int frame_number = 0;
    // Seconds to sleep once no frame is owed: negative waits for a message however long it takes,
    // zero draws on at once, and a positive value draws again after that time at the latest.
    double wait = -1.0;
    bool running = true;
    while (running && !window_state.closed) {
        if (frames_after_input == 0) {
            if (wait < 0) {
                ::WaitMessage();
            } else {
                // 0.5 becomes 500 ms. The cap of 3.6e6 ms, one hour, also keeps a huge or infinite
                // delay within a DWORD.
                const auto ms = static_cast<DWORD>(std::min(wait * 1000.0, 3.6e6));
                ::MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT);
            }
        }
        running = pump();
        // The pump may just have handled WM_CLOSE, so the flag is tested again before another
        // frame is drawn.
        if (!running || window_state.closed) break;
        if (window_state.input_seen) {
            window_state.input_seen = false;
            frames_after_input = 2;
        }

        if (hooks.begin_frame) hooks.begin_frame();
        // Both backends go before ImGui::NewFrame, which reads the display size, time and input
        // they provide.
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplWin32_NewFrame();
        ImGui::NewFrame();
        RECT client{};
        ::GetClientRect(w.hwnd, &client);
        ToolkitFrameSize frame;
        frame.inner_width = static_cast<float>(client.right - client.left);
        frame.inner_height = static_cast<float>(client.bottom - client.top);
        frame.monitor_height = monitor_height(w.hwnd);
        // Held until after the swap, so that this frame is drawn and shown at the size it was laid
        // out for.
        std::optional<std::pair<float, float>> resize;
        if (hooks.draw) resize = hooks.draw(frame);
        ImGui::Render();
        const int width = client.right - client.left;
        const int height = client.bottom - client.top;
        viewport(0, 0, width, height);
        clear_colour(0, 0, 0, 1);
        clear(0x00004000);  // GL_COLOR_BUFFER_BIT
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        ++frame_number;
        // Called before the swap, while the back buffer still holds the finished frame and can be
        // read; afterwards its contents are undefined. Frames count from 1.
        if (hooks.drawn) hooks.drawn(frame_number, width, height);
        ::SwapBuffers(w.dc);
        if (resize) {
            const SIZE outer = outer_size(static_cast<int>(std::lround(resize->first)),
                                          static_cast<int>(std::lround(resize->second)));
            ::SetWindowPos(w.hwnd, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // Counted down before the hooks are asked, so a frame they request is not used up by the
        // one just drawn.
        if (frames_after_input > 0) --frames_after_input;
        if (hooks.input_pending && hooks.input_pending()) frames_after_input = 2;
        wait = hooks.repaint_delay ? hooks.repaint_delay() : -1.0;
        if (wait < 0 && hooks.wants_text && hooks.wants_text()) wait = 0.5;  // the text cursor blinks
        // Zero asks for the next frame at once. One owed frame makes the loop skip its sleep, and
        // a higher count is left as it is.
        if (wait == 0) frames_after_input = std::max(frames_after_input, 1);
    }

    // Runs while the toolkit and the GL context still exist. The shutdown then goes in reverse
    // order of setup, and w releases the context and the window last.
    if (hooks.closing) hooks.closing();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplWin32_Shutdown();
    ImGui::DestroyContext();
    return {};
}

}  // namespace zelm::platform
