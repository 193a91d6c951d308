#pragma once
// Small reads that the lookups share: they run inside the lookup's own transaction and
// never fail (what cannot be read is absent).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "dict/lookup.h"
#include "dict/lookup_memo.h"
#include "dict/preheat_cache.h"
#include "dict/storage.h"
#include "input/prefix_match.h"
#include "records/candidate.h"

namespace zelm::lookup_detail {

// The word's value in `frequency`, or none when absent or unreadable.
std::optional<std::uint32_t> static_frequency_in(const lmdb::Txn& txn, const DictStorage& store,
                                                 std::string_view word);

// static_frequency_in of each word, in order. The words are read in key order through
// one cursor: words that sort together (the words of one reading often share their first
// character) mostly lie on one page of the store, which the cursor searches again without
// starting from the root as a read of its own would.
std::vector<std::optional<std::uint32_t>> static_frequencies_in(const lmdb::Txn& txn, const DictStorage& store,
                                                                std::span<const std::string_view> words);

// The same for the lookups of a key press (a Wubi table, the reading grid's entries): the
// preheat cache answers first when given, as static_frequency_warm; the rest come from the
// store as above.
std::vector<std::optional<std::uint32_t>> table_word_frequencies(const lmdb::Txn& txn, const DictStorage& store,
                                                                 const PreheatCache* preheated,
                                                                 std::span<const std::string_view> words);

// The same value from the preheat cache once its run has loaded the static frequencies
// (the store's own, read in one pass), which spares a store read per word on every key
// press; from the store before that and for a word the cache lacks.
std::optional<std::uint32_t> static_frequency_warm(const lmdb::Txn& txn, const DictStorage& store,
                                                   const PreheatCache& cache, std::string_view word);

// A set of words held as views, for the few hundred words one lookup offers. Its nodes
// come from an arena that starts inside the set and is let go of at once, instead of one
// allocation per word.
class WordSet {
public:
    explicit WordSet(std::size_t expected) { set_.reserve(expected); }
    WordSet(const WordSet&) = delete;
    WordSet& operator=(const WordSet&) = delete;
    // True when the word was not in the set yet.
    bool insert(std::string_view word) { return set_.insert(word).second; }
    bool contains(std::string_view word) const { return set_.contains(word); }

private:
    alignas(std::max_align_t) std::byte buffer_[16384];
    std::pmr::monotonic_buffer_resource arena_{buffer_, sizeof buffer_};
    std::pmr::unordered_set<std::string_view> set_{&arena_};
};

// Whether the text is exactly one character (utf8::char_count(text) == 1), without
// counting past the first.
bool is_one_char(std::string_view text);

// The non-empty TAB pieces of a word-list value, in stored order.
std::vector<std::string_view> nonempty_words(std::string_view value);

// Calls `fn` with each non-empty TAB piece of a word-list value, in stored order, until
// it returns false. Nothing is split beyond the piece where it stops, which matters for
// the long lists of the abbreviation index.
template <class F>
void for_each_nonempty_word(std::string_view value, F&& fn) {
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t tab = value.find('\t', start);
        if (tab == std::string_view::npos) tab = value.size();
        if (tab > start && !fn(value.substr(start, tab - start))) return;
        start = tab + 1;
    }
}

// A stable sort of `items` by `less` over `key_of(item)`, each key worked out once
// rather than at every comparison. Gives the order that a stable sort comparing the items
// themselves gives. The items are put in that order in place, cycle by cycle, with no
// second list of them: a lookup's list is the largest block of memory a new process
// touches before its first answer, and every page of it is a page fault of its own.
template <class T, class KeyOf, class Less>
void stable_sort_by_key(std::vector<T>& items, KeyOf key_of, Less less) {
    if (items.size() < 2) return;
    using Key = decltype(key_of(items.front()));
    std::vector<Key> keys;
    keys.reserve(items.size());
    for (const T& item : items) keys.push_back(key_of(item));
    std::vector<std::uint32_t> order(items.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return less(keys[a], keys[b]); });
    // Position p takes the item at order[p]: each cycle of that permutation is walked
    // once, its first item held aside while the others move up behind it.
    std::vector<bool> placed(items.size(), false);
    for (std::size_t start = 0; start < items.size(); ++start) {
        if (placed[start] || order[start] == start) continue;
        T held = std::move(items[start]);
        std::size_t at = start;
        while (order[at] != start) {
            items[at] = std::move(items[order[at]]);
            placed[at] = true;
            at = order[at];
        }
        items[at] = std::move(held);
        placed[at] = true;
    }
}

// Whether a caller will throw away a word that a lookup meets under `key`.
using DropWord = std::function<bool(std::string_view word, std::string_view key)>;

// lookup_code's list without the words that `drop` selects (none when it is empty). A
// dropped word still counts as offered, so a later repeat of it stays out too; its
// frequency is never read. The order of the rest is that of lookup_code, since a stable
// sort orders any part of a list as it orders the whole.
std::vector<Candidate> lookup_code_except(const DictStorage& store, const lmdb::Db& table, std::string_view code,
                                          CandidateSource source, const DropWord& drop);
// The same, sorted under a given word-length rule.
std::vector<Candidate> lookup_code_except(const DictStorage& store, const lmdb::Db& table, std::string_view code,
                                          CandidateSource source, const DropWord& drop, const WordLengthRule& rule);

// The store state an answer of the lookup memo is kept for (its last committed
// transaction), when `wanted` and the store has a memo; none otherwise.
std::optional<std::uint64_t> memo_state(const DictStorage& store, bool wanted);

// The key under which the lookup memo keeps an answer: the lookup's name, the word-length
// rule the answer was sorted under, and the code.
std::string memo_key(std::string_view lookup, const WordLengthRule& rule, std::string_view code);

// lookup_code_with_use_counts' list without the matches that `drop` selects: they still
// count toward the limit and the numbering, but nothing of theirs is read.
std::vector<PrefixMatch> lookup_code_with_use_counts_except(const DictStorage& store, std::string_view typed,
                                                            const lmdb::Db& table, bool pinyin, std::size_t limit,
                                                            const DropWord& drop);

// The matches of a prefix walk over `table` under `typed` with their frequencies, in the
// walk's order and numbering, without the words `drop` selects and with no use counts yet.
std::vector<PrefixMatch> prefix_walk(const DictStorage& store, const lmdb::Txn& txn, std::string_view typed,
                                     const lmdb::Db& table, bool pinyin, std::size_t limit, const DropWord& drop);

// The use count of each match's text under `typed`: the preheat cache first, then the
// code's stored counts, read in `txn` (or a read transaction of its own when null) at
// the first word the cache cannot answer; 0 when the store cannot be read.
void fill_use_counts(const DictStorage& store, const lmdb::Txn* txn, std::string_view typed,
                     std::span<PrefixMatch> matches);

// A walk's matches in the form the lookup memo keeps them, or none when a match holds more
// than that form gives back: a comment, a use count, or letters still to type other than
// those of its code after the `typed_length` bytes typed.
std::optional<std::vector<KeptWalkMatch>> kept_walk_of(std::span<const PrefixMatch> matches, std::size_t typed_length);
// The matches a kept walk stands for, with no use counts yet.
std::vector<PrefixMatch> matches_of_kept_walk(const std::vector<KeptWalkMatch>& kept, std::size_t typed_length);

// A walk under `input` (`typed_length` bytes typed) from the lookup memo under `key` when
// it is kept for the store state `txn_id`, else worked out by `work` (with no use counts)
// and kept; always worked out when there is no state to keep it for.
template <class Work>
std::vector<PrefixMatch> kept_walk(const DictStorage& store, std::optional<std::uint64_t> txn_id, std::string key,
                                   std::size_t typed_length, Work work) {
    if (!txn_id) return work();
    if (auto kept = store.lookup_memo->walk(key, store.env, *txn_id)) return matches_of_kept_walk(*kept, typed_length);
    lmdb::ReadNotes notes;
    auto out = work();
    if (auto kept = kept_walk_of(out, typed_length)) {
        store.lookup_memo->keep(std::move(key), store.env, *txn_id, notes.take(),
                                std::make_shared<const std::vector<KeptWalkMatch>>(std::move(*kept)));
    }
    return out;
}

// The weight of a one-character pinyin word under `reading`: when the built-in reading
// counts know the reading, the character's count there, or (a character they do not
// list under it) its static frequency divided by 1000, at least 1. Longer words and
// unknown readings keep `frequency`.
std::uint32_t reading_count_or_scaled(std::string_view reading, std::string_view word, std::uint32_t frequency);

// reading_count_or_scaled for the many words of one lookup: a syllable offers hundreds of
// one-character words under a few readings, each of which lists hundreds of characters,
// so each reading's counts are indexed once instead of searched per word.
class ReadingCounts {
public:
    std::uint32_t count_or_scaled(std::string_view reading, std::string_view word, std::uint32_t frequency);

private:
    // (character, its count under the reading), by character, the first listed of a
    // repeated one first; empty when the reading counts do not know the reading.
    using Counts = std::vector<std::pair<char32_t, std::uint32_t>>;
    std::map<std::string, Counts, std::less<>> by_reading_;
};

}  // namespace zelm::lookup_detail
