// The preheat cache in front of a real store: frequency reads, the Wubi hot words and
// the edition that the configuration chooses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/reader_slots.h"
#include "config/accessors.h"
#include "config/manager.h"
#include "dict/frequency.h"
#include "dict/preheat_reads.h"
#include "dict/usage.h"
#include "support/store_fixture.h"

namespace zelm {
namespace {


using PreheatStore = testing::ColdCacheStoreTest;

TEST_F(PreheatStore, StaticFrequencyFromTheCacheOnlyWhileEnabled) {
    fx_.put_freq("的", 100);
    auto cache = preheat_cache();
    cache->static_freq.insert("的", 555);
    EXPECT_EQ(cached_static_frequency(store(), "的"), 555u);
    cache->enabled = false;
    EXPECT_EQ(cached_static_frequency(store(), "的"), 100u);
    cache->enabled = true;
    EXPECT_EQ(cached_static_frequency(store(), "了"), std::nullopt);  // neither holds it
    fx_.put_freq("了", 7);
    EXPECT_EQ(cached_static_frequency(store(), "了"), 7u);  // a cache miss reads the store
}

// The batch read shares one transaction for the cache's misses; word by word it must
// give what the single read gives, whether the cache is on or off, holds a word or not.
TEST_F(PreheatStore, BatchStaticFrequenciesAgreeWithSingleReads) {
    fx_.put_freq("的", 100);    // store and cache, with different values
    fx_.put_freq("了", 7);      // store only
    fx_.put_freq("是", 0);      // a stored zero is a value
    fx_.put(store().freq_db, "坏", "xyz");  // not a 32-bit number: absent
    auto cache = preheat_cache();
    cache->static_freq.insert("的", 555);
    cache->static_freq.insert("人", 9);  // cache only
    const std::vector<std::string> words = {"的", "了", "人", "无", "是", "坏", "的", "", "了"};
    for (bool enabled : {true, false}) {
        cache->enabled = enabled;
        auto batch = cached_static_frequencies(store(), words);
        ASSERT_EQ(batch.size(), words.size());
        for (std::size_t i = 0; i < words.size(); ++i)
            EXPECT_EQ(batch[i], cached_static_frequency(store(), words[i])) << words[i] << " enabled " << enabled;
    }
    cache->enabled = true;
    EXPECT_EQ(cached_static_frequencies(store(), words)[0], 555u);
    EXPECT_EQ(cached_static_frequencies(store(), words)[1], 7u);
    EXPECT_TRUE(cached_static_frequencies(store(), {}).empty());
}

// A run fills the maps stage by stage from the store; from then on the per-key reads
// answer from memory even when the store has moved on.
TEST_F(PreheatStore, AfterARunTheCacheAnswersBeforeTheStore) {
    fx_.put(store().user_frequency, "ni:你", serialize_frequency_record({3, 10}));
    fx_.put_freq("你", 50);
    fx_.put_words(store().wubi86, "wq", {"你"});

    auto cache = preheat_cache();
    ASSERT_TRUE(cache->try_start_run());
    ASSERT_FALSE(cache->should_stop());
    for (const auto& e : list_user_frequencies(store())) preheat_insert(cache->user_freq, e.code, e.word, e.use_count);
    cache->publish_stage(PREHEAT_STAGE_USER_FREQ);
    ASSERT_FALSE(cache->should_stop());
    for (const auto& wc : load_static_frequencies(store())) cache->static_freq.insert_or_assign(wc.word, wc.count);
    cache->publish_stage(PREHEAT_STAGE_STATIC_FREQ);
    ASSERT_FALSE(cache->should_stop());
    for (auto& list : read_wubi_hot_words(store(), 4, 86)) cache->wubi_hot.insert_or_assign(list.code, list.words);
    cache->publish_stage(PREHEAT_STAGE_WUBI_HOT);
    cache->finish_run();

    // The store changes behind the cache's back.
    fx_.put(store().user_frequency, "ni:你", serialize_frequency_record({8, 20}));
    fx_.put_freq("你", 60);

    EXPECT_EQ(cached_use_count(store(), "ni", "你"), 3u);
    EXPECT_EQ(cached_static_frequency(store(), "你"), 50u);
    EXPECT_EQ(cache->preheated_static_frequency("你"), 50u);
    std::vector<HotWord> hot;
    ASSERT_TRUE(cache->wubi_hot.find(std::string("wq"), hot));
    EXPECT_EQ(hot, (std::vector<HotWord>{{"你", "wq", 50}}));

    // After a reset the store answers again.
    reset_preheat_cache(*cache);
    EXPECT_EQ(cached_use_count(store(), "ni", "你"), 8u);
    EXPECT_EQ(cached_static_frequency(store(), "你"), 60u);
    EXPECT_EQ(cache->preheated_static_frequency("你"), std::nullopt);
}

TEST_F(PreheatStore, HotWordsOfShortCodesMostFrequentFirst) {
    fx_.put_words(store().wubi86, "a", {"工"});
    fx_.put_words(store().wubi86, "aa", {"式", "工工", "戒", "", "藏"});
    fx_.put_words(store().wubi86, "aaa", {"工"});  // longer than the limit
    fx_.put_words(store().wubi86, "b", {""});      // only an empty piece: no list
    fx_.put_words(store().wubi98, "a", {"工"});
    fx_.put_freq("式", 10);
    fx_.put_freq("戒", 30);
    fx_.put_freq("工", 99);
    fx_.put(store().freq_db, "藏", "x");  // unreadable: counts 1
    const std::vector<HotWordList> expected = {
        {"a", {{"工", "a", 99}}},
        {"aa", {{"戒", "aa", 30}, {"式", "aa", 10}, {"工工", "aa", 1}, {"藏", "aa", 1}}},
    };
    EXPECT_EQ(read_wubi_hot_words(store(), 2, 86), expected);
    EXPECT_EQ(read_wubi_hot_words(store(), 0, 86), std::vector<HotWordList>{});
    EXPECT_EQ(read_wubi_hot_words(store(), 4, 98), (std::vector<HotWordList>{{"a", {{"工", "a", 99}}}}));
}

// While no read transaction can start, a word the cache holds is still answered from it,
// a miss gives none with the frequency read's log line, and the hot words are empty.
TEST_F(PreheatStore, ReadsWhenNoReadTransactionCanStart) {
    fx_.put_freq("的", 100);
    fx_.put_freq("了", 7);
    fx_.put_words(store().wubi86, "a", {"工"});
    preheat_cache()->static_freq.insert("的", 555);
    auto held = testing_support::take_every_reader_slot(store().env);
    ASSERT_FALSE(held.empty());

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(cached_static_frequency(store(), "的"), 555u);
    EXPECT_EQ(cached_static_frequency(store(), "了"), std::nullopt);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(log.starts_with("[get_frequency] read_txn error: ")) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_TRUE(read_wubi_hot_words(store(), 4, 86).empty());

    held.clear();
    EXPECT_EQ(cached_static_frequency(store(), "了"), 7u);
    EXPECT_EQ(read_wubi_hot_words(store(), 4, 86).size(), 1u);
}

// ---- the edition the configuration chooses ----

class PreheatEdition : public PreheatStore {
protected:
    void SetUp() override {
        PreheatStore::SetUp();
        config::reset_for_tests();
        config_dir_ = fx_.folder() / "config";
        std::filesystem::create_directories(config_dir_);
    }
    void TearDown() override {
        config::reset_for_tests();
        PreheatStore::TearDown();
    }
    void configure(std::vector<std::string> modes, WubiVersion version) {
        ASSERT_TRUE(config::init(config_dir_));
        ASSERT_TRUE(set_enabled_modes(std::move(modes)));
        ASSERT_TRUE(set_mixed_mode_wubi_version(version));
    }
    std::filesystem::path config_dir_;
};

TEST_F(PreheatEdition, WithoutConfigurationItIsWubi86) { EXPECT_EQ(preheat_wubi_edition(), 86); }

TEST_F(PreheatEdition, MixedModeFollowsItsWubiVersion) {
    configure({"pinyin", "mixed"}, WubiVersion::Wubi98);
    EXPECT_EQ(preheat_wubi_edition(), 98);
    fx_.put_words(store().wubi86, "a", {"工"});
    fx_.put_words(store().wubi98, "b", {"子"});
    ::testing::internal::CaptureStderr();
    const auto hot = load_wubi_hot_words(store(), 4);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[PREHEAT] 加载五笔热词: use_wubi86=false, max_code_len=4\n");
    EXPECT_EQ(hot, (std::vector<HotWordList>{{"b", {{"子", "b", 1}}}}));
}

TEST_F(PreheatEdition, Wubi86WinsOverWubi98) {
    configure({"wubi98", "wubi86"}, WubiVersion::Wubi98);
    EXPECT_EQ(preheat_wubi_edition(), 86);
    fx_.put_words(store().wubi86, "a", {"工"});
    fx_.put_words(store().wubi98, "b", {"子"});
    ::testing::internal::CaptureStderr();
    const auto hot = load_wubi_hot_words(store(), 2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[PREHEAT] 加载五笔热词: use_wubi86=true, max_code_len=2\n");
    EXPECT_EQ(hot, (std::vector<HotWordList>{{"a", {{"工", "a", 1}}}}));
}

TEST_F(PreheatEdition, Wubi98ModeAlone) {
    configure({"pinyin", "wubi98"}, WubiVersion::Wubi86);
    EXPECT_EQ(preheat_wubi_edition(), 98);
}

TEST_F(PreheatEdition, NoWubiModeAndMixedWubi86) {
    configure({"pinyin"}, WubiVersion::Wubi86);
    EXPECT_EQ(preheat_wubi_edition(), 86);
}

}  // namespace
}  // namespace zelm
