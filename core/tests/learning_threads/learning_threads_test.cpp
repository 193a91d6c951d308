// Learning where threads meet. As in the server, every engine operation runs under one
// engine lock (here a plain mutex); the learn writer, the sync's store writes and a second
// store handle run beside it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "dict/usage.h"
#include "support/learning_fixture.h"

namespace zelm {
namespace {

using testing::LearningTest;

// Gives each loop index a code of its own, such as "k7" for 7, so the tests can tell lost uses of
// one key from those of another.
std::string key_code(int i) { return "k" + std::to_string(i); }

// Keyed by make_usage_key and holding count and time, in the same shape as cache_records, so the
// two maps can be compared whole with ==: a key missing on one side fails as surely as a differing
// count.
std::map<std::string, FrequencyRecord> store_records(const DictStorage& store) {
    std::map<std::string, FrequencyRecord> out;
    for (auto& r : list_user_frequencies(store)) out[make_usage_key(r.code, r.word)] = {r.use_count, r.last_used};
    return out;
}

// Takes the cache's own mutex, which is separate from the engine lock of the tests. The code and
// word arrive as views, so the key built from them is stored as an owned string while the lock is
// still held.
std::map<std::string, FrequencyRecord> cache_records(const Engine& e) {
    std::map<std::string, FrequencyRecord> out;
    std::lock_guard lock(e.frequency_cache.mutex);
    e.frequency_cache.cache.for_each([&](std::string_view code, std::string_view word, const FrequencyEntry& entry) {
        out[make_usage_key(code, word)] = {entry.count, entry.last_used};
    });
    return out;
}

TEST_F(LearningTest, PeriodicFlushesAgainstKeyPresses) {
    fill_tables();
    Engine& e = open_configured(R"({"input_mode": 0})");
    std::mutex engine_lock;
    std::atomic<bool> typing{true};
    constexpr int KEYS = 30;
    constexpr int ROUNDS = 8;

    std::thread flusher([&] {
        while (typing) {
            {
                // The inner block releases the lock before the sleep; holding it through the sleep
                // would shut the typing thread out for most of the run.
                std::lock_guard lock(engine_lock);
                flush_frequency_cache(e);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::thread keys([&] {
        for (int round = 0; round < ROUNDS; ++round) {
            for (int i = 0; i < KEYS; ++i) {
                std::lock_guard lock(engine_lock);
                push_input_char(e, U'k');
                push_input_char(e, U'h');
                pop_input_char(e);
                const std::string code = key_code(i);
                learn_committed_word(e, code, "中", true);
                record_commit_usage(e, code, "中", {});
                // Ends the composition before the lock is released, so the next key starts from
                // empty input.
                reset_input(e);
            }
        }
        typing = false;
    });
    // The typing thread is joined first because it clears the flag that ends the flusher's loop.
    keys.join();
    flusher.join();
    // The flusher can leave its loop without having seen the last counts, so one more flush hands
    // them over, and the wait lets the writer finish before the store is read.
    flush_frequency_cache(e);
    wait_writer();

    const auto stored = store_records(*e.store);
    for (int i = 0; i < KEYS; ++i) {
        const auto it = stored.find(key_code(i) + ":中");
        ASSERT_NE(it, stored.end()) << i;
        EXPECT_EQ(it->second.use_count, static_cast<std::uint32_t>(ROUNDS)) << i;
    }
    EXPECT_EQ(stored, cache_records(e));
    // All 30 codes learn the same word, so its frequency gathers 30 * 8 = 240 commits, while each
    // code's own usage count stays at 8.
    EXPECT_EQ(stored_frequency("中"), static_cast<std::uint32_t>(KEYS * ROUNDS)) << "every learned word written";
}

TEST_F(LearningTest, ASyncMergeAgainstFlushes) {
    fill_tables();
    Engine& e = open_configured("{}");
    std::mutex engine_lock;
    constexpr int KEYS = 40;
    constexpr int USES = 5;

    // The sync pulls "p" keys nobody types here and "s" keys typed here too; the flushing
    // thread types the "s" keys and its own "l" keys.
    std::thread sync([&] {
        for (int page = 0; page < 4; ++page) {
            std::vector<PulledUsage> items;
            std::vector<UserFrequencyEntry> merged;
            // Page 0 takes 0, 4, ... 36, page 1 takes 1, 5, ... 37, and so on: four pages of ten
            // indexes cover all 40 once, each with a "p" and an "s" key.
            for (int i = page; i < KEYS; i += 4) {
                for (const char* prefix : {"p", "s"}) {
                    const std::string code = prefix + std::to_string(i);
                    items.push_back(PulledUsage{code, "词", 1000, 10, 0});
                    // The same use as the line above in the cache's form, where the count 10 comes
                    // before the time 1000.
                    merged.push_back(UserFrequencyEntry{code, "词", 10, 1000});
                }
            }
            // Written to the store without the engine lock, so it can fall between the typist's
            // flushes; only the merge into the cache below needs the lock.
            ASSERT_TRUE(apply_pulled_entries(*e.store, items));
            std::lock_guard lock(engine_lock);
            merge_into_frequency_cache(e, merged);
            apply_usage_tombstones(e);
        }
    });
    std::thread typist([&] {
        for (int use = 0; use < USES; ++use) {
            for (int i = 0; i < KEYS; ++i) {
                {
                    std::lock_guard lock(engine_lock);
                    record_word_usage(e, "l" + std::to_string(i), "词");
                    record_word_usage(e, "s" + std::to_string(i), "词");
                    // Flushes at i = 7, 15, ... 39, five times a pass, so some counts are still
                    // unflushed whenever a page is merged.
                    if (i % 8 == 7) flush_frequency_cache(e);
                }
                if (i % 16 == 15) flush_learn_writer(clone_learn_sender(e));
            }
        }
    });
    sync.join();
    typist.join();
    flush_frequency_cache(e);
    wait_writer();

    const auto stored = store_records(*e.store);
    const auto cache = cache_records(e);
    for (int i = 0; i < KEYS; ++i) {
        const std::string local = "l" + std::to_string(i) + ":词";
        const std::string pulled = "p" + std::to_string(i) + ":词";
        const std::string shared = "s" + std::to_string(i) + ":词";
        ASSERT_TRUE(stored.contains(local) && stored.contains(pulled) && stored.contains(shared)) << i;
        EXPECT_EQ(stored.at(local).use_count, static_cast<std::uint32_t>(USES)) << "no local use lost: " << local;
        EXPECT_EQ(cache.at(local).use_count, static_cast<std::uint32_t>(USES)) << local;
        EXPECT_EQ(stored.at(pulled), (FrequencyRecord{10, 1000})) << pulled;
        EXPECT_EQ(cache.at(pulled), (FrequencyRecord{10, 1000})) << pulled;
        // Typed here after the pulled use: the later use is the one kept.
        EXPECT_GT(stored.at(shared).last_used, 1000u) << shared;
        // Only a lower bound holds here, since the count depends on where the merge falls among
        // the five local uses.
        EXPECT_GE(cache.at(shared).use_count, static_cast<std::uint32_t>(USES)) << shared;
    }
}

TEST_F(LearningTest, DeletionsThroughASecondHandleWhileComposing) {
    fill_tables();
    Engine& e = open_configured("{}");
    auto second = open_storage(store_folder());
    ASSERT_TRUE(second) << second.error();
    std::mutex engine_lock;
    constexpr int KEYS = 12;

    std::thread prefs([&] {
        for (int round = 0; round < 30; ++round) {
            auto txn = second->env.begin_write();
            ASSERT_TRUE(txn) << txn.error();
            // 30 rounds over 12 keys delete k0 to k5 three times and k6 to k11 twice, each in its
            // own transaction and without the engine lock.
            ASSERT_TRUE(delete_usage_record(*second, *txn, key_code(round % KEYS), "字"));
            ASSERT_TRUE(txn->commit());
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    std::thread composer([&] {
        for (int n = 0; n < 30 * KEYS; ++n) {
            {
                std::lock_guard lock(engine_lock);
                push_input_char(e, U'a');  // a new composition applies the deletions first
                push_input_char(e, U'b');
                record_word_usage(e, key_code(n % KEYS), "字");
                reset_input(e);
                // Flushing every fifth use against a cycle of 12 keys moves the flush to a
                // different key each time, so deletions meet both flushed and unflushed counts.
                if (n % 5 == 4) flush_frequency_cache(e);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    prefs.join();
    composer.join();

    // Whatever the interleaving, once every deletion is applied and every count written the
    // cache and the store agree.
    wait_writer();
    push_input_char(e, U'a');
    reset_input(e);
    flush_frequency_cache(e);
    wait_writer();
    // No new composition follows the last flush, so the deletions are applied by a direct call
    // before the comparison.
    apply_usage_tombstones(e);
    EXPECT_EQ(store_records(*e.store), cache_records(e));
    auto version = get_usage_deleted_version(*e.store);
    ASSERT_TRUE(version);
    EXPECT_EQ(e.applied_usage_version, *version);
    auto tombstones = list_usage_tombstones(*e.store);
    ASSERT_TRUE(tombstones);
    // 30 deletions leave 12 tombstones, one per key: deleting a key again adds no second one, and
    // using it again does not remove it.
    EXPECT_EQ(tombstones->size(), static_cast<std::size_t>(KEYS));
    for (const auto& t : *tombstones) EXPECT_EQ(e.applied_tombstones.deleted_at.at(t.key), t.deleted_at) << t.key;
}

}  // namespace
}  // namespace zelm
