#include "engine/learning.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_set>
#include <span>
#include <utility>
#include <vector>

#include "config/accessors.h"
#include "dict/code_words.h"
#include "dict/encoding.h"
#include "dict/lookup.h"
#include "dict/usage.h"
#include "platform/clock.h"
#include "util/log.h"
#include "util/utf8.h"
#include "wubi/word_code.h"

namespace zelm {

namespace {

enum class SourceClass { Wubi, Pinyin, Phrase };

// Where a commit came from, asked of the store only when some source is switched off.
// Fuzzy is never told apart: a fuzzy spelling's word counts as a phrase.
SourceClass source_class(const Engine& engine, std::string_view code, std::string_view word,
                         const LearnSources& sources) {
    if (sources.wubi && sources.pinyin && sources.fuzzy && sources.phrase) return SourceClass::Phrase;
    if (is_wubi_key_code(code)) {
        const DictStorage& store = *engine.store;
        auto txn = store.env.begin_read();
        if (txn && (code_lists_word(*txn, store.wubi86, code, word) || code_lists_word(*txn, store.wubi98, code, word))) {
            return SourceClass::Wubi;
        }
    }
    for (const Candidate& c : lookup_pinyin_with_tone(*engine.store, code, false)) {
        if (c.text == word) return SourceClass::Pinyin;
    }
    return SourceClass::Phrase;
}

bool source_on(SourceClass source, const LearnSources& sources) {
    switch (source) {
        case SourceClass::Wubi:
            return sources.wubi;
        case SourceClass::Pinyin:
            return sources.pinyin;
        case SourceClass::Phrase:
            break;
    }
    return sources.phrase;
}

bool type_on(WordType type, const LearnWordTypes& types) {
    switch (type) {
        case WordType::SingleChar:
            return types.single_char;
        case WordType::TwoChar:
            return types.two_char;
        case WordType::Idiom:
            return types.idiom;
        case WordType::MultiChar:
            break;
    }
    return types.multi_char;
}

void log_tombstone_failure(std::string_view text, const std::string& error) {
    log_line("[FREQ] ", std::string(text) + error);
}

void record_word_usage_with(Engine& engine, std::string_view code, std::string_view word,
                            const FrequencyConfig& frequency) {
    if (!learning_filter(engine, code, word, frequency)) return;
    bool due = false;
    {
        std::lock_guard lock(engine.frequency_cache.mutex);
        cache_record_use(engine.frequency_cache.cache, code, word);
        due = engine.frequency_cache.cache.dirty_size() >= frequency.storage.dirty_threshold;
    }
    if (due) flush_frequency_cache(engine);
}

}  // namespace

WordType classify_word_type(std::string_view word) {
    const std::u32string chars = utf8::to_u32(word);
    switch (chars.size()) {
        case 1:
            return WordType::SingleChar;
        case 2:
            return WordType::TwoChar;
        case 4:
            if (std::all_of(chars.begin(), chars.end(), [](char32_t c) { return c >= 0x4E00 && c <= 0x9FFF; })) {
                return WordType::Idiom;
            }
            break;
        default:
            break;
    }
    return WordType::MultiChar;
}

bool learning_filter(const Engine& engine, std::string_view code, std::string_view word) {
    return learning_filter(engine, code, word, get_frequency_config());
}

bool learning_filter(const Engine& engine, std::string_view code, std::string_view word,
                     const FrequencyConfig& frequency) {
    if (!engine.learning_on) return false;
    if (frequency.order == FrequencyOrder::Fixed) return false;
    // Checked before the source, which may cost lookups; the answer is the same.
    if (!frequency.enabled) return false;
    if (!source_on(source_class(engine, code, word, frequency.learn_sources), frequency.learn_sources)) return false;
    if (!type_on(classify_word_type(word), frequency.learn_word_types)) return false;
    if (const auto& rules = frequency.code_length_rules) {
        if (rules->min_code_length && code.size() < *rules->min_code_length) return false;
        if (rules->max_code_length && code.size() > *rules->max_code_length) return false;
    }
    const auto& blocked = frequency.special_rules.blocked_words;
    return std::find(blocked.begin(), blocked.end(), word) == blocked.end();
}

void record_word_usage(Engine& engine, std::string_view code, std::string_view word) {
    record_word_usage_with(engine, code, word, get_frequency_config());
}

void flush_frequency_cache(Engine& engine) {
    apply_usage_tombstones(engine);

    // Key presses wait for the engine lock while this runs: the cache hands its dirty set
    // over in one step, and the items are made from it after the cache lock is let go.
    FrequencyCache::Taken taken;
    {
        std::lock_guard lock(engine.frequency_cache.mutex);
        if (engine.frequency_cache.cache.dirty_size() == 0) return;
        taken = engine.frequency_cache.cache.take_dirty_set();
    }
    std::vector<FrequencyBatchItem> records = std::move(taken).items();
    // The reset the cache has followed: the store drops counts from before a later one.
    for (auto& r : records) r.known_reset_at = engine.applied_change.reset_at;
    {
        // What the engine has applied decides whether the store may cap a count: a deletion
        // the cache has already followed must not lower a use made after it.
        std::lock_guard lock(engine.applied_tombstones.mutex);
        const auto& applied = engine.applied_tombstones.deleted_at;
        if (!applied.empty()) {
            std::string key;
            for (auto& r : records) {
                // One buffer for every key: no allocation per record.
                key.assign(r.code);
                key.push_back(':');
                key.append(r.word);
                auto it = applied.find(key);
                if (it != applied.end()) r.applied_deleted_at = it->second;
            }
        }
    }
    // A writer that has ended drops the batch; the counts stay in the cache.
    (void)engine.learn_sender.send(FrequencyBatch{std::move(records)});
}

namespace {

// Whether `version` comes after `applied`, counting as the store does (wrapping): a
// version at most half the range ahead is later.
bool version_after(std::uint32_t version, std::uint32_t applied) {
    return static_cast<std::int32_t>(version - applied) > 0;
}

// The tombstones of the engine's own forgets that lead from the applied version to
// `version`, when they alone do; none when another program changed the tombstones in
// between (its version is missing from the run) or the run does not reach that far.
std::optional<std::vector<UsageTombstoneEntry>> own_forgets_up_to(const Engine& engine,
                                                                  std::span<const CommittedForget> forgets,
                                                                  std::uint32_t version) {
    std::vector<UsageTombstoneEntry> out;
    std::uint32_t reached = engine.applied_usage_version;
    for (const CommittedForget& f : forgets) {
        if (reached == version) break;
        if (!version_after(f.version, reached)) continue;  // a full pass has read it already
        if (f.version != reached + 1) return std::nullopt;
        out.push_back(UsageTombstoneEntry{f.key, f.deleted_at, false});
        reached = f.version;
    }
    if (reached != version) return std::nullopt;
    return out;
}

// Every tombstone of the store that the engine has not applied, with the version read
// together with them.
Result<std::pair<std::vector<UsageTombstoneEntry>, std::uint32_t>> unapplied_tombstones(Engine& engine) {
    std::vector<UsageTombstoneEntry> fresh;
    std::lock_guard lock(engine.applied_tombstones.mutex);
    const auto& applied = engine.applied_tombstones.deleted_at;
    auto version = for_each_usage_tombstone(*engine.store, [&](std::string_view key, std::uint64_t deleted_at) {
        auto it = applied.find(key);
        // A key deleted again since (another time) is new again.
        if (it == applied.end() || it->second != deleted_at) {
            fresh.push_back(UsageTombstoneEntry{std::string(key), deleted_at, false});
        }
    });
    if (!version) return fail(version.error());
    return std::pair{std::move(fresh), *version};
}

}  // namespace

void apply_usage_tombstones(Engine& engine) {
    const DictStorage& store = *engine.store;
    auto version = get_usage_deleted_version(store);
    if (!version) {
        log_tombstone_failure("读删除记录失败，下次再跟：", version.error());
        return;
    }
    if (*version == engine.applied_usage_version) return;

    // The engine's own forgets, as its learn writer committed them: when they are all that
    // changed, their tombstones are the new ones and the store's thousands of others need
    // not be read.
    std::vector<CommittedForget> own = engine.own_forgets->take();
    auto put_back_after = [&](std::uint32_t reached) {
        std::erase_if(own, [&](const CommittedForget& f) { return !version_after(f.version, reached); });
        engine.own_forgets->put_back(std::move(own));
    };
    std::vector<UsageTombstoneEntry> fresh;
    std::uint32_t reached = *version;
    if (auto mine = own_forgets_up_to(engine, own, *version)) {
        std::lock_guard lock(engine.applied_tombstones.mutex);
        const auto& applied = engine.applied_tombstones.deleted_at;
        for (auto& t : *mine) {
            auto it = applied.find(t.key);
            if (it == applied.end() || it->second != t.deleted_at) fresh.push_back(std::move(t));
        }
    } else {
        auto listed = unapplied_tombstones(engine);
        if (!listed) {
            put_back_after(engine.applied_usage_version);
            log_tombstone_failure("读删除记录失败，下次再跟：", listed.error());
            return;
        }
        fresh = std::move(listed->first);
        reached = listed->second;
    }

    if (!fresh.empty()) {
        std::vector<std::string> keys;
        keys.reserve(fresh.size());
        for (const auto& t : fresh) keys.push_back(t.key);
        auto records = read_tombstoned_frequencies(store, keys);
        if (!records) {
            // The version stays behind, so the next pass tries these again.
            put_back_after(engine.applied_usage_version);
            log_tombstone_failure("读删除记录对应的词频失败，下次再跟：", records.error());
            return;
        }

        std::lock_guard lock(engine.frequency_cache.mutex);
        FrequencyCache& cache = engine.frequency_cache.cache;
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            const auto split = split_usage_key(fresh[i].key);
            if (!split) continue;  // not a key of ours; it still counts as applied
            const std::string_view code = split->code;
            const std::string_view word = split->word;
            const auto entry = cache.find(code, word);
            if (const auto& record = (*records)[i]) {
                if (entry && entry->last_used > record->last_used) {
                    // Used here after the store's record was written: the uses since then are
                    // not the store's to take back. The record's count (a used word has at
                    // least 1) with this use's time, still to be written.
                    cache.put(code, word, FrequencyEntry{std::max<std::uint32_t>(record->use_count, 1), entry->last_used},
                              FrequencyCache::Mark::Set);
                } else {
                    cache_remove(cache, code, word, FrequencyEntry{record->use_count, record->last_used});
                }
            } else if (entry && entry->last_used > fresh[i].deleted_at) {
                // Used again after the deletion: one use survives it.
                cache_set_count(cache, code, word, 1);
            } else {
                cache_remove(cache, code, word, std::nullopt);
            }
            cache.publish_current(code, word);
        }
    }

    {
        std::lock_guard lock(engine.applied_tombstones.mutex);
        auto& applied = engine.applied_tombstones.deleted_at;
        for (auto& t : fresh) applied[std::move(t.key)] = t.deleted_at;
    }
    engine.applied_usage_version = reached;
    put_back_after(reached);
}

namespace {

std::uint32_t one_more(std::uint32_t count) {
    return count == std::numeric_limits<std::uint32_t>::max() ? count : count + 1;
}

// One key when the engine follows the store's changes. `stored` is the store's record,
// `reset_at` the time of a reset the cache has not followed yet.
void follow_key(FrequencyCache& cache, std::string_view code, std::string_view word,
                std::optional<FrequencyEntry> stored, std::optional<std::uint64_t> reset_at) {
    const auto entry = cache.find(code, word);
    if (!entry) {
        if (stored) cache.put(code, word, *stored, FrequencyCache::Mark::Clear);
        return;
    }
    const bool dirty = cache.is_dirty(code, word);
    if (reset_at && entry->last_used <= *reset_at) {
        // Counted before the reset: the store's count after it stands.
        if (!stored) {
            cache.erase(code, word);
        } else if (*entry != *stored || dirty) {
            cache.put(code, word, *stored, FrequencyCache::Mark::Clear);
        }
        return;
    }
    if (!stored) {
        // Used after a reset and not written yet: its uses since count once.
        if (reset_at) {
            cache.put(code, word, FrequencyEntry{std::min<std::uint32_t>(entry->count, 1), entry->last_used},
                      FrequencyCache::Mark::Set);
        }
        return;
    }
    if (entry->last_used > stored->last_used) {
        // A use the store does not have yet (waiting for the flush, or on its way): it
        // counts on top of the store's count, whatever changed it. Written as it stands.
        const std::uint32_t count = reset_at ? one_more(stored->count) : std::max(entry->count, one_more(stored->count));
        cache.put(code, word, FrequencyEntry{count, entry->last_used}, FrequencyCache::Mark::Set);
        return;
    }
    if (reset_at) {
        // The store has every use of it since the reset. A lowering still waiting was made
        // from a count that may date from before the reset: the store's count stands.
        if (*entry != *stored || dirty) cache.put(code, word, *stored, FrequencyCache::Mark::Clear);
        return;
    }
    // Raised elsewhere (an import, another device's records): the larger count and the
    // later time, as a sync merge takes them.
    const FrequencyEntry merged{std::max(entry->count, stored->count), std::max(entry->last_used, stored->last_used)};
    if (merged != *entry) cache.put(code, word, merged, FrequencyCache::Mark::Keep);
}

struct KeyViewHash {
    std::size_t operator()(const std::pair<std::string_view, std::string_view>& k) const noexcept {
        return std::hash<std::string_view>{}(k.first) * 31 + std::hash<std::string_view>{}(k.second);
    }
};

}  // namespace

void follow_usage_changes(Engine& engine) {
    const DictStorage& store = *engine.store;
    auto mark = get_usage_change_mark(store);
    if (!mark) {
        log_tombstone_failure("读词频变更标记失败，下次再跟：", mark.error());
        return;
    }
    if (*mark == engine.applied_change) return;
    // Read outside the cache lock: key presses wait for the engine lock, not for this read
    // and the cache at once.
    auto marked = read_marked_user_frequencies(store);
    if (!marked) {
        log_tombstone_failure("读词频变更标记失败，下次再跟：", marked.error());
        return;
    }
    std::optional<std::uint64_t> reset_at;
    if (marked->mark.reset_at != engine.applied_change.reset_at) reset_at = marked->mark.reset_at;
    {
        std::lock_guard lock(engine.frequency_cache.mutex);
        FrequencyCache& cache = engine.frequency_cache.cache;
        for (const UserFrequencyEntry& r : marked->records) {
            follow_key(cache, r.code, r.word, FrequencyEntry{r.use_count, r.last_used}, reset_at);
        }
        if (reset_at) {
            // The entries the store has no record of: a reset takes back theirs too.
            std::unordered_set<std::pair<std::string_view, std::string_view>, KeyViewHash> stored;
            stored.reserve(marked->records.size());
            for (const UserFrequencyEntry& r : marked->records) stored.emplace(r.code, r.word);
            std::vector<std::pair<std::string, std::string>> unstored;
            cache.for_each([&](std::string_view code, std::string_view word, const FrequencyEntry&) {
                if (!stored.contains({code, word})) unstored.emplace_back(code, word);
            });
            for (const auto& [code, word] : unstored) follow_key(cache, code, word, std::nullopt, reset_at);
        }
    }
    engine.applied_change = marked->mark;
}

void usage_changes_merged(Engine& engine, const UsageChangeMark& mark) {
    if (mark.reset_at == engine.applied_change.reset_at) engine.applied_change = mark;
}

void forget_word_usage(Engine& engine, std::string_view code, std::string_view word) {
    std::erase_if(engine.recent_commits, [&](const RecentCommit& c) { return c.code == code && c.word == word; });
    {
        std::lock_guard lock(engine.frequency_cache.mutex);
        cache_remove(engine.frequency_cache.cache, code, word, std::nullopt);
        // The preheat cache may hold the store's count of a word this cache never loaded.
        engine.frequency_cache.cache.publish_current(code, word);
    }
    // With the time of the forget: written late (after a failed commit), it still takes
    // back only the uses made before it.
    (void)engine.learn_sender.send(ForgetUsage{std::string(code), std::string(word), platform::unix_now_secs()});
}

bool promote_candidate(Engine& engine, std::string_view code, std::string_view word,
                       std::span<const std::string> competitors) {
    if (!engine.learning_on) return false;
    if (auto frequency = read_frequency_config(); frequency && !frequency->in_row_promotion.enabled) return false;
    {
        std::lock_guard lock(engine.frequency_cache.mutex);
        FrequencyCache& cache = engine.frequency_cache.cache;
        std::uint32_t highest = 0;
        for (const auto& w : competitors) highest = std::max(highest, cache_count(cache, code, w));
        // Above a competitor at the top of the range is out of reach: level with it.
        const std::uint32_t count = highest == std::numeric_limits<std::uint32_t>::max() ? highest : highest + 1;
        cache_set(cache, code, word, count);
    }
    flush_frequency_cache(engine);
    return true;
}

void record_commit_usage(Engine& engine, std::string_view code, std::string_view word,
                         std::span<const std::string> competitors) {
    if (code.empty() || !engine.learning_on) return;
    const FrequencyConfig frequency = get_frequency_config();
    if (frequency.order == FrequencyOrder::Fixed) return;
    for (const auto& competitor : competitors) {
        const std::uint32_t c = get_word_count(engine, code, competitor);
        if (c > 0) set_word_count(engine, code, competitor, c - 1);
    }
    record_word_usage_with(engine, code, word, frequency);
}

}  // namespace zelm
