#pragma once
// The text form of a protected secret, the same on every system: Base64 of the header
// "ZLMK", one version byte naming how the rest was sealed, then the sealed bytes.
#include <optional>
#include <string>
#include <string_view>

namespace zelm::platform {

inline constexpr std::string_view SECRET_MAGIC = "ZLMK";
inline constexpr char SECRET_VERSION_AES_GCM = 1;  // AES-256-GCM under the local key file
inline constexpr char SECRET_VERSION_DPAPI = 2;    // Windows data protection

std::string wrap_secret(char version, std::string_view sealed);

struct UnwrappedSecret {
    char version = 0;
    std::string header;  // magic and version, the bytes that the seal authenticates
    std::string sealed;
};
// None when `stored` is not such a text.
std::optional<UnwrappedSecret> unwrap_secret(std::string_view stored);

}  // namespace zelm::platform
