#pragma once
// The page 按键与标点: the keys that switch Chinese and English, make words and reorder
// candidates (shown), and the key settings of config.json: automatic English with its
// shifted symbols, the full-width key, the paging keys, the Wubi commit rules and the
// punctuation mode. Read once when the window opens; every change written in its frame.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/engine_config.h"

namespace zelm {

// The shifted symbols that can switch to English, in their fixed order (also the order of
// the default shift_symbols).
inline constexpr std::array<std::string_view, 21> SHIFT_SYMBOL_LIST = {
    "~", "!", "@", "#", "$", "%", "^", "&", "*", "(", ")", "_", "+", "{", "}", "|", ":", "\"", "<", ">", "?",
};

struct KeysPageState {
    std::array<bool, SHIFT_SYMBOL_LIST.size()> shift_symbol_flags{};
    std::uint32_t full_half_method = 0;  // FullHalfMethod
    std::uint32_t punctuation_mode = 0;  // PunctuationMode
    bool arrow_keys_paging = true;
    bool page_keys_paging = true;
    bool minus_equal_paging = true;
    bool auto_commit_unique = false;
    bool fifth_code_commit = true;
    bool punct_after_digit = true;
    bool shift_letter = true;
    bool shift_symbol = true;
};

KeysPageState keys_page_state_new();
void keys_page(KeysPageState& state);

// Flag i is on when `symbols` holds SHIFT_SYMBOL_LIST[i] anywhere.
std::array<bool, SHIFT_SYMBOL_LIST.size()> shift_symbol_flags_from(std::string_view symbols);
// The auto_english record the page writes: the symbols switched on, in list order, and the
// three switches.
AutoEnglishConfig shift_symbol_record(const KeysPageState& state);

}  // namespace zelm
