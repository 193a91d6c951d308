#pragma once
// Keys as the front end sends them: an X keysym in bits 0-15 of the key event, the
// modifier bits above it (see protocol.h).
#include <cstdint>
#include <string_view>

#include "util/result.h"

namespace zelm::frontend {

// One key with its modifiers: any of "ctrl+", "shift+", "alt+", "caps+", then a printable
// ASCII character, a key name (space, return, escape, backspace, tab, left, up, right,
// down, pageup, pagedown, kp0 to kp9, shift, ctrl, alt) or 0xHEX (at most 0xFFFF).
// With Shift, a character that the US layout shifts is sent as its shifted form
// (shift+1 is "!", shift+a is "A").
Result<std::uint32_t> parse_key_desc(std::string_view desc);

// The key event that types `c`: capitals and shifted symbols carry Shift.
Result<std::uint32_t> key_for_char(char c);

}  // namespace zelm::frontend
