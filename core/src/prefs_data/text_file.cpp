/*
 * Loads a whole file and passes its bytes on unchanged once all of them have proved to be valid
 * UTF-8.
 */
#include "prefs_data/text_file.h"

#include "platform/files.h"
#include "util/utf8.h"

namespace zelm {

Result<std::string> read_utf8_file(const std::filesystem::path& file) {
    auto bytes = platform::read_file(file);
    if (!bytes) return fail(bytes.error());
    if (!utf8::valid(*bytes)) return fail("文件不是有效的 UTF-8 文本: " + file.string());
    return bytes;
}

}  // namespace zelm
