#include "engine/direct_road.h"

#include <algorithm>
#include <mutex>
#include <span>

#include "compose/compose.h"
#include "dict/lookup.h"
#include "dict/lookup_util.h"
#include "engine/learned_words.h"
#include "pinyin/custom_fuzzy.h"
#include "pinyin/fuzzy.h"
#include "pinyin/parser.h"
#include "pinyin/shuangpin.h"
#include "wubi/word_code.h"

namespace zelm {

namespace {

constexpr std::size_t COMPOSITION_MIN_SYLLABLES = 3;

// Pinyin words of the input and of the cloud dictionaries; the composed sentences when
// neither knows it.
std::vector<Candidate> pinyin_candidates(const CandidateCall& call) {
    auto words = lookup_pinyin_with_tone(call.store, call.input, call.engine.show_tone);
    merge_candidate_lists(words, lookup_cloud_pinyin(call.store, call.input));
    return words;
}

// Double pinyin: the words of every full spelling of the keys, each text once (the first
// spelling that has it wins), name characters, then single characters, then the more
// frequent first.
std::vector<Candidate> shuangpin_candidates(const CandidateCall& call, const std::vector<std::string>& spellings) {
    std::vector<std::vector<Candidate>> lists;
    std::size_t total = 0;
    for (const std::string& e : spellings) {
        lists.push_back(lookup_pinyin_with_tone(call.store, e, call.engine.show_tone));
        total += lists.back().size();
    }
    // No reallocation below: the set's views into the texts of `words` stay valid.
    std::vector<Candidate> words;
    words.reserve(total);
    lookup_detail::WordSet seen(total);
    for (auto& list : lists) {
        for (Candidate& c : list) {
            if (seen.contains(c.text)) continue;
            words.push_back(std::move(c));
            seen.insert(words.back().text);
        }
    }
    struct Key {
        bool name, single;
        std::uint32_t frequency;
    };
    lookup_detail::stable_sort_by_key(
        words,
        [](const Candidate& c) {
            return Key{c.source.is(CandidateSource::Kind::NameChar), lookup_detail::is_one_char(c.text), c.frequency};
        },
        [](const Key& a, const Key& b) {
            if (a.name != b.name) return a.name;
            if (a.single != b.single) return a.single;
            return a.frequency > b.frequency;
        });
    return words;
}

// A fuzzy row before its lookup.
struct FuzzySpelling {
    std::string label, spelling;
};

void add_fuzzy_spellings(Engine& engine, std::string_view spelling, std::vector<FuzzySpelling>& out) {
    for (FuzzyVariant& v : expand_fuzzy_input(engine.fuzzy_rules, spelling))
        out.push_back(FuzzySpelling{"[" + v.rule_label + "] " + v.spelling, std::move(v.spelling)});
    for (CustomFuzzyVariant& v : custom_fuzzy_variants(spelling))
        out.push_back(FuzzySpelling{"[自定义] " + v.spelling, std::move(v.spelling)});
}

// The rows of fuzzy_candidates for each spelling in turn, but only as many as can be
// shown. The fuzzy rows close the list as one run, of which grouping keeps the first
// rows up to the fuzzy group's count: the lookups for the rows after them (a double
// pinyin key pair and its fuzzy spellings ask for a dozen syllables) would be thrown
// away. At least one row is always made, so that the rows before grouping keep their
// first row. When a label would not read as a fuzzy row, or grouping could keep every
// row as it is, every row is made.
void capped_fuzzy_rows(const CandidateCall& call, std::span<const std::string> spellings,
                       std::vector<CandidateRow>& rows) {
    std::vector<FuzzySpelling> fuzzy;
    for (const std::string& s : spellings) add_fuzzy_spellings(call.engine, s, fuzzy);
    auto is_fuzzy = [](std::string_view label) { return classify_row_label(label) == RowGroup::Fuzzy; };
    const RowLimits& limits = call.row_limits;
    const bool one_run = limits.fuzzy_shown && limits.max_total_rows > 0 &&
                         std::none_of(rows.begin(), rows.end(), [&](const CandidateRow& r) { return is_fuzzy(r.label); }) &&
                         std::all_of(fuzzy.begin(), fuzzy.end(), [&](const FuzzySpelling& f) { return is_fuzzy(f.label); });
    const std::size_t room = one_run ? std::max<std::size_t>(limits.fuzzy_rows, 1) : fuzzy.size();
    std::size_t made = 0;
    for (FuzzySpelling& f : fuzzy) {
        if (made >= room) break;
        auto found = lookup_pinyin_with_tone(call.store, f.spelling, call.engine.show_tone);
        if (found.empty()) continue;
        rows.push_back(CandidateRow{std::move(f.label), std::move(found)});
        ++made;
    }
}

std::vector<CandidateRow> shuangpin_rows(const CandidateCall& call) {
    std::vector<CandidateRow> rows;
    const auto spellings = expand_shuangpin(call.engine.shuangpin, call.input);
    push_candidate_row(rows, CandidateRow{"双拼(" + std::string(shuangpin_scheme_name(call.engine.shuangpin.kind)) + ")",
                                          shuangpin_candidates(call, spellings)});
    if (call.settings.fuzzy_enabled) capped_fuzzy_rows(call, spellings, rows);
    return rows;
}

}  // namespace

void merge_candidate_lists(std::vector<Candidate>& list, std::vector<Candidate> other) {
    if (other.empty()) return;
    // No reallocation below: the set's views into the texts of `list` stay valid.
    list.reserve(list.size() + other.size());
    lookup_detail::WordSet texts(list.size() + other.size());
    for (const Candidate& c : list) texts.insert(c.text);
    for (Candidate& c : other) {
        if (texts.contains(c.text)) continue;
        list.push_back(std::move(c));
        texts.insert(list.back().text);
    }
}

void merge_learned_words(std::vector<Candidate>& list, std::vector<std::string> words, std::string_view code) {
    for (std::string& w : words) {
        if (std::any_of(list.begin(), list.end(), [&](const Candidate& c) { return c.text == w; })) continue;
        list.push_back(make_candidate(w, code, 0, CandidateSource::code_table()));
    }
}

void fuzzy_candidates(Engine& engine, std::string_view spelling, std::vector<CandidateRow>& rows) {
    for (const FuzzyVariant& v : expand_fuzzy_input(engine.fuzzy_rules, spelling)) {
        push_candidate_row(rows, CandidateRow{"[" + v.rule_label + "] " + v.spelling,
                                              lookup_pinyin_with_tone(*engine.store, v.spelling, engine.show_tone)});
    }
    for (const CustomFuzzyVariant& v : custom_fuzzy_variants(spelling)) {
        push_candidate_row(rows, CandidateRow{"[自定义] " + v.spelling,
                                              lookup_pinyin_with_tone(*engine.store, v.spelling, engine.show_tone)});
    }
}

std::vector<Candidate> compose_sentence_candidates(Engine& engine, std::string_view text) {
    std::vector<Candidate> out;
    if (parse_pinyin(text).size() < COMPOSITION_MIN_SYLLABLES) return out;
    std::vector<ComposeResult> results;
    {
        std::lock_guard lock(engine.composition_cache.mutex);
        results = compose_pinyin(text, *engine.store, COMPOSED_SENTENCES_MAX, engine.composition_cache.cache);
    }
    out.reserve(results.size());
    for (const ComposeResult& r : results) {
        out.push_back(make_candidate(r.text, text, saturating_frequency(r.score), CandidateSource::pinyin()));
    }
    return out;
}

std::vector<Candidate> wubi_table_candidates(const CandidateCall& call, WubiVersion version) {
    std::vector<Candidate> words;
    if (!is_wubi_key_code(call.input)) return words;
    const lmdb::Db& table = version == WubiVersion::Wubi98 ? call.store.wubi98 : call.store.wubi86;
    words = lookup_code(call.store, table, call.input, CandidateSource::code_table());
    merge_learned_words(words, learned_words_for_code(call.engine, call.input, version), call.input);
    return words;
}

std::vector<CandidateRow> direct_road(const CandidateCall& call) {
    std::vector<CandidateRow> rows;
    const std::string typed(call.input);
    auto wubi_row = [&](WubiVersion v) {
        push_candidate_row(rows, CandidateRow{std::string(wubi_row_label(v)), wubi_table_candidates(call, v)});
    };
    auto pinyin_row = [&](bool compose_when_empty) {
        auto words = pinyin_candidates(call);
        if (words.empty() && compose_when_empty) words = compose_sentence_candidates(call.engine, call.input);
        push_candidate_row(rows, CandidateRow{"拼音", std::move(words)});
    };
    switch (call.settings.input_mode) {
        case InputMode::Wubi86: wubi_row(WubiVersion::Wubi86); break;
        case InputMode::Wubi98: wubi_row(WubiVersion::Wubi98); break;
        case InputMode::Wubi86And98:
            wubi_row(WubiVersion::Wubi98);
            wubi_row(WubiVersion::Wubi86);
            break;
        case InputMode::Pinyin:
            pinyin_row(true);
            if (call.settings.fuzzy_enabled) capped_fuzzy_rows(call, std::span(&typed, 1), rows);
            break;
        case InputMode::Shuangpin: rows = shuangpin_rows(call); break;
        case InputMode::Mixed:
            // The composition runs whenever pinyin finds nothing, a Wubi row or not.
            if (call.mixed_primary == MixedModePrimary::Pinyin) {
                pinyin_row(true);
                wubi_row(call.mixed_version);
            } else {
                wubi_row(call.mixed_version);
                pinyin_row(true);
            }
            if (call.settings.fuzzy_enabled) capped_fuzzy_rows(call, std::span(&typed, 1), rows);
            break;
    }
    return rows;
}

}  // namespace zelm
