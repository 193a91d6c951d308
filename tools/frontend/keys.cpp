/*
 * Turns characters and written key descriptions into key events, a key code in the low 16 bits
 * with modifier bits above. key_for_char works out from the character whether Shift is needed.
 * parse_key_desc strips modifier prefixes first and then tries the rest as one character, a key
 * name, a keypad digit and a hexadecimal code, in that order. Both rely on the paired layout
 * strings, and bad input comes back as an error result.
 */
#include "keys.h"

#include <array>
#include <charconv>
#include <utility>

#include "protocol.h"
#include "util/text.h"

namespace zelm::frontend {
namespace {

// The US layout's unshifted characters and what Shift makes of them.
constexpr std::string_view UNSHIFTED = "`1234567890-=[]\\;',./";
// Pairs with UNSHIFTED by position, '1' and '!' both at index 1, so the two strings must keep the
// same length and order.
constexpr std::string_view SHIFTED = "~!@#$%^&*()_+{}|:\"<>?";

// Names are in lower case because the input is lowered before the comparison, and longer than one
// character because single characters are handled earlier.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 15> NAMED_KEYS{{
    {"space", 0x20},
    {"return", 0xFF0D},
    {"escape", 0xFF1B},
    {"backspace", 0xFF08},
    {"tab", 0xFF09},
    {"left", 0xFF51},
    {"up", 0xFF52},
    {"right", 0xFF53},
    {"down", 0xFF54},
    {"pageup", 0xFF55},
    {"pagedown", 0xFF56},
    {"shift", 0xFFE1},
    {"ctrl", 0xFFE3},
    {"alt", 0xFFE9},
    {"caps", 0xFFE5},
}};

// Bytes above 0x7E fail either way: where char is signed they are negative and fail the first
// test, otherwise the second.
bool printable(char c) { return c >= 0x20 && c <= 0x7E; }

char shifted_form(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    auto at = UNSHIFTED.find(c);
    // Characters without a partner, such as a space or an already shifted '!', stay as they are.
    return at == std::string_view::npos ? c : SHIFTED[at];
}

}  // namespace

Result<std::uint32_t> key_for_char(char c) {
    if (!printable(c)) return fail("cannot type the byte 0x" + std::to_string(static_cast<unsigned char>(c)) +
                                   ": only printable ASCII");
    const auto key = static_cast<std::uint32_t>(static_cast<unsigned char>(c));
    const bool needs_shift = (c >= 'A' && c <= 'Z') || SHIFTED.find(c) != std::string_view::npos;
    // 'a' gives 0x61 alone, while 'A' gives 0x41 and '!' gives 0x21, both with KEY_SHIFT.
    return needs_shift ? key | KEY_SHIFT : key;
}

Result<std::uint32_t> parse_key_desc(std::string_view desc) {
    std::uint32_t mask = 0;
    constexpr std::array<std::pair<std::string_view, std::uint32_t>, 4> MODIFIERS{{
        {"ctrl+", KEY_CONTROL}, {"shift+", KEY_SHIFT}, {"alt+", KEY_ALT}, {"caps+", KEY_CAPS_LOCK}}};
    // Goes round until a pass strips nothing, so the modifiers may come in any order:
    // "shift+ctrl+a" loses "shift+" in the first pass and "ctrl+" in the second.
    for (bool more = true; more && desc.size() > 1;) {
        more = false;
        for (const auto& [prefix, bit] : MODIFIERS) {
            // At least one character must remain behind the prefix. So "ctrl++" is the plus key
            // with Control, and "ctrl+" alone stays whole and ends as an unknown key.
            if (desc.size() > prefix.size() && ascii_lower(desc.substr(0, prefix.size())) == prefix) {
                mask |= bit;
                desc.remove_prefix(prefix.size());
                more = true;
            }
        }
    }
    if (desc.empty()) return fail("no key given");
    if (desc.size() == 1) {
        char c = desc[0];
        if (!printable(c)) return fail("not a printable character");
        // shift+1 becomes '!' with KEY_SHIFT, the same event key_for_char('!') gives. A bare "A"
        // keeps its capital but gets no Shift bit here.
        if (mask & KEY_SHIFT) c = shifted_form(c);
        return static_cast<std::uint32_t>(static_cast<unsigned char>(c)) | mask;
    }
    const std::string lower = ascii_lower(desc);
    for (const auto& [name, key] : NAMED_KEYS) {
        if (lower == name) return key | mask;
    }
    // Keypad digits lie in a row from 0xFFB0, so "kp7" gives 0xFFB7.
    if (lower.size() == 3 && lower.starts_with("kp") && is_ascii_digit(lower[2])) {
        return (0xFFB0u + static_cast<std::uint32_t>(lower[2] - '0')) | mask;
    }
    if (lower.starts_with("0x") && lower.size() > 2) {
        std::uint32_t key = 0;
        auto [end, ec] = std::from_chars(lower.data() + 2, lower.data() + lower.size(), key, 16);
        // The end test refuses trailing characters as in "0x12g". Codes above 0xFFFF would run
        // into the modifier bits. Shift leaves a code given this way unchanged and only adds its
        // bit.
        if (ec == std::errc() && end == lower.data() + lower.size() && key <= 0xFFFF) return key | mask;
        return fail("key code \"" + std::string(desc) + "\" is not a hexadecimal number up to 0xFFFF");
    }
    return fail("unknown key \"" + std::string(desc) + "\"");
}

}  // namespace zelm::frontend
