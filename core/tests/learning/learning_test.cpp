// Counting uses, flushing them to the store, following usage deletions, forgetting,
// promoting and the bookkeeping after a commit from the candidate page, over a real store
// and the engine's real learn writer.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "dict/preheat_cache.h"
#include "engine/preheat.h"
#include "platform/clock.h"
#include "support/learning_fixture.h"
#include "support/reader_slots.h"

namespace zelm {
namespace {

using testing::LearningTest;

std::string nth_code(int i) { return "c" + std::to_string(i); }

// ---- record_word_usage ----

TEST_F(LearningTest, RecordCountsAUseNow) {
    fill_tables();
    Engine& e = open_configured("{}");
    const auto before = platform::unix_now_secs();
    record_word_usage(e, "khlg", "中国");
    record_word_usage(e, "khlg", "中国");
    auto entry = cached("khlg", "中国");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->count, 2u);
    EXPECT_GE(entry->last_used, before);
    EXPECT_TRUE(dirty("khlg", "中国"));
    EXPECT_EQ(preheat_lookup(preheat_cache()->user_freq, "khlg", "中国"), 2u) << "lookups see the count at once";
}

TEST_F(LearningTest, RecordOfAFilteredWordChangesNothing) {
    fill_tables();
    Engine& e = open_configured(R"({"frequency": {"order": "Fixed"}})");
    record_word_usage(e, "khlg", "中国");
    EXPECT_FALSE(cached("khlg", "中国"));
    EXPECT_EQ(dirty_count(), 0u);
}

TEST_F(LearningTest, TheHundredthDistinctKeyFlushesARepeatedWordDoesNot) {
    fill_tables();
    Engine& e = open_configured("{}");
    for (int i = 0; i < 99; ++i) record_word_usage(e, nth_code(i), "词");
    // The same word again does not grow the dirty set.
    for (int i = 0; i < 5; ++i) record_word_usage(e, nth_code(0), "词");
    EXPECT_EQ(dirty_count(), 99u);
    wait_writer();
    EXPECT_FALSE(stored_record("c0:词")) << "nothing sent below the threshold";

    record_word_usage(e, nth_code(99), "词");
    EXPECT_EQ(dirty_count(), 0u) << "the 100th distinct key flushed";
    wait_writer();
    for (int i = 0; i < 100; i += 11) EXPECT_TRUE(stored_record(nth_code(i) + ":词")) << i;
    EXPECT_EQ(stored_record("c0:词")->use_count, 6u);
}

TEST_F(LearningTest, TheThresholdComesFromTheConfiguration) {
    fill_tables();
    Engine& e = open_configured(R"({"frequency": {"storage": {"dirty_threshold": 2, "flush_interval_secs": 300}}})");
    record_word_usage(e, "a", "啊");
    EXPECT_EQ(dirty_count(), 1u);
    record_word_usage(e, "b", "吧");
    EXPECT_EQ(dirty_count(), 0u);
    wait_writer();
    EXPECT_TRUE(stored_record("a:啊"));
    EXPECT_TRUE(stored_record("b:吧"));
}

// ---- flush_frequency_cache ----

TEST_F(LearningTest, FlushWritesTheDirtyEntriesAndSkipsRemovedOnes) {
    fill_tables();
    Engine& e = open_configured("{}");
    put_cached("khlg", "中国", {5, 1000}, true);
    put_cached("wqvb", "你好", {2, 2000}, true);
    put_cached("ab", "啊", {9, 3000}, false);  // clean: not written
    {
        // Marked, then removed: the flush finds the key without an entry.
        std::lock_guard lock(e.frequency_cache.mutex);
        cache_record_use(e.frequency_cache.cache, "gone", "去");
        cache_remove(e.frequency_cache.cache, "gone", "去", std::nullopt);
    }
    flush_frequency_cache(e);
    EXPECT_EQ(dirty_count(), 0u);
    wait_writer();
    EXPECT_EQ(stored_record("khlg:中国"), (FrequencyRecord{5, 1000}));
    EXPECT_EQ(stored_record("wqvb:你好"), (FrequencyRecord{2, 2000}));
    EXPECT_FALSE(stored_record("ab:啊"));
    EXPECT_FALSE(stored_record("gone:去"));
}

TEST_F(LearningTest, FlushTellsTheWriterWhichDeletionTheCacheHasApplied) {
    // Both keys were deleted at 600 and used again at 700. For one the engine has applied
    // that deletion: its count stands. For the other it knows only an older deletion (500):
    // the store caps the count at 1, because the cache never followed the newer one.
    fill_tables([](const DictStorage& store, lmdb::WriteTxn& txn) {
        put_tombstone(store, txn, "ab:啊", 600);
        put_tombstone(store, txn, "cd:的", 600);
        ASSERT_TRUE(txn.put(store.meta, "usage_deleted_version", encode_u32(3)));
    });
    Engine& e = open_configured("{}");
    ASSERT_EQ(e.applied_usage_version, 3u);
    {
        std::lock_guard lock(e.applied_tombstones.mutex);
        e.applied_tombstones.deleted_at["ab:啊"] = 500;
    }
    put_cached("ab", "啊", {5, 700}, true);
    put_cached("cd", "的", {5, 700}, true);
    flush_frequency_cache(e);
    wait_writer();
    EXPECT_EQ(stored_record("ab:啊"), (FrequencyRecord{1, 700}));
    EXPECT_EQ(stored_record("cd:的"), (FrequencyRecord{5, 700}));
}

TEST_F(LearningTest, AFlushAmidASyncKeepsALargerOlderCountFromAnotherDevice) {
    fill_tables();
    Engine& e = open_configured("{}");
    // Known here: 3 uses, the last at 1000; in the store too.
    write_record("khlg:中国", 3, 1000);
    put_cached("khlg", "中国", {3, 1000}, false);
    // The sync merges another device's 50 uses, all before 1000, into the store...
    const std::vector<PulledUsage> pulled = {{"khlg", "中国", 500, 50, 0}};
    auto applied = apply_pulled_entries(*e.store, pulled);
    ASSERT_TRUE(applied) << applied.error();
    ASSERT_EQ(applied->merged, 1u);
    // ...the word is typed once more and a flush runs before the sync merges the store's
    // records into the cache.
    record_word_usage(e, "khlg", "中国");
    flush_frequency_cache(e);
    wait_writer();
    merge_into_frequency_cache(e, list_user_frequencies(*e.store));

    const auto entry = cached("khlg", "中国");
    const auto record = stored_record("khlg:中国");
    ASSERT_TRUE(entry);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->use_count, 50u) << "the merged count is not set back by the smaller local one";
    EXPECT_EQ(entry->count, 50u);
    EXPECT_EQ(record->last_used, entry->last_used);
    EXPECT_GT(record->last_used, 1000u) << "the use made here is the last one";

    // Lowering a passed-over candidate still lowers the stored count.
    set_word_count(e, "khlg", "中国", 49);
    flush_frequency_cache(e);
    wait_writer();
    EXPECT_EQ(stored_record("khlg:中国").value_or(FrequencyRecord{}).use_count, 49u);
}

TEST_F(LearningTest, FlushAppliesNewDeletionsFirst) {
    fill_tables();
    Engine& e = open_configured("{}");
    put_cached("ab", "啊", {5, 100}, true);
    write_tombstones({"ab:啊"}, 200);  // deleted after its last use
    flush_frequency_cache(e);
    wait_writer();
    EXPECT_FALSE(cached("ab", "啊"));
    EXPECT_FALSE(stored_record("ab:啊"));
}

TEST_F(LearningTest, FlushWithNothingDirtySendsNothing) {
    fill_tables();
    Engine& e = open_configured("{}");
    put_cached("ab", "啊", {5, 100}, false);
    flush_frequency_cache(e);
    wait_writer();
    EXPECT_FALSE(stored_record("ab:啊"));
}

// ---- apply_usage_tombstones ----

TEST_F(LearningTest, AnUnchangedVersionReadsNothing) {
    fill_tables();
    Engine& e = open_configured("{}");
    put_cached("ab", "啊", {5, 100}, false);
    // A tombstone that reached the store without raising the version is not looked for.
    {
        auto txn = e.store->env.begin_write();
        ASSERT_TRUE(txn);
        ASSERT_TRUE(txn->put(e.store->usage_deleted, "ab:啊", serialize_usage_tombstone({200, false})));
        ASSERT_TRUE(txn->commit());
    }
    apply_usage_tombstones(e);
    EXPECT_EQ(cached("ab", "啊"), (FrequencyEntry{5, 100}));
    EXPECT_TRUE(e.applied_tombstones.deleted_at.empty());
}

TEST_F(LearningTest, EachBranchOfATombstonePass) {
    fill_tables();
    Engine& e = open_configured("{}");
    auto preheat = preheat_cache();
    // Deleted before its last use here and not written back: one use survives.
    put_cached("used", "用", {7, 900}, false);
    // Deleted after its last use: gone, with its dirty mark.
    put_cached("old", "旧", {7, 100}, true);
    // The store holds a record again (a sync merge wrote it after the deletion): the cache
    // takes it and has nothing left to write.
    put_cached("back", "回", {7, 100}, true);
    write_record("back:回", 3, 400);
    // The store's record is older than a use made here since: that use is kept.
    put_cached("newer", "新", {9, 800}, true);
    write_record("newer:新", 0, 400);
    // Never cached, but the preheat cache had the store's count.
    preheat_insert(preheat->user_freq, "cold", "冷", 4);

    write_tombstones({"used:用", "old:旧", "back:回", "newer:新", "cold:冷"}, 500);
    apply_usage_tombstones(e);

    EXPECT_EQ(cached("used", "用"), (FrequencyEntry{1, 900}));
    EXPECT_TRUE(dirty("used", "用"));
    EXPECT_FALSE(cached("old", "旧"));
    EXPECT_FALSE(dirty("old", "旧"));
    EXPECT_EQ(cached("back", "回"), (FrequencyEntry{3, 400}));
    EXPECT_FALSE(dirty("back", "回"));
    EXPECT_EQ(cached("newer", "新"), (FrequencyEntry{1, 800})) << "the record's count, at least 1, and the later use";
    EXPECT_TRUE(dirty("newer", "新"));
    EXPECT_FALSE(cached("cold", "冷"));

    // The lookups' copy follows the cache.
    EXPECT_EQ(preheat_lookup(preheat->user_freq, "used", "用"), 1u);
    EXPECT_EQ(preheat_lookup(preheat->user_freq, "old", "旧"), 0u);
    EXPECT_EQ(preheat_lookup(preheat->user_freq, "back", "回"), 3u);
    EXPECT_EQ(preheat_lookup(preheat->user_freq, "newer", "新"), 1u);
    EXPECT_EQ(preheat_lookup(preheat->user_freq, "cold", "冷"), 0u);

    auto version = get_usage_deleted_version(*e.store);
    ASSERT_TRUE(version);
    EXPECT_EQ(e.applied_usage_version, *version);
    EXPECT_EQ(e.applied_tombstones.deleted_at.at("old:旧"), 500u);

    // What stayed dirty reaches the store with the applied deletion known: not capped.
    flush_frequency_cache(e);
    wait_writer();
    EXPECT_EQ(stored_record("used:用"), (FrequencyRecord{1, 900}));
    EXPECT_EQ(stored_record("newer:新"), (FrequencyRecord{1, 800}));
}

TEST_F(LearningTest, ANewerCountInTheStoreIsTakenWhenTheCacheWasNotUsedSince) {
    fill_tables();
    Engine& e = open_configured("{}");
    put_cached("back", "回", {2, 400}, false);
    write_record("back:回", 8, 400);
    write_tombstones({"back:回"}, 300);
    apply_usage_tombstones(e);
    EXPECT_EQ(cached("back", "回"), (FrequencyEntry{8, 400}));
    EXPECT_FALSE(dirty("back", "回"));
}

TEST_F(LearningTest, AKeyWithoutAColonIsSkippedButCountsAsApplied) {
    fill_tables();
    Engine& e = open_configured("{}");
    put_cached("ab", "啊", {5, 100}, false);
    write_tombstones({"nocolon"}, 500);
    apply_usage_tombstones(e);
    EXPECT_EQ(cached("ab", "啊"), (FrequencyEntry{5, 100}));
    EXPECT_EQ(e.applied_tombstones.deleted_at.at("nocolon"), 500u);
    auto version = get_usage_deleted_version(*e.store);
    ASSERT_TRUE(version);
    EXPECT_EQ(e.applied_usage_version, *version);
}

TEST_F(LearningTest, AKeyDeletedAgainLaterIsNewAgain) {
    fill_tables();
    Engine& e = open_configured("{}");
    write_tombstones({"ab:啊"}, 100);
    apply_usage_tombstones(e);
    put_cached("ab", "啊", {5, 300}, false);
    write_tombstones({"ab:啊"}, 200);  // deleted again, before the use at 300
    apply_usage_tombstones(e);
    EXPECT_EQ(cached("ab", "啊"), (FrequencyEntry{1, 300}));
    write_tombstones({"ab:啊"}, 400);  // and after it
    apply_usage_tombstones(e);
    EXPECT_FALSE(cached("ab", "啊"));
}

TEST_F(LearningTest, ADeletionRepeatedWithinTheSameSecondIsFollowed) {
    fill_tables();
    Engine& e = open_configured("{}");
    auto delete_through_store = [&] {
        // As zelm-prefs deletes a learned word.
        auto txn = e.store->env.begin_write();
        ASSERT_TRUE(txn) << txn.error();
        ASSERT_TRUE(delete_usage_record(*e.store, *txn, "ab", "啊"));
        ASSERT_TRUE(txn->commit());
    };
    auto compose = [&] {
        push_input_char(e, U'a');
        reset_input(e);
    };
    // Everything below falls within one second.
    const std::uint64_t start = platform::unix_now_secs();
    while (platform::unix_now_secs() == start) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    delete_through_store();
    compose();
    record_word_usage(e, "ab", "啊");
    record_word_usage(e, "ab", "啊");
    flush_frequency_cache(e);
    wait_writer();
    ASSERT_EQ(stored_record("ab:啊").value_or(FrequencyRecord{}).use_count, 2u) << "used after the deletion it followed";

    // Deleted again after those uses, in the same second.
    delete_through_store();
    compose();
    flush_frequency_cache(e);
    wait_writer();
    EXPECT_FALSE(cached("ab", "啊"));
    EXPECT_FALSE(stored_record("ab:啊"));
    const auto tombstone = stored_tombstone("ab:啊");
    ASSERT_TRUE(tombstone);
    EXPECT_EQ(e.applied_tombstones.deleted_at.at("ab:啊"), tombstone->deleted_at);
}

TEST_F(LearningTest, AnUnreadableVersionIsLoggedAndTriedAgain) {
    fill_tables();
    Engine& e = open_configured("{}");
    put_cached("ab", "啊", {5, 100}, false);
    write_tombstones({"ab:啊"}, 200);
    const auto applied_before = e.applied_usage_version;
    // The jobs the configuration started read the store: one that ended while the slots
    // were being taken would leave a slot free for the read below.
    ASSERT_TRUE(wait_for_engine_jobs());
    {
        auto slots = testing_support::take_every_reader_slot(e.store->env);
        ::testing::internal::CaptureStderr();
        apply_usage_tombstones(e);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("[FREQ] 读删除记录失败，下次再跟："), std::string::npos) << log;
    }
    EXPECT_EQ(e.applied_usage_version, applied_before);
    EXPECT_TRUE(cached("ab", "啊"));
    apply_usage_tombstones(e);
    EXPECT_FALSE(cached("ab", "啊"));
}

TEST_F(LearningTest, AnUnreadableRecordKeepsTheVersionForARetry) {
    fill_tables();
    Engine& e = open_configured("{}");
    put_cached("ab", "啊", {5, 100}, false);
    put_cached("cd", "的", {5, 100}, false);
    {
        auto txn = e.store->env.begin_write();
        ASSERT_TRUE(txn);
        ASSERT_TRUE(txn->put(e.store->user_frequency, "cd:的", "not a record"));
        ASSERT_TRUE(txn->commit());
    }
    write_tombstones({"ab:啊", "cd:的"}, 200);
    const auto applied_before = e.applied_usage_version;
    ::testing::internal::CaptureStderr();
    apply_usage_tombstones(e);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[FREQ] 读删除记录对应的词频失败，下次再跟："), std::string::npos) << log;
    EXPECT_EQ(e.applied_usage_version, applied_before);
    EXPECT_TRUE(cached("ab", "啊")) << "nothing of a failed pass is applied";
    EXPECT_TRUE(e.applied_tombstones.deleted_at.empty());

    write_record("cd:的", 2, 150);
    apply_usage_tombstones(e);
    EXPECT_FALSE(cached("ab", "啊"));
    EXPECT_EQ(cached("cd", "的"), (FrequencyEntry{2, 150}));
    EXPECT_EQ(e.applied_tombstones.deleted_at.size(), 2u);
}

TEST_F(LearningTest, TwoPassesOverTheSameTombstonesEqualOne) {
    fill_tables();
    Engine& e = open_configured("{}");
    put_cached("used", "用", {7, 900}, true);
    put_cached("old", "旧", {7, 100}, false);
    write_tombstones({"used:用", "old:旧"}, 500);
    apply_usage_tombstones(e);
    const auto used = cached("used", "用");
    const auto old = cached("old", "旧");
    const auto applied = e.applied_tombstones.deleted_at;

    // The same deletions again: a raise with nothing new, and a pass that forgot its
    // version (as after a failed start) — neither changes anything.
    write_tombstones({}, 0);
    apply_usage_tombstones(e);
    e.applied_usage_version = 0;
    apply_usage_tombstones(e);
    EXPECT_EQ(cached("used", "用"), used);
    EXPECT_EQ(cached("old", "旧"), old);
    EXPECT_EQ(e.applied_tombstones.deleted_at, applied);
    EXPECT_TRUE(dirty("used", "用"));
}

TEST_F(LearningTest, TheFirstKeyOfACompositionAppliesNewDeletions) {
    fill_tables();
    Engine& e = open_configured("{}");
    put_cached("ab", "啊", {5, 100}, false);
    push_input_char(e, U'a');
    write_tombstones({"ab:啊"}, 200);
    push_input_char(e, U'b');
    EXPECT_TRUE(cached("ab", "啊")) << "not within a composition";
    pop_input_char(e);
    pop_input_char(e);
    EXPECT_TRUE(cached("ab", "啊")) << "nor by taking keys back";
    push_input_char(e, U'a');
    EXPECT_FALSE(cached("ab", "啊"));
}

// The engine's own forgets are followed from what its learn writer committed, without a
// reading of every tombstone in the store; a deletion another program wrote in between
// (the writer knows nothing of it) makes the engine read them all. A damaged tombstone,
// skipped with a log line at each such reading, shows which way was taken. Every deletion
// is followed either way.
TEST_F(LearningTest, OwnForgetsAreFollowedWithoutReadingEveryTombstone) {
    struct Case {
        const char* what;
        std::string steps;  // o: a forget of this engine's; x: a deletion by another program
        bool reads_all;
    };
    const Case cases[] = {
        {"one forget", "o", false},
        {"forgets in a row", "ooo", false},
        {"another program's deletion", "x", true},
        {"a forget after another program's deletion", "xo", true},
        {"a forget before it", "ox", true},
        {"forgets around it", "oxo", true},
        {"forgets after a pass that read everything", "oo", false},
    };
    fill_tables([](const DictStorage& store, lmdb::WriteTxn& txn) { ASSERT_TRUE(txn.put(store.usage_deleted, "zz:坏", "{}")); });
    Engine& e = open_configured("{}");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> codes;
        for (char step : c.steps) {
            codes.push_back("c" + std::to_string(n++));
            put_cached(codes.back(), "词", {3, 100}, false);
            if (step == 'o') {
                forget_word_usage(e, codes.back(), "词");
                wait_writer();
            } else {
                auto txn = e.store->env.begin_write();
                ASSERT_TRUE(txn) << txn.error();
                ASSERT_TRUE(delete_usage_record(*e.store, *txn, codes.back(), "词"));
                ASSERT_TRUE(txn->commit());
            }
        }
        ::testing::internal::CaptureStderr();
        push_input_char(e, U'a');
        reset_input(e);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("跳过读不出的删除记录") != std::string::npos, c.reads_all) << log;
        for (const std::string& code : codes) {
            EXPECT_FALSE(cached(code, "词")) << code;
            const auto tombstone = stored_tombstone(code + ":词");
            ASSERT_TRUE(tombstone) << code;
            std::lock_guard lock(e.applied_tombstones.mutex);
            EXPECT_EQ(e.applied_tombstones.deleted_at.at(code + ":词"), tombstone->deleted_at) << code;
        }
        EXPECT_EQ(e.applied_usage_version, get_usage_deleted_version(*e.store).value_or(0));
    }
}

// A re-preheat reads the store's counts into the lookups' copy. The counts the engine has
// changed and not written yet (a word just lowered, one just used) must stand over them
// afterwards, or the lowered word takes its old place again until the server restarts.
TEST_F(LearningTest, ARepreheatKeepsTheCountsNotWrittenYet) {
    fill_tables([](const DictStorage& store, lmdb::WriteTxn& txn) {
        put_record(store, txn, "khlg:中国", 3, 100);
        put_record(store, txn, "wqvb:你好", 5, 100);
        put_record(store, txn, "ddip:大学", 2, 100);
    });
    Engine& e = open_configured("{}");
    set_word_count(e, "khlg", "中国", 1);  // lowered
    record_word_usage(e, "wqvb", "你好");  // used: 6
    ASSERT_EQ(dirty_count(), 2u);

    request_repreheat(e.store);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (preheat_cache()->is_preheating.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(preheat_cache()->is_preheating.load());
    ASSERT_EQ(preheat_cache()->stage.load(), 3u);

    const std::vector<std::string> words = {"中国"};
    EXPECT_EQ(user_use_counts(*e.store, "khlg", words), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(preheat_lookup(preheat_cache()->user_freq, "khlg", "中国"), 1u);
    EXPECT_EQ(preheat_lookup(preheat_cache()->user_freq, "wqvb", "你好"), 6u);
    EXPECT_EQ(preheat_lookup(preheat_cache()->user_freq, "ddip", "大学"), 2u) << "the store's count";
    EXPECT_EQ(dirty_count(), 2u) << "still the flush's to write";
    EXPECT_EQ(stored_record("khlg:中国")->use_count, 3u);
}

// ---- forget_word_usage ----

TEST_F(LearningTest, ForgetRemovesTheWordEverywhere) {
    fill_tables();
    Engine& e = open_configured("{}");
    e.recent_commits = {RecentCommit{"ddip", WubiVersion::Wubi86, "大学"}, RecentCommit{"ddip", WubiVersion::Wubi98, "大学"},
                        RecentCommit{"khlg", WubiVersion::Wubi86, "中国"}};
    put_cached("ddip", "大学", {4, 100}, true);
    forget_word_usage(e, "ddip", "大学");
    EXPECT_EQ(e.recent_commits, (std::vector<RecentCommit>{{"khlg", WubiVersion::Wubi86, "中国"}}));
    EXPECT_FALSE(cached("ddip", "大学"));
    EXPECT_EQ(dirty_count(), 0u) << "its dirty mark went with it";
    wait_writer();
    EXPECT_TRUE(stored_tombstone("ddip:大学"));
}

TEST_F(LearningTest, ForgettingAnUncachedWordStillWritesItsTombstone) {
    fill_tables([](const DictStorage& store, lmdb::WriteTxn& txn) { put_record(store, txn, "wqvb:你好", 3, 100); });
    // The record is in the store and in the lookups' copy, but not in the cache.
    Engine& e = open_configured(R"({"frequency": {"enabled": false}})");
    {
        std::lock_guard lock(e.frequency_cache.mutex);
        cache_remove(e.frequency_cache.cache, "wqvb", "你好", std::nullopt);
    }
    preheat_insert(preheat_cache()->user_freq, "wqvb", "你好", 3);
    const auto before = get_usage_deleted_version(*e.store);
    ASSERT_TRUE(before);
    forget_word_usage(e, "wqvb", "你好");  // learning off does not matter
    EXPECT_EQ(preheat_lookup(preheat_cache()->user_freq, "wqvb", "你好"), 0u);
    wait_writer();
    EXPECT_TRUE(stored_tombstone("wqvb:你好"));
    EXPECT_FALSE(stored_record("wqvb:你好"));
    EXPECT_EQ(*get_usage_deleted_version(*e.store), *before + 1);
}

// ---- promote_candidate ----

struct PromoteCase {
    const char* name;
    std::string config;
    std::vector<std::pair<std::string, std::uint32_t>> counts;  // under "khlg" before
    std::vector<std::string> competitors;
    bool applied;
    std::uint32_t count;  // of 中国 afterwards (0: no entry)
};

class Promote : public LearningTest, public ::testing::WithParamInterface<PromoteCase> {};

TEST_P(Promote, SetsOneAboveTheHighestCompetitor) {
    const auto& c = GetParam();
    fill_tables();
    Engine& e = open_configured(c.config);
    for (const auto& [word, count] : c.counts) put_cached("khlg", word, {count, 100}, false);
    EXPECT_EQ(promote_candidate(e, "khlg", "中国", c.competitors), c.applied);
    auto entry = cached("khlg", "中国");
    EXPECT_EQ(entry ? entry->count : 0u, c.count);
    wait_writer();
    if (c.applied) {
        ASSERT_TRUE(stored_record("khlg:中国")) << "promotion flushes";
        EXPECT_EQ(stored_record("khlg:中国")->use_count, c.count);
        EXPECT_GT(entry->last_used, 100u);
    } else {
        EXPECT_FALSE(stored_record("khlg:中国"));
    }
}

constexpr std::uint32_t TOP = std::numeric_limits<std::uint32_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Cases, Promote,
    ::testing::Values(
        PromoteCase{"no_competitors", "{}", {}, {}, true, 1},
        PromoteCase{"highest_seven", "{}", {{"口口", 7}, {"另", 2}, {"中国", 20}}, {"口口", "另", "无"}, true, 8},
        PromoteCase{"own_count_ignored_lower", "{}", {{"口口", 1}, {"中国", 1}}, {"口口"}, true, 2},
        PromoteCase{"competitor_at_the_top_saturates", "{}", {{"口口", TOP}}, {"口口"}, true, TOP},
        PromoteCase{"fixed_order_still_promotes", R"({"frequency": {"order": "Fixed"}})", {}, {}, true, 1},
        PromoteCase{"in_row_promotion_off", R"({"frequency": {"in_row_promotion": {"enabled": false, "threshold": 1}}})",
                    {{"口口", 7}}, {"口口"}, false, 0},
        PromoteCase{"auto_learn_off", R"({"auto_learn": false})", {}, {}, false, 0},
        PromoteCase{"frequency_switch_off", R"({"frequency": {"enabled": false}})", {}, {}, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LearningTest, PromotionWithoutAConfigurationIsOn) {
    fill_tables();
    Engine& e = open();
    EXPECT_TRUE(promote_candidate(e, "khlg", "中国", {}));
    EXPECT_EQ(cached("khlg", "中国")->count, 1u);
}

// ---- record_commit_usage ----

struct CommitUsageCase {
    const char* name;
    std::string config;
    std::string code;
    std::uint32_t first_after;   // competitor 口口, 3 before
    bool second_has_entry;       // competitor 另, absent before
    std::uint32_t chosen_after;  // 中国, 4 before
};

class CommitUsage : public LearningTest, public ::testing::WithParamInterface<CommitUsageCase> {};

TEST_P(CommitUsage, LowersTheCompetitorsAndCountsTheWord) {
    const auto& c = GetParam();
    fill_tables();
    Engine& e = open_configured(c.config);
    put_cached(c.code, "口口", {3, 100}, false);
    put_cached(c.code, "中国", {4, 100}, false);
    const std::vector<std::string> competitors{"口口", "另"};
    record_commit_usage(e, c.code, "中国", competitors);
    EXPECT_EQ(cached(c.code, "口口")->count, c.first_after);
    EXPECT_EQ(cached(c.code, "口口")->last_used, 100u) << "lowering keeps the time";
    EXPECT_EQ(cached(c.code, "另").has_value(), c.second_has_entry);
    EXPECT_EQ(cached(c.code, "中国")->count, c.chosen_after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommitUsage,
    ::testing::Values(CommitUsageCase{"counted", "{}", "khlg", 2, false, 5},
                      CommitUsageCase{"empty_code", "{}", "", 3, false, 4},
                      CommitUsageCase{"fixed_order", R"({"frequency": {"order": "Fixed"}})", "khlg", 3, false, 4},
                      CommitUsageCase{"learning_off", R"({"frequency": {"enabled": false}})", "khlg", 3, false, 4},
                      // The filter stops the word's use, not the lowering of the others.
                      CommitUsageCase{"blocked_word", R"({"frequency": {"special_rules": {"pinned_words": [], "blocked_words": ["中国"]}}})",
                                      "khlg", 2, false, 4}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelm
