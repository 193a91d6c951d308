#include "shell/screenshot.h"

#include <png.h>

#include <vector>

namespace zelm {

namespace {
constexpr unsigned GL_RGB_FORMAT = 0x1907;
constexpr unsigned GL_UNSIGNED_BYTE_TYPE = 0x1401;
constexpr unsigned GL_PACK_ALIGNMENT_PARAMETER = 0x0D05;
}  // namespace

Result<void> write_screenshot(const std::filesystem::path& file, int width, int height, GlReadPixels read_pixels,
                              GlPixelStorei pixel_store) {
    if (width <= 0 || height <= 0) return fail("窗口没有大小");
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    pixel_store(GL_PACK_ALIGNMENT_PARAMETER, 1);
    read_pixels(0, 0, width, height, GL_RGB_FORMAT, GL_UNSIGNED_BYTE_TYPE, pixels.data());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // OpenGL's rows run bottom to top: a negative stride writes them top to bottom.
    const png_int_32 stride = -static_cast<png_int_32>(width * 3);
    if (!png_image_write_to_file(&image, file.string().c_str(), 0, pixels.data(), stride, nullptr)) {
        std::string reason = image.message;
        png_image_free(&image);
        return fail("无法写入截图 " + file.string() + ": " + reason);
    }
    return {};
}

}  // namespace zelm
