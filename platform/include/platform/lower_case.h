#pragma once
// Full Unicode lower-casing in the root locale (ICU here, the system's own case tables on
// Windows): "İ" becomes "i" with a combining dot, a final capital sigma becomes "ς".
// Malformed UTF-8 comes out with U+FFFD in place of the bad bytes.
#include <string>
#include <string_view>

namespace zelm::platform {

std::string unicode_lower(std::string_view utf8);

}  // namespace zelm::platform
