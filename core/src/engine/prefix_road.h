#pragma once
// The prefix road of get_candidates: the words whose code or reading begins with what was
// typed, from the lookups and budgets of the input mode, in one order, each word once,
// split into labelled rows. When it finds nothing, get_candidates takes the direct road.
#include <vector>

#include "engine/candidate_call.h"
#include "input/prefix_match.h"
#include "records/candidate.h"

namespace zelm {

inline constexpr std::size_t PREFIX_BUDGET = 50;
inline constexpr std::size_t PREFIX_SHARED_BUDGET = 25;        // two sources share the budget
inline constexpr std::size_t PREFIX_FUZZY_BUDGET = 12;         // each fuzzy spelling, pinyin mode
inline constexpr std::size_t PREFIX_FUZZY_SHARED_BUDGET = 6;   // each fuzzy spelling, mixed and double pinyin
inline constexpr std::size_t PREFIX_JIANPIN_BUDGET = 500;
inline constexpr std::size_t PREFIX_JIANPIN_MIN_BYTES = 2;

// Every match of the mode's lookups, in lookup order.
std::vector<PrefixMatch> collect_prefix_matches(const CandidateCall& call);

// The prefix order, a before b: exact before prefix; among exact Wubi matches the
// first-level character first; then by kind (Wubi, pinyin, fuzzy, abbreviation); then
// the shorter rest; then, for two exact Wubi matches, the higher use count, for any other
// pair the fewer characters (with `length_key`), the higher use count and the higher
// weight; last the producer's order.
bool prefix_match_before(const PrefixMatch& a, const PrefixMatch& b, bool length_key);

// Stable sort by the prefix order, then every repeat of a text dropped (the best-ranked
// stays).
void order_prefix_matches(std::vector<PrefixMatch>& matches, bool length_key);

// In pinyin and mixed mode, the words of the enabled cloud dictionaries under the typed
// code, where the direct road puts them: after the table's words of that very code (the
// exact matches up to pinyin), in the dictionaries' order, each word the ordered matches
// do not have yet.
void merge_cloud_matches(const CandidateCall& call, std::vector<PrefixMatch>& matches);

// The rows of the mode from ordered matches; groups the mode does not show are dropped.
std::vector<CandidateRow> prefix_rows(const CandidateCall& call, const std::vector<PrefixMatch>& matches);

// The whole road before the common tail; empty when nothing matched.
std::vector<CandidateRow> prefix_road(const CandidateCall& call);

}  // namespace zelm
