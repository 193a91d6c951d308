// The full-pinyin lookups: characters of a typed reading from the reading tables, words
// from the pinyin table, mixed into one list.
#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "dict/encoding.h"
#include "dict/lookup.h"
#include "dict/lookup_memo.h"
#include "dict/lookup_util.h"
#include "dict/preheat_reads.h"
#include "dict/reading_frequency.h"
#include "dict/usage.h"
#include "pinyin/parser.h"
#include "pinyin/reading.h"
#include "util/utf8.h"

namespace zelm {

using lookup_detail::lookup_code_except;
using lookup_detail::reading_count_or_scaled;
using lookup_detail::stable_sort_by_key;

namespace {

constexpr std::size_t READING_CHARS_OFFERED = 30;
constexpr std::size_t PREFIX_READING_CHARS = 20;
constexpr std::size_t PREFIX_TABLE_MIN = 50;
// Inputs up to this many letters have the walks of their prefix lookups kept between
// commits: the first letters of a word, which nearly every word typed goes through.
constexpr std::size_t PINYIN_PREFIX_MEMO_MAX_KEY = 4;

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

bool one_char(std::string_view text) { return lookup_detail::is_one_char(text); }

void add_tone_comment(Candidate& c) {
    std::string tones = tone_marked_readings(c.text);
    if (!tones.empty()) c.comment = std::move(tones);
}

// cached_use_count of each (code, word), in order; the pairs the cache cannot answer
// share one read transaction (0 for all of them when it cannot be opened).
std::vector<std::uint32_t> cached_use_counts(const DictStorage& store,
                                             std::span<const std::pair<std::string_view, std::string_view>> keys) {
    std::vector<std::uint32_t> out(keys.size(), 0);
    const auto cache = preheat_cache_to_read();
    std::optional<Result<lmdb::ReadTxn>> txn;  // opened at the first miss, at most once
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto& [code, word] = keys[i];
        if (auto cached = preheat_lookup(cache->user_freq, code, word)) {
            out[i] = *cached;
            continue;
        }
        if (!txn) txn.emplace(store.env.begin_read());
        if (txn->has_value()) out[i] = get_user_frequency(store, **txn, code, word);
    }
    return out;
}

// The character texts of reading pairs or prefix items.
template <class Range, class CharOf>
std::vector<std::string> char_texts(const Range& items, CharOf char_of) {
    std::vector<std::string> texts;
    texts.reserve(items.size());
    for (const auto& item : items) texts.push_back(utf8::encode(char_of(item)));
    return texts;
}

}  // namespace

namespace {

std::vector<Candidate> pinyin_candidates(const DictStorage& store, std::string_view input, bool tone,
                                         const ParsedInput& p, const WordLengthRule& rule);

}  // namespace

std::vector<Candidate> lookup_pinyin_with_tone(const DictStorage& store, std::string_view input, bool tone) {
    ParsedInput p = parse_input(input);
    if (p.normalised.empty()) return {};
    const WordLengthRule rule = current_word_length_rule();
    // One syllable offers its characters and a few hundred words, in an order that only a
    // commit can change: the answer is kept between commits.
    const auto txn_id = lookup_detail::memo_state(store, p.single());
    if (!txn_id) return pinyin_candidates(store, input, tone, p, rule);
    std::string key = lookup_detail::memo_key(tone ? "pt" : "p", rule, input);
    if (auto kept = store.lookup_memo->candidates(key, store.env, *txn_id)) return *kept;
    lmdb::ReadNotes notes;
    auto out = pinyin_candidates(store, input, tone, p, rule);
    store.lookup_memo->keep(std::move(key), store.env, *txn_id, notes.take(),
                            std::make_shared<const std::vector<Candidate>>(out));
    return out;
}

namespace {

std::vector<Candidate> pinyin_candidates(const DictStorage& store, std::string_view input, bool tone,
                                         const ParsedInput& p, const WordLengthRule& rule) {
    std::vector<Candidate> out;
    // The reading characters' texts live here for the whole lookup, so the set holds views.
    std::vector<std::string> texts;
    lookup_detail::WordSet reading_chars(READING_CHARS_OFFERED);

    std::vector<std::optional<std::uint32_t>> frequencies;
    if (p.single() && is_known_reading(p.head)) {
        texts = char_texts(top_chars_for_reading(p.head, READING_CHARS_OFFERED),
                           [](const FrequencyPair& pair) { return pair.first; });
        frequencies = cached_static_frequencies(store, texts);
        for (const std::string& text : texts) reading_chars.insert(text);
    }

    const bool counts = has_reading_counts(p);
    // One-character table words that the reading characters already give, and (when the
    // reading counts weigh the characters) one-character completions, are left out; the
    // table lookup drops them before it reads their frequencies.
    auto left_out = [&](std::string_view word, std::string_view code) {
        return one_char(word) && (reading_chars.contains(word) || (counts && code != p.normalised));
    };
    std::vector<Candidate> table_words =
        lookup_code_except(store, store.pinyin, p.normalised, CandidateSource::pinyin(), left_out, rule);
    // The whole list at once: grown by doubling it would hold twice the room at its peak.
    out.reserve(texts.size() + table_words.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        Candidate c = make_candidate(texts[i], input, frequencies[i].value_or(1), CandidateSource::pinyin());
        if (tone) add_tone_comment(c);
        out.push_back(std::move(c));
    }
    lookup_detail::ReadingCounts reading_counts;
    for (Candidate& c : table_words) {
        if (one_char(c.text)) c.frequency = reading_counts.count_or_scaled(c.code, c.text, c.frequency);
        if (tone) add_tone_comment(c);
        out.push_back(std::move(c));
    }

    // Name characters first, then single characters, then the more frequent.
    struct Key {
        bool name, single;
        std::uint32_t frequency;
    };
    stable_sort_by_key(
        out,
        [](const Candidate& c) {
            return Key{c.source.is(CandidateSource::Kind::NameChar), one_char(c.text), c.frequency};
        },
        [](const Key& a, const Key& b) {
            if (a.name != b.name) return a.name;
            if (a.single != b.single) return a.single;
            return a.frequency > b.frequency;
        });
    return out;
}

}  // namespace

namespace {

// The characters of the typed reading (or of the readings it begins) that a prefix lookup
// of one syllable offers first, with no use counts yet; each is counted under its `code`.
std::vector<PrefixMatch> reading_char_matches(const DictStorage& store, const ParsedInput& p) {
    std::vector<PrefixMatch> out;
    if (!p.single()) return out;
    std::vector<std::string> texts;
    std::vector<PrefixItem> items;
    if (is_known_reading(p.head)) {
        texts = char_texts(top_chars_for_reading(p.normalised, READING_CHARS_OFFERED),
                           [](const FrequencyPair& pair) { return pair.first; });
    } else {
        items = top_chars_for_reading_prefix(p.head, PREFIX_READING_CHARS);
        texts = char_texts(items, [](const PrefixItem& item) { return item.character; });
    }
    const auto frequencies = cached_static_frequencies(store, texts);
    out.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::uint32_t freq = frequencies[i].value_or(1);
        out.push_back(items.empty()
                          ? new_prefix_match(texts[i], p.normalised, p.normalised, PREFIX_KIND_PINYIN, freq, i)
                          : prefix_match_from_candidate(texts[i], items[i].reading, p.normalised, PREFIX_KIND_PINYIN,
                                                        freq, i));
    }
    return out;
}

// The pinyin table's words under the typed letters, without the one-character words that
// the reading characters give (or, when the reading counts weigh the characters,
// one-character completions), with no use counts yet.
std::vector<PrefixMatch> table_word_matches(const DictStorage& store, const ParsedInput& p,
                                            const std::vector<PrefixMatch>& reading_chars_offered, std::size_t limit) {
    std::vector<PrefixMatch> out;
    auto txn = store.env.begin_read();
    if (!txn) return out;
    lookup_detail::WordSet reading_chars(READING_CHARS_OFFERED);
    for (const PrefixMatch& m : reading_chars_offered) reading_chars.insert(m.text);
    const bool counts = has_reading_counts(p);
    auto left_out = [&](std::string_view word, std::string_view code) {
        return one_char(word) && (reading_chars.contains(word) || (counts && code != p.normalised));
    };
    return lookup_detail::prefix_walk(store, *txn, p.normalised, store.pinyin, true, std::max(limit, PREFIX_TABLE_MIN),
                                      left_out);
}

}  // namespace

std::vector<PrefixMatch> lookup_pinyin_prefix(const DictStorage& store, std::string_view input, std::size_t limit) {
    if (input.empty()) return {};
    ParsedInput p = parse_input(input);
    if (p.normalised.empty()) return {};
    // The first letters of a word offer the same characters and table words on every key
    // press until a commit changes what they were read from: they are kept, and only the
    // use counts, which every commit changes, are asked afresh.
    const auto txn_id = lookup_detail::memo_state(store, input.size() <= PINYIN_PREFIX_MEMO_MAX_KEY);
    auto key = [&](std::string_view part) { return lookup_detail::memo_key(part, WordLengthRule{false, 0}, input); };
    std::vector<PrefixMatch> out = lookup_detail::kept_walk(store, txn_id, key("pr"), p.normalised.size(),
                                                            [&] { return reading_char_matches(store, p); });
    const std::size_t reading_count = out.size();
    {
        const std::size_t table_limit = std::max(limit, PREFIX_TABLE_MIN);
        auto words = lookup_detail::kept_walk(store, txn_id, key("pw/" + std::to_string(table_limit)),
                                              p.normalised.size(), [&] { return table_word_matches(store, p, out, limit); });
        out.insert(out.end(), std::make_move_iterator(words.begin()), std::make_move_iterator(words.end()));
    }
    {
        // Each reading character is counted under its reading, each table word under the
        // typed letters.
        std::vector<std::pair<std::string_view, std::string_view>> usage_keys;
        usage_keys.reserve(reading_count);
        for (std::size_t i = 0; i < reading_count; ++i) usage_keys.emplace_back(out[i].code, out[i].text);
        const auto use_counts = cached_use_counts(store, usage_keys);
        for (std::size_t i = 0; i < reading_count; ++i) out[i].use_count = use_counts[i];
        lookup_detail::fill_use_counts(store, nullptr, p.normalised,
                                       std::span<PrefixMatch>(out).subspan(reading_count));
    }

    // Used ones first, then the shorter, then the more frequent.
    struct Key {
        bool used;
        std::size_t chars;
        std::uint32_t frequency;
    };
    stable_sort_by_key(
        out, [](const PrefixMatch& m) { return Key{m.use_count > 0, utf8::char_count(m.text), m.frequency}; },
        [](const Key& a, const Key& b) {
            if (a.used != b.used) return a.used;
            if (a.chars != b.chars) return a.chars < b.chars;
            return a.frequency > b.frequency;
        });
    for (std::size_t i = 0; i < out.size(); ++i) out[i].index = i;
    if (out.size() > limit) out.resize(limit);
    return out;
}

}  // namespace zelm
