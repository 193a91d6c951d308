/*
 * Arranges candidate rows in two separate ways. Grouping cuts the rows into runs by label, grants
 * each run a number of rows under group limits and a total, and rebuilds the list from the granted
 * rows. Ranking computes one key per candidate while holding the frequency cache's mutex, may lift
 * often-used candidates into the first row, and then sorts each row by its keys. Limits and rules
 * are worked out from the configuration first and passed on as plain values.
 */
#include "engine/candidate_rows.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <numeric>
#include <string>

#include "config/accessors.h"
#include "config/atomic_config.h"
#include "dict/lookup_util.h"
#include "engine/engine.h"
#include "platform/clock.h"
#include "util/utf8.h"
#include "wubi/word_code.h"

namespace zelm {

namespace {

// The threshold of a promotion that is switched off: no score below the 32-bit maximum reaches it,
// so the comparisons need no separate on/off test.
constexpr std::uint32_t NEVER = std::numeric_limits<std::uint32_t>::max();

bool has_any(std::string_view label, std::initializer_list<std::string_view> parts) {
    return std::any_of(parts.begin(), parts.end(), [&](std::string_view p) { return label.find(p) != label.npos; });
}

}  // namespace

// ---- grouping ----

RowGroup classify_row_label(std::string_view label) {
    // The first match wins, so the order of the tests matters: a label holding both "五笔" and "前缀"
    // is Wubi. Matching is by substring and case-sensitive; a label that matches nothing, even an
    // empty one, counts as Pinyin.
    if (has_any(label, {"五笔", "wubi"})) return RowGroup::Wubi;
    if (has_any(label, {"模糊", "fuzzy", "↔", "→", "[自定义]"})) return RowGroup::Fuzzy;
    if (has_any(label, {"前缀", "联想", "简拼", "prefix"})) return RowGroup::Prefix;
    return RowGroup::Pinyin;
}

// Only neighbouring rows merge, so a group that returns after another opens a new run. Labels of
// the groups Wubi, Wubi, Pinyin, Wubi give runs of 2, 1 and 1 rows that start at 0, 2 and 3.
std::vector<RowRun> split_into_runs(const std::vector<CandidateRow>& rows) {
    std::vector<RowRun> runs;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const RowGroup g = classify_row_label(rows[i].label);
        if (!runs.empty() && runs.back().group == g) {
            ++runs.back().rows;
        } else {
            runs.push_back(RowRun{1, g, i});
        }
    }
    return runs;
}

std::uint32_t RowLimits::rows_of(RowGroup g) const {
    switch (g) {
        case RowGroup::Wubi: return wubi_rows;
        case RowGroup::Pinyin: return pinyin_rows;
        case RowGroup::Fuzzy: return fuzzy_rows;
        case RowGroup::Prefix: return prefix_rows;
    }
    return 0;
}

bool RowLimits::shown(RowGroup g) const {
    switch (g) {
        case RowGroup::Wubi: return wubi_shown;
        case RowGroup::Pinyin: return pinyin_shown;
        case RowGroup::Fuzzy: return fuzzy_shown;
        case RowGroup::Prefix: return prefix_shown;
    }
    return false;
}

RowLimits row_limits_for(InputMode mode, const AutoRowConfig& auto_row, const WubiModeRowConfig& wubi,
                         const PinyinModeRowConfig& pinyin, const MixedModeRowConfig& mixed,
                         MixedModePrimary primary) {
    RowLimits l;
    l.max_total_rows = auto_row.max_total_rows;
    switch (mode) {
        case InputMode::Wubi86:
        case InputMode::Wubi98:
        case InputMode::Wubi86And98:
            l.wubi_rows = wubi.max_rows;
            l.wubi_shown = wubi.auto_expand;
            // Groups foreign to the mode are hidden as well as set to 0. Hiding is what makes
            // limit_runs_per_group skip their runs; a zero limit alone would keep the run with no
            // rows.
            l.pinyin_rows = l.fuzzy_rows = l.prefix_rows = 0;
            l.pinyin_shown = l.fuzzy_shown = l.prefix_shown = false;
            l.wubi_first = true;
            return l;
        case InputMode::Pinyin:
        case InputMode::Shuangpin:
            l.wubi_rows = 0;
            l.wubi_shown = false;
            l.pinyin_rows = pinyin.max_rows;
            l.pinyin_shown = pinyin.auto_expand;
            l.fuzzy_rows = pinyin.fuzzy_max_rows;
            l.fuzzy_shown = pinyin.fuzzy_auto_expand;
            l.prefix_rows = pinyin.prefix_max_rows;
            l.prefix_shown = pinyin.prefix_in_expand;
            l.wubi_first = false;
            return l;
        // Mixed mode takes all four groups from its own record below, and is the one mode in which
        // `primary` has a say.
        case InputMode::Mixed:
            break;
    }
    l.wubi_rows = mixed.wubi_max_rows;
    l.wubi_shown = mixed.wubi_auto_expand;
    l.pinyin_rows = mixed.pinyin_max_rows;
    l.pinyin_shown = mixed.pinyin_auto_expand;
    l.fuzzy_rows = mixed.fuzzy_max_rows;
    l.fuzzy_shown = mixed.fuzzy_auto_expand;
    l.prefix_rows = mixed.prefix_max_rows;
    l.prefix_shown = mixed.prefix_in_expand;
    l.wubi_first = primary == MixedModePrimary::Wubi;
    return l;
}

// Reads just the record that row_limits_for will use for this mode; the other two stay at their
// defaults and are not looked at. A record that yields no value falls back to its defaults too.
RowLimits read_row_limits(InputMode mode, MixedModePrimary primary) {
    const AutoRowConfig auto_row = read_auto_row().value_or(AutoRowConfig{});
    WubiModeRowConfig wubi;
    PinyinModeRowConfig pinyin;
    MixedModeRowConfig mixed;
    switch (mode) {
        case InputMode::Wubi86:
        case InputMode::Wubi98:
        case InputMode::Wubi86And98: wubi = read_wubi_mode_row().value_or(wubi); break;
        case InputMode::Pinyin:
        case InputMode::Shuangpin: pinyin = read_pinyin_mode_row().value_or(pinyin); break;
        case InputMode::Mixed: mixed = read_mixed_mode_row().value_or(mixed); break;
    }
    return row_limits_for(mode, auto_row, wubi, pinyin, mixed, primary);
}

// Two passes: each shown run first gets one row in order of appearance, then the remaining budget
// widens runs by group priority. Example with a total of 5, Wubi first, limits Wubi 3 and Pinyin
// 2, and runs of 4 Wubi and 3 Pinyin rows: the first pass grants 1 and 1 and leaves 3; Wubi grows
// by min(3, 2, 3) = 2, Pinyin by min(2, 1, 1) = 1, giving 3 and 2.
std::vector<KeptRun> limit_runs_per_group(const std::vector<RowRun>& runs, const RowLimits& limits) {
    std::vector<KeptRun> kept;
    std::uint64_t total = 0;
    for (const RowRun& run : runs) {
        if (!limits.shown(run.group)) continue;
        if (total >= limits.max_total_rows) break;
        // A shown group with limit 0 is still recorded, with no rows and at no cost to the total.
        // Its entry keeps `kept` from being empty, which group_candidate_rows would take as a
        // reason to return the rows ungrouped.
        const std::uint32_t granted = limits.rows_of(run.group) != 0 ? 1 : 0;
        kept.push_back(KeptRun{run, granted});
        total += granted;
    }
    if (total >= limits.max_total_rows) return kept;

    // The return above leaves the total below the limit, so this unsigned subtraction cannot wrap.
    std::uint64_t budget = limits.max_total_rows - total;
    const RowGroup primary = limits.wubi_first ? RowGroup::Wubi : RowGroup::Pinyin;
    const RowGroup secondary = limits.wubi_first ? RowGroup::Pinyin : RowGroup::Wubi;
    for (RowGroup g : {primary, secondary, RowGroup::Fuzzy, RowGroup::Prefix}) {
        // Finds the group's first run only; later runs of the same group stay at the single row of
        // the first pass.
        auto it = std::find_if(kept.begin(), kept.end(), [&](const KeptRun& k) { return k.run.group == g; });
        if (it == kept.end()) continue;
        const std::uint64_t in_run = it->run.rows > it->granted ? it->run.rows - it->granted : 0;
        const std::uint64_t allowed = limits.rows_of(g) > it->granted ? limits.rows_of(g) - it->granted : 0;
        const std::uint64_t growth = std::min({in_run, allowed, budget});
        it->granted += static_cast<std::uint32_t>(growth);
        budget -= growth;
    }
    return kept;
}

// `rows` must be the list the runs were cut from, as `first` is an index into it. Runs do not
// overlap, so no row is moved out twice.
std::vector<CandidateRow> build_rows_from_runs(std::vector<CandidateRow> rows, const std::vector<KeptRun>& kept) {
    std::vector<CandidateRow> out;
    for (const KeptRun& k : kept) {
        const std::size_t end = std::min({k.run.first + k.granted, k.run.first + k.run.rows, rows.size()});
        for (std::size_t i = k.run.first; i < end; ++i) out.push_back(std::move(rows[i]));
    }
    return out;
}

// The rows come back as they were when there are none, and also when no run is kept: every group
// present is hidden, or max_total_rows is 0.
std::vector<CandidateRow> group_candidate_rows(std::vector<CandidateRow> rows, const RowLimits& limits) {
    const auto runs = split_into_runs(rows);
    if (runs.empty()) return rows;
    const auto kept = limit_runs_per_group(runs, limits);
    if (kept.empty()) return rows;
    auto out = build_rows_from_runs(std::move(rows), kept);
    if (out.size() > limits.max_total_rows) out.resize(limits.max_total_rows);
    return out;
}

std::vector<CandidateRow> group_candidate_rows(std::vector<CandidateRow> rows, InputMode mode) {
    return group_candidate_rows(std::move(rows), read_row_limits(mode, atomic_mixed_mode_primary()));
}

void push_candidate_row(std::vector<CandidateRow>& rows, CandidateRow row) {
    if (!row.candidates.empty()) rows.push_back(std::move(row));
}

// Repeats are looked for within one row; a text that stands in two rows stays in both. The first
// occurrence survives, and the order of the rest does not change.
void keep_first_of_each_text(std::vector<CandidateRow>& rows) {
    for (CandidateRow& row : rows) {
        if (row.candidates.size() < 2) continue;
        // The views point into candidates that stay where they are until the erase below.
        lookup_detail::WordSet seen(row.candidates.size());
        std::vector<bool> repeat(row.candidates.size(), false);
        bool any = false;
        for (std::size_t i = 0; i < row.candidates.size(); ++i) {
            if (!seen.insert(row.candidates[i].text)) repeat[i] = any = true;
        }
        if (!any) continue;
        std::size_t i = 0;
        // The counter pairs each visited candidate with its mark, which relies on a front-to-back
        // visit. It is captured by reference so that copies of the predicate share one count.
        std::erase_if(row.candidates, [&](const Candidate&) { return repeat[i++]; });
    }
}

// ---- ranking ----

RankSettings read_rank_settings() {
    return RankSettings{read_frequency_config().value_or(FrequencyConfig{}),
                        read_word_length_sort().value_or(WordLengthSortConfig{})};
}

RankRules rank_rules(const RankSettings& settings) {
    const FrequencyConfig& f = settings.frequency;
    RankRules r;
    r.cross_row = f.cross_row_promotion.enabled;
    r.cross_row_threshold = f.cross_row_promotion.threshold;
    r.in_row_threshold = f.in_row_promotion.enabled ? f.in_row_promotion.threshold : NEVER;
    // The lower of the enabled thresholds: at that score an exact code-table match stops being
    // held in table order. In-row 3 and cross-row 5 give 3, cross-row 5 alone gives 5, and with
    // both off the limit is NEVER.
    if (f.in_row_promotion.enabled) {
        r.code_class_limit = f.cross_row_promotion.enabled
                                 ? std::min(f.in_row_promotion.threshold, f.cross_row_promotion.threshold)
                                 : f.in_row_promotion.threshold;
    } else {
        r.code_class_limit = f.cross_row_promotion.enabled ? f.cross_row_promotion.threshold : NEVER;
    }
    r.recent = f.order == FrequencyOrder::Recent;
    // A priority length of 0 switches the rule off even when it is enabled.
    r.length_rule = settings.word_length.enabled && settings.word_length.priority_length != 0;
    r.priority_length = settings.word_length.priority_length;
    r.decay = f.decay;
    return r;
}

RankKey rank_key(const Candidate& c, std::string_view input, const FrequencyCache& cache, const RankRules& rules,
                 std::uint64_t now) {
    return rank_key(c, input, cache.find(input, c.text), rules, now);
}

RankKey rank_key(const Candidate& c, std::string_view input, const std::optional<FrequencyEntry>& entry,
                 const RankRules& rules, std::uint64_t now) {
    RankKey k;
    k.name = c.source.is(CandidateSource::Kind::NameChar);
    if (entry) {
        k.score = decayed_count(*entry, rules.decay, now);
        k.last_used = entry->last_used;
    }
    // A lower class sorts earlier. A first-level code keeps class 0 at any score, while another
    // exact match is in class 1 only below the limit: with a limit of 3, a score of 2 is class 1
    // and a score of 3 keeps the key's default class.
    if (c.source.is(CandidateSource::Kind::CodeTable) && c.code == input) {
        if (is_first_level_code(input, c.text)) {
            k.code_class = 0;
        } else if (k.score < rules.code_class_limit) {
            k.code_class = 1;
        }
    }
    if (rules.length_rule) {
        k.chars = utf8::char_count(c.text);
        // The larger value is always the minuend, so the unsigned distance cannot wrap. With a
        // priority length of 2, texts of 1 and 3 characters are both at distance 1, and the
        // comparison then puts the shorter first.
        k.distance = k.chars > rules.priority_length ? k.chars - rules.priority_length : rules.priority_length - k.chars;
    }
    k.frequency = c.frequency;
    return k;
}

// `less` means that `a` is shown before `b`. The keys are tried from strongest to weakest and the
// first difference decides, so a learned word goes ahead of an unlearned first-level code, but not
// ahead of a name character.
std::weak_ordering ranked_candidates_cmp(const RankKey& a, const RankKey& b, const RankRules& rules) {
    using std::weak_ordering;
    if (a.name != b.name) return a.name ? weak_ordering::less : weak_ordering::greater;

    const bool a_learned = a.score >= rules.in_row_threshold;
    const bool b_learned = b.score >= rules.in_row_threshold;
    if (a_learned != b_learned) return a_learned ? weak_ordering::less : weak_ordering::greater;
    // Both are learned here, since unequal flags have returned. A tie on the chosen measure falls
    // through to the later keys; in recent order the scores are not consulted.
    if (a_learned) {
        if (rules.recent) {
            if (a.last_used != b.last_used) return a.last_used > b.last_used ? weak_ordering::less : weak_ordering::greater;
        } else if (a.score != b.score) {
            return a.score > b.score ? weak_ordering::less : weak_ordering::greater;
        }
    }

    if (a.code_class != b.code_class) return a.code_class < b.code_class ? weak_ordering::less : weak_ordering::greater;
    // Both are in class 1 at this point. Calling them equivalent lets the stable sort keep their
    // incoming order, so neither length nor frequency can rearrange them.
    if (a.code_class == 1) return weak_ordering::equivalent;  // the table's own order

    if (rules.length_rule) {
        if (a.distance != b.distance) return a.distance < b.distance ? weak_ordering::less : weak_ordering::greater;
        if (a.chars != b.chars) return a.chars < b.chars ? weak_ordering::less : weak_ordering::greater;
    }
    if (a.frequency != b.frequency) return a.frequency > b.frequency ? weak_ordering::less : weak_ordering::greater;
    return weak_ordering::equivalent;
}

void sort_candidates_with_frequency(Engine& engine, std::vector<CandidateRow>& rows) {
    // Tested before the settings are read, so a call with nothing to rank reads no configuration.
    if (!engine.learning_on || rows.empty()) return;
    sort_candidates_with_frequency(engine, rows, read_rank_settings());
}

void sort_candidates_with_frequency(Engine& engine, std::vector<CandidateRow>& rows, const RankSettings& settings) {
    if (!engine.learning_on || rows.empty()) return;
    const RankRules rules = rank_rules(settings);
    // One time for the whole call, so that all counts decay to the same moment and stay
    // comparable.
    const std::uint64_t now = platform::unix_now_secs();

    // Every candidate is scored once; the keys then travel with their candidates.
    std::vector<std::vector<RankKey>> keys(rows.size());
    {
        // Covers every read of the cache. `learned` and its views end with this block, so none of
        // them is used after the mutex is released.
        std::lock_guard lock(engine.frequency_cache.mutex);
        // Every count is kept under the typed input: its few learned words are gathered
        // once, instead of one search of the whole cache per candidate.
        std::vector<std::pair<std::string_view, FrequencyEntry>> learned;
        engine.frequency_cache.cache.for_each_word_of(
            engine.input, [&](std::string_view word, const FrequencyEntry& e) { learned.emplace_back(word, e); });
        auto entry_of = [&](std::string_view text) -> std::optional<FrequencyEntry> {
            for (const auto& [word, e] : learned)
                if (word == text) return e;
            return std::nullopt;
        };
        // From here keys[r][i] belongs to rows[r].candidates[i]. The lifting below has to move
        // both together, or the sort would rank candidates by another's key.
        for (std::size_t r = 0; r < rows.size(); ++r) {
            keys[r].reserve(rows[r].candidates.size());
            for (const Candidate& c : rows[r].candidates)
                keys[r].push_back(rank_key(c, engine.input, entry_of(c.text), rules, now));
        }
    }

    if (rules.cross_row) {
        std::vector<Candidate> lifted;
        std::vector<RankKey> lifted_keys;
        // Starts at row 1, as candidates of row 0 are already where lifting would put them.
        for (std::size_t r = 1; r < rows.size(); ++r) {
            auto& cands = rows[r].candidates;
            auto& row_keys = keys[r];
            std::size_t kept = 0;
            // Compacts the row in place while taking candidates out. With a threshold of 5 and
            // scores 7, 2, 5, the first and third are lifted, the second moves to index 0 and the
            // row is cut to 1.
            for (std::size_t i = 0; i < cands.size(); ++i) {
                if (row_keys[i].score >= rules.cross_row_threshold) {
                    lifted.push_back(std::move(cands[i]));
                    lifted_keys.push_back(row_keys[i]);
                } else {
                    // Skips moving a candidate onto itself, which could leave its strings in an
                    // unspecified state.
                    if (kept != i) {
                        cands[kept] = std::move(cands[i]);
                        row_keys[kept] = row_keys[i];
                    }
                    ++kept;
                }
            }
            cands.resize(kept);
            row_keys.resize(kept);
        }
        // Appended in row order; their final place comes from the sort. A lifted score has also
        // reached code_class_limit, so none of these candidates is held in class 1.
        for (std::size_t i = 0; i < lifted.size(); ++i) {
            rows[0].candidates.push_back(std::move(lifted[i]));
            keys[0].push_back(lifted_keys[i]);
        }
    }

    std::vector<std::uint32_t> order;
    std::vector<Candidate> sorted;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        auto& cands = rows[r].candidates;
        if (cands.size() < 2) continue;
        const auto& row_keys = keys[r];
        // A row that is in order already (the abbreviation row of two initials, five hundred
        // words by frequency, nearly always is) stays as it is: no sort can move anything.
        bool in_order = true;
        // Each key is compared with the one before it; equal neighbours count as in order,
        // matching what a stable sort would do.
        for (std::size_t i = 1; i < row_keys.size() && in_order; ++i)
            in_order = ranked_candidates_cmp(row_keys[i], row_keys[i - 1], rules) >= 0;
        if (in_order) continue;
        order.resize(cands.size());
        std::iota(order.begin(), order.end(), 0u);
        // Sorts indices rather than candidates, so row_keys stays put and valid for the
        // comparisons. Equal keys keep their incoming order, which class 1 depends on.
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return ranked_candidates_cmp(row_keys[a], row_keys[b], rules) < 0;
        });
        sorted.clear();
        sorted.reserve(cands.size());
        for (std::uint32_t i : order) sorted.push_back(std::move(cands[i]));
        // Afterwards the row's keys no longer match its candidates, and nothing below reads them.
        // `sorted` receives the moved-from candidates, which the next row's clear() discards.
        cands.swap(sorted);
    }

    // Lifting may have emptied rows. They are removed last because rows and keys share the index r
    // until here.
    std::erase_if(rows, [](const CandidateRow& row) { return row.candidates.empty(); });
}

}  // namespace zelm
