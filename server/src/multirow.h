#pragma once
// The candidate window shows several rows at once. layout_multirow decides which of the
// engine's rows are shown and in which order: rows of one kind (Wubi, pinyin, prefix,
// other) share one group, each fuzzy row is a group of its own, the user's primary input
// method comes first, and a budget of extra window rows lets a long row spread over
// several rows of the page width when the row settings of the input mode allow it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/engine_config.h"
#include "records/candidate.h"

namespace zelm {

struct LayoutRow {
    std::string label;                 // of the input row it comes from
    std::vector<Candidate> candidates;  // a slice of that row, in its order
    std::size_t source_row = 0;         // index of the input row
    std::size_t first_index = 0;        // index of the first candidate within the input row

    bool operator==(const LayoutRow&) const = default;
};

// Where one display row takes its candidates from: `count` candidates of the input row
// `source_row`, from `first_index` on. A page is drawn from these without copying the
// rows, which for a short pinyin input hold hundreds of candidates.
struct LayoutSlice {
    std::size_t source_row = 0;
    std::size_t first_index = 0;
    std::size_t count = 0;
};

// The settings one layout reads, taken from the configuration all at once.
struct MultirowSettings {
    bool auto_split_rows = true;
    InputMode input_mode = InputMode::Wubi98;
    WubiModeRowConfig wubi;
    PinyinModeRowConfig pinyin;
    MixedModeRowConfig mixed;
    std::int32_t candidate_row_count = 1;
    MixedModePrimary primary = MixedModePrimary::Wubi;
};

MultirowSettings read_multirow_settings();

// `per_row` is the page width, 1 to 15.
std::vector<LayoutSlice> layout_slices(const std::vector<CandidateRow>& rows, std::size_t per_row,
                                       const MultirowSettings& settings);
// The same layout with each display row's candidates copied out.
std::vector<LayoutRow> layout_multirow(const std::vector<CandidateRow>& rows, std::size_t per_row,
                                       const MultirowSettings& settings);
// With the settings the configuration holds now.
std::vector<LayoutRow> layout_multirow(const std::vector<CandidateRow>& rows, std::size_t per_row);

}  // namespace zelm
