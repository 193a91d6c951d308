// The store frame and the maintenance operations of the frequency page, on a small store
// built in the data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "data_folder.h"
#include "dict/encoding.h"
#include "platform/clock.h"
#include "prefs_data/char_frequency.h"
#include "prefs_data/frequency_backup.h"
#include "prefs_data/store_maintenance.h"

namespace zelm {
namespace {

namespace fs = std::filesystem;

// The store is built when a test first asks for it through store(), so tests about a missing or
// broken store must not call that or version().
class StoreMaintenanceTest : public zelm::testing::DataFolderTest {
protected:
    // Empty when the counter was never written, which is different from a stored 0. The last test
    // relies on that.
    std::optional<std::uint32_t> version() { return u32_at(store().meta, META_USAGE_DELETED_VERSION); }
};

// Every page-level store operation, for the frame's own cases.
std::vector<std::pair<std::string, std::function<StoreOutcome()>>> every_operation(const fs::path& file) {
    // The path is captured by value because a caller may pass a temporary. In a range-based for,
    // that temporary can be destroyed before the loop body runs, and a captured reference would
    // then dangle.
    return {
        {"ClearUserWords", [] { return run_store_maintenance(StoreMaintenanceKind::ClearUserWords); }},
        {"ResetFrequencyCounts", [] { return run_store_maintenance(StoreMaintenanceKind::ResetFrequencyCounts); }},
        {"ClearStaticFrequencies", [] { return run_store_maintenance(StoreMaintenanceKind::ClearStaticFrequencies); }},
        {"ClearLearnedSentences", [] { return run_store_maintenance(StoreMaintenanceKind::ClearLearnedSentences); }},
        {"delete", [] { return delete_user_frequency_entry("wo", "我"); }},
        {"export", [file] { return export_user_frequency(file); }},
        {"import", [file] { return import_frequency_backup(file); }},
        {"char frequencies", [file] { return import_char_frequency(file); }},
    };
}

// A page operation on a user who has no store yet must fail with a message and leave no trace on
// disk.
TEST_F(StoreMaintenanceTest, AMissingStoreIsReportedAndNotCreated) {
    const fs::path file = root() / "backup.json";
    for (const auto& [label, run] : every_operation(file)) {
        auto outcome = run();
        ASSERT_FALSE(outcome) << label;
        // The backup file is missing as well, yet the import operations name the store. This shows
        // that the store is looked for first.
        EXPECT_EQ(outcome.error(), "数据库不存在: " + (root() / "Zelm" / "zelm.lmdb").string()) << label;
        EXPECT_FALSE(fs::exists(data_dir())) << label;
        // A failed export must not leave a file behind that looks like a backup.
        EXPECT_FALSE(fs::exists(file)) << label;
    }
}

TEST_F(StoreMaintenanceTest, AStoreThatCannotBeOpenedIsReported) {
    fs::create_directories(data_dir());
    // A plain file stands where the store's folder belongs. The path exists, so the check for a
    // missing store passes and the failure comes from opening it. The temporary stream closes at
    // the end of the statement, before any operation runs.
    std::ofstream(store_path()) << "not a folder";
    for (const auto& [label, run] : every_operation(root() / "backup.json")) {
        auto outcome = run();
        ASSERT_FALSE(outcome) << label;
        // Just the start is compared, since the rest of the text is the reason given by the failed
        // open.
        EXPECT_TRUE(outcome.error().starts_with("打开 lmdb 失败: ")) << label << ": " << outcome.error();
    }
}

TEST_F(StoreMaintenanceTest, DataFolderAndStorePathRule) {
    EXPECT_EQ(get_data_dir(), root() / "Zelm");
    struct Case {
        std::string given;
        std::string used;
    };
    // Only a last extension of exactly .db is replaced, so a/x.y.db becomes a/x.y.lmdb while .DB
    // and .dbx stay. In a/.db the dot begins the file name, which the standard path rules count as
    // having no extension. A .db in a folder name is left alone.
    const std::vector<Case> cases = {
        {"a/x.db", "a/x.lmdb"}, {"x.db", "x.lmdb"},   {"a/x.DB", "a/x.DB"}, {"a/x.lmdb", "a/x.lmdb"},
        {"a/x", "a/x"},         {"a/db", "a/db"},     {"a/.db", "a/.db"},   {"a/x.y.db", "a/x.y.lmdb"},
        {"a/x.dbx", "a/x.dbx"}, {"a.db/x", "a.db/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(store_dir_path(c.given), fs::path(c.used)) << c.given;
}

TEST_F(StoreMaintenanceTest, ClearingAnEmptyDatabaseRemovesNothing) {
    // Creates the store with nothing in it; without this the operations would report a missing
    // store.
    store();
    auto outcome = run_store_maintenance(StoreMaintenanceKind::ClearUserWords);
    ASSERT_TRUE(outcome) << outcome.error();
    // Clearing nothing is a success with a count of 0, not an error.
    EXPECT_EQ(*outcome, "已清空 0 条用户词");
    outcome = run_store_maintenance(StoreMaintenanceKind::ClearLearnedSentences);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, "已清空 0 条句子学习");
}

// Fills the databases, clears one kind and checks that the others keep their entries. Usage
// records, tombstones and the version must not change for any of the three kinds.
TEST_F(StoreMaintenanceTest, EachKindEmptiesItsOwnDatabaseOnly) {
    struct Case {
        StoreMaintenanceKind kind;
        std::string text;
        const lmdb::Db* emptied;
    };
    // The addresses serve both to read a database and to tell it from the others, so store() has
    // to return the same object throughout the test. The two counts in the texts match the three
    // user words and two sentences put in below.
    const std::vector<Case> cases = {
        {StoreMaintenanceKind::ClearUserWords, "已清空 3 条用户词", &store().user},
        {StoreMaintenanceKind::ClearLearnedSentences, "已清空 2 条句子学习", &store().sentence},
        {StoreMaintenanceKind::ClearStaticFrequencies, "已清空静态词频", &store().freq_db},
    };
    for (const auto& c : cases) {
        // Filled again in every round because the round before emptied one database. Putting an
        // existing key again replaces it, so the counts stay at three and two.
        put(store().user, "wqvb", "你好");
        put(store().user, "q", "我");
        put(store().user, "ggtt", "\t");
        put(store().sentence, "nihao", "[]");
        put(store().sentence, "women", "[]");
        put(store().freq_db, "你", encode_u32(9));
        put_usage("q:我", 4, 100);
        put(store().meta, META_USAGE_DELETED_VERSION, encode_u32(6));

        auto outcome = run_store_maintenance(c.kind);
        ASSERT_TRUE(outcome) << c.text << ": " << outcome.error();
        EXPECT_EQ(*outcome, c.text);
        EXPECT_EQ(entries(*c.emptied), 0u) << c.text;
        for (const lmdb::Db* other : {&store().user, &store().sentence, &store().freq_db}) {
            if (other != c.emptied) {
                EXPECT_GT(entries(*other), 0u) << c.text << " emptied " << other->name();
            }
        }
        EXPECT_EQ(usage("q:我"), (FrequencyRecord{4, 100})) << c.text;
        EXPECT_EQ(version(), 6u) << c.text;
        // These operations leave no tombstones, which is why the version also stays at 6.
        EXPECT_EQ(entries(store().usage_deleted), 0u) << c.text;
    }
}

// A usage record survives, with its count at zero, when its code is the word code built from its
// characters. Other records are removed and leave a tombstone.
TEST_F(StoreMaintenanceTest, ResettingCountsKeepsMadeWordsAtZeroAndTombstonesTheRest) {
    // Wubi 86 full codes of 你 and 好: the word code of 你好 is wqvb.
    put(store().wubi86, "wqiy", "你");
    // A two-character word takes the first two letters of each full code: wq from wqiy and vb from
    // vbg give wqvb.
    put(store().wubi86, "vbg", "好");
    put_usage("wqvb:你好", 4, 200);
    put_usage("q:我", 9, 300);
    // The same word under its pinyin is not a made word, because nihao differs from wqvb. The code
    // decides and not the word alone.
    put_usage("nihao:你好", 5, 100);
    const auto before = platform::unix_now_secs();
    auto outcome = run_store_maintenance(StoreMaintenanceKind::ResetFrequencyCounts);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, "已重置所有词频计数");
    // The count goes to zero but the time 200 is kept.
    EXPECT_EQ(usage("wqvb:你好"), (FrequencyRecord{0, 200}));
    EXPECT_FALSE(tombstone("wqvb:你好"));
    for (const char* gone : {"q:我", "nihao:你好"}) {
        EXPECT_FALSE(usage(gone)) << gone;
        auto t = tombstone(gone);
        ASSERT_TRUE(t) << gone;
        EXPECT_FALSE(t->pushed);
        // The deletion time is read from the clock during the call, so it is held between a
        // reading before and one after.
        EXPECT_GE(t->deleted_at, before);
        EXPECT_LE(t->deleted_at, platform::unix_now_secs());
    }
    // The version rises once per run and not once per tombstone: two records were removed, and a
    // missing counter became 1.
    EXPECT_EQ(version(), 1u);

    // Once more, with nothing left to remove: the version still rises.
    outcome = run_store_maintenance(StoreMaintenanceKind::ResetFrequencyCounts);
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(version(), 2u);
}

TEST_F(StoreMaintenanceTest, DeletingAUsageRecordLeavesATombstone) {
    put_usage("wo:我", 3, 50);
    // This key begins with the whole key being deleted. It must survive, which a removal by prefix
    // would not allow.
    put_usage("wo:我们", 2, 50);
    put(store().meta, META_USAGE_DELETED_VERSION, encode_u32(4));
    const auto before = platform::unix_now_secs();
    auto outcome = delete_user_frequency_entry("wo", "我");
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, "已删除 [wo → 我]");
    EXPECT_FALSE(usage("wo:我"));
    EXPECT_EQ(usage("wo:我们"), (FrequencyRecord{2, 50}));
    auto t = tombstone("wo:我");
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->pushed);
    EXPECT_GE(t->deleted_at, before);
    // The stored 4 goes up by one, so the earlier value is read and not started over.
    EXPECT_EQ(version(), 5u);

    // A record that is not there: still a tombstone and a new version.
    outcome = delete_user_frequency_entry("ni", "你");
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, "已删除 [ni → 你]");
    EXPECT_TRUE(tombstone("ni:你"));
    EXPECT_EQ(version(), 6u);
}

TEST_F(StoreMaintenanceTest, TheFrameReportsAFailedOperationWithItsOwnText) {
    store();
    // The return type is spelled out because the value made by fail is not itself a string result.
    // The frame puts its own prefix before the routine's text, while a success text below passes
    // through unchanged.
    auto outcome = run_on_user_store([](const DictStorage&) -> Result<std::string> { return fail("写不进去"); });
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "操作失败: 写不进去");
    outcome = run_on_user_store([](const DictStorage&) -> Result<std::string> { return std::string("好了"); });
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, "好了");
}

// Calls the routines directly, without the frame, while a write transaction is open. They must
// report the failure and leave the data as it was.
TEST_F(StoreMaintenanceTest, ARoutineWhoseTransactionFailsChangesNothing) {
    put(store().user, "q", "我");
    put(store().sentence, "nihao", "[]");
    put(store().freq_db, "你", encode_u32(9));
    put_usage("wo:我", 3, 50);
    {
        // This thread already writes: a second write transaction on it is refused.
        auto held = store().env.begin_write();
        ASSERT_TRUE(held) << held.error();
        // The routines return results of different types, so each is reduced to whether it
        // succeeded.
        const std::vector<std::pair<std::string, std::function<bool()>>> routines = {
            {"clear user words", [&] { return clear_user_words(store()).has_value(); }},
            {"clear sentences", [&] { return clear_learned_sentences(store()).has_value(); }},
            {"clear static frequencies", [&] { return clear_static_frequencies(store()).has_value(); }},
            {"reset counts", [&] { return reset_frequency_counts(store()).has_value(); }},
            {"delete", [&] { return delete_user_frequency(store(), "wo", "我").has_value(); }},
        };
        for (const auto& [label, run] : routines) EXPECT_FALSE(run()) << label;
    }
    EXPECT_EQ(get(store().user, "q"), "我");
    EXPECT_EQ(get(store().sentence, "nihao"), "[]");
    EXPECT_EQ(u32_at(store().freq_db, "你"), 9u);
    EXPECT_EQ(usage("wo:我"), (FrequencyRecord{3, 50}));
    EXPECT_FALSE(tombstone("wo:我"));
    // The counter was never written, so a failed reset or delete has not raised the version
    // either.
    EXPECT_FALSE(version());
}

}  // namespace
}  // namespace zelm
