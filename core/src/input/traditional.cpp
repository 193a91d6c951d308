/*
 * Parses a tab-separated table into a character map and rewrites text through it one code point at
 * a time. to_traditional uses the built-in map, which is made once and then shared, while
 * to_traditional_chars accepts whichever map the caller passes. Both parsing and conversion keep a
 * real U+FFFD apart from a byte that merely failed to decode.
 */
#include "input/traditional.h"

#include <optional>

#include "data/builtin_tables.h"
#include "util/log.h"
#include "util/text.h"
#include "util/utf8.h"

namespace zelm {
namespace {

// The first character of `s`, or none when `s` is empty or starts with a byte that is
// not UTF-8 (such a line is damaged, and mapping U+FFFD would be worse than skipping it).
std::optional<char32_t> first_char(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::size_t len = 0;
    char32_t cp = utf8::decode_at(s, 0, &len);
    // Decoding gives U+FFFD both for a damaged byte and for that character properly encoded;
    // comparing the bytes tells the two apart.
    if (cp == utf8::REPLACEMENT && !s.starts_with("\uFFFD")) return std::nullopt;
    return cp;
}

constexpr std::size_t TABLE_CAPACITY = 4000;

}  // namespace

TraditionalMap build_traditional_map(std::string_view table_text) {
    TraditionalMap map;
    map.reserve(TABLE_CAPACITY);
    for (std::string_view raw : split(table_text, '\n')) {
        if (raw.ends_with('\r')) raw.remove_suffix(1);
        std::string_view line = trim(raw);
        if (line.empty() || line.find('\t') == std::string_view::npos) continue;
        const auto fields = split(line, '\t');
        auto key = first_char(fields[0]);
        if (!key) continue;
        const std::string_view forms = fields.size() > 1 ? fields[1] : std::string_view();
        // With a single form find returns npos and substr takes the whole field; "發 髮" gives 發.
        auto value = first_char(forms.substr(0, forms.find(' ')));
        // Leaving out identity pairs does not change the output, since characters missing from the
        // map are copied. An earlier mapping for the same key stays in place.
        if (!value || *value == *key) continue;
        map.insert_or_assign(*key, *value);
    }
    return map;
}

const TraditionalMap& TRADITIONAL_MAP() {
    // The result of a failed read is kept as well: the map stays empty for the rest of the process
    // and the table is not tried again.
    static const TraditionalMap map = [] {
        auto text = builtin_table_text(BuiltinTable::Traditional);
        if (!text) {
            log_line("[dict] ", "繁体字表无法读取，繁体输出不转换：" + text.error());
            return TraditionalMap{};
        }
        return build_traditional_map(*text);
    }();
    return map;
}

std::string to_traditional_chars(std::string_view text, const TraditionalMap& map) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t len = 0;
        const char32_t cp = utf8::decode_at(text, pos, &len);
        auto it = map.find(cp);
        // A damaged byte decodes as U+FFFD with length 1, while the real character takes three
        // bytes. Without the length test, a map entry for U+FFFD would also replace damaged bytes.
        if (it != map.end() && !(cp == utf8::REPLACEMENT && len == 1)) {
            utf8::append(out, it->second);
        } else {
            out.append(text.substr(pos, len));
        }
        pos += len;
    }
    return out;
}

std::string to_traditional(std::string_view text) { return to_traditional_chars(text, TRADITIONAL_MAP()); }

}  // namespace zelm
