#pragma once
// Reading the built-in word-frequency list: gzip to text, text to lines, line to
// (word, count). None of this touches the store.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "util/result.h"

namespace zelm {

struct WordCount {
    std::string word;
    std::uint32_t count = 0;

    bool operator==(const WordCount&) const = default;
};

// Decompresses a gzip stream and checks that what comes out is UTF-8 text.
Result<std::string> gunzip_bytes_to_string(std::span<const unsigned char> data);

// One list line: the word, one TAB, the count in decimal (an optional "+", then digits
// only, at most 4294967295). Everything else gives none. An empty word gives none too:
// the store cannot hold an empty key, and one such line would fail the whole install.
std::optional<WordCount> split_tab_line(std::string_view line);

// Calls `each` with every line of `text`: lines end at a line feed, a carriage return
// right before it is dropped, and a last line without line feed still counts. No empty
// line follows a final line feed.
void for_each_list_line(std::string_view text, const std::function<void(std::string_view line)>& each);

}  // namespace zelm
