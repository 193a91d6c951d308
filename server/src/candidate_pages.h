#pragma once
// The candidate page: the engine's rows shown page by page in one or more window rows,
// each candidate with its selection key, and the record of what was shown, so that a later
// digit, index or Space finds the very candidate it saw.
//
// Selection keys run "1" to "9", "0", "-", "=". Narrow pages (fewer than 7 candidates a
// row) pair the rows: an even row and the odd row after it share one run of keys, so two
// rows of five take "1" to "0". Candidates past the twelfth key, and those that "-" and "="
// would label while they turn pages, are shown without a key; they are still recorded, so a
// highlight or Space on them commits them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/engine_config.h"
#include "display_row.h"
#include "multirow.h"
#include "records/candidate.h"

namespace zelm {

// A candidate of the page last rendered, with what finds it again.
struct ShownCandidate {
    std::size_t display_row = 0;
    std::size_t row_index = 0;        // its CandidateRow in the rows of get_candidates
    std::size_t candidate_index = 0;  // its place within that row
    std::size_t position = 0;         // its place on the page
    std::optional<char32_t> key;      // its selection key; none past the twelfth

    bool operator==(const ShownCandidate&) const = default;
};

inline constexpr std::size_t MAX_PER_ROW = 15;

// The page width: candidate_count held to 1..15.
std::size_t per_row_for(std::int32_t candidate_count);
// Narrow pages pair their rows into one selection group.
inline bool rows_paired(std::size_t per_row) { return per_row < 7; }

// The key of the k-th candidate of a selection group; none from the twelfth on, and none
// for "-" and "=" while they turn pages.
std::optional<char32_t> selection_key(std::size_t k, bool minus_equal_paging);

// The last page of each display row: (candidates - 1) / per_row, 0 for an empty row.
std::vector<std::size_t> page_maxima(const std::vector<LayoutRow>& rows, std::size_t per_row);

// One page turn of all rows together: back lowers every offset above 0 when any is; forward
// raises every offset below its row's last page when any is. False when nothing moved.
// The offsets are first fitted to the rows (dropped beyond them, new ones 0).
bool turn_pages(std::vector<std::size_t>& offsets, const std::vector<std::size_t>& maxima, bool back);

// The row the row-switch key (Tab, backquote) goes to; none when it has nowhere to go.
std::optional<std::size_t> next_row_index(std::size_t row_count, std::size_t per_row, std::size_t current);

// The committed text in the script the user asked for (traditional when output_traditional).
std::string to_output_script(std::string_view text);

// What the page shows besides the candidates, read from the configuration at once.
struct PageSettings {
    std::size_t per_row = 5;
    bool minus_equal_paging = false;
    bool show_code = false;
    bool show_remaining = true;       // the code's rest for candidates of all other lookups
    bool show_remaining_wubi = true;  // and for those of the Wubi tables
    LabelDisplayConfig labels;
};
PageSettings read_page_settings();

// The label a display row shows for its row's label text; empty with every switch off.
std::string row_label(std::string_view label, const LabelDisplayConfig& switches);

// The display text of one candidate under the input; `key` its selection key, if any.
std::string candidate_text(const Candidate& candidate, std::optional<char32_t> key, std::string_view input,
                           const PageSettings& settings);

// One rendered page.
struct PageView {
    std::vector<DisplayRow> rows;
    std::vector<ShownCandidate> shown;
    // The first row's candidates on its current page (none without rows).
    std::optional<std::vector<Candidate>> page_candidates;
    bool rare_font_hint = false;
};

// Builds the page of the engine's rows at the given page offsets: drops what no font can
// draw, lays the rows out, takes each display row's current page and labels the candidates.
// Every recorded candidate names its place in `rows` (the engine's), whatever row split,
// page or filter it went through.
PageView build_page(std::string_view input, const std::vector<CandidateRow>& rows,
                    const std::vector<std::size_t>& page_offsets, const PageSettings& settings,
                    const MultirowSettings& layout);

// The last page of each display row as build_page lays the engine's rows out.
std::vector<std::size_t> display_page_maxima(const std::vector<CandidateRow>& rows, std::size_t per_row,
                                             const MultirowSettings& layout);
// The display rows of the engine's rows as build_page lays them out (after the filter).
std::vector<LayoutRow> display_layout(const std::vector<CandidateRow>& rows, std::size_t per_row,
                                      const MultirowSettings& layout);

// ---- lookups over the shown list ----

// The index-th shown candidate of the active row (no pairing), in shown order: the
// highlighted one for the highlight, the chosen one for a select by index.
std::optional<ShownCandidate> shown_candidate_at(const std::vector<ShownCandidate>& shown, std::size_t active_row,
                                                 std::size_t index);
// The first shown candidate with this key in the active selection group; keys 0x20 to 0x7E
// only. Candidates shown without a key never answer.
std::optional<ShownCandidate> shown_candidate_for_key(const std::vector<ShownCandidate>& shown, char32_t key,
                                                      std::size_t active_row, std::size_t per_row);
// True when something is shown and every shown candidate has the same text.
bool shown_candidates_unique(const std::vector<ShownCandidate>& shown, const std::vector<CandidateRow>& rows);

// The candidate a shown record names; none when it is outside the rows.
const Candidate* shown_source(const ShownCandidate& shown, const std::vector<CandidateRow>& rows);

}  // namespace zelm
