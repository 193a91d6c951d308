#pragma once
// The first stop of every key event: the keys that switch modes whatever mode is on (a lone
// Shift tap or Control+Space for Chinese/English, Shift+Space for full-width ASCII), the
// full-width output of English mode, and the hand-over of every other key of Chinese mode to
// handle_key. Afterwards the bookkeeping the next key relies on: whether this key committed
// a candidate, and the engine's composition cleared after a commit or a key let through.
#include <chrono>
#include <cstdint>

#include "engine_output.h"
#include "server_state.h"

namespace zelm {

// Bits of a key event: the key symbol in 0 to 15, the modifiers from 16 on.
inline constexpr std::uint32_t KEY_EVENT_SHIFT = 0x10000;
inline constexpr std::uint32_t KEY_EVENT_CAPS_LOCK = 0x20000;
inline constexpr std::uint32_t KEY_EVENT_CONTROL = 0x40000;
inline constexpr std::uint32_t KEY_EVENT_ALT = 0x80000;
inline constexpr std::uint32_t KEY_EVENT_RELEASE = 0x40000000;

// A Shift released within this time of going down, with no key between, is a tap.
inline constexpr std::chrono::milliseconds SHIFT_TAP_LIMIT{500};

// Takes the engine lock for the whole key.
EngineOutput process_key_event(ServerState& state, std::uint32_t key_event);

// Switches between Chinese and English mode; what was typed is committed as it is. Expects
// the engine lock held.
EngineOutput toggle_ascii_mode(ServerState& state);

}  // namespace zelm
