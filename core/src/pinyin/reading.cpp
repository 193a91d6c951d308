#include "pinyin/reading.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "dict/frequency_text.h"
#include "pinyin/reading_sources.h"
#include "util/log.h"
#include "util/text.h"
#include "util/utf8.h"

namespace zelm {
namespace {

constexpr char32_t FIRST_HAN = 0x4E00;
constexpr char32_t LAST_HAN = 0x9FFF;
constexpr std::size_t INITIAL_TOP_LIMIT = 64;
constexpr std::size_t PREFIX_CHARS_PER_READING = 5;

// A count field: decimal digits with an optional leading "+", within 32 bits.
std::optional<std::uint32_t> parse_count(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || !is_ascii_digit(s.front())) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

void sort_by_count(std::vector<FrequencyPair>& pairs) {
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const FrequencyPair& a, const FrequencyPair& b) { return a.second > b.second; });
}

}  // namespace

// ---------------------------------------------------------------- READING_CHARS

ReadingChars::ReadingChars(const MandarinReadings& table) {
    for (char32_t cp = FIRST_HAN; cp <= LAST_HAN; ++cp) {
        auto reading = table.default_reading(cp);
        if (!reading) continue;
        chars_[reading->toneless].push_back(cp);
    }
}

const std::vector<char32_t>* ReadingChars::find(std::string_view reading) const {
    auto it = chars_.find(reading);
    return it == chars_.end() ? nullptr : &it->second;
}

std::vector<std::pair<std::string_view, const std::vector<char32_t>*>> ReadingChars::with_prefix(
    std::string_view prefix) const {
    std::vector<std::pair<std::string_view, const std::vector<char32_t>*>> out;
    for (auto it = chars_.lower_bound(prefix); it != chars_.end() && it->first.starts_with(prefix); ++it)
        out.emplace_back(it->first, &it->second);
    return out;
}

// ---------------------------------------------------------------- READING_CHAR_FREQ

ReadingFrequencies ReadingFrequencies::from_text(std::string_view text) {
    ReadingFrequencies t;
    // One entry per good line, in the text's order.
    struct Line {
        char32_t ch;
        std::string_view reading;
        std::uint32_t count;
    };
    std::vector<Line> lines;
    lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t tab1 = line.find('\t');
        if (tab1 == 0 || tab1 == std::string_view::npos) continue;
        const std::size_t tab2 = line.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos) continue;
        std::size_t tab3 = line.find('\t', tab2 + 1);
        if (tab3 == std::string_view::npos) tab3 = line.size();
        auto count = parse_count(line.substr(tab2 + 1, tab3 - tab2 - 1));
        if (!count) continue;
        std::size_t len = 0;
        const char32_t ch = utf8::decode_at(line, 0, &len);
        lines.push_back(Line{ch, line.substr(tab1 + 1, tab2 - tab1 - 1), *count});
    }

    for (const Line& l : lines) {
        auto it = t.by_reading_.find(l.reading);
        if (it == t.by_reading_.end()) it = t.by_reading_.emplace(std::string(l.reading), std::vector<FrequencyPair>{}).first;
        it->second.emplace_back(l.ch, l.count);
    }
    for (auto& [reading, pairs] : t.by_reading_) sort_by_count(pairs);

    // A character's readings in the order the text gives them, each once. The text lists
    // a character's readings in ascending order, so following the text (not a map) gives
    // every run the same reading order.
    std::vector<std::uint32_t> order(lines.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return lines[a].ch < lines[b].ch; });
    t.extra_.reserve(lines.size());
    t.extra_index_.reserve(lines.size());
    for (std::size_t i = 0; i < order.size();) {
        const char32_t ch = lines[order[i]].ch;
        const auto begin = static_cast<std::uint32_t>(t.extra_.size());
        for (; i < order.size() && lines[order[i]].ch == ch; ++i) {
            std::string_view reading = lines[order[i]].reading;
            auto first = t.extra_.begin() + begin;
            if (std::find(first, t.extra_.end(), reading) == t.extra_.end()) t.extra_.emplace_back(reading);
        }
        t.extra_index_.emplace(ch, Stretch{begin, static_cast<std::uint32_t>(t.extra_.size()) - begin});
    }

    // (letter, character, count): a character's best count under each first letter.
    struct Initial {
        char32_t letter, ch;
        std::uint32_t count;
    };
    std::vector<Initial> initials;
    initials.reserve(lines.size());
    for (const Line& l : lines) {
        if (l.reading.empty()) continue;
        std::size_t len = 0;
        initials.push_back(Initial{utf8::decode_at(l.reading, 0, &len), l.ch, l.count});
    }
    std::sort(initials.begin(), initials.end(), [](const Initial& a, const Initial& b) {
        return a.letter != b.letter ? a.letter < b.letter : a.ch != b.ch ? a.ch < b.ch : a.count > b.count;
    });
    for (std::size_t i = 0; i < initials.size(); ++i) {
        if (i > 0 && initials[i].letter == initials[i - 1].letter && initials[i].ch == initials[i - 1].ch) continue;
        t.initial_top_[initials[i].letter].emplace_back(initials[i].ch, initials[i].count);
    }
    for (auto& [letter, pairs] : t.initial_top_) {
        std::sort(pairs.begin(), pairs.end(), [](const FrequencyPair& a, const FrequencyPair& b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
        if (pairs.size() > INITIAL_TOP_LIMIT) pairs.resize(INITIAL_TOP_LIMIT);
    }
    return t;
}

ReadingFrequencies ReadingFrequencies::from_gzip(std::span<const unsigned char> data) {
    auto text = gunzip_bytes_to_string(data);
    if (!text) {
        log_line("[frequency] ", "单字读音数据解不开: " + text.error());
        return {};
    }
    return from_text(*text);
}

std::span<const FrequencyPair> ReadingFrequencies::chars_of_reading(std::string_view reading) const {
    auto it = by_reading_.find(reading);
    if (it == by_reading_.end()) return {};
    return it->second;
}

std::span<const std::string> ReadingFrequencies::extra_readings(char32_t ch) const {
    auto it = extra_index_.find(ch);
    if (it == extra_index_.end()) return {};
    return std::span<const std::string>(extra_).subspan(it->second.begin, it->second.count);
}

std::span<const FrequencyPair> ReadingFrequencies::top_chars_for_initial(char32_t letter) const {
    auto it = initial_top_.find(letter);
    if (it == initial_top_.end()) return {};
    return it->second;
}

// ---------------------------------------------------------------- process-wide tables

const ReadingChars& reading_chars_table() {
    static const ReadingChars table(mandarin_readings());
    return table;
}

const ReadingFrequencies& reading_frequencies_table() {
    static const ReadingFrequencies table = [] {
        ReadingFreqSource source = builtin_reading_freq_source();
        if (source.text) return ReadingFrequencies::from_text(*source.text);
        return ReadingFrequencies::from_gzip(source.gzip);
    }();
    return table;
}

namespace {

// The order in which the prefix lookup visits readings: the readings whose best
// character is most common first, so that "zh" reaches zhong and zhe before zha and
// zhai; equal ones in byte order. Fixed for the life of the process.
const std::vector<std::string>& readings_by_weight() {
    static const std::vector<std::string> order = [] {
        std::vector<std::pair<std::string, std::uint32_t>> weighted;
        for (const auto& [reading, chars] : reading_chars_table().with_prefix("")) {
            auto pairs = reading_frequencies_table().chars_of_reading(normalize_reading(reading));
            weighted.emplace_back(std::string(reading), pairs.empty() ? 0 : pairs.front().second);
        }
        std::stable_sort(weighted.begin(), weighted.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        std::vector<std::string> out;
        out.reserve(weighted.size());
        for (auto& [reading, weight] : weighted) out.push_back(std::move(reading));
        return out;
    }();
    return order;
}

}  // namespace

// ---------------------------------------------------------------- lookups

bool is_known_reading(std::string_view reading) { return reading_chars_table().find(reading) != nullptr; }

std::vector<FrequencyPair> top_chars_for_reading(std::string_view reading, std::size_t n) {
    if (n == 0) return {};
    const auto* chars = reading_chars_table().find(reading);
    if (!chars) return {};
    auto pairs = pair_chars_with_frequency(*chars);
    sort_by_count(pairs);
    if (pairs.size() > n) pairs.resize(n);
    return pairs;
}

std::vector<PrefixItem> top_chars_for_reading_prefix(std::string_view prefix, std::size_t limit) {
    std::vector<PrefixItem> out;
    if (limit == 0) return out;
    const ReadingChars& table = reading_chars_table();
    for (const std::string& reading : readings_by_weight()) {
        if (out.size() >= limit) break;
        if (!reading.starts_with(prefix)) continue;
        auto pairs = pair_chars_with_frequency(*table.find(reading));
        sort_by_count(pairs);
        for (std::size_t i = 0; i < pairs.size() && i < PREFIX_CHARS_PER_READING && out.size() < limit; ++i)
            out.push_back(PrefixItem{reading, pairs[i].first, pairs[i].second});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const PrefixItem& a, const PrefixItem& b) { return a.frequency > b.frequency; });
    if (out.size() > limit) out.resize(limit);
    return out;
}

std::span<const FrequencyPair> chars_of_reading_freq(std::string_view reading) {
    return reading_frequencies_table().chars_of_reading(reading);
}

std::span<const FrequencyPair> top_chars_for_initial(char32_t letter) {
    return reading_frequencies_table().top_chars_for_initial(letter);
}

std::span<const std::string> extra_readings_of_char(char32_t ch) {
    return reading_frequencies_table().extra_readings(ch);
}

std::string normalize_reading(std::string_view reading) {
    std::string out;
    out.reserve(reading.size());
    constexpr std::string_view u_umlaut = "ü";
    for (std::size_t i = 0; i < reading.size();) {
        if (reading.substr(i).starts_with(u_umlaut)) {
            out.push_back('v');
            i += u_umlaut.size();
        } else {
            out.push_back(reading[i++]);
        }
    }
    auto replace_all = [](std::string& s, std::string_view from, std::string_view to) {
        for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
            s.replace(pos, from.size(), to);
    };
    replace_all(out, "lve", "lue");
    replace_all(out, "nve", "nue");
    return out;
}

std::optional<std::vector<std::string>> char_readings(char32_t ch) {
    std::vector<std::string> out;
    for (const HanReading& r : mandarin_readings().all_readings(ch)) out.push_back(normalize_reading(r.toneless));
    for (const std::string& extra : extra_readings_of_char(ch))
        if (std::find(out.begin(), out.end(), extra) == out.end()) out.push_back(extra);
    if (out.empty()) return std::nullopt;
    return out;
}

std::string tone_marked_readings(std::string_view text) {
    std::string out;
    for (char32_t ch : utf8::to_u32(text)) {
        auto reading = mandarin_readings().default_reading(ch);
        if (!reading) continue;
        if (!out.empty()) out.push_back(' ');
        out += reading->tone_marked;
    }
    return out;
}

std::optional<bool> text_matches_reading(std::string_view text, std::string_view target) {
    std::vector<std::size_t> positions{0};
    for (char32_t ch : utf8::to_u32(text)) {
        auto readings = char_readings(ch);
        if (!readings) return std::nullopt;
        std::vector<std::size_t> next;
        for (std::size_t pos : positions)
            for (const std::string& r : *readings)
                if (target.substr(pos).starts_with(r)) next.push_back(pos + r.size());
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
        if (next.empty()) return false;
        positions = std::move(next);
    }
    return std::find(positions.begin(), positions.end(), target.size()) != positions.end();
}

bool word_matches_syllables(std::string_view word, std::span<const std::string> syllables) {
    std::string target;
    for (const std::string& s : syllables) target += normalize_reading(s);
    if (auto answer = text_matches_reading(word, target)) return *answer;
    // Some character has no reading at all: compare one character with one syllable,
    // letting the characters the table does not know pass.
    std::u32string chars = utf8::to_u32(word);
    for (std::size_t i = 0; i < chars.size() && i < syllables.size(); ++i) {
        auto readings = mandarin_readings().all_readings(chars[i]);
        if (readings.empty()) continue;
        std::string syllable = normalize_reading(syllables[i]);
        bool any = std::any_of(readings.begin(), readings.end(),
                               [&](const HanReading& r) { return normalize_reading(r.toneless) == syllable; });
        if (!any) return false;
    }
    return true;
}

bool word_matches_initials(std::string_view word, std::string_view initials) {
    std::u32string chars = utf8::to_u32(word);
    if (chars.size() != initials.size()) return false;
    std::map<char32_t, std::optional<std::vector<std::string>>> seen;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        auto it = seen.find(chars[i]);
        if (it == seen.end()) it = seen.emplace(chars[i], char_readings(chars[i])).first;
        const auto& readings = it->second;
        if (!readings || readings->empty()) return false;
        char letter = initials[i];
        bool any = std::any_of(readings->begin(), readings->end(),
                               [&](const std::string& r) { return !r.empty() && r.front() == letter; });
        if (!any) return false;
    }
    return true;
}

std::vector<std::string> readings_code_list(ReadingCache& cache, std::string_view word, std::size_t limit) {
    std::vector<std::string> codes{std::string()};
    for (char32_t ch : utf8::to_u32(word)) {
        auto it = cache.find(ch);
        if (it == cache.end()) it = cache.emplace(ch, char_readings(ch)).first;
        if (!it->second) return {};
        std::vector<std::string> next;
        for (const std::string& code : codes) {
            for (const std::string& r : *it->second) {
                if (next.size() >= limit) break;
                next.push_back(code + r);
            }
            if (next.size() >= limit) break;
        }
        codes = std::move(next);
    }
    return codes;
}

}  // namespace zelm
