/*
 * Turns a compressed word list into checked UTF-8 text, cuts text into lines, and parses a line
 * into a word and a 32-bit count. The steps do not call one another: the caller passes the text on
 * and decides what to do with a line that gives none.
 */
#include "data/frequency_text.h"

#include "util/gzip.h"
#include "util/utf8.h"

namespace zelm {

Result<std::string> gunzip_bytes_to_string(std::span<const unsigned char> data) {
    auto text = gunzip(data);
    if (!text) return fail(text.error());
    if (!utf8::valid(*text)) return fail("解压后的内容不是有效的 UTF-8 文本");
    return std::move(*text);
}

std::optional<WordCount> split_tab_line(std::string_view line) {
    const auto tab = line.find('\t');
    if (tab == std::string_view::npos || tab == 0) return std::nullopt;
    std::string_view count = line.substr(tab + 1);
    // After the TAB, +12 gives 12, while a lone + or nothing at all gives none.
    if (!count.empty() && count.front() == '+') count.remove_prefix(1);
    if (count.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : count) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Stop before the sum can overflow: anything past u32 is refused anyway.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return WordCount{std::string(line.substr(0, tab)), static_cast<std::uint32_t>(value)};
}

void for_each_list_line(std::string_view text, const std::function<void(std::string_view line)>& each) {
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        std::string_view line;
        if (end == std::string_view::npos) {
            // This last line has no line feed, so a carriage return at its end stays: a CR LF b CR
            // gives a and then b CR.
            line = text.substr(start);
            start = text.size();
        } else {
            line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            start = end + 1;
        }
        each(line);
    }
}

}  // namespace zelm
