#pragma once
// The direct road of get_candidates: the input looked up exactly in the tables of the
// input mode (Wubi tables with the learned words of a four-letter code; pinyin with the
// cloud dictionaries, or a composed sentence when the tables know nothing; double pinyin
// over every full spelling of the keys), followed by the rows of its fuzzy spellings.
#include <string>
#include <string_view>
#include <vector>

#include "engine/candidate_call.h"
#include "records/candidate.h"

namespace zelm {

inline constexpr std::size_t COMPOSED_SENTENCES_MAX = 20;

// Appends each candidate of `other` whose text `list` does not hold yet (the first one
// stays, with its fields).
void merge_candidate_lists(std::vector<Candidate>& list, std::vector<Candidate> other);

// Appends each word that `list` does not hold yet as a Wubi candidate of `code`, weight 0.
void merge_learned_words(std::vector<Candidate>& list, std::vector<std::string> words, std::string_view code);

// One row per fuzzy spelling of `spelling` that finds anything, appended to `rows`: the
// built-in rules' spellings labelled "[rule] spelling", then the user's own rules'
// spellings labelled "[自定义] spelling".
void fuzzy_candidates(Engine& engine, std::string_view spelling, std::vector<CandidateRow>& rows);

// The composed sentences for an input of three or more syllables (at most 20); nothing
// for shorter inputs. Uses the engine's composition memo under its lock.
std::vector<Candidate> compose_sentence_candidates(Engine& engine, std::string_view text);

// The Wubi table's words for an input of one to four letters a-z, then the learned words
// of a four-letter input; nothing for any other input.
std::vector<Candidate> wubi_table_candidates(const CandidateCall& call, WubiVersion version);

// The rows of the direct road before the common tail; rows without candidates are left out.
std::vector<CandidateRow> direct_road(const CandidateCall& call);

}  // namespace zelm
