#pragma once
// An engine over a store with a few Wubi and pinyin codes, for the tests of learning,
// selection and word making; with readers for what the learn writer left in the store.
//
// The character codes (the same in both Wubi editions, so a word's code is the same in
// each): 中 khk, 国 lgyi, 大 dddd, 学 ipbf, 你 wqiy, 好 vbg, 人 wwww, 民 nav, 王 gggg,
// 伟 wfnh. Table words: Wubi 86 lists 中国 under khlg and 你好 under wqvb (and 你 under
// "ni", a code that is also a pinyin spelling); Wubi 98 lists only the characters. The
// pinyin table lists 你好 under nihao.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dict/encoding.h"
#include "dict/usage.h"
#include "dict/usage_record.h"
#include "engine/learning.h"
#include "engine/selection.h"
#include "support/engine_fixture.h"

namespace zelm::testing {

struct CharCode {
    std::string_view ch;
    std::string_view code;
};

inline constexpr CharCode FIXTURE_CHAR_CODES[] = {
    {"中", "khk"},  {"国", "lgyi"}, {"大", "dddd"}, {"学", "ipbf"}, {"你", "wqiy"},
    {"好", "vbg"},  {"人", "wwww"}, {"民", "nav"},  {"王", "gggg"}, {"伟", "wfnh"},
};

class LearningTest : public EngineTest {
protected:
    static void put_words(lmdb::WriteTxn& txn, const lmdb::Db& db, std::string_view code,
                          std::initializer_list<std::string_view> words) {
        std::vector<std::string> list(words.begin(), words.end());
        ASSERT_TRUE(txn.put(db, code, join_word_list(list)));
    }

    // The fixture tables; `more` writes further records in the same transaction.
    template <class F>
    void fill_tables(F&& more) {
        prepare_store([&](const DictStorage& store, lmdb::WriteTxn& txn) {
            for (const auto& [ch, code] : FIXTURE_CHAR_CODES) {
                put_words(txn, store.wubi86, code, {ch});
                put_words(txn, store.wubi98, code, {ch});
            }
            put_words(txn, store.wubi86, "khlg", {"中国"});
            put_words(txn, store.wubi86, "wqvb", {"你好"});
            put_words(txn, store.wubi86, "ni", {"你"});
            put_words(txn, store.pinyin, "nihao", {"你好"});
            more(store, txn);
        });
    }
    void fill_tables() {
        fill_tables([](const DictStorage&, lmdb::WriteTxn&) {});
    }

    // Fills the tables, loads `config` (none: no configuration), opens the engine and
    // applies the configuration to it.
    Engine& open_configured(const std::optional<std::string>& config) {
        if (config) configure(*config);
        Engine& e = open();
        reload_engine_config(e);
        return e;
    }

    // Applies a new configuration to the open engine.
    void reconfigure(const std::string& config) {
        configure(config);
        reload_engine_config(*engine_);
    }

public:
    // The readers: public, so that the checks of a table of cases can use them.
    std::optional<FrequencyRecord> stored_record(std::string_view key) const {
        auto txn = engine_->store->env.begin_read();
        if (!txn) return std::nullopt;
        auto v = txn->get(engine_->store->user_frequency, key);
        if (!v || !*v) return std::nullopt;
        auto r = read_frequency_record(**v);
        return r ? std::optional<FrequencyRecord>(*r) : std::nullopt;
    }

    std::optional<UsageTombstone> stored_tombstone(std::string_view key) const {
        auto txn = engine_->store->env.begin_read();
        if (!txn) return std::nullopt;
        auto v = txn->get(engine_->store->usage_deleted, key);
        if (!v || !*v) return std::nullopt;
        auto t = read_usage_tombstone(**v);
        return t ? std::optional<UsageTombstone>(*t) : std::nullopt;
    }

    std::optional<std::string> stored_value(const lmdb::Db& db, std::string_view key) const {
        auto txn = engine_->store->env.begin_read();
        if (!txn) return std::nullopt;
        auto v = txn->get(db, key);
        if (!v || !*v) return std::nullopt;
        return std::string(**v);
    }

    // The word's static frequency in the store (raised by one per learned commit).
    std::optional<std::uint32_t> stored_frequency(std::string_view word) const {
        auto v = stored_value(engine_->store->freq_db, word);
        if (!v) return std::nullopt;
        auto d = decode_u32(*v);
        return d ? std::optional<std::uint32_t>(*d) : std::nullopt;
    }

protected:
    // Everything sent so far is committed.
    void wait_writer() const { flush_learn_writer(engine_->learn_sender); }

    // Writes tombstones through a write transaction of the engine's store, raising the
    // version as a forget, a sync merge or zelm-prefs would.
    void write_tombstones(const std::vector<std::string>& keys, std::uint64_t deleted_at) const {
        auto txn = engine_->store->env.begin_write();
        ASSERT_TRUE(txn) << txn.error();
        ASSERT_TRUE(record_tombstones(*engine_->store, *txn, keys, UsageTombstone{deleted_at, false}));
        ASSERT_TRUE(txn->commit());
    }

    void write_record(std::string_view key, std::uint32_t count, std::uint64_t last_used) const {
        auto txn = engine_->store->env.begin_write();
        ASSERT_TRUE(txn) << txn.error();
        ASSERT_TRUE(txn->put(engine_->store->user_frequency, key, serialize_frequency_record({count, last_used})));
        ASSERT_TRUE(txn->commit());
    }

public:
    std::optional<FrequencyEntry> cached(std::string_view code, std::string_view word) const {
        std::lock_guard lock(engine_->frequency_cache.mutex);
        return cache_entry(engine_->frequency_cache.cache, code, word);
    }
    bool dirty(std::string_view code, std::string_view word) const {
        std::lock_guard lock(engine_->frequency_cache.mutex);
        return engine_->frequency_cache.cache.is_dirty(code, word);
    }
    std::size_t dirty_count() const {
        std::lock_guard lock(engine_->frequency_cache.mutex);
        return engine_->frequency_cache.cache.dirty_size();
    }
protected:
    void put_cached(std::string_view code, std::string_view word, FrequencyEntry entry, bool mark_dirty) const {
        std::lock_guard lock(engine_->frequency_cache.mutex);
        engine_->frequency_cache.cache.put(code, word, entry,
                                           mark_dirty ? FrequencyCache::Mark::Set : FrequencyCache::Mark::Clear);
    }
};

}  // namespace zelm::testing
