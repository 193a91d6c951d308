#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "dict/encoding.h"
#include "dict/usage.h"
#include "dict/usage_record.h"
#include "engine/engine_threads.h"
#include "engine/learn_writer.h"
#include "support/store_fixture.h"

namespace zelm {
namespace {

// ---- a fault hook the tests steer ----

struct Faults {
    std::atomic<int> begins{0};
    std::atomic<int> events{0};
    std::atomic<int> commits{0};
    std::atomic<int> fail_begin{0};      // fail the n-th begin (1-based), 0: never
    std::atomic<int> fail_event{0};      // fail the n-th event
    std::atomic<int> throw_event{0};     // throw at the n-th event
    std::atomic<int> fail_commit{0};     // fail the n-th commit
    std::atomic<bool> disk_full{false};  // while set, every commit fails
    // While set, the first begin waits until it is cleared.
    std::mutex mutex;
    std::condition_variable released;
    bool hold_first_begin = false;
    bool holding = false;
};

Faults& faults() {
    static Faults f;
    return f;
}

bool hook(LearnWriterPoint point) {
    Faults& f = faults();
    switch (point) {
        case LearnWriterPoint::Begin: {
            const int n = ++f.begins;
            if (n == 1) {
                std::unique_lock lock(f.mutex);
                if (f.hold_first_begin) {
                    f.holding = true;
                    f.released.notify_all();
                    f.released.wait(lock, [&] { return !f.hold_first_begin; });
                }
            }
            return n == f.fail_begin;
        }
        case LearnWriterPoint::Event: {
            const int n = ++f.events;
            if (n == f.throw_event) throw std::runtime_error("boom");
            return n == f.fail_event;
        }
        case LearnWriterPoint::Commit:
            return ++f.commits == f.fail_commit || f.disk_full;
    }
    return false;
}

class LearnWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        Faults& f = faults();
        f.begins = f.events = f.commits = 0;
        f.fail_begin = f.fail_event = f.throw_event = f.fail_commit = 0;
        f.disk_full = false;
        f.hold_first_begin = f.holding = false;
        set_learn_writer_fault_hook_for_tests(hook);
    }
    void TearDown() override {
        sender_ = LearnSender();
        EXPECT_TRUE(wait_for_engine_threads(std::chrono::seconds(60)));
        set_learn_writer_fault_hook_for_tests(nullptr);
    }

    LearnSender& start(const std::shared_ptr<DictStorage>& store, std::shared_ptr<CommittedForgets> forgets = nullptr) {
        auto sender = start_learn_writer(store, std::move(forgets));
        EXPECT_TRUE(sender) << sender.error();
        sender_ = std::move(*sender);
        return sender_;
    }
    LearnSender& start() { return start(fx_.shared()); }

    std::optional<FrequencyRecord> record(std::string_view key) {
        auto v = fx_.get(fx_.store().user_frequency, key);
        if (!v) return std::nullopt;
        auto r = read_frequency_record(*v);
        return r ? std::optional<FrequencyRecord>(*r) : std::nullopt;
    }

    static FrequencyBatch batch(std::initializer_list<FrequencyBatchItem> items) { return FrequencyBatch{items}; }

    testing::FixtureStore fx_;
    LearnSender sender_;
};

TEST_F(LearnWriterTest, EverythingSentBeforeAFlushIsWritten) {
    LearnSender& s = start();
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(s.send(batch({{"k" + std::to_string(i), "字", static_cast<std::uint32_t>(i), 100, 0}})));
    }
    EXPECT_TRUE(s.send(LearnedWord{"你好", std::string("我"), std::nullopt, LearnedSentence{"nihaoma", "你好吗"}}));
    EXPECT_TRUE(s.send(ForgetUsage{"k3", "字"}));
    flush_learn_writer(s);
    EXPECT_EQ(record("k0:字"), (FrequencyRecord{0, 100}));
    EXPECT_EQ(record("k49:字"), (FrequencyRecord{49, 100}));
    EXPECT_EQ(record("k3:字"), std::nullopt) << "forgotten after it was written";
    EXPECT_TRUE(fx_.get(fx_.store().usage_deleted, "k3:字"));
    EXPECT_EQ(fx_.freq("你好"), 1u);
    EXPECT_TRUE(fx_.get(fx_.store().sentence, "nihaoma"));
}

TEST_F(LearnWriterTest, ALargeFlushIsWrittenInBoundedTransactions) {
    LearnSender& s = start();
    // Held at the first begin, so that everything below is taken from the queue at once.
    {
        std::lock_guard lock(faults().mutex);
        faults().hold_first_begin = true;
    }
    s.send(batch({{"z", "在", 1, 1, 0}}));
    {
        std::unique_lock lock(faults().mutex);
        faults().released.wait(lock, [] { return faults().holding; });
    }
    const std::size_t records = 2 * LEARN_WRITE_LIMIT + 5;
    FrequencyBatch big;
    for (std::size_t i = 0; i < records; ++i) big.records.push_back({"k" + std::to_string(i), "字", 1, 100, 0});
    s.send(batch({{"a", "啊", 1, 100, 0}}));
    s.send(std::move(big));
    s.send(ForgetUsage{"k0", "字"});  // after its record, in the first part
    {
        std::lock_guard lock(faults().mutex);
        faults().hold_first_begin = false;
    }
    faults().released.notify_all();
    flush_learn_writer(s);
    // The held batch, then the rest in three transactions of at most the limit.
    EXPECT_EQ(faults().begins.load(), 4);
    EXPECT_EQ(faults().commits.load(), 4);
    EXPECT_EQ(record("a:啊"), (FrequencyRecord{1, 100}));
    EXPECT_EQ(record("k0:字"), std::nullopt);
    EXPECT_EQ(record("k1:字"), (FrequencyRecord{1, 100}));
    EXPECT_EQ(record("k" + std::to_string(records - 1) + ":字"), (FrequencyRecord{1, 100}));
}

TEST(LearnBatchSplit, PartsKeepTheOrderAndStayWithinTheLimit) {
    std::vector<LearnEvent> events;
    events.push_back(LearnedWord{"甲", std::nullopt, std::nullopt, std::nullopt});
    FrequencyBatch big;
    for (std::size_t i = 0; i < LEARN_WRITE_LIMIT + 1; ++i) big.records.push_back({"k" + std::to_string(i), "字", 1, 1, 0});
    events.push_back(std::move(big));
    events.push_back(FrequencyBatch{});
    events.push_back(ForgetUsage{"k0", "字"});

    const auto parts = split_learn_batch(std::move(events));
    ASSERT_EQ(parts.size(), 2u);
    std::vector<std::string> order;
    for (const auto& part : parts) {
        std::size_t weight = 0;
        for (const auto& event : part) {
            if (const auto* f = std::get_if<FrequencyBatch>(&event)) {
                weight += f->records.size();
                for (const auto& r : f->records) order.push_back(r.code);
            } else {
                ++weight;
                order.push_back(std::holds_alternative<LearnedWord>(event) ? "learned" : "forget");
            }
        }
        EXPECT_LE(weight, LEARN_WRITE_LIMIT);
    }
    ASSERT_EQ(order.size(), LEARN_WRITE_LIMIT + 3);
    EXPECT_EQ(order.front(), "learned");
    EXPECT_EQ(order[1], "k0");
    EXPECT_EQ(order[LEARN_WRITE_LIMIT + 1], "k" + std::to_string(LEARN_WRITE_LIMIT));
    EXPECT_EQ(order.back(), "forget");
    EXPECT_TRUE(split_learn_batch({}).empty());
}

TEST_F(LearnWriterTest, TwoFlushesBackToBackOpenNoTransactionForTheSecond) {
    LearnSender& s = start();
    {
        std::lock_guard lock(faults().mutex);
        faults().hold_first_begin = true;
    }
    s.send(batch({{"a", "啊", 1, 1, 0}}));
    {
        // The writer is inside the first batch; both flushes queue up behind it.
        std::unique_lock lock(faults().mutex);
        faults().released.wait(lock, [] { return faults().holding; });
    }
    FlushTicket first = request_flush(s);
    FlushTicket second = request_flush(s);
    {
        std::lock_guard lock(faults().mutex);
        faults().hold_first_begin = false;
    }
    faults().released.notify_all();
    first.wait();
    second.wait();
    EXPECT_EQ(faults().begins.load(), 1) << "the flushes found empty batches";
    EXPECT_EQ(record("a:啊"), (FrequencyRecord{1, 1}));
}

TEST_F(LearnWriterTest, FlushWithoutAWriterReturnsAtOnce) {
    const LearnSender none;
    EXPECT_FALSE(none.send(ForgetUsage{"a", "啊"}));
    flush_learn_writer(none);  // must not wait
}

TEST_F(LearnWriterTest, WriterEndsWithItsLastSenderAfterWritingWhatWasQueued) {
    LearnSender& s = start();
    LearnSender copy = s;
    s.send(batch({{"a", "啊", 2, 5, 0}}));
    copy = LearnSender();
    EXPECT_EQ(running_engine_threads(), 1u);
    sender_ = LearnSender();
    ASSERT_TRUE(wait_for_engine_threads(std::chrono::seconds(60)));
    EXPECT_EQ(record("a:啊"), (FrequencyRecord{2, 5}));
}

TEST_F(LearnWriterTest, AFailingEventTakesBackOnlyItsOwnWrites) {
    LearnSender& s = start();
    {
        std::lock_guard lock(faults().mutex);
        faults().hold_first_begin = true;
    }
    faults().fail_event = 3;  // the held batch's event is the first
    s.send(batch({{"a", "啊", 1, 1, 0}}));
    {
        std::unique_lock lock(faults().mutex);
        faults().released.wait(lock, [] { return faults().holding; });
    }
    // Queued while the first batch is held: these three go into one batch.
    s.send(LearnedWord{"甲", std::nullopt, std::nullopt, std::nullopt});
    s.send(batch({{"b", "吧", 3, 3, 0}, {"c", "从", 4, 4, 0}}));  // fails after writing both
    s.send(LearnedWord{"乙", std::nullopt, std::nullopt, std::nullopt});
    ::testing::internal::CaptureStderr();
    {
        std::lock_guard lock(faults().mutex);
        faults().hold_first_begin = false;
    }
    faults().released.notify_all();
    flush_learn_writer(s);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[LEARN] 写入失败，跳过这一项：测试注入的故障"), std::string::npos) << log;
    EXPECT_EQ(faults().begins.load(), 2);
    EXPECT_EQ(fx_.freq("甲"), 1u);
    EXPECT_EQ(fx_.freq("乙"), 1u);
    EXPECT_EQ(record("b:吧"), std::nullopt);
    EXPECT_EQ(record("c:从"), std::nullopt);
}

TEST_F(LearnWriterTest, AnEventThatFillsTheMapCostsOnlyItself) {
    // A store whose map holds little: the big batch cannot fit, the small ones can.
    auto folder = fx_.folder() / "small";
    std::filesystem::create_directories(folder);
    lmdb::EnvOptions options = store_env_options();
    options.map_size = 512 * 1024;
    auto env = lmdb::Env::open(folder, options);
    ASSERT_TRUE(env) << env.error();
    auto attached = attach_store_databases(*env);
    ASSERT_TRUE(attached) << attached.error();
    auto store = std::make_shared<DictStorage>(std::move(*attached));

    LearnSender& s = start(store);
    // The writer may take the batches before the flush: its log is caught from the start.
    ::testing::internal::CaptureStderr();
    s.send(batch({{"a", "啊", 1, 1, 0}}));
    FrequencyBatch big;
    // Each bounded part of it alone is larger than the map.
    for (int i = 0; i < 20000; ++i) big.records.push_back({"big" + std::to_string(i), std::string(450, 'x'), 1, 1, 0});
    s.send(std::move(big));
    s.send(batch({{"b", "吧", 2, 2, 0}}));
    flush_learn_writer(s);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("MDB_MAP_FULL"), std::string::npos) << log;

    auto txn = store->env.begin_read();
    ASSERT_TRUE(txn);
    auto stat = txn->stat(store->user_frequency);
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->entries, 2u) << "only the two small records";
    EXPECT_TRUE(*txn->contains(store->user_frequency, "a:啊"));
    EXPECT_TRUE(*txn->contains(store->user_frequency, "b:吧"));
}

TEST_F(LearnWriterTest, ACrashInTheWritingCodeCostsTheBatchAndTheWriterGoesOn) {
    LearnSender& s = start();
    faults().throw_event = 1;
    ::testing::internal::CaptureStderr();
    s.send(batch({{"a", "啊", 1, 1, 0}}));
    flush_learn_writer(s);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[LEARN] 写入时 panic，丢弃 1 项"), std::string::npos) << log;
    EXPECT_EQ(record("a:啊"), std::nullopt);

    s.send(batch({{"b", "吧", 2, 2, 0}}));
    flush_learn_writer(s);
    EXPECT_EQ(record("b:吧"), (FrequencyRecord{2, 2}));
}

struct FailedCommitCase {
    const char* name;
    bool at_begin;  // the transaction cannot begin; else its commit fails
};

class FailedCommit : public LearnWriterTest, public ::testing::WithParamInterface<FailedCommitCase> {};

TEST_P(FailedCommit, KeepsFrequencyRecordsForTheNextBatchLaterUseWinning) {
    LearnSender& s = start();
    // A first batch is held while the two events queue up, so that they are taken as one
    // batch: the second begin or commit is the one that fails.
    {
        std::lock_guard lock(faults().mutex);
        faults().hold_first_begin = true;
    }
    s.send(batch({{"z", "在", 1, 1, 0}, {"d", "的", 9, 50, 0}}));
    {
        std::unique_lock lock(faults().mutex);
        faults().released.wait(lock, [] { return faults().holding; });
    }
    if (GetParam().at_begin) {
        faults().fail_begin = 2;
    } else {
        faults().fail_commit = 2;
    }
    // d: a passed-over candidate lowered from 9 to 2.
    s.send(batch({{"a", "啊", 3, 100, 0}, {"b", "吧", 5, 100, 0}, {"c", "从", 1, 100, 0}, {"d", "的", 2, 50, 0}}));
    s.send(LearnedWord{"丙", std::nullopt, std::nullopt, std::nullopt});
    ::testing::internal::CaptureStderr();
    {
        std::lock_guard lock(faults().mutex);
        faults().hold_first_begin = false;
    }
    faults().released.notify_all();
    flush_learn_writer(s);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[LEARN] 提交失败，丢弃 1 项：测试注入的故障"), std::string::npos) << log;
    EXPECT_NE(log.find("[LEARN] 4 条词频留到下一批再写"), std::string::npos) << log;
    EXPECT_EQ(record("a:啊"), std::nullopt);

    s.send(batch({{"a", "啊", 4, 90, 0},  // older than the kept one: the kept one wins
                  {"b", "吧", 6, 200, 0},  // newer: it wins
                  // Used once since the lowering: it carries the lowering, which never
                  // reached the store, so the stored 9 is not kept as a larger count.
                  {"d", "的", 3, 150, 0, true}}));
    flush_learn_writer(s);
    EXPECT_EQ(record("a:啊"), (FrequencyRecord{3, 100}));
    EXPECT_EQ(record("b:吧"), (FrequencyRecord{6, 200}));
    EXPECT_EQ(record("c:从"), (FrequencyRecord{1, 100}));
    EXPECT_EQ(record("d:的"), (FrequencyRecord{3, 150}));
    EXPECT_EQ(fx_.freq("丙"), std::nullopt) << "the other events of the failed batch are lost";
}

// While the disk stays full, every flush that comes alone tries the kept records again and
// fails again: what is kept must stay what was queued, not grow with each try, and once
// there is room again one commit writes it, with nothing else beside it.
TEST_F(LearnWriterTest, LoneFlushesOnAFullDiskKeepWhatWasQueuedAndWriteItOnce) {
    LearnSender& s = start();
    faults().disk_full = true;
    ::testing::internal::CaptureStderr();
    s.send(batch({{"a", "啊", 3, 100, 0}, {"b", "吧", 5, 100, 0}}));
    // The same key again, newer: one record per key is kept.
    s.send(batch({{"a", "啊", 4, 120, 0, true}}));
    for (int i = 0; i < 6; ++i) flush_learn_writer(s);
    const std::string log = ::testing::internal::GetCapturedStderr();
    std::size_t reports = 0;
    for (std::size_t at = log.find("条词频留到下一批再写"); at != std::string::npos;
         at = log.find("条词频留到下一批再写", at + 1)) {
        ++reports;
        const std::size_t line = log.rfind("[LEARN] ", at);
        ASSERT_NE(line, std::string::npos);
        EXPECT_EQ(log.substr(line, at - line), "[LEARN] 2 ") << log;
    }
    EXPECT_GE(reports, 6u) << "every lone flush tried the kept records again\n" << log;

    faults().disk_full = false;
    const int commits = faults().commits.load();
    flush_learn_writer(s);
    EXPECT_EQ(faults().commits.load() - commits, 1) << "the kept records are committed once";
    EXPECT_EQ(record("a:啊"), (FrequencyRecord{4, 120}));
    EXPECT_EQ(record("b:吧"), (FrequencyRecord{5, 100}));
    auto txn = fx_.store().env.begin_read();
    ASSERT_TRUE(txn);
    std::vector<std::string> keys;
    ASSERT_TRUE(txn->for_each(fx_.store().user_frequency, [&](const lmdb::Entry& e) { keys.emplace_back(e.key); }));
    EXPECT_EQ(keys, (std::vector<std::string>{"a:啊", "b:吧"})) << "no record of an emptied key";

    // Nothing is kept any more: a further lone flush opens no transaction.
    const int begins = faults().begins.load();
    flush_learn_writer(s);
    EXPECT_EQ(faults().begins.load(), begins);
}

// A forget whose commit fails is kept like the frequency records, in its place among them,
// and written later with the time it was made: uses before it stay forgotten, a use after
// it survives with one count.
// One record raised by use, as the engine's flush sends it.
FrequencyBatch used(std::string code, std::string word, std::uint32_t count, std::uint64_t last_used) {
    return FrequencyBatch{{FrequencyBatchItem{std::move(code), std::move(word), count, last_used, 0, true}}};
}

struct KeptForgetCase {
    const char* name;
    std::vector<LearnEvent> (*events)();
    std::optional<FrequencyRecord> record;
};

void PrintTo(const KeptForgetCase& c, std::ostream* os) { *os << c.name; }

class KeptForget : public LearnWriterTest, public ::testing::WithParamInterface<KeptForgetCase> {};

TEST_P(KeptForget, IsWrittenOnceThereIsRoomWithTheTimeItWasMade) {
    fx_.put(fx_.store().user_frequency, "a:啊", serialize_frequency_record({9, 50}));
    auto committed = std::make_shared<CommittedForgets>();
    LearnSender& s = start(fx_.shared(), committed);
    faults().disk_full = true;
    ::testing::internal::CaptureStderr();
    for (auto& event : GetParam().events()) s.send(std::move(event));
    flush_learn_writer(s);
    flush_learn_writer(s);
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(record("a:啊"), (FrequencyRecord{9, 50})) << "nothing is committed while the disk is full";
    EXPECT_FALSE(fx_.get(fx_.store().usage_deleted, "a:啊"));

    faults().disk_full = false;
    flush_learn_writer(s);
    auto tombstone = fx_.get(fx_.store().usage_deleted, "a:啊");
    ASSERT_TRUE(tombstone) << "the forget was kept";
    EXPECT_EQ(read_usage_tombstone(*tombstone), (UsageTombstone{1000, false}));
    EXPECT_EQ(record("a:啊"), GetParam().record);
    EXPECT_EQ(fx_.get(fx_.store().meta, META_USAGE_DELETED_VERSION), encode_u32(1));
    // The engine hears of it as of a forget committed at once.
    EXPECT_EQ(committed->take(), (std::vector<CommittedForget>{{"a:啊", 1000, 1}}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeptForget,
    ::testing::Values(
        KeptForgetCase{"alone",
                       [] {
                           std::vector<LearnEvent> v;
                           v.push_back(ForgetUsage{"a", "啊", 1000});
                           return v;
                       },
                       std::nullopt},
        KeptForgetCase{"after_a_use_before_it",
                       [] {
                           std::vector<LearnEvent> v;
                           v.push_back(used("a", "啊", 10, 500));
                           v.push_back(ForgetUsage{"a", "啊", 1000});
                           return v;
                       },
                       std::nullopt},
        KeptForgetCase{"before_a_use_after_it",
                       [] {
                           std::vector<LearnEvent> v;
                           v.push_back(ForgetUsage{"a", "啊", 1000});
                           v.push_back(used("a", "啊", 1, 2000));
                           return v;
                       },
                       FrequencyRecord{1, 2000}},
        KeptForgetCase{"between_two_uses",
                       [] {
                           std::vector<LearnEvent> v;
                           v.push_back(used("a", "啊", 10, 500));
                           v.push_back(ForgetUsage{"a", "啊", 1000});
                           v.push_back(used("a", "啊", 1, 2000));
                           return v;
                       },
                       FrequencyRecord{1, 2000}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Cases, FailedCommit,
                         ::testing::Values(FailedCommitCase{"commit", false}, FailedCommitCase{"begin", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LearnWriterTest, AFlushAloneWritesTheKeptRecords) {
    LearnSender& s = start();
    // The failing batch and the first flush queue up behind a held batch, so they are taken
    // together: that flush comes with the failed commit, the second one comes alone.
    {
        std::lock_guard lock(faults().mutex);
        faults().hold_first_begin = true;
    }
    s.send(batch({{"z", "在", 1, 1, 0}}));
    {
        std::unique_lock lock(faults().mutex);
        faults().released.wait(lock, [] { return faults().holding; });
    }
    faults().fail_commit = 2;
    s.send(batch({{"a", "啊", 3, 100, 0}}));
    FlushTicket first = request_flush(s);
    ::testing::internal::CaptureStderr();
    {
        std::lock_guard lock(faults().mutex);
        faults().hold_first_begin = false;
    }
    faults().released.notify_all();
    first.wait();
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(record("a:啊"), std::nullopt);
    flush_learn_writer(s);
    EXPECT_EQ(record("a:啊"), (FrequencyRecord{3, 100}));
}

}  // namespace
}  // namespace zelm
