/*
 * Lays out candidate rows at the page offsets held in ServerState, stores the list that was shown,
 * and resolves keys and indexes against that stored list. A page turn moves the offsets first and
 * then renders through format_candidate_rows. A commit maps the shown entry back to its engine
 * row, selects it there, records the usage and resets the paging. The layout runs on a copy of the
 * offsets, outside the state's locks.
 */
#include "page_rows.h"

#include <utility>

#include "config/accessors.h"
#include "engine/learning.h"
#include "engine/selection.h"
#include "multirow.h"
#include "sessions.h"

namespace zelm {

EngineOutput format_candidate_rows(ServerState& state, std::string_view input, const std::vector<CandidateRow>& rows) {
    const PageSettings settings = read_page_settings();
    const MultirowSettings layout = read_multirow_settings();
    std::vector<std::size_t> offsets;
    {
        // build_page works on this copy, so page_lock is free again before the layout starts and
        // is not held together with shown_lock.
        std::lock_guard lock(state.page_lock);
        offsets = state.page_offsets;
    }
    PageView view = build_page(input, rows, offsets, settings, layout);
    const std::size_t display_rows = view.rows.size();
    {
        std::lock_guard lock(state.shown_lock);
        state.shown_candidates = std::move(view.shown);
    }
    state.row_count = display_rows;

    EngineOutput out;
    out.rows = std::move(view.rows);
    out.preedit = std::string(input);
    out.page_candidates = std::move(view.page_candidates);
    out.active_row = state.active_row;
    out.eaten = true;
    out.rare_font_hint = view.rare_font_hint;
    return out;
}

EngineOutput query_candidates(ServerState& state, PageDirection direction) {
    Engine& engine = *state.engine;
    // A page turn shows more of the list on screen: the rows get_candidates gave for this
    // very input, kept by the engine, unless a commit, a reload or a new composition has
    // let them go. Working them out again cost a whole lookup per turn.
    const std::vector<CandidateRow>& rows = rows_shown(engine);
    const PageSettings settings = read_page_settings();
    const std::vector<std::size_t> maxima = display_page_maxima(rows, settings.per_row, read_multirow_settings());
    {
        std::lock_guard lock(state.page_lock);
        // The offsets must move before format_candidate_rows runs, since it reads them back from
        // the state.
        turn_pages(state.page_offsets, maxima, direction == PageDirection::Back);
    }
    state.highlight = 0;
    const std::string input = engine.input;
    return format_candidate_rows(state, input, rows);
}

EngineOutput on_change_page(ServerState& state, bool back) {
    std::lock_guard lock(state.engine_lock);
    if (state.engine->input.empty()) return {};
    EngineOutput out = query_candidates(state, back ? PageDirection::Back : PageDirection::Forward);
    // The engine's pending hint only fills a gap: a hint already in the output stays.
    if (out.preedit && !out.hint) out.hint = state.engine->pending_hint;
    return out;
}

std::optional<ShownCandidate> shown_candidate_at_index(ServerState& state, std::size_t index) {
    const std::size_t active = state.active_row;
    std::lock_guard lock(state.shown_lock);
    return shown_candidate_at(state.shown_candidates, active, index);
}

std::optional<ShownCandidate> highlighted_shown_candidate(ServerState& state) {
    return shown_candidate_at_index(state, state.highlight);
}

std::optional<ShownCandidate> shown_candidate_for_key(ServerState& state, char32_t key) {
    const std::size_t active = state.active_row;
    const std::size_t per_row = per_row_for(get_candidate_count());
    std::lock_guard lock(state.shown_lock);
    // This is the overload that takes the shown list, so the key is matched against what was on
    // screen, not against a fresh layout.
    return shown_candidate_for_key(state.shown_candidates, key, active, per_row);
}

bool shown_candidates_unique(ServerState& state, const std::vector<CandidateRow>& rows) {
    std::lock_guard lock(state.shown_lock);
    return shown_candidates_unique(state.shown_candidates, rows);
}

std::optional<std::string> commit_shown_candidate(ServerState& state, const ShownCandidate& shown) {
    Engine& engine = *state.engine;
    // Copied before the selection empties the engine's input, because record_commit_usage still
    // needs the typed code.
    const std::string code = engine.input;
    // The candidates that stood before it in its row on this page lose one use each: the
    // user passed over them.
    std::vector<std::string> competitors;
    {
        const std::vector<CandidateRow>& rows = rows_shown(engine);
        std::lock_guard lock(state.shown_lock);
        for (const ShownCandidate& s : state.shown_candidates) {
            // Choosing position 2 leaves the entries at positions 0 and 1 of the same displayed
            // row as competitors; choosing position 0 leaves none.
            if (s.display_row != shown.display_row || s.position >= shown.position) continue;
            // The texts are copied because the selection below may let go of the rows they come
            // from; an entry without a source is passed over.
            if (const Candidate* c = shown_source(s, rows)) competitors.push_back(c->text);
        }
    }
    std::optional<std::string> word = select_candidate(engine, shown.row_index, shown.candidate_index);
    if (!word) return std::nullopt;
    record_commit_usage(engine, code, *word, competitors);
    reset_paging(state);
    return word;
}

std::string commit_highlighted(ServerState& state) {
    if (auto shown = highlighted_shown_candidate(state)) {
        if (auto word = commit_shown_candidate(state, *shown)) return std::move(*word);
    }
    // Taken before reset_input empties it. With no input either, the result is an empty string.
    std::string raw = state.engine->input;
    reset_input(*state.engine);
    reset_paging(state);
    return raw;
}

}  // namespace zelm
