// Learned usage records and tombstones in a real store.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/reader_slots.h"
#include "dict/encoding.h"
#include "dict/preheat_cache.h"
#include "dict/usage.h"
#include "dict/usage_record.h"
#include "support/store_fixture.h"
#include "platform/clock.h"
#include "usage_print.h"

namespace zelm {

namespace {


class UsageStore : public testing::ColdCacheStoreTest {
protected:

    void put_record(std::string_view key, std::uint32_t count, std::uint64_t last_used) {
        fx_.put(store().user_frequency, key, serialize_frequency_record({count, last_used}));
    }
    void put_tombstone(std::string_view key, std::uint64_t at, bool pushed) {
        fx_.put(store().usage_deleted, key, serialize_usage_tombstone({at, pushed}));
    }
    std::optional<FrequencyRecord> record(std::string_view key) {
        auto v = fx_.get(store().user_frequency, key);
        if (!v) return std::nullopt;
        auto r = read_frequency_record(*v);
        EXPECT_TRUE(r) << "unreadable record under " << key;
        return r ? std::optional<FrequencyRecord>(*r) : std::nullopt;
    }
    std::optional<UsageTombstone> tombstone(std::string_view key) {
        auto v = fx_.get(store().usage_deleted, key);
        if (!v) return std::nullopt;
        auto t = read_usage_tombstone(*v);
        EXPECT_TRUE(t) << "unreadable tombstone under " << key;
        return t ? std::optional<UsageTombstone>(*t) : std::nullopt;
    }
    std::uint32_t version() {
        auto v = get_usage_deleted_version(store());
        EXPECT_TRUE(v) << v.error();
        return v.value_or(0);
    }
    void set_version(std::uint32_t v) { fx_.put(store().meta, META_USAGE_DELETED_VERSION, encode_u32(v)); }

    // Runs `fn` in a write transaction and commits when it succeeds.
    template <class F>
    Result<void> in_write(F&& fn) {
        auto txn = store().env.begin_write();
        if (!txn) return fail(txn.error());
        if (auto r = fn(*txn); !r) return r;
        return txn->commit();
    }
};

// ---- reads ----

TEST_F(UsageStore, UseCountsComeFromTheCacheFirstThenTheStore) {
    put_record("ni:你", 4, 10);
    put_record("ni:泥", 2, 10);
    preheat_insert(preheat_cache()->user_freq, "ni", "你", 9);  // the cache wins
    preheat_cache()->enabled = false;                          // and is asked even so

    EXPECT_EQ(cached_use_count(store(), "ni", "你"), 9u);
    EXPECT_EQ(cached_use_count(store(), "ni", "泥"), 2u);
    EXPECT_EQ(cached_use_count(store(), "ni", "拟"), 0u);
    const std::vector<std::string> words = {"泥", "你", "拟", "泥"};
    EXPECT_EQ(user_use_counts(store(), "ni", words), (std::vector<std::uint32_t>{2, 9, 0, 2}));
    EXPECT_TRUE(user_use_counts(store(), "ni", {}).empty());

    auto txn = store().env.begin_read();
    ASSERT_TRUE(txn);
    EXPECT_EQ(get_user_frequency(store(), *txn, "ni", "你"), 4u);  // the store's own value
    // In the caller's transaction: the same answers.
    EXPECT_EQ(user_use_counts(store(), *txn, "ni", words), (std::vector<std::uint32_t>{2, 9, 0, 2}));
    // Codes without records of their own, however near the records of "ni" lie.
    const std::vector<std::string> one = {"泥"};
    for (const std::string code : {"n", "nh", "nia", "ni:", "nj", "a", "zz"}) {
        EXPECT_EQ(user_use_counts(store(), code, one), std::vector<std::uint32_t>{0}) << code;
        EXPECT_EQ(user_use_counts(store(), *txn, code, one), std::vector<std::uint32_t>{0}) << code;
    }
}

// An abbreviation asks for the counts of a thousand words or more: the same answers as
// word by word, with codes that begin like this one kept apart. The words with a count
// under the code, found without asking for each word, are exactly those raised.
TEST_F(UsageStore, UseCountsOfManyWordsMatchTheWordByWordAnswers) {
    std::vector<std::string> words;
    for (int i = 0; i < 300; ++i) words.push_back("词" + std::to_string(i));
    put_record("zg:词7", 5, 10);
    put_record("zg:词299", 8, 10);
    put_record("zg:词5", 0, 10);                          // no use left
    put_record("zg:词4", 6, 10);                          // the cache says 0
    put_record("zgr:词7", 40, 10);                        // a longer code
    put_record("z:g词7", 41, 10);                         // another code whose key reads the same way
    put_record("zf:词3", 42, 10);                         // a neighbouring code
    fx_.put(store().user_frequency, "zg:词9", "{\"use_count\":3}");  // unreadable
    preheat_insert(preheat_cache()->user_freq, "zg", "词299", 2);  // the cache wins
    preheat_insert(preheat_cache()->user_freq, "zg", "词11", 6);   // ahead of the learn writer
    preheat_insert(preheat_cache()->user_freq, "zg", "词4", 0);
    preheat_insert(preheat_cache()->user_freq, "zgr", "词12", 1);

    const auto counts = user_use_counts(store(), "zg", words);
    ASSERT_EQ(counts.size(), words.size());
    {
        auto txn = store().env.begin_read();
        ASSERT_TRUE(txn);
        EXPECT_EQ(user_use_counts(store(), *txn, "zg", words), counts);
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(counts[i], cached_use_count(store(), "zg", words[i])) << words[i];
    }
    EXPECT_EQ(counts[7], 5u);
    EXPECT_EQ(counts[299], 2u);
    EXPECT_EQ(counts[11], 6u);
    EXPECT_EQ(counts[9], 0u);
    EXPECT_EQ(counts[3], 0u);
    EXPECT_EQ(counts[4], 0u);

    const auto used = words_with_use_counts(store(), "zg");
    ASSERT_TRUE(used);
    const std::set<std::string> found(used->begin(), used->end());
    EXPECT_EQ(found.size(), used->size()) << "a word given twice";
    std::set<std::string> raised;
    for (std::size_t i = 0; i < words.size(); ++i)
        if (counts[i] > 0) raised.insert(words[i]);
    EXPECT_EQ(found, raised);
    EXPECT_EQ(found, (std::set<std::string>{"词7", "词299", "词11"}));
    EXPECT_EQ(words_with_use_counts(store(), "qq"), std::vector<std::string>{});
    EXPECT_EQ(words_with_use_counts(store(), "zgzgzgz"), std::nullopt);  // too long to be noted
}

TEST_F(UsageStore, UnreadableRecordsCountZero) {
    fx_.put(store().user_frequency, "ni:你", "{\"use_count\":3}");
    EXPECT_EQ(cached_use_count(store(), "ni", "你"), 0u);
    const std::vector<std::string> words = {"你"};
    EXPECT_EQ(user_use_counts(store(), "ni", words), std::vector<std::uint32_t>{0});
}

TEST_F(UsageStore, ListUserFrequenciesSkipsWhatIsNoReadableUsageRecord) {
    put_record("wqvb:你好", 3, 100);
    put_record("a:b:c", 1, 5);       // the word holds a colon
    put_record("nocolon", 7, 7);     // no usage key
    put_record(":空码", 2, 6);       // empty code
    fx_.put(store().user_frequency, "ni:坏", "[1]");
    const std::vector<UserFrequencyEntry> expected = {
        {"", "空码", 2, 6}, {"a", "b:c", 1, 5}, {"wqvb", "你好", 3, 100}};
    EXPECT_EQ(list_user_frequencies(store()), expected);
}

TEST_F(UsageStore, ReadTombstonedFrequenciesFailsOnAnUnreadableRecord) {
    put_record("wo:我", 3, 100);
    const std::vector<std::string> keys = {"wo:我", "ni:你", "nocolon"};
    auto read = read_tombstoned_frequencies(store(), keys);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, (std::vector<std::optional<UsageCount>>{UsageCount{3, 100}, std::nullopt, std::nullopt}));

    fx_.put(store().user_frequency, "ni:你", "not json");
    EXPECT_FALSE(read_tombstoned_frequencies(store(), keys).has_value());
}

TEST_F(UsageStore, ListUsageTombstonesSkipsUnreadableValuesInsteadOfFailing) {
    put_tombstone("wo:我", 150, true);
    put_tombstone("ni:你", 120, false);
    fx_.put(store().usage_deleted, "hao:好", "{\"deleted_at\":1}");  // no "pushed"
    auto list = list_usage_tombstones(store());
    ASSERT_TRUE(list) << list.error();
    const std::vector<UsageTombstoneEntry> expected = {{"ni:你", 120, false}, {"wo:我", 150, true}};
    EXPECT_EQ(*list, expected);
}

TEST_F(UsageStore, VersionReadsZeroWhenAbsentAndFailsOnAShortValue) {
    EXPECT_EQ(version(), 0u);
    set_version(41);
    EXPECT_EQ(version(), 41u);
    fx_.put(store().meta, META_USAGE_DELETED_VERSION, std::string("\x01\x02\x03", 3));
    EXPECT_FALSE(get_usage_deleted_version(store()).has_value());
}

// While no read transaction can start, the reads that feed ranking fall back to 0 or to
// nothing (the cache still answers what it holds, also after a miss), and the reads that
// feed the tombstone bookkeeping and the sync fail instead of handing back a partial list.
TEST_F(UsageStore, ReadsWhenNoReadTransactionCanStart) {
    put_record("ni:你", 4, 10);
    put_tombstone("wo:我", 150, false);
    set_version(7);
    preheat_insert(preheat_cache()->user_freq, "ni", "泥", 6);
    auto held = testing_support::take_every_reader_slot(store().env);
    ASSERT_FALSE(held.empty());

    EXPECT_EQ(cached_use_count(store(), "ni", "你"), 0u);
    EXPECT_EQ(cached_use_count(store(), "ni", "泥"), 6u);
    const std::vector<std::string> words = {"泥", "你", "泥", "拟"};
    EXPECT_EQ(user_use_counts(store(), "ni", words), (std::vector<std::uint32_t>{6, 0, 6, 0}));
    EXPECT_TRUE(list_user_frequencies(store()).empty());

    const std::vector<std::string> keys = {"ni:你"};
    EXPECT_FALSE(read_tombstoned_frequencies(store(), keys).has_value());
    EXPECT_FALSE(list_usage_tombstones(store()).has_value());
    EXPECT_FALSE(get_usage_deleted_version(store()).has_value());

    held.clear();
    EXPECT_EQ(user_use_counts(store(), "ni", words), (std::vector<std::uint32_t>{6, 4, 6, 0}));
    EXPECT_EQ(list_user_frequencies(store()).size(), 1u);
    EXPECT_EQ(list_usage_tombstones(store())->size(), 1u);
    EXPECT_EQ(version(), 7u);
}

// ---- mark_tombstones_pushed ----

TEST_F(UsageStore, MarkPushedOnlyWhereTheSentTimeIsStillStored) {
    put_tombstone("wo:我", 150, false);
    put_tombstone("ni:你", 300, false);  // deleted again after the send
    fx_.put(store().usage_deleted, "hao:好", "broken");
    const std::vector<std::pair<std::string, std::uint64_t>> sent = {
        {"wo:我", 150}, {"ni:你", 200}, {"hao:好", 1}, {"ta:他", 5}};
    auto r = mark_tombstones_pushed(store(), sent);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(tombstone("wo:我"), (UsageTombstone{150, true}));
    EXPECT_EQ(tombstone("ni:你"), (UsageTombstone{300, false}));
    EXPECT_EQ(fx_.get(store().usage_deleted, "hao:好"), "broken");
    EXPECT_EQ(tombstone("ta:他"), std::nullopt);
}

// ---- apply_pulled_entries ----

TEST_F(UsageStore, PulledUseWithNoLocalDataIsStoredWithoutTombstone) {
    const std::vector<PulledUsage> page = {{"wo", "我", 100, 5, 0}};
    auto r = apply_pulled_entries(store(), page);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, (PulledApplyCounts{1, 0}));
    EXPECT_EQ(record("wo:我"), (FrequencyRecord{5, 100}));
    EXPECT_EQ(tombstone("wo:我"), std::nullopt);
    EXPECT_EQ(version(), 0u);
}

TEST_F(UsageStore, PulledDeletionCapsALaterUseAndLeavesAPushedTombstone) {
    put_record("wo:我", 3, 200);
    put_record("ni:你", 3, 120);
    set_version(4294967295u);
    const std::vector<PulledUsage> page = {{"wo", "我", 0, 0, 150}, {"ni", "你", 0, 0, 150}};
    auto r = apply_pulled_entries(store(), page);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, (PulledApplyCounts{0, 2}));
    EXPECT_EQ(record("wo:我"), (FrequencyRecord{1, 200}));
    EXPECT_EQ(record("ni:你"), std::nullopt);
    EXPECT_EQ(tombstone("wo:我"), (UsageTombstone{150, true}));
    EXPECT_EQ(tombstone("ni:你"), (UsageTombstone{150, true}));
    EXPECT_EQ(version(), 0u);  // raised once for the page, wrapping
}

TEST_F(UsageStore, OlderPulledDeletionAndUseLeaveTheStoreAlone) {
    put_tombstone("wo:我", 300, false);
    put_record("ta:他", 7, 500);
    set_version(3);
    const std::vector<PulledUsage> page = {{"wo", "我", 250, 2, 150}, {"ta", "他", 400, 4, 0}};
    auto r = apply_pulled_entries(store(), page);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, (PulledApplyCounts{0, 0}));
    EXPECT_EQ(tombstone("wo:我"), (UsageTombstone{300, false}));
    EXPECT_EQ(record("wo:我"), std::nullopt);
    EXPECT_EQ(record("ta:他"), (FrequencyRecord{7, 500}));
    EXPECT_EQ(version(), 3u);
}

// Within one page a later item sees the record as the earlier one left it, but the
// tombstone as it stood before the page.
TEST_F(UsageStore, ItemsOfOnePageSeeRecordsLiveAndTombstonesAsBefore) {
    const std::vector<PulledUsage> page = {
        {"wo", "我", 0, 0, 150},   // tombstone at 150, written only at the end
        {"wo", "我", 100, 5, 0},  // compared with no tombstone: merged
        {"wo", "我", 120, 2, 0},  // sees (5, 100): later use, max count
    };
    auto r = apply_pulled_entries(store(), page);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, (PulledApplyCounts{2, 0}));
    EXPECT_EQ(record("wo:我"), (FrequencyRecord{5, 120}));
    EXPECT_EQ(tombstone("wo:我"), (UsageTombstone{150, true}));
    EXPECT_EQ(version(), 1u);
}

TEST_F(UsageStore, AnUnreadableLocalTombstoneCountsAsNone) {
    fx_.put(store().usage_deleted, "wo:我", "garbage");
    const std::vector<PulledUsage> page = {{"wo", "我", 100, 5, 0}};
    auto r = apply_pulled_entries(store(), page);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->merged, 1u);
    EXPECT_EQ(record("wo:我"), (FrequencyRecord{5, 100}));
}

TEST_F(UsageStore, APulledKeyTheStoreCannotHoldIsSkippedNotFatal) {
    const std::string huge(store().env.max_key_size() + 10, 'x');
    const std::vector<PulledUsage> page = {
        {"wo", "我", 100, 5, 0}, {"code", huge, 100, 5, 200}, {"ni", "你", 90, 1, 0}};
    auto r = apply_pulled_entries(store(), page);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, (PulledApplyCounts{2, 0}));
    EXPECT_EQ(record("wo:我"), (FrequencyRecord{5, 100}));
    EXPECT_EQ(record("ni:你"), (FrequencyRecord{1, 90}));
    EXPECT_EQ(version(), 0u);  // the skipped item's deletion left no tombstone
}

// ---- write_frequency_batch ----

TEST_F(UsageStore, BatchFollowsTombstonesAndStoresTheRestAroundABadItem) {
    put_tombstone("wo:我", 100, true);
    put_tombstone("ni:你", 100, false);
    put_tombstone("ta:他", 100, false);
    put_record("ta:他", 9, 90);
    put_record("ma:妈", 9, 400);  // a sync merge made it newer than the cached item
    const std::string huge(store().env.max_key_size(), 'x');  // plus "c:" it is too long
    const std::vector<FrequencyBatchItem> items = {
        {"wo", "我", 8, 100, 0},   // used at the deletion time: dropped
        {"c", huge, 3, 500, 0},    // cannot be stored: skipped
        {"ni", "你", 8, 101, 50},  // deletion not yet applied by the engine: capped
        {"ta", "他", 8, 101, 100}, // deletion applied: as given
        {"hao", "好", 2, 7, 0},    // no tombstone
        {"ma", "妈", 3, 300, 0},   // older than the stored record: the later one's time and count
    };
    auto r = in_write([&](lmdb::WriteTxn& txn) { return write_frequency_batch(store(), txn, items); });
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(record("wo:我"), std::nullopt);
    EXPECT_EQ(record("ni:你"), (FrequencyRecord{1, 101}));
    EXPECT_EQ(record("ta:他"), (FrequencyRecord{8, 101}));
    EXPECT_EQ(record("hao:好"), (FrequencyRecord{2, 7}));
    EXPECT_EQ(record("ma:妈"), (FrequencyRecord{9, 400}));
    EXPECT_EQ(tombstone("ni:你"), (UsageTombstone{100, false}));  // tombstones stay
}

// ---- delete, tombstones, version ----

TEST_F(UsageStore, DeleteLeavesAnUnpushedTombstoneAndRaisesTheVersion) {
    put_record("wo:我", 3, 100);
    const auto before = platform::unix_now_secs();
    auto r = in_write([&](lmdb::WriteTxn& txn) { return delete_usage_record(store(), txn, "wo", "我"); });
    ASSERT_TRUE(r) << r.error();
    const auto after = platform::unix_now_secs();
    EXPECT_EQ(record("wo:我"), std::nullopt);
    auto t = tombstone("wo:我");
    ASSERT_TRUE(t);
    EXPECT_GE(t->deleted_at, before);
    EXPECT_LE(t->deleted_at, after);
    EXPECT_FALSE(t->pushed);
    EXPECT_EQ(version(), 1u);

    // Also without a record; and a re-learned word under a pushed tombstone gets a new one.
    r = in_write([&](lmdb::WriteTxn& txn) { return delete_usage_record(store(), txn, "ni", "你"); });
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(tombstone("ni:你"));
    EXPECT_EQ(version(), 2u);
}

TEST_F(UsageStore, EachDeletionOfAKeyHasATimeOfItsOwn) {
    // Deleted twice at once (within one second): the engine tells the second deletion
    // from the first by its time, so the second must not repeat it.
    put_record("wo:我", 3, 100);
    auto r = in_write([&](lmdb::WriteTxn& txn) { return delete_usage_record(store(), txn, "wo", "我"); });
    ASSERT_TRUE(r) << r.error();
    const auto first = tombstone("wo:我");
    ASSERT_TRUE(first);
    r = in_write([&](lmdb::WriteTxn& txn) { return delete_usage_record(store(), txn, "wo", "我"); });
    ASSERT_TRUE(r) << r.error();
    const auto second = tombstone("wo:我");
    ASSERT_TRUE(second);
    EXPECT_GT(second->deleted_at, first->deleted_at);
    EXPECT_FALSE(second->pushed);

    // The same for tombstones written in a batch, beside a key that had none.
    const std::vector<std::string> keys = {"wo:我", "ni:你"};
    const std::uint64_t at = second->deleted_at;
    r = in_write([&](lmdb::WriteTxn& txn) { return record_tombstones(store(), txn, keys, {at, false}); });
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(tombstone("wo:我"), (UsageTombstone{at + 1, false}));
    EXPECT_EQ(tombstone("ni:你"), (UsageTombstone{at, false}));
    EXPECT_EQ(version(), 3u);
}

TEST_F(UsageStore, RecordTombstonesRaisesTheVersionEvenForNoKeysAndWraps) {
    auto r = in_write([&](lmdb::WriteTxn& txn) { return record_tombstones(store(), txn, {}, {5, false}); });
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(version(), 1u);

    set_version(4294967295u);
    const std::vector<std::string> keys = {"wo:我", "ni:你"};
    r = in_write([&](lmdb::WriteTxn& txn) { return record_tombstones(store(), txn, keys, {77, false}); });
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(version(), 0u);
    EXPECT_EQ(tombstone("wo:我"), (UsageTombstone{77, false}));
    EXPECT_EQ(tombstone("ni:你"), (UsageTombstone{77, false}));
}

TEST_F(UsageStore, AShortVersionValueIsMendedByTheNextRaise) {
    fx_.put(store().meta, META_USAGE_DELETED_VERSION, std::string("\x05", 1));
    auto r = in_write([&](lmdb::WriteTxn& txn) { return record_tombstones(store(), txn, {}, {5, false}); });
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(version(), 1u);
}

TEST_F(UsageStore, ChangesOfAnAbortedTransactionDoNotStay) {
    put_record("wo:我", 3, 100);
    {
        auto txn = store().env.begin_write();
        ASSERT_TRUE(txn);
        ASSERT_TRUE(delete_usage_record(store(), *txn, "wo", "我"));
    }  // not committed
    EXPECT_EQ(record("wo:我"), (FrequencyRecord{3, 100}));
    EXPECT_EQ(tombstone("wo:我"), std::nullopt);
    EXPECT_EQ(version(), 0u);
}

// ---- the mark of counts changed without a tombstone ----

TEST_F(UsageStore, PulledCountsRaiseTheChangeMarkAndPulledDeletionsDoNot) {
    auto mark = [&] {
        auto m = get_usage_change_mark(store());
        EXPECT_TRUE(m) << m.error();
        return m.value_or(UsageChangeMark{99, 99});
    };
    EXPECT_EQ(mark(), (UsageChangeMark{0, 0})) << "absent reads as zero";
    put_record("wo:我", 3, 200);
    const std::vector<PulledUsage> deletion = {{"wo", "我", 0, 0, 150}};
    ASSERT_TRUE(apply_pulled_entries(store(), deletion));
    EXPECT_EQ(mark(), (UsageChangeMark{0, 0})) << "the tombstone tells of it";
    const std::vector<PulledUsage> raise = {{"wo", "我", 300, 9, 0}, {"ni", "你", 300, 2, 0}};
    ASSERT_TRUE(apply_pulled_entries(store(), raise));
    EXPECT_EQ(mark(), (UsageChangeMark{1, 0}));
    ASSERT_TRUE(apply_pulled_entries(store(), raise));
    EXPECT_EQ(mark(), (UsageChangeMark{1, 0})) << "a page that changes nothing";
}

TEST_F(UsageStore, AnUnreadableChangeMarkFailsTheReadAndIsMendedByTheNextRaise) {
    fx_.put(store().meta, META_USAGE_CHANGED, "abc");
    EXPECT_FALSE(get_usage_change_mark(store()));
    EXPECT_FALSE(read_marked_user_frequencies(store()));
    std::optional<UsageChangeMark> raised;
    ASSERT_TRUE(in_write([&](lmdb::WriteTxn& txn) -> Result<void> {
        auto r = raise_usage_change_mark(store(), txn, 500);
        if (!r) return fail(r.error());
        raised = *r;
        return {};
    }));
    EXPECT_EQ(raised, (UsageChangeMark{1, 500}));
    EXPECT_EQ(get_usage_change_mark(store()).value_or(UsageChangeMark{}), (UsageChangeMark{1, 500}));
}

// The learn writer's batch drops the counts an engine took before a reset it had not
// followed; the mark in the store is what it goes by.
TEST_F(UsageStore, BatchGoesByTheResetInTheStore) {
    put_record("wo:我", 0, 90);
    put_record("ni:你", 0, 90);
    ASSERT_TRUE(in_write([&](lmdb::WriteTxn& txn) -> Result<void> {
        auto r = raise_usage_change_mark(store(), txn, 150);
        if (!r) return fail(r.error());
        return {};
    }));
    std::vector<FrequencyBatchItem> items = {{"wo", "我", 8, 140, 0, true}, {"ni", "你", 8, 160, 0, true},
                                             {"ta", "他", 4, 160, 0, true, 150}};
    ASSERT_TRUE(in_write([&](lmdb::WriteTxn& txn) { return write_frequency_batch(store(), txn, items); }));
    EXPECT_EQ(record("wo:我"), (FrequencyRecord{0, 90}));
    EXPECT_EQ(record("ni:你"), (FrequencyRecord{1, 160}));
    EXPECT_EQ(record("ta:他"), (FrequencyRecord{4, 160})) << "taken after the reset was followed";
}

// ---- reset_usage_counts ----

class ResetUsageCounts : public UsageStore {
protected:
    void SetUp() override {
        UsageStore::SetUp();
        // Wubi 86 full codes of 你 and 好: the word code of 你好 is wqvb.
        fx_.put_words(store().wubi86, "wqiy", {"你"});
        fx_.put_words(store().wubi86, "vbg", {"好"});
        fx_.put_words(store().wubi86, "q", {"我"});
        put_record("nihao:你好", 5, 100);
        put_record("wqvb:你好", 4, 200);
        put_record("q:我", 9, 300);
        put_record("nocolon", 1, 1);
        fx_.put(store().user_frequency, "wqvb:你们", "bad");  // not a rule code either way
    }
};

TEST_F(ResetUsageCounts, KeepsOnlyMadeWordsUnderRuleCodesWithCountZero) {
    auto r = in_write([&](lmdb::WriteTxn& txn) { return reset_usage_counts(store(), txn); });
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(record("wqvb:你好"), (FrequencyRecord{0, 200}));
    for (const char* gone : {"nihao:你好", "q:我", "nocolon", "wqvb:你们"}) {
        EXPECT_EQ(fx_.get(store().user_frequency, gone), std::nullopt) << gone;
        auto t = tombstone(gone);
        ASSERT_TRUE(t) << gone;
        EXPECT_FALSE(t->pushed);
    }
    EXPECT_EQ(tombstone("wqvb:你好"), std::nullopt);
    EXPECT_EQ(version(), 1u);
}

// The counts kept at 0 have no tombstone: the mark tells a running engine of the reset,
// and each reset gets a time of its own, also two within one second.
TEST_F(ResetUsageCounts, MarksEachResetWithATimeOfItsOwn) {
    const std::uint64_t before = platform::unix_now_secs();
    ASSERT_TRUE(in_write([&](lmdb::WriteTxn& txn) { return reset_usage_counts(store(), txn); }));
    auto first = get_usage_change_mark(store());
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->version, 1u);
    EXPECT_GE(first->reset_at, before);
    EXPECT_LE(first->reset_at, platform::unix_now_secs());
    ASSERT_TRUE(in_write([&](lmdb::WriteTxn& txn) { return reset_usage_counts(store(), txn); }));
    auto second = get_usage_change_mark(store());
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->version, 2u);
    EXPECT_GT(second->reset_at, first->reset_at);
}

TEST_F(ResetUsageCounts, DeletesAWordThatTheCodeTableListsUnderItsCode) {
    fx_.put_words(store().wubi86, "wqvb", {"你好"});
    auto r = in_write([&](lmdb::WriteTxn& txn) { return reset_usage_counts(store(), txn); });
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(record("wqvb:你好"), std::nullopt);
    EXPECT_TRUE(tombstone("wqvb:你好"));
}

TEST_F(ResetUsageCounts, RewritesAnUnreadableKeptRecordWithLastUseZero) {
    fx_.put(store().user_frequency, "wqvb:你好", "bad");
    auto r = in_write([&](lmdb::WriteTxn& txn) { return reset_usage_counts(store(), txn); });
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(record("wqvb:你好"), (FrequencyRecord{0, 0}));
}

}  // namespace
}  // namespace zelm
