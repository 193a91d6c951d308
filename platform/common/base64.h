#pragma once
// Standard Base64 (RFC 4648, with padding), for values that must travel as text.
#include <optional>
#include <string>
#include <string_view>

namespace zelm::platform {

std::string base64_encode(std::string_view bytes);
// None unless `text` is canonical padded Base64 of the standard alphabet.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace zelm::platform
