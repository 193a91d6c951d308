#pragma once
// Writes the window's current back buffer to a PNG file (ZELM_PREFS_SCREENSHOT).
#include <filesystem>

#include "util/result.h"

namespace zelm {

// `read_pixels` is the OpenGL glReadPixels of the current context, `pixel_store` its
// glPixelStorei; the picture is the framebuffer's width × height pixels.
using GlReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);
using GlPixelStorei = void (*)(unsigned, int);
Result<void> write_screenshot(const std::filesystem::path& file, int width, int height, GlReadPixels read_pixels,
                              GlPixelStorei pixel_store);

}  // namespace zelm
