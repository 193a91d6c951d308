#pragma once
// Simplified-to-traditional conversion of committed text, character by character, from
// the built-in table (one simplified character, a tab, its traditional forms; the first
// form is the one we write).
#include <string>
#include <string_view>
#include <unordered_map>

namespace zelm {

using TraditionalMap = std::unordered_map<char32_t, char32_t>;

// Reads a table text: each line "simplified<TAB>traditional[ more forms…]". Lines without
// a tab, without a key or without a first form are passed over, a first form equal to
// its key adds nothing, and a later line replaces an earlier one for the same key.
TraditionalMap build_traditional_map(std::string_view table_text);

// The built-in table, read on first use. If it cannot be unpacked the map is empty and
// text passes through unchanged (logged once).
const TraditionalMap& TRADITIONAL_MAP();

// `text` with every character found in `map` replaced by its traditional form; every
// other character, and any byte that is not valid UTF-8, is copied unchanged.
std::string to_traditional_chars(std::string_view text, const TraditionalMap& map);

// to_traditional_chars over TRADITIONAL_MAP.
std::string to_traditional(std::string_view text);

}  // namespace zelm
