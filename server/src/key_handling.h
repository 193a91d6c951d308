#pragma once
// The keys of Chinese mode: letters go to the engine, digits and Space commit what the page
// shows, the paging keys turn pages, punctuation maps to its Chinese form, Control with a
// digit promotes or forgets a word, Control+= makes a word from the last characters, and
// every other key either passes to the application or is taken as the rules below decide.
// Also the temporary English state (an address or e-mail typed as it is), the redraws of the
// composition and the select and highlight requests.
//
// handle_key, on_select_candidate, on_highlight_candidate and the redraws take the engine
// lock themselves for their whole run; their `_held` forms, english_buffer_key,
// auto_english_switch, word_making_preview and render_input expect it held.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine_output.h"
#include "server_state.h"

namespace zelm {

// The modifier bits of a key context (the key event's bits 16 and up, shifted down).
inline constexpr std::uint32_t MOD_SHIFT = 0x1;
inline constexpr std::uint32_t MOD_CAPS_LOCK = 0x2;
inline constexpr std::uint32_t MOD_CONTROL = 0x4;
inline constexpr std::uint32_t MOD_ALT = 0x8;

// Key symbols the rules name.
inline constexpr std::uint32_t KEY_BACKSPACE = 0xFF08;
inline constexpr std::uint32_t KEY_TAB = 0xFF09;
inline constexpr std::uint32_t KEY_RETURN = 0xFF0D;
inline constexpr std::uint32_t KEY_ESCAPE = 0xFF1B;
inline constexpr std::uint32_t KEY_LEFT = 0xFF51;
inline constexpr std::uint32_t KEY_UP = 0xFF52;
inline constexpr std::uint32_t KEY_RIGHT = 0xFF53;
inline constexpr std::uint32_t KEY_DOWN = 0xFF54;
inline constexpr std::uint32_t KEY_PAGE_UP = 0xFF55;
inline constexpr std::uint32_t KEY_PAGE_DOWN = 0xFF56;
inline constexpr std::uint32_t KEY_KP_0 = 0xFFB0;
inline constexpr std::uint32_t KEY_KP_9 = 0xFFB9;
inline constexpr std::uint32_t KEY_PAGE_BACK_BRACKET = 0x3010;     // 【
inline constexpr std::uint32_t KEY_PAGE_FORWARD_BRACKET = 0x3011;  // 】

// One key as process_key_event hands it on.
struct KeyContext {
    bool release = false;
    std::uint32_t key = 0;        // the key symbol
    bool just_committed = false;  // as it was when this key arrived
    std::uint32_t modifiers = 0;  // MOD_* bits
    bool after_digit = false;     // as it was when this key arrived; false for releases
};

EngineOutput handle_key(ServerState& state, const KeyContext& key);
EngineOutput handle_key_held(ServerState& state, const KeyContext& key);

// SelectCandidateOnCurrentPage: commits the index-th shown candidate of the active row.
EngineOutput on_select_candidate(ServerState& state, std::size_t index);
// HighlightCandidateOnCurrentPage: moves the highlight and shows the rows again.
EngineOutput on_highlight_candidate(ServerState& state, std::size_t index);

// The current composition shown again; the key is not taken (FocusIn, a configuration
// reload, a key of English mode).
EngineOutput redraw_composition(ServerState& state);
EngineOutput redraw_composition_held(ServerState& state);
// The same, taken (after the full-width switch).
EngineOutput redraw_after_toggle(ServerState& state);
EngineOutput redraw_after_toggle_held(ServerState& state);
// The rows of the current input, not taken; the empty output without input.
EngineOutput render_input(ServerState& state);

// A key of the temporary English state.
EngineOutput english_buffer_key(ServerState& state, std::uint32_t key);
// Leaves Chinese mode on a Shift letter or symbol: commits what is highlighted, then the
// character (full width when that is on).
EngineOutput auto_english_switch(ServerState& state, char32_t character);
// Shows the word made of the last `length` characters, to confirm or cancel.
EngineOutput word_making_preview(ServerState& state, std::size_t length);

// Whether the text begins, or may still become, a web or mail address.
bool is_url_prefix(std::string_view text);
// The digit key a symbol stands for: itself without Shift, the US keyboard's digit key
// under a shifted symbol with Shift.
std::optional<char32_t> unshifted_digit(std::uint32_t symbol, bool shift);

// The preedit of a word being made; it keeps word making alive across keys.
inline constexpr std::string_view WORD_MAKING_PREEDIT = "〔造词〕";

}  // namespace zelm
