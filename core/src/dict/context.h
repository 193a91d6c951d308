#pragma once
// What learning leaves in the store besides usage records, and what it gives back:
//   frequency  every learned word (and learned sentence text) raises its static frequency
//   sentence   input code -> the sentence committed under it
//   context    a committed word -> the words committed right after it (ContextEntry list)
//   context2   "earlier<TAB>previous" -> the words committed right after that pair
// The writes run inside the learn writer's transaction; the lookups open their own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dict/context_record.h"
#include "dict/storage.h"
#include "records/candidate.h"
#include "util/result.h"

namespace zelm {

inline constexpr std::size_t CONTEXT_LIST_LIMIT = 15;

// A stored context value as the lookups and the writes understand it.
enum class ContextForm {
    Json,        // a JSON list of ContextEntry
    WordList,    // the older form: TAB-separated words, each counting 1
    Unreadable,  // can only be a JSON list of entries ("[{", "[[", "[]") but does not read as one
};
struct ContextValue {
    ContextForm form = ContextForm::Json;
    std::vector<ContextEntry> entries;
};
ContextValue read_context_value(std::string_view bytes);

// Adds one to `word` in the list under `key` (or appends it, dropping the weakest entry
// of a full list), keeping the list sorted by count. `db` is store.context or
// store.context2. A key the store cannot hold is skipped with a log line.
Result<void> append_context_entry(const DictStorage& store, lmdb::WriteTxn& txn, const lmdb::Db& db,
                                  std::string_view key, std::string_view word);

struct LearnedSentence {
    std::string code;
    std::string text;
};

// Everything one committed word teaches: its static frequency rises by one, it joins the
// next-word lists of the previous word and of the pair before it, and a committed
// sentence is kept under its code. Steps whose key the store cannot hold (an over-long
// word, previous word, pair, sentence code or sentence text) are skipped with a log
// line; the others still happen. An empty word teaches nothing.
Result<void> record_learned_word(const DictStorage& store, lmdb::WriteTxn& txn, std::string_view word,
                                 const std::optional<std::string>& previous,
                                 const std::optional<std::pair<std::string, std::string>>& pair,
                                 const std::optional<LearnedSentence>& sentence);

// The context2 key of a pair: the earlier word, TAB, the previous word.
std::string context_pair_key(std::string_view before, std::string_view previous);

inline constexpr std::size_t SENTENCE_LOOKUP_MAX_STEPS = 20;
inline constexpr std::size_t ASSOCIATIONS_PER_LIST = 5;
inline constexpr std::size_t ASSOCIATIONS_SHOWN = 5;

// Learned sentences under `code` and the codes that begin with it (at most 20 keys; an
// empty code walks from the first key).
std::vector<Candidate> lookup_sentence(const DictStorage& store, std::string_view code);

// What usually follows: the first five words of the pair's list (static frequency, or
// 50, plus twice the count) and of the previous word's list (plus the count once; the
// older word-list form adds nothing), each word once, the pair's first, sorted, five
// kept. Nothing without a previous word.
std::vector<Candidate> lookup_associations(const DictStorage& store, const std::optional<std::string>& before,
                                           const std::optional<std::string>& previous);
std::vector<Candidate> associations_after_pair(const DictStorage& store, std::string_view before,
                                               std::string_view previous);
std::vector<Candidate> associations_after_word(const DictStorage& store, std::string_view previous);

}  // namespace zelm
