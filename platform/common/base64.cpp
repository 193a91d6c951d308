/*
 * Turns bytes into padded Base64 text and back. Encoding packs three bytes into a 24-bit number
 * and cuts it into four 6-bit indexes into one alphabet; decoding runs the other way through a
 * reverse table built from that same alphabet at compile time. Decoding accepts just the one
 * spelling that encoding would produce, so equal bytes always mean equal text. Nothing is kept
 * between calls.
 */
#include "base64.h"

#include <array>
#include <cstdint>

namespace zelm::platform {
namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte outside the alphabet, "=" included, maps to -1, which the decoder takes as a refusal.
constexpr std::array<int, 256> make_values() {
    std::array<int, 256> v{};
    for (int& x : v) x = -1;
    for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(ALPHABET[i])] = i;
    return v;
}
constexpr std::array<int, 256> VALUES = make_values();

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts to unsigned char matter: where char is signed, a byte from 0x80 up would
        // spread its sign over the bits of its neighbours.
        const std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                                (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(ALPHABET[(n >> 18) & 63]);
        out.push_back(ALPHABET[(n >> 12) & 63]);
        out.push_back(ALPHABET[(n >> 6) & 63]);
        out.push_back(ALPHABET[n & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One or two bytes are left, with zeros below them. "M" (0x4D) becomes 0x4D0000, whose
        // first two indexes are 19 and 16, hence "TQ==".
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(ALPHABET[(n >> 18) & 63]);
        out.push_back(ALPHABET[(n >> 12) & 63]);
        out.push_back(rest == 2 ? ALPHABET[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
    // Empty text passes this test and decodes to an empty string, not to none.
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = text[i + static_cast<std::size_t>(j)];
            // Padding counts only in the last two places of the final group; anywhere else "="
            // falls through to the table and is refused.
            if (c == '=' && last && j >= 2) {
                v[j] = 0;
                ++pad;
                continue;
            }
            if (pad > 0) return std::nullopt;  // data after padding
            v[j] = VALUES[static_cast<unsigned char>(c)];
            if (v[j] < 0) return std::nullopt;
        }
        // Padding adds zeros here. "TQ==" gives 0x4D0000 and passes the next test, while "TR=="
        // gives 0x4D1000, whose dropped bits are not zero, and is refused.
        const std::uint32_t n = (static_cast<std::uint32_t>(v[0]) << 18) | (static_cast<std::uint32_t>(v[1]) << 12) |
                                (static_cast<std::uint32_t>(v[2]) << 6) | static_cast<std::uint32_t>(v[3]);
        // Canonical form only: the bits that padding drops must be zero.
        if ((pad == 1 && (n & 0xFF) != 0) || (pad == 2 && (n & 0xFFFF) != 0)) return std::nullopt;
        out.push_back(static_cast<char>((n >> 16) & 0xFF));
        if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 0xFF));
        if (pad < 1) out.push_back(static_cast<char>(n & 0xFF));
    }
    return out;
}

}  // namespace zelm::platform
