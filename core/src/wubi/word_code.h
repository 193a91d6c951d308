#pragma once
// Wubi word codes. A word of two or more characters is typed with four letters taken from
// the leading letters of its characters' full codes:
//   2 characters   first two letters of each
//   3 characters   first letter of the 1st and 2nd, first two of the 3rd
//   4 or more      first letter of the 1st, 2nd, 3rd and last
// This file holds that rule, the per-edition table of full character codes it reads,
// the tests built on it, and the 25 first-level codes (one letter, one character).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelm {

struct WordCodePiece {
    char32_t ch = 0;
    std::uint32_t code_len = 0;  // 1 or 2 leading letters of that character's full code

    bool operator==(const WordCodePiece&) const = default;
};

// Character -> its full codes (normally 4 lower-case letters). Only the longest codes
// offered to a character are kept; equal codes may repeat.
using CharCodeTable = std::unordered_map<char32_t, std::vector<std::string>>;

// None for words of fewer than two characters.
std::optional<std::vector<WordCodePiece>> word_code_rule(std::string_view word);

// Offers `code` as a code of `word`; only single-character words count. A longer code
// replaces the shorter ones kept so far, one of the same byte length joins them, a
// shorter one is ignored. Fed a whole code table this keeps the full codes and drops
// the simple codes.
void add_char_code(CharCodeTable& table, std::string_view code, std::string_view word);

// Every code the rule gives `word`, ascending, without repeats; empty when the rule does
// not apply or some character has no code long enough.
std::vector<std::string> word_codes(std::string_view word, const CharCodeTable& table);

// True exactly when `code` is one of word_codes(word, table).
bool code_matches_word(std::string_view word, std::string_view code, const CharCodeTable& table);

// True when `code` (letters a-z only) can be cut into consecutive pieces that spell
// `word`: a first-level letter of one character, 1 to 4 leading letters of one of a
// character's full codes, or the 4-letter word code of two or more characters in a row.
bool code_fits_word(std::string_view code, std::string_view word, const CharCodeTable& table);

// True when `code` could be typed as a Wubi code: 1 to 4 letters a-z.
bool is_wubi_key_code(std::string_view code);

// True when `code` is one letter a-y and `word` is exactly its first-level character.
bool is_first_level_code(std::string_view code, std::string_view word);
// The first-level character of a letter a-y; none for z and anything else.
std::optional<std::string_view> first_level_char(char letter);

}  // namespace zelm
