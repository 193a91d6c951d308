#pragma once
// Splitting typed Latin letters into pinyin syllables: the one segmentation rule of the
// system. Full-pinyin input, sentence composition and the store's pinyin, prefix and
// abbreviation lookups all cut their input with parse_pinyin.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zelm {

// The pieces of `text` from left to right; joined they give `text` back. Matching ignores
// ASCII case, pieces keep it. A character that no syllable covers (an apostrophe, a
// digit, anything non-ASCII, a letter that fits nowhere) is a piece of its own. Among
// all splits the one with the fewest uncovered characters wins, then the fewest lone
// "i", "u" or "v", then the fewest pieces; on a full tie the longer first piece wins.
std::vector<std::string> parse_pinyin(std::string_view text);

// Every split of `text` into exactly `pieces` syllables, none of them a lone "i", "u" or
// "v", matched ignoring ASCII case like parse_pinyin; the splits with the longer first
// piece (then second piece, and so on) come first, and at most `limit` are made. Empty when
// no such split exists.
std::vector<std::vector<std::string>> syllable_splits(std::string_view text, std::size_t pieces,
                                                      std::size_t limit);

// Appends `chars` to `out` with A-Z turned into a-z; every other byte stays as it is.
void append_lowercase(std::string_view chars, std::string& out);

// The 414 valid pieces: 411 syllables (ü written "v" in lv/nv, "u" in lue/nue) and the
// lone vowels "i", "u", "v". Built once on first use, read without locks afterwards.
const std::unordered_set<std::string_view>& valid_syllables();
bool is_valid_syllable(std::string_view piece);

}  // namespace zelm
