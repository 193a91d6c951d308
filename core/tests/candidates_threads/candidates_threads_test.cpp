/*
 * Checks that key presses give the same candidates while other threads write learned words, refill
 * the preheat cache, merge synced records or read the dictionary. Most of the tests record the
 * answers of a quiet engine first, start the background work, type the same inputs again and
 * compare. A shared stop flag ends the background loops, so it has to be set before the threads
 * are joined. The background writers keep to codes that are not typed, or to changes that cannot
 * alter the order, so that the recorded answers stay valid.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "dict/frequency.h"
#include "dict/jianpin.h"
#include "dict/lookup.h"
#include "dict/preheat_cache.h"
#include "dict/preheat_reads.h"
#include "dict/usage.h"
#include "engine/learned_words.h"
#include "support/candidates_fixture.h"

namespace zelm {
namespace {

using testing::CandidatesTest;
using testing::show;

// Inputs of every road in the mixed mode, and the rows each gives on a quiet engine.
const std::vector<std::string> INPUTS = {"a", "wqvb", "wqwu", "ni", "nihao", "zg", "womenren", "wqvbg", "l"};

class CandidatesThreadsTest : public CandidatesTest {
protected:
    // The answers are stored in the order of INPUTS, and type_while compares by the same index. It
    // must run after the words of the test are learned and before a background thread starts.
    std::vector<std::vector<std::string>> baseline() {
        std::vector<std::vector<std::string>> rows;
        for (const auto& input : INPUTS) rows.push_back(shown(input));
        return rows;
    }
    // Types every input `rounds` times while `busy` runs on other threads; every answer must
    // be the quiet one.
    void type_while(int rounds, const std::vector<std::vector<std::string>>& expected, std::atomic<bool>& stop) {
        // EXPECT records a mismatch and goes on. An ASSERT would return before stop is set, and
        // the join in the caller would then wait forever.
        for (int r = 0; r < rounds; ++r) {
            for (std::size_t i = 0; i < INPUTS.size(); ++i) {
                EXPECT_EQ(shown(INPUTS[i]), expected[i]) << INPUTS[i] << " round " << r;
            }
        }
        stop = true;
    }
};

TEST_F(CandidatesThreadsTest, KeyPressesWhileTheLearnWriterCommits) {
    start(R"({"input_mode": 5, "auto_learn": false})");
    const auto expected = baseline();
    std::atomic<bool> stop{false};
    // The sender is cloned on the test's thread, before the new thread exists, so the writer never
    // touches the engine itself. Its codes run from q0 to q49, none of which is in INPUTS.
    std::thread writer_feed([&, sender = clone_learn_sender(*engine_)] {
        for (int i = 0; !stop; ++i) {
            // Words, next-word lists and sentences under other codes than the typed ones.
            sender.send(LearnedWord{"词" + std::to_string(i % 50), std::string("前"), std::nullopt,
                                    LearnedSentence{"q" + std::to_string(i % 50), "句子"}});
            sender.send(FrequencyBatch{{{"q" + std::to_string(i % 50), "词", static_cast<std::uint32_t>(i), 100, 0}}});
            // Flushing on every twentieth pass, the first included, spreads commits over the
            // typing instead of leaving them to the end.
            if (i % 20 == 0) flush_learn_writer(sender);
        }
        flush_learn_writer(sender);
    });
    type_while(15, expected, stop);
    writer_feed.join();
}

TEST_F(CandidatesThreadsTest, KeyPressesWhileAPreheatFillsTheCache) {
    start(R"({"input_mode": 5, "auto_learn": false})");
    const auto expected = baseline();
    std::atomic<bool> stop{false};
    // The store pointer is copied before the thread starts. The lists are read from the store
    // once, so the loop spends its time changing the cache that the key presses use.
    std::thread preheat([&, store = engine_->store] {
        auto cache = preheat_cache();
        const auto statics = load_static_frequencies(*store);
        const auto users = list_user_frequencies(*store);
        const auto hot = load_wubi_hot_words(*store, 3);
        while (!stop) {
            // As a repeated preheat run: empty, then the three stages in turn.
            reset_preheat_cache(*cache);
            for (const auto& u : users) preheat_insert(cache->user_freq, u.code, u.word, u.use_count);
            cache->publish_stage(PREHEAT_STAGE_USER_FREQ);
            for (const auto& w : statics) cache->static_freq.insert_or_assign(w.word, w.count);
            cache->publish_stage(PREHEAT_STAGE_STATIC_FREQ);
            for (const auto& list : hot) cache->wubi_hot.insert_or_assign(list.code, list.words);
            cache->publish_stage(PREHEAT_STAGE_WUBI_HOT);
        }
    });
    type_while(15, expected, stop);
    preheat.join();
}

TEST_F(CandidatesThreadsTest, KeyPressesWhileSyncedRecordsAreMerged) {
    start(R"({"input_mode": 0, "auto_learn": true})");
    // The learned word that the merges keep raising leads its row from the start.
    learn("wqwu", "你们", 1000);
    learn("wqwu", "仇们", 1);
    const auto expected = baseline();
    // Index 2 is "wqwu" in INPUTS. The check comes before the thread is created, because an ASSERT
    // that returned with a running, unjoined thread would end the whole process.
    ASSERT_EQ(expected[2], std::vector<std::string>{"五笔86:你们 仇们"});
    std::atomic<bool> stop{false};
    std::thread merger([&] {
        for (std::uint32_t i = 0; !stop; ++i) {
            // 你们 only goes up from 1000 while 仇们 stays at 1, so the merges never change the order.
            // The second record uses codes zz0 to zz99, which are not typed.
            const std::vector<UserFrequencyEntry> records = {{"wqwu", "你们", 1000 + i, 100 + i},
                                                             {"zz" + std::to_string(i % 100), "字", i, i}};
            merge_into_frequency_cache(*engine_, records);
        }
    });
    type_while(15, expected, stop);
    merger.join();
}

// The rounds repeat a race whose timing varies: the key press may come before, during or after the
// build. In each case the learned word must show and the table must have been read once.
TEST_F(CandidatesThreadsTest, LearnedWordsWhileTheFullCodeTableIsBuilt) {
    for (int round = 0; round < 5; ++round) {
        start(R"({"input_mode": 3})");
        learn("wqwu", "你们", 2);
        // The reload starts the Wubi 86 table's build; the next key press may need it first.
        configure(R"({"input_mode": 0})");
        reload_engine_config(*engine_);
        EXPECT_EQ(shown("wqwu"), std::vector<std::string>{"五笔86:你们"});
        EXPECT_EQ(engine_->wubi_full_codes->slot(WubiVersion::Wubi86).reads(), 1u) << "one build serves both";
        // Gives the next round a fresh engine, so the read count starts again. The calls stay
        // paired with those of the framework: its SetUp opens the first round, and its TearDown
        // closes the SetUp of the last.
        TearDown();
        SetUp();
    }
}

TEST_F(CandidatesThreadsTest, ManyLookupThreadsBesideTheEngine) {
    start(R"({"input_mode": 5, "auto_learn": false})");
    const auto expected = baseline();
    std::mutex engine_lock;
    std::atomic<bool> stop{false};
    std::atomic<int> users_done{0};
    std::vector<std::thread> threads;
    // Engine users taking turns, as the server's request threads do.
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            for (int r = 0; r < 5; ++r) {
                for (std::size_t i = 0; i < INPUTS.size(); ++i) {
                    // The lock is held for one key press, not for the whole loop, so the three
                    // users really alternate. The readers below do not take it, because they use
                    // the store and not the engine.
                    std::lock_guard lock(engine_lock);
                    EXPECT_EQ(shown(INPUTS[i]), expected[i]) << INPUTS[i];
                }
            }
            ++users_done;
        });
    }
    // Other threads reading the same store on their own.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, store = engine_->store] {
            while (!stop) {
                EXPECT_FALSE(lookup_code(*store, store->wubi86, "a", CandidateSource::code_table()).empty());
                EXPECT_FALSE(lookup_pinyin_prefix(*store, "ni", 50).empty());
                EXPECT_FALSE(lookup_jianpin(*store, "zg", 500).empty());
                EXPECT_FALSE(lookup_code_with_use_counts(*store, "wq", store->wubi98, false, 25).empty());
            }
        });
    }
    while (users_done < 3) std::this_thread::yield();
    // Set once all three users have finished, so the readers stay active for as long as the engine
    // is in use.
    stop = true;
    for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace zelm
