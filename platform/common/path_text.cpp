/*
 * Converts between UTF-8 text and filesystem paths by way of char8_t strings, which the library
 * reads as UTF-8 on every system.
 */
#include "platform/path_text.h"

namespace zelm::platform {

std::filesystem::path path_from_utf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace zelm::platform
