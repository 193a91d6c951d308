/*
 * Packs a version and sealed bytes into one Base64 text and takes it apart again, judging a text
 * by its form alone: the seal is not opened here.
 */
#include "secret_envelope.h"

#include "base64.h"
#include "platform/protect.h"

namespace zelm::platform {

std::string wrap_secret(char version, std::string_view sealed) {
    std::string bytes(SECRET_MAGIC);
    bytes.push_back(version);
    bytes.append(sealed);
    return base64_encode(bytes);
}

std::optional<UnwrappedSecret> unwrap_secret(std::string_view stored) {
    auto bytes = base64_decode(stored);
    // The header is 4 + 1 = 5 bytes, so 5 decoded bytes are refused and 6 are the least accepted.
    if (!bytes || bytes->size() <= SECRET_MAGIC.size() + 1 || !bytes->starts_with(SECRET_MAGIC)) return std::nullopt;
    const std::size_t header_size = SECRET_MAGIC.size() + 1;
    return UnwrappedSecret{(*bytes)[SECRET_MAGIC.size()], bytes->substr(0, header_size), bytes->substr(header_size)};
}

bool is_protected_secret(std::string_view stored) { return unwrap_secret(stored).has_value(); }

}  // namespace zelm::platform
