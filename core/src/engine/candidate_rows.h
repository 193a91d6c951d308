#pragma once
// What the user finally sees of the candidate rows: group_candidate_rows keeps the rows
// that the row settings of the input mode allow (how many Wubi, pinyin, fuzzy and prefix
// rows, and how many in all), sort_candidates_with_frequency lifts the words chosen
// before under the same input, out of later rows into the first and ahead in every row.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "config/engine_config.h"
#include "engine/frequency_cache.h"
#include "records/candidate.h"

namespace zelm {

struct Engine;

// ---- grouping ----

// A row's kind, told from its label alone.
enum class RowGroup : std::uint8_t { Wubi, Fuzzy, Prefix, Pinyin };

// "五笔"/"wubi" Wubi; "模糊"/"fuzzy"/"↔"/"→"/"[自定义]" fuzzy; "前缀"/"联想"/"简拼"/"prefix"
// prefix; anything else pinyin. Tested in this order: a Wubi label with an arrow is Wubi.
RowGroup classify_row_label(std::string_view label);

// Consecutive rows of one group.
struct RowRun {
    std::size_t rows = 0;
    RowGroup group = RowGroup::Pinyin;
    std::size_t first = 0;  // index of its first row

    bool operator==(const RowRun&) const = default;
};
std::vector<RowRun> split_into_runs(const std::vector<CandidateRow>& rows);

// How many rows of each group may be shown, and which groups are shown at all.
struct RowLimits {
    std::uint32_t max_total_rows = 4;
    std::uint32_t wubi_rows = 1;
    bool wubi_shown = true;
    std::uint32_t pinyin_rows = 1;
    bool pinyin_shown = true;
    std::uint32_t fuzzy_rows = 1;
    bool fuzzy_shown = true;
    std::uint32_t prefix_rows = 1;
    bool prefix_shown = true;
    bool wubi_first = true;  // the primary group: Wubi, else pinyin

    std::uint32_t rows_of(RowGroup g) const;
    bool shown(RowGroup g) const;
    bool operator==(const RowLimits&) const = default;
};

// The limits of an input mode from the row settings: the Wubi modes show Wubi rows only,
// pinyin and double pinyin everything but Wubi rows, the mixed mode (and anything above)
// everything, Wubi first when the mixed mode's primary is Wubi.
RowLimits row_limits_for(InputMode mode, const AutoRowConfig& auto_row, const WubiModeRowConfig& wubi,
                         const PinyinModeRowConfig& pinyin, const MixedModeRowConfig& mixed,
                         MixedModePrimary primary);
// The same from the loaded configuration (defaults where none is loaded); reads only the
// mode's own row record. `primary` is the mixed mode's primary as the caller read it, so
// that one get_candidates call orders and groups its rows by the same value.
RowLimits read_row_limits(InputMode mode, MixedModePrimary primary);

// A run kept for showing, with the number of its rows granted.
struct KeptRun {
    RowRun run;
    std::uint32_t granted = 0;

    bool operator==(const KeptRun&) const = default;
};

// First one row (or none, for a group allowed 0 rows) to each shown run in order until
// the total is reached, then what is left of the total to the first kept run of the
// primary group, the other of Wubi and pinyin, fuzzy and prefix, each up to its group's
// count.
std::vector<KeptRun> limit_runs_per_group(const std::vector<RowRun>& runs, const RowLimits& limits);
// The granted rows of each kept run, in order; the other rows are dropped.
std::vector<CandidateRow> build_rows_from_runs(std::vector<CandidateRow> rows, const std::vector<KeptRun>& kept);

// The rows to show. Rows that keep no run at all (nothing shown, a total of 0) come back
// as they were; at most the total number of rows is returned.
std::vector<CandidateRow> group_candidate_rows(std::vector<CandidateRow> rows, const RowLimits& limits);
// With the mixed mode's primary read from AtomicConfig now.
std::vector<CandidateRow> group_candidate_rows(std::vector<CandidateRow> rows, InputMode mode);

// Appends the row unless it has no candidates.
void push_candidate_row(std::vector<CandidateRow>& rows, CandidateRow row);

// Drops every later candidate whose text is already in its row, in each row.
void keep_first_of_each_text(std::vector<CandidateRow>& rows);

// ---- ranking ----

// The configuration of one ranking, read once.
struct RankSettings {
    FrequencyConfig frequency;
    WordLengthSortConfig word_length;
};
// From the loaded configuration; defaults where none is loaded.
RankSettings read_rank_settings();

// The thresholds and switches the comparison uses, worked out from RankSettings.
struct RankRules {
    bool cross_row = true;
    std::uint32_t cross_row_threshold = 1;
    std::uint32_t in_row_threshold = 1;   // a score from here on counts as learned
    std::uint32_t code_class_limit = 1;   // exact Wubi words scoring below this keep the table order
    bool recent = false;                  // learned words by their last use rather than their score
    bool length_rule = true;
    std::uint32_t priority_length = 1;
    DecayConfig decay;
};
RankRules rank_rules(const RankSettings& settings);

// What the comparison looks at for one candidate, worked out once per ranking.
struct RankKey {
    bool name = false;            // a name-mode candidate
    std::uint32_t score = 0;      // learned count under the input, decayed
    std::uint64_t last_used = 0;  // of its cache entry, 0 without one
    std::uint8_t code_class = 2;  // 0 first-level Wubi, 1 other unlearned exact Wubi, 2 the rest
    std::size_t distance = 0;     // |characters - priority length|, with the length rule on
    std::size_t chars = 0;
    std::uint32_t frequency = 0;
};
// `cache` is held by the caller; `input` is the typed input, the code learned counts are
// kept under.
RankKey rank_key(const Candidate& c, std::string_view input, const FrequencyCache& cache, const RankRules& rules,
                 std::uint64_t now);
// The same with the candidate's cache entry under the input already found.
RankKey rank_key(const Candidate& c, std::string_view input, const std::optional<FrequencyEntry>& entry,
                 const RankRules& rules, std::uint64_t now);

// Name candidates first; then learned ones (by score, or by last use in Recent order);
// then first-level Wubi words, then unlearned exact Wubi words in table order; then the
// length rule; then the higher static weight. Equal keys keep their order.
std::weak_ordering ranked_candidates_cmp(const RankKey& a, const RankKey& b, const RankRules& rules);

// With learning on: candidates of later rows that were chosen often enough under the
// input move to the end of the first row, every row is ordered by ranked_candidates_cmp
// (stable) and rows left empty are removed. With learning off, or without rows, nothing
// changes.
void sort_candidates_with_frequency(Engine& engine, std::vector<CandidateRow>& rows);
void sort_candidates_with_frequency(Engine& engine, std::vector<CandidateRow>& rows, const RankSettings& settings);

}  // namespace zelm
