// The screenshot as a PNG file of 8-bit RGB rows, each row with filter 0 and the whole
// compressed by zlib: all a picture of the window needs, and the same on both systems
// (zlib is in both builds; a PNG library is not in the Windows one).
#include "shell/screenshot.h"

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace zelm {

namespace {
constexpr unsigned GL_RGB_FORMAT = 0x1907;
constexpr unsigned GL_UNSIGNED_BYTE_TYPE = 0x1401;
constexpr unsigned GL_PACK_ALIGNMENT_PARAMETER = 0x0D05;

void put_u32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// One chunk: its length, its type and data, and the CRC of those two.
void put_chunk(std::string& out, const char (&type)[5], const std::string& data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    put_u32(out, static_cast<std::uint32_t>(
                     ::crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

Result<void> write_screenshot(const std::filesystem::path& file, int width, int height, GlReadPixels read_pixels,
                              GlPixelStorei pixel_store) {
    if (width <= 0 || height <= 0) return fail("窗口没有大小");
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    std::vector<unsigned char> pixels(row * static_cast<std::size_t>(height));
    pixel_store(GL_PACK_ALIGNMENT_PARAMETER, 1);
    read_pixels(0, 0, width, height, GL_RGB_FORMAT, GL_UNSIGNED_BYTE_TYPE, pixels.data());

    // OpenGL's rows run bottom to top; a PNG's top to bottom, each after its filter byte.
    std::vector<unsigned char> raw;
    raw.reserve((row + 1) * static_cast<std::size_t>(height));
    for (int y = height - 1; y >= 0; --y) {
        raw.push_back(0);
        const auto* start = pixels.data() + row * static_cast<std::size_t>(y);
        raw.insert(raw.end(), start, start + row);
    }
    uLongf packed_size = ::compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packed_size, '\0');
    if (::compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, raw.data(), static_cast<uLong>(raw.size()),
                    Z_BEST_SPEED) != Z_OK) {
        return fail("无法写入截图 " + file.string() + ": 无法压缩");
    }
    packed.resize(packed_size);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put_u32(header, static_cast<std::uint32_t>(width));
    put_u32(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter set, no interlace
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", "");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    out.close();
    if (!out) return fail("无法写入截图 " + file.string() + ": 写入失败");
    return {};
}

}  // namespace zelm
