#pragma once
// Learning from commits: which commits are counted (learning_filter), counting them in the
// frequency cache, handing the changed counts to the learn writer, following the usage
// deletions made elsewhere (a forget, the sync merge, zelm-prefs), forgetting a word,
// promoting one, and the bookkeeping of a commit from the candidate page.
//
// Every operation runs under the server's engine lock. The frequency-cache lock and the
// applied-tombstone lock are taken only around the steps that touch them, never together,
// and never across a store read or a send to the learn writer.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "config/engine_config.h"
#include "engine/engine.h"

namespace zelm {

enum class WordType : std::uint8_t { SingleChar, TwoChar, MultiChar, Idiom };

// By characters: 1 single, 2 two, 4 of U+4E00–U+9FFF an idiom, any other count multi
// (a four-character word with a character outside that block too).
WordType classify_word_type(std::string_view word);

// Whether a commit of `word` typed as `code` is counted: learning on, the order not Fixed,
// the word's source, type, code length and the blocked words as configured.
bool learning_filter(const Engine& engine, std::string_view code, std::string_view word);
// The same with the frequency settings already read.
bool learning_filter(const Engine& engine, std::string_view code, std::string_view word,
                     const FrequencyConfig& frequency);

// Counts one use when the filter lets it; flushes once the dirty entries reach the
// configured threshold.
void record_word_usage(Engine& engine, std::string_view code, std::string_view word);

// Applies new usage deletions, then sends every changed entry to the learn writer with the
// deletion time the engine had applied to its key. Does not wait for the writer.
void flush_frequency_cache(Engine& engine);

// Follows the usage deletions that reached the store since the last pass: a word deleted
// and not used since leaves the cache, one used again after its deletion keeps a count of
// 1, a key the store holds again takes the store's record. A pass that cannot read the
// store leaves everything for the next one.
void apply_usage_tombstones(Engine& engine);

// Follows the counts that other programs changed in the store without a tombstone (a reset
// of every count, a backup import, a sync run), when the store's change mark moved: the
// cache takes the store's counts. Counts from before a reset are dropped; a use the store
// does not have yet counts once on top of the store's count. A pass that cannot read the
// store leaves everything for the next one.
void follow_usage_changes(Engine& engine);

// After the cache has merged every record read together with `mark` (the auto-sync's
// merge): the changes up to that mark are followed, unless a reset came that a merge
// cannot take back.
void usage_changes_merged(Engine& engine, const UsageChangeMark& mark);

// Forgets the word under the code: from the made words, from the cache, and (through the
// learn writer, which leaves a tombstone) from the store, whether or not it was learned.
void forget_word_usage(Engine& engine, std::string_view code, std::string_view word);

// Puts the word one above the highest count among the competitors (1 without any) and
// flushes. False, changing nothing, with learning off or in-row promotion switched off.
bool promote_candidate(Engine& engine, std::string_view code, std::string_view word,
                       std::span<const std::string> competitors);

// After a commit from the candidate page: each competitor that stood before the word in
// its row loses one use, then the word's use is recorded. Nothing with an empty code,
// learning off or the Fixed order.
void record_commit_usage(Engine& engine, std::string_view code, std::string_view word,
                         std::span<const std::string> competitors);

}  // namespace zelm
