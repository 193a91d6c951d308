#pragma once
// Carrying the user's own data into a new store built from the shipped one (the store
// upgrade's building step). Every table of the new store comes from one of the two
// stores; the three code tables and the abbreviation index are merged so that the words
// the user actually chose survive a new release of the shipped tables:
//
//   pinyin, wubi86, wubi98   shipped table plus the user's chosen words (Wubi words only
//                            when they obey the Wubi word-code rule)
//   jianpin                  shipped index plus the abbreviations of the carried words;
//                            left empty when the release ships none, so that the
//                            background job rebuilds it from the new pinyin table
//   sentence                 the user's, less the sentences typed with Wubi codes
//   frequency                from the store whose frequency_source is larger (the user's
//                            on a tie)
//   user, context, context2, cloud_meta, cloud_pinyin, usage_deleted, user_frequency
//                            the user's, byte for byte
//   meta                     the shipped one with pinyin_table and frequency_source set
//   anything else            the shipped one when the release has it, else the user's
//
// Each table is written in one write transaction of its own, in ascending key order with
// appends; the new environment skips the flush of every commit and is flushed once at
// the end, before the caller swaps it in.
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dict/lmdb.h"
#include "util/result.h"
#include "wubi/word_code.h"

namespace zelm {

// code -> the words the user chose under it (every key of user_frequency counts).
using WordSet = std::set<std::string, std::less<>>;
using UsedWords = std::map<std::string, WordSet, std::less<>>;
// abbreviation -> words to add to it, in the order they were met.
using AbbreviationAdditions = std::map<std::string, std::vector<std::string>>;

// The upgrade's environments may open more named databases than a normal open: a store
// can hold a table that a later version of the system added (all 17 of its own beside
// it), and the carry-over must still open and copy every one.
inline constexpr unsigned UPGRADE_MAX_DBS = 64;
lmdb::EnvOptions upgrade_env_options(lmdb::EnvOptions options);

// The shipped store is read-only and nobody else writes it: no lock file.
lmdb::EnvOptions shipped_store_env_options();
// The store being built: nobody else uses it until it is swapped in.
lmdb::EnvOptions new_store_env_options();

// The 32-bit value of `key` in `meta`: 0 when the database or the key is absent.
Result<std::uint32_t> read_meta_u32(const lmdb::Txn& txn, std::string_view key);

// The names of the store's named databases.
Result<std::set<std::string>> list_database_names(const lmdb::Txn& txn);

// Copies the table `name` byte for byte into `target`, checking the entry counts. A
// table the source lacks is not created.
Result<void> copy_table(const lmdb::Txn& source, const lmdb::Env& target, std::string_view name);

// The used-words map from the user's user_frequency (empty when it has none).
Result<UsedWords> read_used_words(const lmdb::Txn& user);

// Merges the code table `name` (pinyin, wubi86 or wubi98) into `target`; the number of
// user words added. `additions` (the pinyin merge) receives the abbreviations of the
// added words; `table`, when given, is the char-code table of the Wubi check.
Result<std::uint64_t> merge_code_table(const lmdb::Txn& user, const lmdb::Txn& shipped, const lmdb::Env& target,
                                       std::string_view name, const UsedWords& used,
                                       AbbreviationAdditions* additions, const CharCodeTable* table);

// Adds the words the user chose under an abbreviation (a code of 2 to 6 letters that
// the word's initials spell) to `additions`.
void add_user_abbreviations(const UsedWords& used, AbbreviationAdditions& additions);

// The abbreviation index of the new store. Reads static frequencies from the new
// store's `frequency`, so that table must be in place already.
Result<void> merge_jianpin_table(const lmdb::Txn& shipped, const lmdb::Env& target,
                                 const AbbreviationAdditions& additions, const UsedWords& used);

// The user's learned sentences, less those whose code spells the sentence in Wubi.
Result<void> carry_over_sentences(const lmdb::Txn& user, const lmdb::Env& target, const CharCodeTable& table86,
                                  const CharCodeTable& table98);

// The full codes of single characters in the shipped table `name`.
Result<CharCodeTable> load_char_code_table(const lmdb::Txn& shipped, std::string_view name);

// Builds the new store in the empty folder `new_folder` from the shipped store in
// `shipped_folder` and the user's open environment (only read); `version` is the shipped
// pinyin_table. The number of user words added to the code tables. Both environments
// opened here are closed again before this returns, also after an error; what was
// committed before an error stays in `new_folder` for the caller to remove.
Result<std::uint64_t> carry_over_user_data(const lmdb::Env& user, const std::filesystem::path& shipped_folder,
                                           const std::filesystem::path& new_folder, std::uint32_t version);

}  // namespace zelm
