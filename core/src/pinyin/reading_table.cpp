#include "pinyin/reading_table.h"

#include <algorithm>
#include <mutex>

#include "pinyin/reading_sources.h"
#include "util/text.h"
#include "util/utf8.h"

namespace zelm {
namespace {

// The base letter of a precomposed letter with a tone mark; 0 when `cp` is none.
// Pinyin tone marks sit on vowels (ü included), on n and m (嗯, 呣) and on ê (欸).
char32_t toneless_letter(char32_t cp) {
    switch (cp) {
        case U'ā': case U'á': case U'ǎ': case U'à': return U'a';
        case U'ē': case U'é': case U'ě': case U'è': return U'e';
        case U'ī': case U'í': case U'ǐ': case U'ì': return U'i';
        case U'ō': case U'ó': case U'ǒ': case U'ò': return U'o';
        case U'ū': case U'ú': case U'ǔ': case U'ù': return U'u';
        case U'ǖ': case U'ǘ': case U'ǚ': case U'ǜ': return U'ü';
        case U'ń': case U'ň': case U'ǹ': return U'n';
        case U'ḿ': return U'm';
        case U'ế': case U'ề': return U'ê';
        default: return 0;
    }
}

bool is_combining_mark(char32_t cp) { return cp >= 0x0300 && cp <= 0x036F; }

}  // namespace

std::string strip_tone_marks(std::string_view tone_marked) {
    std::string out;
    out.reserve(tone_marked.size());
    for (std::size_t pos = 0; pos < tone_marked.size();) {
        std::size_t len = 0;
        char32_t cp = utf8::decode_at(tone_marked, pos, &len);
        pos += len;
        if (is_combining_mark(cp)) continue;  // m̀, ê̄: tone written as a separate mark
        if (char32_t base = toneless_letter(cp)) cp = base;
        if (cp >= U'A' && cp <= U'Z') cp = cp - U'A' + U'a';
        utf8::append(out, cp);
    }
    return out;
}

MandarinReadings MandarinReadings::from_text(std::string_view text) {
    MandarinReadings table;
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    table.index_.reserve(lines);
    // A line holds one reading more than it has commas.
    table.readings_.reserve(lines + static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')));
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        std::string_view ch_text = line.substr(0, tab);
        if (ch_text.empty() || utf8::char_count(ch_text) != 1) continue;
        std::size_t len = 0;
        char32_t ch = utf8::decode_at(ch_text, 0, &len);
        if (ch == utf8::REPLACEMENT || table.index_.contains(ch)) continue;
        const auto begin = static_cast<std::uint32_t>(table.readings_.size());
        std::string_view rest = line.substr(tab + 1);
        for (std::size_t from = 0; from <= rest.size();) {
            std::size_t comma = rest.find(',', from);
            if (comma == std::string_view::npos) comma = rest.size();
            std::string_view r = trim(rest.substr(from, comma - from));
            from = comma + 1;
            if (r.empty()) continue;
            table.readings_.push_back(HanReading{strip_tone_marks(r), std::string(r)});
        }
        const auto count = static_cast<std::uint32_t>(table.readings_.size()) - begin;
        if (count > 0) table.index_.emplace(ch, Stretch{begin, count});
    }
    return table;
}

std::optional<HanReading> MandarinReadings::default_reading(char32_t ch) const {
    auto it = index_.find(ch);
    if (it == index_.end()) return std::nullopt;
    return readings_[it->second.begin];
}

std::span<const HanReading> MandarinReadings::all_readings(char32_t ch) const {
    auto it = index_.find(ch);
    if (it == index_.end()) return {};
    return std::span<const HanReading>(readings_).subspan(it->second.begin, it->second.count);
}

const MandarinReadings& mandarin_readings() {
    static const MandarinReadings table = MandarinReadings::from_text(builtin_mandarin_readings_text());
    return table;
}

}  // namespace zelm
