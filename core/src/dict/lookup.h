#pragma once
// Typed codes to words: the lookups over the Wubi and pinyin code tables and the cloud
// dictionaries, and the one order the store gives its candidate lists. Each lookup reads
// in a read transaction of its own, never writes and never fails: what cannot be read is
// left out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dict/storage.h"
#include "input/prefix_match.h"
#include "records/candidate.h"

namespace zelm {

inline constexpr std::size_t CODE_LOOKUP_MAX_STEPS = 50;
inline constexpr std::size_t CODE_LOOKUP_WORDS_PER_COMPLETION = 3;

// The word-length rule of the ordering: candidates whose length is nearer the priority
// length go first.
struct WordLengthRule {
    bool on = true;
    std::uint32_t priority_length = 1;
};
// From the configuration: on with priority 1 when none is loaded; otherwise on exactly
// when enabled with a priority length other than 0.
WordLengthRule current_word_length_rule();

// Whether `a` goes before `b`: name characters first; with a typed code, the exact
// matches of a code table (its first-level character before the rest, the rest in table
// order); then the length rule; then the higher frequency. Meant for a stable sort.
bool storage_candidates_cmp(const Candidate& a, const Candidate& b, std::optional<std::string_view> typed,
                            bool length_rule, std::uint32_t priority_length);
// Stable sort with storage_candidates_cmp and the configured word-length rule.
void sort_storage_candidates(std::vector<Candidate>& list, std::optional<std::string_view> typed);
// The same order under a given rule. Each candidate's sort key (rank, length, frequency)
// is worked out once, not at every comparison, and the candidates are moved only once.
void sort_storage_candidates(std::vector<Candidate>& list, std::optional<std::string_view> typed,
                             WordLengthRule rule);

// The exact words of `code` in table order (static frequency, or 1), then the first three
// words of each longer code among the next 50 keys (static frequency, or 50), each word
// once, sorted with storage_candidates_cmp. `table` is wubi86, wubi98 or pinyin. Over a
// Wubi table the static frequencies come from the preheat cache once it holds them.
std::vector<Candidate> lookup_code(const DictStorage& store, const lmdb::Db& table, std::string_view code,
                                   CandidateSource source);

// Every word of one pinyin key in stored order with its static frequency (1 without).
std::vector<std::pair<std::string, std::uint32_t>> words_for_pinyin(const DictStorage& store,
                                                                    std::string_view pinyin);

// Full-pinyin candidates: for a single reading the characters of that reading, then the
// pinyin table's words; single characters first, then by frequency. With `tone` on,
// candidates carry their tone-marked readings as comments.
std::vector<Candidate> lookup_pinyin_with_tone(const DictStorage& store, std::string_view input, bool tone);

// Pinyin prefix matches: reading characters and table words, used ones first, then
// shorter, then more frequent; numbered in that order and cut to `limit`.
std::vector<PrefixMatch> lookup_pinyin_prefix(const DictStorage& store, std::string_view input, std::size_t limit);

// Prefix matches in key order with their use counts under the typed code (the preheat
// cache's user counts first, then the store), static frequencies as lookup_code reads
// them. Over a Wubi table (`pinyin` false) every word of the exact key is taken even past
// the limit.
std::vector<PrefixMatch> lookup_code_with_use_counts(const DictStorage& store, std::string_view typed,
                                                     const lmdb::Db& table, bool pinyin, std::size_t limit);

// The words of the enabled cloud dictionaries under `code`, in stored order.
std::vector<Candidate> lookup_cloud_pinyin(const DictStorage& store, std::string_view code);

}  // namespace zelm
