// The full-pinyin lookups: characters of a typed reading from the reading tables, words
// from the pinyin table, mixed into one list.
#include <algorithm>
#include <unordered_set>

#include "dict/encoding.h"
#include "dict/lookup.h"
#include "dict/lookup_util.h"
#include "dict/preheat_reads.h"
#include "dict/usage.h"
#include "pinyin/parser.h"
#include "pinyin/reading.h"
#include "util/utf8.h"

namespace zelm {

using lookup_detail::reading_count_or_scaled;

namespace {

constexpr std::size_t READING_CHARS_OFFERED = 30;
constexpr std::size_t PREFIX_READING_CHARS = 20;
constexpr std::size_t PREFIX_TABLE_MIN = 50;

struct ParsedInput {
    std::string normalised;  // spaces removed
    std::string head;        // first syllable, or the whole input when none
    std::size_t pieces = 0;
    bool single() const { return pieces <= 1; }
};

ParsedInput parse_input(std::string_view input) {
    ParsedInput p;
    p.normalised = strip_spaces(input);
    auto pieces = parse_pinyin(p.normalised);
    p.pieces = pieces.size();
    p.head = pieces.empty() ? p.normalised : pieces.front();
    return p;
}

// A single syllable whose characters the built-in reading counts know: its
// one-character completions (characters of longer readings) are left to the reading
// characters, and its characters weigh by those counts.
bool has_reading_counts(const ParsedInput& p) { return p.single() && !chars_of_reading_freq(p.head).empty(); }

bool one_char(std::string_view text) { return utf8::char_count(text) == 1; }

void add_tone_comment(Candidate& c) {
    std::string tones = tone_marked_readings(c.text);
    if (!tones.empty()) c.comment = std::move(tones);
}

}  // namespace

std::vector<Candidate> lookup_pinyin_with_tone(const DictStorage& store, std::string_view input, bool tone) {
    ParsedInput p = parse_input(input);
    std::vector<Candidate> out;
    if (p.normalised.empty()) return out;
    std::unordered_set<std::string> reading_chars;

    if (p.single() && is_known_reading(p.head)) {
        for (const auto& [ch, paired] : top_chars_for_reading(p.head, READING_CHARS_OFFERED)) {
            std::string text = utf8::encode(ch);
            Candidate c = make_candidate(text, input, cached_static_frequency(store, text).value_or(1),
                                         CandidateSource::pinyin());
            if (tone) add_tone_comment(c);
            reading_chars.insert(text);
            out.push_back(std::move(c));
        }
    }

    const bool counts = has_reading_counts(p);
    for (Candidate& c : lookup_code(store, store.pinyin, p.normalised, CandidateSource::pinyin())) {
        if (one_char(c.text)) {
            if (reading_chars.contains(c.text)) continue;
            if (counts && c.code != p.normalised) continue;
            c.frequency = reading_count_or_scaled(c.code, c.text, c.frequency);
        }
        if (tone) add_tone_comment(c);
        out.push_back(std::move(c));
    }

    std::stable_sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
        bool an = a.source.is(CandidateSource::Kind::NameChar), bn = b.source.is(CandidateSource::Kind::NameChar);
        if (an != bn) return an;
        bool a1 = one_char(a.text), b1 = one_char(b.text);
        if (a1 != b1) return a1;
        return a.frequency > b.frequency;
    });
    return out;
}

std::vector<PrefixMatch> lookup_pinyin_prefix(const DictStorage& store, std::string_view input, std::size_t limit) {
    std::vector<PrefixMatch> out;
    if (input.empty()) return out;
    ParsedInput p = parse_input(input);
    if (p.normalised.empty()) return out;
    std::unordered_set<std::string> reading_chars;

    if (p.single()) {
        if (is_known_reading(p.head)) {
            auto chars = top_chars_for_reading(p.normalised, READING_CHARS_OFFERED);
            for (std::size_t i = 0; i < chars.size(); ++i) {
                std::string text = utf8::encode(chars[i].first);
                std::uint32_t freq = cached_static_frequency(store, text).value_or(1);
                PrefixMatch m = new_prefix_match(text, p.normalised, p.normalised, PREFIX_KIND_PINYIN, freq, i);
                m.use_count = cached_use_count(store, p.normalised, text);
                reading_chars.insert(std::move(text));
                out.push_back(std::move(m));
            }
        } else {
            auto items = top_chars_for_reading_prefix(p.head, PREFIX_READING_CHARS);
            for (std::size_t i = 0; i < items.size(); ++i) {
                std::string text = utf8::encode(items[i].character);
                std::uint32_t freq = cached_static_frequency(store, text).value_or(1);
                PrefixMatch m =
                    prefix_match_from_candidate(text, items[i].reading, p.normalised, PREFIX_KIND_PINYIN, freq, i);
                m.use_count = cached_use_count(store, items[i].reading, text);
                reading_chars.insert(std::move(text));
                out.push_back(std::move(m));
            }
        }
    }

    const bool counts = has_reading_counts(p);
    for (PrefixMatch& m : lookup_code_with_use_counts(store, p.normalised, store.pinyin, true,
                                                      std::max(limit, PREFIX_TABLE_MIN))) {
        if (one_char(m.text)) {
            if (reading_chars.contains(m.text)) continue;
            if (counts && m.code != p.normalised) continue;
        }
        out.push_back(std::move(m));
    }

    std::stable_sort(out.begin(), out.end(), [](const PrefixMatch& a, const PrefixMatch& b) {
        bool au = a.use_count > 0, bu = b.use_count > 0;
        if (au != bu) return au;
        std::size_t la = utf8::char_count(a.text), lb = utf8::char_count(b.text);
        if (la != lb) return la < lb;
        return a.frequency > b.frequency;
    });
    for (std::size_t i = 0; i < out.size(); ++i) out[i].index = i;
    if (out.size() > limit) out.resize(limit);
    return out;
}

}  // namespace zelm
