#pragma once
// Engine: the input engine of zelm-server. It holds the text being typed, what learning
// and word making keep between commits, the learned-frequency cache, the settings the
// configuration drives and the handle of the dictionary store. One per server process,
// built once by open_engine and used only under the server's engine lock.
//
// Inside it, the frequency cache, the applied usage tombstones and the composition memo
// each have a mutex of their own, held only for the step that touches them and never two
// at once; EngineSettings sits behind a reader-writer lock that readers take for a whole
// operation and writers only briefly. Lock order: the server's engine lock, the
// frequency-cache lock, CONFIG_MANAGER, the custom fuzzy-rule table.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "compose/reading_grid.h"
#include "config/engine_config.h"
#include "dict/storage.h"
#include "dict/usage.h"
#include "engine/frequency_cache.h"
#include "engine/learn_writer.h"
#include "engine/wubi_full_codes.h"
#include "pinyin/fuzzy.h"
#include "pinyin/shuangpin.h"
#include "records/candidate.h"
#include "util/result.h"

namespace zelm {

// The settings several operations read together under the settings' read lock.
struct EngineSettings {
    bool fuzzy_enabled = true;
    bool learning_enabled = true;             // auto_learn: word making and learned-word events
    InputMode input_mode = InputMode::Wubi98;  // always 0 to 5

    bool operator==(const EngineSettings&) const = default;
};

struct SharedEngineSettings {
    mutable std::shared_mutex lock;
    EngineSettings values;
};

// An automatically made word, offered under its code until it is committed, forgotten or
// pushed out.
struct RecentCommit {
    std::string code;
    WubiVersion version = WubiVersion::Wubi86;
    std::string word;

    bool operator==(const RecentCommit&) const = default;
};

struct GuardedFrequencyCache {
    mutable std::mutex mutex;
    FrequencyCache cache;
};

// Usage key (code ":" word) -> deletion time of the tombstone last applied to the cache.
struct AppliedTombstones {
    mutable std::mutex mutex;
    std::unordered_map<std::string, std::uint64_t, TextHash, std::equal_to<>> deleted_at;
};

struct GuardedCompositionCache {
    mutable std::mutex mutex;
    GridCache cache;
};

// The rows get_candidates last returned and the input they answer. Selection picks from
// them, so that what is committed is the word that was shown, even when a reload, a sync
// merge or tombstones would rank the input differently by the time of the choice.
struct KeptRows {
    std::string input;
    std::vector<CandidateRow> rows;
};

inline constexpr std::size_t RECENT_CHARS_KEPT = 8;
inline constexpr std::size_t RECENT_COMMITS_KEPT = 200;

struct Engine {
    Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    LearnSender learn_sender;
    FuzzyRuleTable fuzzy_rules;
    std::string input;                       // whole characters only
    std::string sentence_text;               // the sentence being typed in the pinyin-like modes
    std::string sentence_codes;              // and its codes
    std::vector<char32_t> committed_chars;   // recent one-character Han commits, at most 8
    std::vector<char32_t> recent_chars;      // characters of recent all-Han commits, at most 8
    std::vector<RecentCommit> recent_commits;  // oldest first, at most 200
    std::optional<std::string> pending_hint;
    std::uint64_t commit_count = 0;
    std::optional<std::string> last_commit_text;
    std::optional<std::string> previous_word;
    std::optional<std::string> last_word;
    ShuangpinScheme shuangpin;
    std::shared_ptr<SharedEngineSettings> settings;
    std::shared_ptr<DictStorage> store;
    std::shared_ptr<WubiFullCodeTables> wubi_full_codes;
    GuardedFrequencyCache frequency_cache;
    AppliedTombstones applied_tombstones;
    GuardedCompositionCache composition_cache;
    std::uint32_t applied_usage_version = 0;
    // The store's mark of counts changed without a tombstone, as last followed.
    UsageChangeMark applied_change;
    // The forgets the learn writer committed, until apply_usage_tombstones takes them.
    std::shared_ptr<CommittedForgets> own_forgets = std::make_shared<CommittedForgets>();
    bool name_mode = false;
    bool name_mode_enabled = true;
    bool show_tone = false;
    bool learning_on = true;  // auto_learn and the frequency switch together
    std::optional<KeptRows> kept_rows;  // set by every get_candidates
    // The engine's place among the preheat's holders of newer counts; last, so that it is
    // given up before anything it reaches is gone.
    std::shared_ptr<void> preheat_source;
};

// Builds the engine on the store folder: upgrades it from the shipped store when due,
// opens it, loads the applied tombstones and the learned counts (with the mark of changes
// they stand for), starts the learn writer.
// Reads no configuration (reload_engine_config does). Fails with the store's or the
// thread's error, and then leaves nothing running.
Result<std::unique_ptr<Engine>> open_engine(const std::filesystem::path& store_folder);

// ---- the typed input ----

std::vector<CandidateRow> push_input_char(Engine& engine, char32_t c);
// Removes the last character (nothing on an empty input).
std::vector<CandidateRow> pop_input_char(Engine& engine);
// Empties the input and the composition memo.
void reset_input(Engine& engine);
// Forgets the learning context, the sentence, the hint and name mode.
void clear_composition(Engine& engine);

// ---- settings ----

// Applies the loaded configuration (defaults where none is loaded).
void reload_engine_config(Engine& engine);
// Turns each built-in fuzzy rule on exactly when `names` lists it.
void rebuild_fuzzy_rules(Engine& engine, std::span<const std::string> names);
// A copy of the settings under the read lock.
EngineSettings settings_snapshot(const Engine& engine);

// The Wubi versions of an input mode, in the order their rows come (mixed: by the mixed
// Wubi version).
std::vector<WubiVersion> active_wubi_versions(const EngineSettings& settings);
std::vector<WubiVersion> active_wubi_versions(const Engine& engine);
bool is_wubi_mode(const EngineSettings& settings);
bool is_wubi_mode(const Engine& engine);

// Stores the input mode (values outside 0 to 5 read as 1) and starts a full-code build
// for each active Wubi version whose table is neither built nor being built.
void ensure_wubi_full_code_tables(Engine& engine, std::int32_t input_mode);
// The version's full-code table, read on first use; none when the store cannot be read.
const CharCodeTable* wubi_full_code_table(Engine& engine, WubiVersion version);

// ---- learned counts, each under the frequency-cache lock ----

std::uint32_t get_word_count(const Engine& engine, std::string_view code, std::string_view word);
void set_word_count(Engine& engine, std::string_view code, std::string_view word, std::uint32_t count);
std::size_t frequency_cache_len(const Engine& engine);
void merge_into_frequency_cache(Engine& engine, std::span<const UserFrequencyEntry> records);

// Another sending end of the engine's learn queue (the shutdown flush uses one).
LearnSender clone_learn_sender(const Engine& engine);

// The rows for the current input.
std::vector<CandidateRow> get_candidates(Engine& engine);

}  // namespace zelm
