// Where the timed threads meet the pipe's client threads on the one server state. Run under
// ThreadSanitizer as well; the checks here are what must hold whatever the interleaving.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "background_tasks.h"
#include "connection.h"
#include "dev_server.h"
#include "dict/usage.h"
#include "engine/engine.h"
#include "engine/learn_writer.h"
#include "engine/learning.h"
#include "protocol.h"
#include "sessions.h"
#include "support/in_process_server.h"
#include "support/sync_account.h"
#include "sync/state.h"
#include "sync_routes.h"
#include "sync_service.h"

namespace zelm {
namespace {

using namespace zelm::testing;
using namespace std::chrono_literals;
using frontend::CallResult;
using frontend::make_request;
using frontend::MessageType;

class TasksThreads : public ::testing::Test {
protected:
    void SetUp() override { account_.start(); }

    static std::uint32_t cached(ServerState& state, std::string_view code, std::string_view word) {
        std::lock_guard lock(state.engine_lock);
        return get_word_count(*state.engine, code, word);
    }

    SyncAccount account_{5000ms, 30000ms, 120000ms};
};

TEST_F(TasksThreads, TypingGoesOnDuringASyncAndFlushes) {
    InProcessServer server("tthr-type", R"({"input_mode": 3})");
    account_.sign_in(server.folders().data());
    // Enough of another device's records that the sync takes a while.
    std::vector<PushEntry> records;
    for (int i = 0; i < 3000; ++i) records.push_back({"k" + std::to_string(i) + ":词" + std::to_string(i), 2, 1000 + i});
    account_.other_device_uses(records);

    constexpr int COMMITS = 40;
    std::atomic<int> failures{0};
    std::atomic<int> syncs{0};
    std::atomic<bool> sync_failed{false};
    auto typist = [&] {
        // Syncs run back to back here, far more often than the server ever runs them, and
        // each holds the engine while it merges: a press may wait seconds under
        // ThreadSanitizer on a busy machine. What is checked is that every press is
        // answered and counted, not how soon.
        auto c = connect_server(60000);
        (void)c.call(make_request(MessageType::StartSession));
        for (int i = 0; i < COMMITS; ++i) {
            for (std::uint32_t key : {std::uint32_t{'n'}, std::uint32_t{'i'}, std::uint32_t{' '}}) {
                auto r = c.call(make_request(MessageType::ProcessKeyEvent, key));
                if (r.outcome != CallResult::Outcome::Reply || r.reply.value != 1) ++failures;
                if (key == ' ' && r.reply.commit != "你") ++failures;
            }
        }
        c.close();
    };
    auto syncer = [&] {
        if (sync_failed.load()) return;
        auto report = run_auto_sync(server.folders().data(), server.state(), account_.options());
        if (!report) {
            ADD_FAILURE() << report.error();
            sync_failed = true;
            return;
        }
        ++syncs;
    };
    auto flusher = [&] {
        frequency_flush_cycle(server.state());
        std::this_thread::sleep_for(1ms);
    };
    run_beside(typist, {syncer, flusher});
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GE(syncs.load(), 1);

    // Every commit counted once, and the other device's records all arrived.
    EXPECT_EQ(cached(server.state(), "ni", "你"), static_cast<std::uint32_t>(COMMITS));
    EXPECT_EQ(cached(server.state(), "k2999", "词2999"), 2u);
    auto report = run_auto_sync(server.folders().data(), server.state(), account_.options());
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(account_.service().records(account_.tokens().user_id).at("ni:你").count, COMMITS);
}

TEST_F(TasksThreads, AFlushAmidTheSyncNeverLowersAMergedCount) {
    InProcessServer server("tthr-merge");
    account_.sign_in(server.folders().data());
    ServerState& state = server.state();
    constexpr int WORDS = 200;
    auto code_of = [](int i) { return "c" + std::to_string(i); };

    for (int round = 0; round < 3; ++round) {
        // The engine holds an older, smaller count of each word, changed since its last
        // flush; another device used every word later and more often.
        std::vector<PushEntry> theirs;
        {
            std::lock_guard lock(state.engine_lock);
            for (int i = 0; i < WORDS; ++i) {
                const std::uint64_t last_used = 1000 + static_cast<std::uint64_t>(round) * 1000;
                const UserFrequencyEntry known{code_of(i), "词", 3, last_used};
                merge_into_frequency_cache(*state.engine, std::span(&known, 1));
                set_word_count(*state.engine, code_of(i), "词", 3 + round);
                theirs.push_back({code_of(i) + ":词", 50 + round, static_cast<std::int64_t>(last_used + 500)});
            }
        }
        account_.other_device_uses(theirs);

        Result<SyncReport> report = fail("not run");
        run_beside([&] { report = run_auto_sync(server.folders().data(), state, account_.options()); },
                   {[&] { frequency_flush_cycle(state); }});
        ASSERT_TRUE(report) << report.error();

        flush_to_store(state);
        const auto store = state.engine->store;
        auto txn = store->env.begin_read();
        ASSERT_TRUE(txn);
        for (int i = 0; i < WORDS; ++i) {
            EXPECT_EQ(cached(state, code_of(i), "词"), static_cast<std::uint32_t>(50 + round)) << code_of(i);
            EXPECT_EQ(get_user_frequency(*store, *txn, code_of(i), "词"), static_cast<std::uint32_t>(50 + round))
                << code_of(i);
        }
    }
}

TEST_F(TasksThreads, UsesDuringTheSyncNeverSetBackALargerOlderCountFromAnotherDevice) {
    InProcessServer server("tthr-older", R"({"input_mode": 3})");
    account_.sign_in(server.folders().data());
    ServerState& state = server.state();
    constexpr int WORDS = 200;
    auto code_of = [](int i) { return "u" + std::to_string(i); };

    // The engine knows each word with 3 uses, the last at 1000; another device used each
    // one 50 times, all before that.
    std::vector<PushEntry> theirs;
    {
        std::lock_guard lock(state.engine_lock);
        for (int i = 0; i < WORDS; ++i) {
            const UserFrequencyEntry known{code_of(i), "词", 3, 1000};
            merge_into_frequency_cache(*state.engine, std::span(&known, 1));
            theirs.push_back({code_of(i) + ":词", 50, 500});
        }
    }
    account_.other_device_uses(theirs);

    // Each word is typed here again while the sync runs, and flushes keep coming.
    auto typist = [&] {
        for (int i = 0; i < WORDS; ++i) {
            std::lock_guard lock(state.engine_lock);
            record_word_usage(*state.engine, code_of(i), "词");
        }
        std::this_thread::sleep_for(1ms);
    };
    Result<SyncReport> report = fail("not run");
    run_beside([&] { report = run_auto_sync(server.folders().data(), state, account_.options()); },
               {typist, [&] { frequency_flush_cycle(state); }});
    ASSERT_TRUE(report) << report.error();

    flush_to_store(state);
    const auto store = state.engine->store;
    auto txn = store->env.begin_read();
    ASSERT_TRUE(txn);
    for (int i = 0; i < WORDS; ++i) {
        const std::uint32_t in_cache = cached(state, code_of(i), "词");
        EXPECT_GE(in_cache, 50u) << code_of(i);
        EXPECT_EQ(get_user_frequency(*store, *txn, code_of(i), "词"), in_cache) << code_of(i);
    }
}

}  // namespace
}  // namespace zelm
