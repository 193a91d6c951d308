// Counts that another program changes in the store without a tombstone (a reset of every
// learned count, a backup import) reach a running engine at the first key of the next
// composition: from then on it ranks by the store's counts, it never writes a count from
// before the change back, and a use made after the change still counts. The other program
// is a real second process that finds the store as zelm-prefs does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dict/preheat_cache.h"
#include "dict/usage.h"
#include "helper_program.h"
#include "scratch_folder.h"
#include "support/learning_fixture.h"
#include "usage/usage_print.h"

namespace zelm {

inline void PrintTo(const FrequencyEntry& e, std::ostream* os) { *os << "(" << e.count << ", " << e.last_used << ")"; }

namespace {

namespace fs = std::filesystem;

const fs::path store_probe = fs::path(ZELM_BINARY_DIR) / "core" / "zelm-store-probe" ZELM_EXE_SUFFIX;

// 中大 is a made word: its Wubi code khdd comes from the characters' codes (中 khk, 大
// dddd) and no table lists it, so a reset keeps its record with a count of 0. A single
// character such as 大 a reset deletes, leaving a tombstone.
constexpr std::string_view MADE_CODE = "khdd";
constexpr std::string_view MADE_WORD = "中大";
constexpr std::string_view MADE_KEY = "khdd:中大";

class StoreChangesTest : public testing::LearningTest {
protected:
    // The engine's store lies where zelm-prefs looks for it: APPDATA/Zelm/zelm.lmdb.
    void SetUp() override {
        LearningTest::SetUp();
        root_ = folder_;
        folder_ = root_ / "Zelm";
        fs::create_directories(folder_);
        env_.set("APPDATA", testing::ScratchFolder::utf8(root_));
        env_.set("LOCALAPPDATA", testing::ScratchFolder::utf8(root_ / "local"));
    }
    void TearDown() override {
        LearningTest::TearDown();
        testing::remove_test_folder(root_);
    }

    Engine& open_with_counts(std::uint32_t made, std::uint32_t single, std::uint64_t last_used) {
        fill_tables([&](const DictStorage& store, lmdb::WriteTxn& txn) {
            put_record(store, txn, MADE_KEY, made, last_used);
            put_record(store, txn, "dddd:大", single, last_used);
        });
        return open_configured("{}");
    }

    // The probe, doing what a button of zelm-prefs does.
    static void in_prefs(const std::vector<std::string>& args) { ASSERT_EQ(testing::run_to_end(store_probe, args), 0); }

    fs::path backup(const std::string& json) const {
        const fs::path file = root_ / "backup.json";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << json;
        return file;
    }

    // The first key of a composition, then back to an empty input.
    void first_key() {
        (void)push_input_char(*engine_, U'k');
        reset_input(*engine_);
    }

    std::uint32_t shown_count(std::string_view code, std::string_view word) const {
        return get_word_count(*engine_, code, word);
    }
    static std::optional<std::uint32_t> preheat_count(std::string_view code, std::string_view word) {
        return preheat_lookup(preheat_cache()->user_freq, code, word);
    }
    std::uint64_t reset_time() const {
        auto mark = get_usage_change_mark(*engine_->store);
        EXPECT_TRUE(mark) << mark.error();
        return mark ? mark->reset_at : 0;
    }

    fs::path root_;
    testing::EnvOverride env_;
};

TEST_F(StoreChangesTest, AResetInAnotherProgramIsFollowedAndNotUndone) {
    Engine& e = open_with_counts(4, 3, 1000);
    ASSERT_EQ(shown_count(MADE_CODE, MADE_WORD), 4u);
    in_prefs({"maintenance", "ResetFrequencyCounts"});
    ASSERT_EQ(stored_record(MADE_KEY), (FrequencyRecord{0, 1000}));

    first_key();
    EXPECT_EQ(shown_count(MADE_CODE, MADE_WORD), 0u) << "ranked by the store's count after the reset";
    EXPECT_EQ(preheat_count(MADE_CODE, MADE_WORD), 0u);
    EXPECT_FALSE(cached("dddd", "大")) << "the deleted character follows its tombstone";

    record_word_usage(e, MADE_CODE, MADE_WORD);
    flush_frequency_cache(e);
    wait_writer();
    EXPECT_EQ(stored_record(MADE_KEY)->use_count, 1u) << "the use counts from 0, not from the old 4";
    EXPECT_EQ(shown_count(MADE_CODE, MADE_WORD), 1u);
}

// Counts the engine had not written yet when the reset came belong to before it: a flush
// that reaches the store after the reset writes none of them back, and the engine drops them
// when it follows. A use after the reset counts once.
TEST_F(StoreChangesTest, CountsFromBeforeAResetAreNeverWrittenBack) {
    Engine& e = open_with_counts(4, 3, 1000);
    record_word_usage(e, MADE_CODE, MADE_WORD);  // 5, not flushed yet
    in_prefs({"maintenance", "ResetFrequencyCounts"});
    flush_frequency_cache(e);  // the reset is not followed yet: no key came
    wait_writer();
    EXPECT_EQ(stored_record(MADE_KEY), (FrequencyRecord{0, 1000})) << "the old count was written back";

    first_key();
    EXPECT_EQ(shown_count(MADE_CODE, MADE_WORD), 0u);
    EXPECT_FALSE(dirty(MADE_CODE, MADE_WORD));

    // A use after the reset (one second after it) that the engine had not flushed when it
    // followed: it stays, with one count.
    in_prefs({"maintenance", "ResetFrequencyCounts"});
    const std::uint64_t after = reset_time() + 1;
    {
        std::lock_guard lock(e.frequency_cache.mutex);
        e.frequency_cache.cache.put(MADE_CODE, MADE_WORD, FrequencyEntry{7, after}, FrequencyCache::Mark::Use);
    }
    first_key();
    EXPECT_EQ(cached(MADE_CODE, MADE_WORD), (FrequencyEntry{1, after}));
    flush_frequency_cache(e);
    wait_writer();
    EXPECT_EQ(stored_record(MADE_KEY), (FrequencyRecord{1, after}));
}

TEST_F(StoreChangesTest, ABackupImportInAnotherProgramIsFollowed) {
    Engine& e = open_with_counts(2, 3, 1000);
    in_prefs({"import", backup(R"([{"code": "khdd", "word": "中大", "count": 10},
                                   {"code": "dddd", "word": "大", "count": 1},
                                   {"code": "khlg", "word": "中国", "count": 6}])")
                            .string()});
    ASSERT_EQ(stored_record(MADE_KEY)->use_count, 10u);

    first_key();
    EXPECT_EQ(shown_count(MADE_CODE, MADE_WORD), 10u) << "ranked by the imported count";
    EXPECT_EQ(preheat_count(MADE_CODE, MADE_WORD), 10u);
    EXPECT_EQ(shown_count("dddd", "大"), 3u) << "not taken: not above the store's count";
    EXPECT_EQ(shown_count("khlg", "中国"), 6u) << "a key the engine did not have";

    record_word_usage(e, MADE_CODE, MADE_WORD);
    flush_frequency_cache(e);
    wait_writer();
    EXPECT_EQ(stored_record(MADE_KEY)->use_count, 11u);
    EXPECT_EQ(shown_count(MADE_CODE, MADE_WORD), 11u);

    // A use made after the next import, before the engine follows it, counts on top of it.
    in_prefs({"import", backup(R"([{"code": "khdd", "word": "中大", "count": 20}])").string()});
    const FrequencyRecord imported = *stored_record(MADE_KEY);
    ASSERT_EQ(imported.use_count, 20u);
    {
        std::lock_guard lock(e.frequency_cache.mutex);
        e.frequency_cache.cache.put(MADE_CODE, MADE_WORD, FrequencyEntry{12, imported.last_used + 1},
                                    FrequencyCache::Mark::Use);
    }
    first_key();
    EXPECT_EQ(shown_count(MADE_CODE, MADE_WORD), 21u);
    flush_frequency_cache(e);
    wait_writer();
    EXPECT_EQ(stored_record(MADE_KEY), (FrequencyRecord{21, imported.last_used + 1}));
}

}  // namespace
}  // namespace zelm
