// The process-wide preheat cache: its maps, its flags and its stage protocol.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dict/preheat_cache.h"

namespace zelm {
namespace {

TEST(PreheatCache, IsOneObjectForTheWholeProcess) {
    std::vector<std::shared_ptr<PreheatCache>> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = preheat_cache(); });
    for (auto& t : threads) t.join();
    for (const auto& p : seen) EXPECT_EQ(p.get(), seen[0].get());
}

TEST(PreheatCache, LookupAndInsertUseTheCodeColonWordKey) {
    PreheatCache cache;
    EXPECT_EQ(preheat_lookup(cache.user_freq, "wqvb", "你好"), std::nullopt);
    preheat_insert(cache.user_freq, "wqvb", "你好", 3);
    EXPECT_EQ(preheat_lookup(cache.user_freq, "wqvb", "你好"), 3u);
    std::uint32_t raw = 0;
    EXPECT_TRUE(cache.user_freq.find(std::string("wqvb:你好"), raw));
    preheat_insert(cache.user_freq, "wqvb", "你好", 0);  // replaces
    EXPECT_EQ(preheat_lookup(cache.user_freq, "wqvb", "你好"), 0u);
    // A word holding a colon stays distinct from a longer code.
    preheat_insert(cache.user_freq, "a", "b:c", 5);
    EXPECT_EQ(preheat_lookup(cache.user_freq, "a", "b:c"), 5u);
    EXPECT_EQ(preheat_lookup(cache.user_freq, "a:b", "c"), 5u);  // same key by construction
    EXPECT_EQ(preheat_lookup(cache.user_freq, "a", "b"), std::nullopt);
}

TEST(PreheatCache, ResetEmptiesEveryMapAndStageButKeepsEnabled) {
    PreheatCache cache;
    cache.enabled = false;
    preheat_insert(cache.user_freq, "a", "工", 1);
    cache.static_freq.insert("工", 7);
    cache.wubi_hot.insert("a", std::vector<HotWord>{{"工", "a", 7}});
    cache.publish_stage(PREHEAT_STAGE_WUBI_HOT);
    reset_preheat_cache(cache);
    EXPECT_EQ(cache.stage.load(), 0u);
    EXPECT_EQ(cache.user_freq.size(), 0u);
    EXPECT_EQ(cache.static_freq.size(), 0u);
    EXPECT_EQ(cache.wubi_hot.size(), 0u);
    EXPECT_FALSE(cache.enabled.load());
}

TEST(PreheatCache, StageOnlyRisesUntilReset) {
    PreheatCache cache;
    cache.publish_stage(2);
    cache.publish_stage(1);
    EXPECT_EQ(cache.stage.load(), 2u);
    cache.publish_stage(3);
    EXPECT_EQ(cache.stage.load(), 3u);
}

TEST(PreheatCache, OneRunAtATimeAndOnlyWhileEnabled) {
    PreheatCache cache;
    cache.enabled = false;
    EXPECT_FALSE(cache.try_start_run());
    EXPECT_FALSE(cache.is_preheating.load());

    cache.enabled = true;
    cache.cancel_requested = true;
    ASSERT_TRUE(cache.try_start_run());
    EXPECT_TRUE(cache.is_preheating.load());
    EXPECT_FALSE(cache.cancel_requested.load());  // the starter clears an old request
    EXPECT_FALSE(cache.try_start_run());           // a second start finds one running
    cache.cancel_requested = true;
    EXPECT_TRUE(cache.should_stop());
    cache.finish_run();
    EXPECT_FALSE(cache.is_preheating.load());
    EXPECT_TRUE(cache.try_start_run());
    cache.finish_run();
}

TEST(PreheatCache, ManyStartersGetExactlyOneRun) {
    PreheatCache cache;
    std::atomic<int> started{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            if (cache.try_start_run()) started.fetch_add(1);
        });
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(started.load(), 1);
}

TEST(PreheatCache, StaticFrequenciesCountOnlyFromStageTwo) {
    PreheatCache cache;
    cache.static_freq.insert("的", 900);
    EXPECT_EQ(cache.preheated_static_frequency("的"), std::nullopt);
    cache.publish_stage(PREHEAT_STAGE_USER_FREQ);
    EXPECT_EQ(cache.preheated_static_frequency("的"), std::nullopt);
    cache.publish_stage(PREHEAT_STAGE_STATIC_FREQ);
    EXPECT_EQ(cache.preheated_static_frequency("的"), 900u);
    EXPECT_EQ(cache.preheated_static_frequency("了"), std::nullopt);
}

// A reader that trusts the stage must never see a stage-2 cache with a half-filled map:
// the run raises the stage only after the map is complete.
TEST(PreheatCache, ReadersThatSeeAStageSeeItsWholeMap) {
    PreheatCache cache;
    constexpr int WORDS = 20000;
    std::atomic<bool> done{false};
    std::atomic<int> incomplete{0};
    std::thread reader([&] {
        while (!done.load()) {
            if (cache.stage.load() >= PREHEAT_STAGE_STATIC_FREQ) {
                if (!cache.preheated_static_frequency("w" + std::to_string(WORDS - 1))) incomplete.fetch_add(1);
                if (cache.static_freq.size() != WORDS) incomplete.fetch_add(1);
            }
        }
    });
    std::thread run([&] {
        ASSERT_TRUE(cache.try_start_run());
        for (int i = 0; i < 100; ++i) preheat_insert(cache.user_freq, "c", std::to_string(i), i);
        cache.publish_stage(PREHEAT_STAGE_USER_FREQ);
        for (int i = 0; i < WORDS; ++i) cache.static_freq.insert_or_assign("w" + std::to_string(i), i);
        cache.publish_stage(PREHEAT_STAGE_STATIC_FREQ);
        cache.finish_run();
    });
    run.join();
    done = true;
    reader.join();
    EXPECT_EQ(incomplete.load(), 0);
    EXPECT_EQ(cache.stage.load(), PREHEAT_STAGE_STATIC_FREQ);
}

}  // namespace
}  // namespace zelm
