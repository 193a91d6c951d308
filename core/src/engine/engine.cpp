/*
 * Builds the engine over an opened dictionary store and keeps its state in step with typing and
 * with the configuration. open_engine fills the caches from the store, starts the learn writer and
 * registers the engine with the preheat; reload_engine_config then replaces the starting settings
 * with the loaded ones. Each typed or removed character changes the input and ends in
 * get_candidates, and store changes are followed only when a composition starts. The settings and
 * the learned counts are shared, so they are touched under their own locks, each held for a short
 * step.
 */
#include "engine/engine.h"

#include <algorithm>

#include "config/accessors.h"
#include "config/atomic_config.h"
#include "dict/preheat_cache.h"
#include "dict/reading_frequency.h"
#include "dict/upgrade.h"
#include "engine/learning.h"
#include "engine/preheat.h"
#include "pinyin/reading.h"
#include "util/log.h"
#include "util/utf8.h"

namespace zelm {

// ---- open ----

namespace {

// The learned-frequency cache as the preheat sees it: its changes not yet in the store go
// over what a preheat run reads from the store.
class CacheCountSource final : public PreheatUserCountSource {
public:
    explicit CacheCountSource(Engine& engine) : engine_(engine), sender_(clone_learn_sender(engine)) {}

    // The cache lock ends with the inner block, so it is not held while the learn writer is being
    // flushed.
    void before_user_counts() override {
        {
            std::lock_guard lock(engine_.frequency_cache.mutex);
            engine_.frequency_cache.cache.watch();
        }
        // What flushes handed over before the watch began is in the store before the run
        // reads it; what they hand over from now on is noted.
        flush_learn_writer(sender_);
    }
    void after_user_counts() override {
        std::lock_guard lock(engine_.frequency_cache.mutex);
        engine_.frequency_cache.cache.publish_watched_and_dirty();
    }

private:
    // A plain reference is enough because the engine owns this object through preheat_source,
    // whose deleter unregisters it.
    Engine& engine_;
    LearnSender sender_;
};

}  // namespace

// Every step that can fail comes before the preheat source is registered, so an early return only
// has to drop the unique_ptr and leaves no source behind that points at a dead engine.
Result<std::unique_ptr<Engine>> open_engine(const std::filesystem::path& store_folder) {
    auto engine = std::make_unique<Engine>();
    engine->fuzzy_rules = build_fuzzy_table();

    // Before the open: the upgrade needs the store to itself, and nothing in this process
    // has it open yet.
    upgrade_shipped_dictionary(store_folder);
    auto opened = open_storage(store_folder);
    if (!opened) return fail(opened.error());
    engine->store = std::make_shared<DictStorage>(std::move(*opened));
    set_char_frequency_store(engine->store);

    // Read before the list, so the version recorded below can be older than the tombstones loaded
    // but not newer.
    auto version = get_usage_deleted_version(*engine->store);
    // A failed version read is passed on as a failed list, so the one test below covers both and
    // *version is read only when it holds a value.
    Result<std::vector<UsageTombstoneEntry>> tombstones =
        version ? list_usage_tombstones(*engine->store) : Result<std::vector<UsageTombstoneEntry>>(fail(version.error()));
    if (tombstones) {
        auto& applied = engine->applied_tombstones.deleted_at;
        applied.reserve(tombstones->size());
        for (auto& t : *tombstones) applied[std::move(t.key)] = t.deleted_at;
        engine->applied_usage_version = *version;
    } else {
        // Version 0 makes the next pass apply every tombstone.
        log_line("[FREQ] ", "读删除记录失败，下次组字时再跟：" + tombstones.error());
    }

    // Counts and mark come from one call, so the mark recorded belongs to the counts loaded. The
    // fallback below still loads the counts, but without a mark.
    if (auto marked = read_marked_user_frequencies(*engine->store)) {
        engine->frequency_cache.cache.load(std::move(marked->records));
        engine->applied_change = marked->mark;
    } else {
        // The mark stays all zero: the first composition follows whatever the store has.
        log_line("[FREQ] ", "读词频变更标记失败，下次组字时再跟：" + marked.error());
        engine->frequency_cache.cache.load(list_user_frequencies(*engine->store));
    }

    auto sender = start_learn_writer(engine->store, engine->own_forgets);
    if (!sender) return fail(sender.error());
    engine->learn_sender = std::move(*sender);

    // Has to follow the assignment of learn_sender, which the constructor clones.
    auto* source = new CacheCountSource(*engine);
    add_preheat_user_count_source(source);
    // A shared_ptr<void> does not know the type it holds, so the deleter casts back. It
    // unregisters the source before deleting it; the other order would leave the preheat with a
    // dangling pointer.
    engine->preheat_source = std::shared_ptr<void>(source, [](void* p) {
        auto* s = static_cast<CacheCountSource*>(p);
        remove_preheat_user_count_source(s);
        delete s;
    });

    engine->settings = std::make_shared<SharedEngineSettings>();
    // A starting scheme, in force until reload_engine_config applies the configured one.
    engine->shuangpin = build_shuangpin_tables(ShuangpinSchemeKind::Xiaohe);
    engine->wubi_full_codes = std::make_shared<WubiFullCodeTables>();
    return engine;
}

// ---- the typed input ----

std::vector<CandidateRow> push_input_char(Engine& engine, char32_t c) {
    // Deletions and other changes of the counts that reached the store since the last
    // composition reach the caches before a new one starts; within a composition the
    // counts stay as they were shown.
    if (engine.input.empty()) {
        apply_usage_tombstones(engine);
        follow_usage_changes(engine);
    }
    utf8::append(engine.input, c);
    return get_candidates(engine);
}

std::vector<CandidateRow> pop_input_char(Engine& engine) {
    // The last byte may lie inside a multi-byte character, so the cut moves back to where that
    // character starts: "a中" has 4 bytes, index 3 goes back to 1, and "a" is left. The empty check
    // keeps size() - 1 from wrapping around.
    if (!engine.input.empty()) engine.input.resize(utf8::floor_boundary(engine.input, engine.input.size() - 1));
    return get_candidates(engine);
}

// Leaves the sentence, the learning context and kept_rows alone; clear_composition handles those.
void reset_input(Engine& engine) {
    engine.input.clear();
    std::lock_guard lock(engine.composition_cache.mutex);
    engine.composition_cache.cache.clear();
}

// Does not touch the input or the composition memo, so a full reset needs reset_input as well. The
// automatically made words in recent_commits also stay.
void clear_composition(Engine& engine) {
    engine.sentence_text.clear();
    engine.sentence_codes.clear();
    engine.committed_chars.clear();
    engine.recent_chars.clear();
    engine.pending_hint.reset();
    engine.last_commit_text.reset();
    engine.previous_word.reset();
    engine.last_word.reset();
    engine.name_mode = false;
    // Rows kept for an empty input follow the words just forgotten.
    engine.kept_rows.reset();
}

// ---- settings ----

namespace {

// The range check comes before the cast, so the switches over InputMode meet only known modes: 5
// is kept, while 6 and -1 both become Wubi98.
InputMode input_mode_from(std::int32_t raw) {
    return raw >= 0 && raw <= 5 ? static_cast<InputMode>(raw) : InputMode::Wubi98;
}

}  // namespace

// Missing values are treated in two ways: the fuzzy rules, the fuzzy switch and the learning
// switches fall back to defaults, while input mode, name mode, tone display and preheat keep what
// the engine has now.
void reload_engine_config(Engine& engine) {
    if (auto mode = read_input_mode_raw()) ensure_wubi_full_code_tables(engine, *mode);

    const auto rules = read_enabled_fuzzy_rules().value_or(default_enabled_fuzzy_rules());
    rebuild_fuzzy_rules(engine, rules);

    const bool fuzzy = read_fuzzy_enabled().value_or(true);
    {
        std::unique_lock lock(engine.settings->lock);
        engine.settings->values.fuzzy_enabled = fuzzy;
    }

    // Every number outside 0 to 7, negative ones included, selects 小鹤; with nothing
    // loaded the scheme is 0.
    apply_configured_shuangpin(engine.shuangpin);

    // The condition tests whether a value is loaded, not whether it is true. Switching the feature
    // off also leaves a name mode in progress; switching it on does not enter one.
    if (auto name_mode = read_name_mode()) {
        engine.name_mode_enabled = *name_mode;
        if (!*name_mode) engine.name_mode = false;
    }

    const bool auto_learn = read_auto_learn().value_or(true);
    const auto frequency_on = read_frequency_enabled();
    // The two flags can differ: with auto_learn on and the frequency switch off, learning_on is
    // false while learning_enabled below is true.
    engine.learning_on = auto_learn && frequency_on.value_or(true);
    {
        std::unique_lock lock(engine.settings->lock);
        engine.settings->values.learning_enabled = auto_learn;
    }

    if (auto show_tone = read_show_tone()) engine.show_tone = *show_tone;

    if (auto preheat = read_preheat_enabled()) {
        auto cache = preheat_cache();
        cache->enabled = *preheat;
        if (!*preheat) reset_preheat_cache(*cache);
    }
}

// Only the enabled flags change. A name that matches no built-in rule is ignored, and an empty
// list turns all the built-in rules off.
void rebuild_fuzzy_rules(Engine& engine, std::span<const std::string> names) {
    for (const auto& fresh : build_fuzzy_table()) {
        auto it = std::find_if(engine.fuzzy_rules.begin(), engine.fuzzy_rules.end(),
                               [&](const FuzzyRule& r) { return r.name == fresh.name; });
        if (it == engine.fuzzy_rules.end()) continue;
        it->enabled = std::find(names.begin(), names.end(), fresh.name) != names.end();
    }
}

// Returns a copy, so a caller works on one consistent set of values without holding the lock, and
// does not see a later reload.
EngineSettings settings_snapshot(const Engine& engine) {
    std::shared_lock lock(engine.settings->lock);
    return engine.settings->values;
}

std::vector<WubiVersion> active_wubi_versions(const EngineSettings& settings) {
    switch (settings.input_mode) {
        case InputMode::Wubi86:
            return {WubiVersion::Wubi86};
        case InputMode::Wubi98:
            return {WubiVersion::Wubi98};
        case InputMode::Wubi86And98:
            return {WubiVersion::Wubi98, WubiVersion::Wubi86};
        case InputMode::Pinyin:
        case InputMode::Shuangpin:
            return {};
        case InputMode::Mixed:
            break;
    }
    // Reached by the mixed mode. Only 0 selects Wubi86; any other number gives Wubi98. The value
    // is read at each call, so it is not part of the settings snapshot.
    return {ATOMIC_MIXED_MODE_WUBI_VERSION.load() == 0 ? WubiVersion::Wubi86 : WubiVersion::Wubi98};
}

std::vector<WubiVersion> active_wubi_versions(const Engine& engine) {
    return active_wubi_versions(settings_snapshot(engine));
}

// Rests on the numbering of InputMode: the modes below 3 must be exactly the Wubi ones. The mixed
// mode does not count, although it shows a Wubi row.
bool is_wubi_mode(const EngineSettings& settings) { return static_cast<std::int32_t>(settings.input_mode) < 3; }

bool is_wubi_mode(const Engine& engine) { return is_wubi_mode(settings_snapshot(engine)); }

// The mode is stored and the settings copied under one lock, so the versions chosen below belong
// to this mode even if another writer follows. The lock is released before any build starts.
void ensure_wubi_full_code_tables(Engine& engine, std::int32_t input_mode) {
    EngineSettings now;
    {
        std::unique_lock lock(engine.settings->lock);
        engine.settings->values.input_mode = input_mode_from(input_mode);
        now = engine.settings->values;
    }
    for (WubiVersion v : active_wubi_versions(now)) {
        if (!engine.wubi_full_codes->slot(v).built_or_building()) {
            spawn_wubi_full_code_build(engine.wubi_full_codes, engine.store, v);
        }
    }
}

const CharCodeTable* wubi_full_code_table(Engine& engine, WubiVersion version) {
    return wubi_full_code_table(*engine.wubi_full_codes, *engine.store, version);
}

// ---- learned counts ----

std::uint32_t get_word_count(const Engine& engine, std::string_view code, std::string_view word) {
    std::lock_guard lock(engine.frequency_cache.mutex);
    return cache_count(engine.frequency_cache.cache, code, word);
}

// get_word_count and this function lock separately, so reading a count and writing it back through
// the two is not one atomic step.
void set_word_count(Engine& engine, std::string_view code, std::string_view word, std::uint32_t count) {
    std::lock_guard lock(engine.frequency_cache.mutex);
    cache_set_count(engine.frequency_cache.cache, code, word, count);
}

std::size_t frequency_cache_len(const Engine& engine) {
    std::lock_guard lock(engine.frequency_cache.mutex);
    return engine.frequency_cache.cache.size();
}

// One lock covers the whole span, so other users of the cache lock see either none or all of the
// merged records.
void merge_into_frequency_cache(Engine& engine, std::span<const UserFrequencyEntry> records) {
    std::lock_guard lock(engine.frequency_cache.mutex);
    cache_merge(engine.frequency_cache.cache, records);
}

LearnSender clone_learn_sender(const Engine& engine) { return engine.learn_sender; }

}  // namespace zelm
