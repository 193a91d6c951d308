#pragma once
// The candidate page of the server: the engine's rows for the typed input rendered into the
// window's rows with the page offsets, the highlight and the active row of ServerState, and
// the record of what was shown, so that a later key, index or Space commits the very
// candidate it saw. The pure layout lives in candidate_pages.h; this is its use on the state.
//
// Everything here except on_change_page expects the caller to hold the engine lock; the
// page and shown-list locks are taken inside, one at a time, for a few statements each.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "candidate_pages.h"
#include "engine_output.h"
#include "records/candidate.h"
#include "server_state.h"

namespace zelm {

enum class PageDirection { Back, Forward };

// The rows of the input as the window shows them at the current page offsets; replaces the
// shown list and row_count. The output has the rows, the input as preedit, `eaten` set.
EngineOutput format_candidate_rows(ServerState& state, std::string_view input, const std::vector<CandidateRow>& rows);

// One page turn of all rows together (a row that has run out of pages stays on its last
// one), the highlight back on the first candidate, then the rows of the current input.
EngineOutput query_candidates(ServerState& state, PageDirection direction);

// The ChangePage request: takes the engine lock; the empty output without input.
EngineOutput on_change_page(ServerState& state, bool back);

// The highlighted candidate: the highlight-th shown candidate of the active row.
std::optional<ShownCandidate> highlighted_shown_candidate(ServerState& state);
// The index-th shown candidate of the active row.
std::optional<ShownCandidate> shown_candidate_at_index(ServerState& state, std::size_t index);
// The candidate whose selection key is `key` in the active selection group.
std::optional<ShownCandidate> shown_candidate_for_key(ServerState& state, char32_t key);
// True when something is shown and all of it is one text.
bool shown_candidates_unique(ServerState& state, const std::vector<CandidateRow>& rows);

// Commits a shown candidate: selects it in the engine (which empties the input and learns
// the word), lowers the candidates shown before it in its row and counts its use, and
// resets the paging. Gives the word, not yet in the output script; none, changing
// nothing, when the selection yields nothing.
std::optional<std::string> commit_shown_candidate(ServerState& state, const ShownCandidate& shown);

// The highlighted candidate committed as above; without one, or when its selection yields
// nothing, the raw input is taken instead (and the input emptied).
std::string commit_highlighted(ServerState& state);

}  // namespace zelm
