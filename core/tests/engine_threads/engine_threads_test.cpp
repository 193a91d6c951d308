/*
 * Runs the engine under several threads at once and checks what must hold whatever the
 * interleaving. Writes go through copies of the learn sender, and a flush is the point after which
 * a fresh read transaction must find them. Other tests race first users of a lazily built table
 * against the background job, settings readers against reloads, and scoring against merges. Worker
 * threads mostly record failures in atomics or in slots of their own, which the test thread judges
 * after joining them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dict/usage_record.h"
#include "engine/engine_threads.h"
#include "support/engine_fixture.h"
#include "util/utf8.h"

namespace zelm {
namespace {

using testing::EngineTest;

// Opens a new read transaction on each call, since an LMDB reader keeps the snapshot it began with
// and would miss later commits. A failed transaction, an absent key and an unreadable record all
// come back as nullopt.
std::optional<FrequencyRecord> stored(const DictStorage& store, const std::string& key) {
    auto txn = store.env.begin_read();
    if (!txn) return std::nullopt;
    auto v = txn->get(store.user_frequency, key);
    if (!v || !*v) return std::nullopt;
    auto r = read_frequency_record(**v);
    return r ? std::optional<FrequencyRecord>(*r) : std::nullopt;
}

TEST_F(EngineTest, ProducersSeeTheirRecordsAfterTheirOwnFlush) {
    Engine& e = open();
    constexpr int THREADS = 6;
    constexpr int ROUNDS = 20;
    std::vector<std::thread> producers;
    std::atomic<int> missing{0};
    for (int t = 0; t < THREADS; ++t) {
        // The init capture clones the sender on the test thread, so each producer owns its copy
        // before it starts.
        producers.emplace_back([&, t, sender = clone_learn_sender(e)] {
            for (int r = 0; r < ROUNDS; ++r) {
                const std::string code = "t" + std::to_string(t) + "r" + std::to_string(r);
                sender.send(FrequencyBatch{{{code, "字", static_cast<std::uint32_t>(r + 1), 100, 0}}});
                // Flushes after rounds 3, 7, 11, 15 and 19, then looks back over the four records
                // sent since the previous flush; at r = 7 these are rounds 4 to 7. With 20 rounds,
                // no record is left unchecked.
                if (r % 4 == 3) {
                    flush_learn_writer(sender);
                    for (int back = r - 3; back <= r; ++back) {
                        const std::string key = "t" + std::to_string(t) + "r" + std::to_string(back) + ":字";
                        if (!stored(*e.store, key)) ++missing;
                    }
                }
            }
        });
    }
    for (auto& p : producers) p.join();
    EXPECT_EQ(missing.load(), 0);
    flush_learn_writer(e.learn_sender);
    auto txn = e.store->env.begin_read();
    ASSERT_TRUE(txn);
    EXPECT_EQ(txn->stat(e.store->user_frequency)->entries, static_cast<std::uint64_t>(THREADS * ROUNDS));
}

TEST_F(EngineTest, AFlushFromAnotherThreadCoversWhatWasSentBeforeIt) {
    Engine& e = open();
    for (int i = 0; i < 200; ++i) {
        e.learn_sender.send(FrequencyBatch{{{"k" + std::to_string(i), "字", 1, 1, 0}}});
    }
    // The 200 records are sent before this thread exists, so its flush queues behind them though
    // it uses another sender.
    std::thread flusher([sender = clone_learn_sender(e)] { flush_learn_writer(sender); });
    flusher.join();
    for (int i = 0; i < 200; i += 37) EXPECT_TRUE(stored(*e.store, "k" + std::to_string(i) + ":字")) << i;
}

TEST_F(EngineTest, TheFirstUsesAndTheBackgroundJobShareOneBuild) {
    prepare_store([](const DictStorage& store, lmdb::WriteTxn& txn) {
        for (int i = 0; i < 2000; ++i) {
            // The first three letters are the base-25 digits of i, lowest first: 0 gives "aaay",
            // 1999 gives "yedy". No code repeats below 15625, so the table must end up with 2000
            // entries.
            std::string code = {static_cast<char>('a' + i % 25), static_cast<char>('a' + i / 25 % 25),
                                static_cast<char>('a' + i / 625 % 25), 'y'};
            ASSERT_TRUE(txn.put(store.wubi98, code, utf8::encode(0x4E00 + static_cast<char32_t>(i))));
        }
    });
    Engine& e = open();
    std::atomic<bool> go{false};
    // Sized before the threads start; each writes only its own element, and the elements are read
    // after the joins, so no lock is needed.
    std::vector<const CharCodeTable*> seen(4, nullptr);
    std::vector<std::thread> users;
    for (int i = 0; i < 4; ++i) {
        users.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            seen[static_cast<std::size_t>(i)] = wubi_full_code_table(e, WubiVersion::Wubi98);
        });
    }
    go = true;
    ensure_wubi_full_code_tables(e, 1);
    for (auto& u : users) u.join();
    ASSERT_TRUE(wait_for_engine_jobs());
    ASSERT_NE(seen[0], nullptr);
    for (const auto* t : seen) EXPECT_EQ(t, seen[0]);
    EXPECT_EQ(seen[0]->size(), 2000u);
    EXPECT_EQ(e.wubi_full_codes->slot(WubiVersion::Wubi98).reads(), 1u);
}

TEST_F(EngineTest, ReloadsAgainstSettingsReaders) {
    Engine& e = open();
    configure(R"({"input_mode": 0})");
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                // All checks below use this one copy, because a reload between two separate reads
                // could pair a mode with another configuration's versions.
                const EngineSettings s = settings_snapshot(e);
                const auto versions = active_wubi_versions(s);
                const auto mode = static_cast<int>(s.input_mode);
                if (mode < 0 || mode > 5) ++bad;
                if (is_wubi_mode(s) != (mode < 3)) ++bad;
                if (s.input_mode == InputMode::Wubi86And98 && versions.size() != 2) ++bad;
                (void)is_wubi_mode(e);
            }
        });
    }
    for (int round = 0; round < 40; ++round) {
        // round % 7 also yields 6, outside the 0 to 5 that readers accept, so an out-of-range mode
        // must never reach a snapshot.
        configure(R"({"input_mode": )" + std::to_string(round % 7) + R"(, "fuzzy_enabled": )" +
                  (round % 2 ? "true" : "false") + "}");
        reload_engine_config(e);
    }
    stop = true;
    for (auto& r : readers) r.join();
    EXPECT_EQ(bad.load(), 0);
    ASSERT_TRUE(wait_for_engine_jobs());
}

TEST_F(EngineTest, SyncMergesAgainstScoring) {
    Engine& e = open();
    std::atomic<bool> stop{false};
    std::thread merger([&] {
        for (std::uint32_t i = 1; i <= 2000; ++i) {
            const UserFrequencyEntry r{"wqvb", "你好", i, 1000 + i};
            merge_into_frequency_cache(e, std::span(&r, 1));
        }
        stop = true;
    });
    const DecayConfig decay{true, 1, 10, 1};
    std::uint32_t last = 0;
    bool went_back = false;
    while (!stop) {
        std::uint32_t score;
        {
            // The cache is used directly here, so the test takes its mutex itself; the score and
            // the use of an unrelated key happen under one lock.
            std::lock_guard lock(e.frequency_cache.mutex);
            score = decayed_score(e.frequency_cache.cache, "wqvb", "你好", decay, 1000);
            cache_record_use(e.frequency_cache.cache, "other", "字");
        }
        went_back = went_back || score < last;
        last = score;
    }
    merger.join();
    EXPECT_FALSE(went_back) << "merges only ever raise a count";
    // The last merge carried i = 2000, and the join guarantees it is done.
    EXPECT_EQ(get_word_count(e, "wqvb", "你好"), 2000u);
}

}  // namespace
}  // namespace zelm
