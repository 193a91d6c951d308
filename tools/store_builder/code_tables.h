#pragma once
// The committed code tables of data/ as the shipped store holds them: for each key its
// words in table order. The files are read strictly: a line the builder does not
// understand stops the build, so a damaged table never ships half-read.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace zelm::store_builder {

// Key -> words in table order, without repeats. std::map keeps the keys in byte order,
// the order in which the store holds them.
using CodeTable = std::map<std::string, std::vector<std::string>>;

// wubi86.txt / wubi98.txt: "code TAB word"; the code is 1 to 4 letters a-z.
// `source` names the text in error messages.
Result<CodeTable> parse_wubi_table(std::string_view text, std::string_view source);

// pinyin_words.txt: "word TAB syllables TAB count"; the key is the syllables (a-z,
// separated by single blanks) written together.
Result<CodeTable> parse_pinyin_table(std::string_view text, std::string_view source);

// Number of (key, word) pairs.
std::size_t word_count(const CodeTable& table);

}  // namespace zelm::store_builder
