#pragma once
// Chinese punctuation: what an ASCII punctuation key commits while Chinese punctuation is
// on. The map is fixed; quotes always give their opening mark, so the lookup needs no
// memory of earlier presses.
#include <optional>
#include <string>
#include <unordered_map>

namespace zelm {

// The 31 ASCII keys and their Chinese texts, built on first use.
const std::unordered_map<char32_t, std::string>& CHINESE_PUNCTUATION();

// The Chinese text for one character, none for a character that is no punctuation key.
std::optional<std::string> chinese_punctuation_for(char32_t c);

}  // namespace zelm
