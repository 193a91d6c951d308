#pragma once
// Choosing a candidate and what a commit teaches: select_candidate takes the word from the
// rows that were shown, clears the input and hands the word to learn_committed_word, which
// keeps the short history of commits, sends the word with its context and sentence to the
// learn writer and makes words from runs of single characters: a run the tables know gives
// a typing tip with its code, a run they do not know becomes a made word offered under its
// Wubi code. propose_made_word and commit_made_word make a word on request from the last
// characters typed.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"

namespace zelm {

// A word proposed from the recent characters.
struct MadeWord {
    std::string text;
    std::string code;                   // its first Wubi word code
    std::vector<std::string> existing;  // the words already under that code, without text
    std::size_t history_len = 0;        // how many recent characters there are

    bool operator==(const MadeWord&) const = default;
};

// The hint get_candidates gives when nothing matches: it is no word and cannot be chosen.
bool is_no_match_hint(const Candidate& candidate);

// The rows a choice is taken from: those the last get_candidates returned when they answer
// the current input, else the input's rows worked out now (and kept).
const std::vector<CandidateRow>& rows_shown(Engine& engine);

// Commits the candidate at (row, index) of the rows shown for the current input (the rows
// the last get_candidates kept; computed now only when none are kept for this input):
// clears the input, learns the word and returns it. None, changing nothing, for a place
// outside the rows or the no-match hint.
std::optional<std::string> select_candidate(Engine& engine, std::size_t row, std::size_t index);

// What one commit of `word` typed as `code` teaches; `auto_learn` allows word making and
// the learn writer's records.
void learn_committed_word(Engine& engine, std::string_view code, std::string_view word, bool auto_learn);

// Whether `word` was typed with the Wubi code `code` in one of the versions: listed under
// exactly that code, or one of its full Wubi codes starts with it.
bool word_making_lookup(Engine& engine, std::span<const WubiVersion> versions, std::string_view code,
                        std::string_view word);

// The last n recent characters (at least 2, at most all of them) as a word with its code,
// under the first active Wubi version; none outside Wubi, with fewer than 2 recent
// characters or without a code.
std::optional<MadeWord> propose_made_word(Engine& engine, std::size_t n);

// Makes the word: one use under each of its Wubi codes that has none yet, flushed. Returns
// the codes (none when it has no code).
std::vector<std::string> commit_made_word(Engine& engine, std::string_view word);

}  // namespace zelm
