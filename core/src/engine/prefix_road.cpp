/*
 * Turns the typed input into labelled candidate rows. prefix_road first collects matches from the
 * Wubi tables, learned words, pinyin, fuzzy spellings and abbreviations that the input mode calls
 * for, each tagged with a kind. It then sorts them and drops repeated texts, slips in cloud words,
 * and splits the list into rows by kind. The steps must run in that order: the cloud merge finds
 * its place by the sorted order, and the rows keep whatever order they are given. No state is kept
 * between calls except the debug switch, read once.
 */
#include "engine/prefix_road.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <numeric>
#include <string>

#include "dict/jianpin.h"
#include "dict/lookup.h"
#include "dict/lookup_util.h"
#include "engine/learned_words.h"
#include "pinyin/custom_fuzzy.h"
#include "pinyin/fuzzy.h"
#include "pinyin/shuangpin.h"
#include "platform/console.h"
#include "util/utf8.h"
#include "wubi/word_code.h"

namespace zelm {

namespace {

// Overwrites the kind the lookup set, since sorting and row grouping both go by it. An empty `out`
// takes over the whole vector instead of moving its elements one by one.
void append_as(std::vector<PrefixMatch>& out, std::vector<PrefixMatch> more, std::uint32_t kind) {
    if (out.empty()) {
        for (PrefixMatch& m : more) m.kind = kind;
        out = std::move(more);
        return;
    }
    // Two initials bring five hundred abbreviation matches after the pinyin ones: room for
    // them at once, not by doubling.
    out.reserve(out.size() + more.size());
    for (PrefixMatch& m : more) {
        m.kind = kind;
        out.push_back(std::move(m));
    }
}

// Both versions get the same kind, so in the 86-and-98 mode their matches compete in one group and
// end up in one row. On a full tie the stable sort keeps the order of appending, which puts 98
// before 86.
void append_wubi(const CandidateCall& call, std::vector<PrefixMatch>& out, WubiVersion v, std::size_t limit) {
    const lmdb::Db& table = v == WubiVersion::Wubi98 ? call.store.wubi98 : call.store.wubi86;
    append_as(out, lookup_code_with_use_counts(call.store, call.input, table, false, limit), PREFIX_KIND_WUBI);
}

// A zero limit can come from the Shuangpin branch, where the budget is divided by the number of
// spellings and rounds down to 0 when there are more spellings than budget.
void append_pinyin(const CandidateCall& call, std::vector<PrefixMatch>& out, std::string_view spelling,
                   std::size_t limit, std::uint32_t kind) {
    // A budget of nothing asks for nothing: the lookup would cut its list to none.
    if (limit == 0) return;
    append_as(out, lookup_pinyin_prefix(call.store, spelling, limit), kind);
}

// The fuzzy spellings of `spelling`, built-in rules first when `built_in`, then the
// user's own rules, each looked up with `limit`.
void append_fuzzy(const CandidateCall& call, std::vector<PrefixMatch>& out, std::string_view spelling,
                  std::size_t limit, bool built_in) {
    if (built_in) {
        for (const FuzzyVariant& v : expand_fuzzy_input(call.engine.fuzzy_rules, spelling)) {
            append_pinyin(call, out, v.spelling, limit, PREFIX_KIND_FUZZY);
        }
    }
    // The user's rules run whatever `built_in` says. `limit` holds for one variant, not for the
    // total: 4 variants with a limit of 10 can add up to 40 matches.
    for (const CustomFuzzyVariant& v : custom_fuzzy_variants(spelling)) {
        append_pinyin(call, out, v.spelling, limit, PREFIX_KIND_FUZZY);
    }
}

void append_jianpin(const CandidateCall& call, std::vector<PrefixMatch>& out) {
    // One letter is no abbreviation yet: it would list words of every reading it starts.
    if (call.input.size() < PREFIX_JIANPIN_MIN_BYTES) return;
    append_as(out, lookup_jianpin(call.store, call.input, PREFIX_JIANPIN_BUDGET), PREFIX_KIND_JIANPIN);
}

// The sort key of one match, worked out once before sorting so that comparisons don't count
// characters or check first-level codes again.
struct PrefixKey {
    bool exact = false;
    bool first_level = false;  // an exact Wubi match of a first-level code
    std::uint32_t kind = 0;
    // Bytes of code still untyped; 0 for an exact match.
    std::size_t rest = 0;
    std::uint32_t use_count = 0;
    // Stays 0 when the length key is off, which also saves the counting.
    std::size_t chars = 0;
    std::uint32_t frequency = 0;
    std::uint64_t index = 0;
};

PrefixKey prefix_key(const PrefixMatch& m, bool length_key) {
    PrefixKey k;
    k.exact = m.remaining.empty();
    k.first_level = k.exact && m.kind == PREFIX_KIND_WUBI && is_first_level_code(m.code, m.text);
    k.kind = m.kind;
    k.rest = m.remaining.size();
    k.use_count = m.use_count;
    if (length_key) k.chars = utf8::char_count(m.text);
    k.frequency = m.frequency;
    k.index = m.index;
    return k;
}

// Decides at the first field that differs. With the length key on, length outranks use: a
// two-character word with 0 uses goes before a three-character one with 50, if exactness, kind and
// rest are equal. With it off, the 50 uses win.
bool key_before(const PrefixKey& a, const PrefixKey& b, bool length_key) {
    if (a.exact != b.exact) return a.exact;
    if (a.first_level != b.first_level) return a.first_level;
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.rest != b.rest) return a.rest < b.rest;
    // Exactness and kind are already equal here, so the choice of branch is the same for all keys
    // tied so far and the order stays consistent, as the sort requires. Exact Wubi matches skip
    // length and frequency: with equal use counts, the index alone decides.
    const bool both_exact_wubi = a.exact && b.exact && a.kind == PREFIX_KIND_WUBI && b.kind == PREFIX_KIND_WUBI;
    if (both_exact_wubi) {
        if (a.use_count != b.use_count) return a.use_count > b.use_count;
    } else {
        if (length_key && a.chars != b.chars) return a.chars < b.chars;
        if (a.use_count != b.use_count) return a.use_count > b.use_count;
        if (a.frequency != b.frequency) return a.frequency > b.frequency;
    }
    return a.index < b.index;
}

// Having the variable set is enough, whatever its value. The answer is fixed at the first call, so
// a later change of the environment has no effect.
bool prefix_debug_on() {
    static const bool on = std::getenv("ZELM_PREFIX_DEBUG") != nullptr;
    return on;
}

}  // namespace

// The result is unsorted and may hold the same text several times; order_prefix_matches settles
// both. The order of the appends still matters, as it breaks full ties.
std::vector<PrefixMatch> collect_prefix_matches(const CandidateCall& call) {
    std::vector<PrefixMatch> out;
    const bool fuzzy = call.settings.fuzzy_enabled;
    switch (call.settings.input_mode) {
        case InputMode::Wubi86:
        case InputMode::Wubi98: {
            const WubiVersion v =
                call.settings.input_mode == InputMode::Wubi98 ? WubiVersion::Wubi98 : WubiVersion::Wubi86;
            append_wubi(call, out, v, PREFIX_BUDGET);
            append_learned_candidates(call.engine, out, call.input, v);
            break;
        }
        case InputMode::Wubi86And98:
            append_wubi(call, out, WubiVersion::Wubi98, PREFIX_SHARED_BUDGET);
            append_wubi(call, out, WubiVersion::Wubi86, PREFIX_SHARED_BUDGET);
            append_learned_candidates(call.engine, out, call.input, WubiVersion::Wubi98);
            append_learned_candidates(call.engine, out, call.input, WubiVersion::Wubi86);
            break;
        case InputMode::Pinyin:
            append_pinyin(call, out, call.input, PREFIX_BUDGET, PREFIX_KIND_PINYIN);
            if (fuzzy) append_fuzzy(call, out, call.input, PREFIX_FUZZY_BUDGET, true);
            append_jianpin(call, out);
            break;
        case InputMode::Shuangpin: {
            const auto spellings = expand_shuangpin(call.engine.shuangpin, call.input);
            // The max keeps an empty list of spellings from dividing by zero. The remainder goes
            // unused: a budget of 100 over 3 spellings would give 33 each.
            const std::size_t each = PREFIX_BUDGET / std::max<std::size_t>(spellings.size(), 1);
            for (const std::string& e : spellings) {
                append_pinyin(call, out, e, each, PREFIX_KIND_PINYIN);
                // Only the user's own fuzzy rules apply here. Unlike the pinyin budget, this one
                // is not divided among the spellings.
                if (fuzzy) append_fuzzy(call, out, e, PREFIX_FUZZY_SHARED_BUDGET, false);
            }
            break;
        }
        case InputMode::Mixed:
            append_wubi(call, out, call.mixed_version, PREFIX_SHARED_BUDGET);
            append_learned_candidates(call.engine, out, call.input, call.mixed_version);
            append_pinyin(call, out, call.input, PREFIX_SHARED_BUDGET, PREFIX_KIND_PINYIN);
            if (fuzzy) append_fuzzy(call, out, call.input, PREFIX_FUZZY_SHARED_BUDGET, true);
            append_jianpin(call, out);
            break;
    }
    return out;
}

// The same order for a single pair. It builds both keys on each call, so sorting a list goes
// through order_prefix_matches, which builds them once.
bool prefix_match_before(const PrefixMatch& a, const PrefixMatch& b, bool length_key) {
    return key_before(prefix_key(a, length_key), prefix_key(b, length_key), length_key);
}

// Sorts indexes rather than matches, then keeps the first match of each text. A word found in
// several ways therefore appears once, in the row of its best-placed match.
void order_prefix_matches(std::vector<PrefixMatch>& matches, bool length_key) {
    if (matches.size() >= 2) {
        std::vector<PrefixKey> keys;
        keys.reserve(matches.size());
        for (const PrefixMatch& m : matches) keys.push_back(prefix_key(m, length_key));
        std::vector<std::uint32_t> order(matches.size());
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return key_before(keys[a], keys[b], length_key); });
        // Which matches stay is settled before any is moved: the set's views point into
        // the texts of `matches`.
        lookup_detail::WordSet seen(matches.size());
        std::size_t kept = 0;
        // Compacts `order` in place; `kept` can't overtake the entry being read. With the order 2,
        // 0, 1 and the same text in matches 2 and 0, it becomes 2, 1.
        for (std::uint32_t& i : order) {
            if (seen.insert(matches[i].text)) order[kept++] = i;
        }
        order.resize(kept);
        std::vector<PrefixMatch> sorted;
        sorted.reserve(kept);
        for (std::uint32_t i : order) sorted.push_back(std::move(matches[i]));
        matches.swap(sorted);
    }
}

// Expects `matches` already sorted. Words present locally are skipped, so the local match keeps
// its place and use count; the new ones keep the cloud's order and are not sorted again.
void merge_cloud_matches(const CandidateCall& call, std::vector<PrefixMatch>& matches) {
    const InputMode mode = call.settings.input_mode;
    if (mode != InputMode::Pinyin && mode != InputMode::Mixed) return;
    const std::vector<Candidate> cloud = lookup_cloud_pinyin(call.store, call.input);
    if (cloud.empty()) return;
    std::vector<PrefixMatch> words;
    {
        // The set holds views into the texts of `matches`, so it is confined to this block and
        // gone before the insert below shifts those elements.
        lookup_detail::WordSet seen(matches.size() + cloud.size());
        for (const PrefixMatch& m : matches) seen.insert(m.text);
        for (std::size_t i = 0; i < cloud.size(); ++i) {
            // Inserts the text from `cloud`, which doesn't change, and not from `words`, whose
            // growth could move the strings and leave the views dangling. This also drops repeats
            // within the cloud list.
            if (!seen.insert(cloud[i].text)) continue;
            words.push_back(
                new_prefix_match_with_code(cloud[i].text, call.input, call.input, PREFIX_KIND_PINYIN, cloud[i].frequency, i));
        }
    }
    // Finds the end of the leading exact matches of kinds up to pinyin. With two exact pinyin
    // matches followed by a fuzzy one, cloud words go in at position 2; without such a leading
    // match they go to the very top.
    const auto at = std::find_if(matches.begin(), matches.end(), [](const PrefixMatch& m) {
        return !(m.remaining.empty() && m.kind <= PREFIX_KIND_PINYIN);
    });
    matches.insert(at, std::make_move_iterator(words.begin()), std::make_move_iterator(words.end()));
}

std::vector<CandidateRow> prefix_rows(const CandidateCall& call, const std::vector<PrefixMatch>& matches) {
    CandidateRow wubi, pinyin, fuzzy, jianpin;
    for (const PrefixMatch& m : matches) {
        // Pinyin is the fallback, so a match of an unlisted kind lands in that group.
        CandidateRow* group = &pinyin;
        switch (m.kind) {
            case PREFIX_KIND_WUBI: group = &wubi; break;
            case PREFIX_KIND_FUZZY: group = &fuzzy; break;
            case PREFIX_KIND_JIANPIN: group = &jianpin; break;
            default: break;
        }
        group->candidates.push_back(prefix_match_to_candidate(m, call.show_remaining));
    }
    if (prefix_debug_on()) {
        platform::write_stderr_line("[PREFIX] 分组: wubi=" + std::to_string(wubi.candidates.size()) +
                                    " pinyin=" + std::to_string(pinyin.candidates.size()) +
                                    " fuzzy=" + std::to_string(fuzzy.candidates.size()) +
                                    " jianpin=" + std::to_string(jianpin.candidates.size()));
    }

    // Default labels, set before the switch because a mode may replace one, and must do so before
    // the row is moved into `rows`.
    wubi.label = "五笔";
    pinyin.label = "拼音";
    fuzzy.label = "模糊音";
    jianpin.label = "简拼";
    std::vector<CandidateRow> rows;
    // Groups a mode doesn't push are dropped with their candidates; a Wubi mode, for example,
    // returns nothing but its Wubi row.
    switch (call.settings.input_mode) {
        case InputMode::Wubi86:
        case InputMode::Wubi98:
            wubi.label = wubi_row_label(call.settings.input_mode == InputMode::Wubi98 ? WubiVersion::Wubi98
                                                                                       : WubiVersion::Wubi86);
            push_candidate_row(rows, std::move(wubi));
            break;
        case InputMode::Wubi86And98:
            push_candidate_row(rows, std::move(wubi));
            break;
        case InputMode::Pinyin:
            push_candidate_row(rows, std::move(pinyin));
            push_candidate_row(rows, std::move(fuzzy));
            push_candidate_row(rows, std::move(jianpin));
            break;
        case InputMode::Shuangpin:
            pinyin.label = "双拼";
            push_candidate_row(rows, std::move(pinyin));
            push_candidate_row(rows, std::move(fuzzy));
            break;
        case InputMode::Mixed:
            wubi.label = wubi_row_label(call.mixed_version);
            // The primary choice only swaps these two rows. A word found both ways stays in the
            // group the sort gave it, even when pinyin is primary.
            if (call.mixed_primary == MixedModePrimary::Pinyin) {
                push_candidate_row(rows, std::move(pinyin));
                push_candidate_row(rows, std::move(wubi));
            } else {
                push_candidate_row(rows, std::move(wubi));
                push_candidate_row(rows, std::move(pinyin));
            }
            push_candidate_row(rows, std::move(fuzzy));
            push_candidate_row(rows, std::move(jianpin));
            break;
    }
    return rows;
}

std::vector<CandidateRow> prefix_road(const CandidateCall& call) {
    auto matches = collect_prefix_matches(call);
    order_prefix_matches(matches, call.rank.word_length.enabled);
    merge_cloud_matches(call, matches);
    // Tested after the cloud merge, so cloud words alone are enough to produce a row.
    if (matches.empty()) return {};
    return prefix_rows(call, matches);
}

}  // namespace zelm
