#pragma once
// The preferences window on Windows: a Win32 window with an OpenGL 3.3 core context, the
// toolkit's (Dear ImGui's) Win32 and OpenGL 3 backends in it, and the loop that waits for
// input or for a repaint the application wished for, drawing two frames after any input,
// so that an idle window uses no processor time. Built for Windows only; on Linux the
// preferences program's own GLFW shell opens its window.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/result.h"

namespace zelm::platform {

// The window's title and sizes in pixels; the preferences shell sets each from its own
// options, which hold the sizes the program opens with.
struct ToolkitWindowOptions {
    std::string title;
    int inner_width = 0;
    int inner_height = 0;
    int min_inner_width = 0;
    int min_inner_height = 0;
};

// What a frame knows of the window.
struct ToolkitFrameSize {
    float inner_width = 0;   // the content area
    float inner_height = 0;
    std::optional<float> monitor_height;
};

struct ToolkitWindowHooks {
    // Once the GL and toolkit contexts exist (fonts and the application are made here).
    std::function<void()> ready;
    // Before the toolkit's NewFrame.
    std::function<void()> begin_frame;
    // Between NewFrame and Render: the application's drawing; an inner size for the window
    // to take, when it wants another.
    std::function<std::optional<std::pair<float, float>>(const ToolkitFrameSize&)> draw;
    // After the frame was drawn into the back buffer, before it is shown: the number of
    // frames so far (from 1) and the framebuffer's size. The GL functions of
    // toolkit_gl_function are there for it.
    std::function<void(int frame_number, int framebuffer_width, int framebuffer_height)> drawn;
    // After Render: seconds until a frame is wanted without input (negative: none), and
    // whether the toolkit holds input it has not taken yet.
    std::function<double()> repaint_delay;
    std::function<bool()> input_pending;
    // Whether the toolkit wants text typed (its text cursor blinks).
    std::function<bool()> wants_text;
    // The window was closed; the contexts still exist (the application is let go of here).
    std::function<void()> closing;
};

// Runs the window until it is closed; a window that cannot be opened (no OpenGL 3.3)
// gives the reason.
Result<void> run_toolkit_window(const ToolkitWindowOptions& options, const ToolkitWindowHooks& hooks);

// An OpenGL function of the window's context (glReadPixels, ...), while it runs.
void* toolkit_gl_function(const char* name);

}  // namespace zelm::platform
