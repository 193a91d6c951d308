// The process-wide preheat cache: its maps, its flags and its stage protocol.
#include <gtest/gtest.h>

#include <algorithm>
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

// The use counts note which codes ever had a count, so that a code without one answers
// without a search: every way a count goes in must be found again, and emptying the counts
// must leave no count behind.
TEST(PreheatCache, UseCountsPutInAnyWayAreFoundUnderTheirCode) {
    PreheatCache cache;
    preheat_insert(cache.user_freq, "wqvb", "你好", 3);
    cache.user_freq.insert_or_assign("khlg:中国", 4);  // the store's key, as a preheat run puts it
    EXPECT_TRUE(cache.user_freq.insert("ggll:一一", 5));
    EXPECT_EQ(preheat_lookup(cache.user_freq, "wqvb", "你好"), 3u);
    EXPECT_EQ(preheat_lookup(cache.user_freq, "khlg", "中国"), 4u);
    EXPECT_EQ(preheat_lookup(cache.user_freq, "ggll", "一一"), 5u);
    EXPECT_EQ(preheat_lookup(cache.user_freq, "khlg", "跨国"), std::nullopt);  // a code with counts
    EXPECT_EQ(preheat_lookup(cache.user_freq, "k", "中国"), std::nullopt);     // a code never noted
    EXPECT_EQ(cache.user_freq.count_of("khlg:中国"), 4u);
    // A key longer than a lookup builds on the stack.
    const std::string long_word(200, 'x');
    preheat_insert(cache.user_freq, "abc", long_word, 6);
    EXPECT_EQ(preheat_lookup(cache.user_freq, "abc", long_word), 6u);

    cache.user_freq.clear();
    EXPECT_EQ(preheat_lookup(cache.user_freq, "wqvb", "你好"), std::nullopt);
    EXPECT_EQ(cache.user_freq.size(), 0u);
    preheat_insert(cache.user_freq, "wqvb", "你好", 1);
    EXPECT_EQ(preheat_lookup(cache.user_freq, "wqvb", "你好"), 1u);
}

// The words of short codes are noted as their counts go in, however they go in, each once;
// a code too long to be noted says so rather than answering that it has none.
TEST(PreheatCache, ShortCodesNoteTheirWords) {
    PreheatCache cache;
    preheat_insert(cache.user_freq, "zg", "中国", 3);
    cache.user_freq.insert_or_assign("zg:种过", 1);
    EXPECT_TRUE(cache.user_freq.insert("zg:这个", 2));
    preheat_insert(cache.user_freq, "zg", "中国", 0);  // again, with another count
    preheat_insert(cache.user_freq, "zgr", "中国人", 5);
    preheat_insert(cache.user_freq, "a", "b:c", 5);  // the word holds a colon
    const std::string six(PreheatUseCounts::SHORT_CODE_BYTES, 'q');
    preheat_insert(cache.user_freq, six, "词", 1);
    preheat_insert(cache.user_freq, six + "q", "词", 1);

    using Words = std::vector<std::string>;
    EXPECT_EQ(cache.user_freq.words_under("zg"), (Words{"中国", "种过", "这个"}));
    EXPECT_EQ(cache.user_freq.words_under("zgr"), Words{"中国人"});
    EXPECT_EQ(cache.user_freq.words_under("a"), Words{"b:c"});
    EXPECT_EQ(cache.user_freq.words_under(six), Words{"词"});
    EXPECT_EQ(cache.user_freq.words_under("z"), Words{});
    EXPECT_EQ(cache.user_freq.words_under(six + "q"), std::nullopt);
    EXPECT_EQ(cache.user_freq.words_under("a:b"), std::nullopt);

    cache.user_freq.clear();
    EXPECT_EQ(cache.user_freq.words_under("zg"), Words{});
}

// Counts put in by one thread while others look them up: a lookup finds a count once it
// is in, never a count under a code it was not put under, and the code's word is noted.
TEST(PreheatCache, UseCountsPutInWhileOthersLookAreFound) {
    PreheatCache cache;
    constexpr int CODES = 2000;
    std::atomic<int> put{0};
    std::atomic<bool> wrong{false};
    std::thread writer([&] {
        for (int i = 0; i < CODES; ++i) {
            preheat_insert(cache.user_freq, "c" + std::to_string(i), "词", static_cast<std::uint32_t>(i + 1));
            put.store(i + 1);
        }
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (put.load() < CODES) {
                const int known = put.load();
                for (int i = std::max(0, known - 20); i < known; ++i) {
                    if (preheat_lookup(cache.user_freq, "c" + std::to_string(i), "词") != static_cast<std::uint32_t>(i + 1))
                        wrong = true;
                }
                if (preheat_lookup(cache.user_freq, "d" + std::to_string(known), "词")) wrong = true;
                // The words of a short code are noted before its count goes in.
                if (known > 0) {
                    const auto noted = cache.user_freq.words_under("c" + std::to_string(known - 1));
                    if (!noted || *noted != std::vector<std::string>{"词"}) wrong = true;
                }
            }
        });
    }
    writer.join();
    for (auto& t : readers) t.join();
    EXPECT_FALSE(wrong.load());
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
