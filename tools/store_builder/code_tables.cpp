/*
 * Turns the text of a code table into a map from key to word list, refusing the whole text at the
 * first line that breaks the format. Both parsers hand for_each_line a callback that splits the
 * line at tabs, checks the fields and files the word through add_word. An error from the callback
 * comes back with the source name and line number in front, and the partly filled table is dropped
 * with it.
 */
#include "code_tables.h"

#include <algorithm>

#include "util/text.h"
#include "util/utf8.h"

namespace zelm::store_builder {
namespace {

// Calls `each(line_number, line)` for every line; every line must end with a line feed
// and must not be empty.
template <class F>
Result<void> for_each_line(std::string_view text, std::string_view source, F&& each) {
    std::size_t number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        ++number;
        const std::size_t end = text.find('\n', pos);
        const std::string where = std::string(source) + ":" + std::to_string(number) + ": ";
        if (end == std::string_view::npos) return fail(where + "last line has no line feed");
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty()) return fail(where + "empty line");
        if (line.back() == '\r') return fail(where + "carriage return at the end of the line");
        if (auto ok = each(line); !ok) return fail(where + ok.error());
    }
    return {};
}

// A line with n tabs gives n + 1 fields, empty ones included: "a\t" gives "a" and "", so the field
// count passes and check_word is what refuses the empty word.
std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

Result<void> check_word(std::string_view word) {
    if (word.empty()) return fail("empty word");
    if (!utf8::valid(word)) return fail("word is not valid UTF-8");
    for (char c : word) {
        // Without the cast, bytes of 0x80 and above would be negative where char is signed, and
        // each Chinese word would be refused as holding a control character.
        if (static_cast<unsigned char>(c) < 0x20) return fail("control character in the word");
    }
    return {};
}

bool all_lower_letters(std::string_view s) {
    // all_of is true for an empty range, so the empty test is what refuses a missing code or,
    // between two blanks, a missing syllable.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return is_ascii_lower(c); });
}

void add_word(CodeTable& table, std::string key, std::string_view word) {
    std::vector<std::string>& words = table[std::move(key)];
    // A word listed twice under one key is offered once, at its first place.
    if (std::find(words.begin(), words.end(), word) == words.end()) words.emplace_back(word);
}

}  // namespace

Result<CodeTable> parse_wubi_table(std::string_view text, std::string_view source) {
    CodeTable table;
    auto ok = for_each_line(text, source, [&](std::string_view line) -> Result<void> {
        const auto fields = split_tabs(line);
        if (fields.size() != 2) return fail("expected \"code TAB word\"");
        const std::string_view code = fields[0];
        if (code.size() > 4 || !all_lower_letters(code)) return fail("code must be 1 to 4 letters a-z");
        if (auto w = check_word(fields[1]); !w) return w;
        add_word(table, std::string(code), fields[1]);
        return {};
    });
    if (!ok) return fail(ok.error());
    return table;
}

Result<CodeTable> parse_pinyin_table(std::string_view text, std::string_view source) {
    CodeTable table;
    auto ok = for_each_line(text, source, [&](std::string_view line) -> Result<void> {
        const auto fields = split_tabs(line);
        if (fields.size() != 3) return fail("expected \"word TAB syllables TAB count\"");
        if (auto w = check_word(fields[0]); !w) return w;
        std::string key;
        std::size_t start = 0;
        const std::string_view syllables = fields[1];
        while (true) {
            const std::size_t blank = syllables.find(' ', start);
            // At the last syllable `blank` is npos, and substr cuts the oversized length to the
            // rest of the text. "ni hao" gives "ni" (0 to 2), then "hao" from 3, and the key
            // "nihao".
            const std::string_view syllable = syllables.substr(start, blank - start);
            if (!all_lower_letters(syllable)) return fail("syllables must be letters a-z separated by single blanks");
            key += syllable;
            if (blank == std::string_view::npos) break;
            start = blank + 1;
        }
        const std::string_view count = fields[2];
        // The order matters: at most ten digits reach stoull, so it can neither throw nor overflow
        // 64 bits. 4294967295 passes and 4294967296 is refused.
        if (count.empty() || count.size() > 10 ||
            !std::all_of(count.begin(), count.end(), [](char c) { return is_ascii_digit(c); }) ||
            std::stoull(std::string(count)) > 0xFFFFFFFFULL) {
            return fail("count must be a decimal number of 32 bits");
        }
        // The count is checked but not kept; the order of the words comes from the order of the
        // lines alone.
        add_word(table, std::move(key), fields[0]);
        return {};
    });
    if (!ok) return fail(ok.error());
    return table;
}

std::size_t word_count(const CodeTable& table) {
    std::size_t n = 0;
    for (const auto& [key, words] : table) n += words.size();
    return n;
}

}  // namespace zelm::store_builder
