// The frequency backup: the exported file byte for byte, the forms an import reads, which
// entries it takes, and that a bad file or a failed write changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data_folder.h"
#include "dict/usage.h"
#include "json/reader.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "prefs_data/frequency_backup.h"

namespace zelm {
namespace {

namespace fs = std::filesystem;
using zelm::testing::slurp;
using zelm::testing::spit;

// Takes the user frequency backup through export and import against a real store in a per-test
// folder. Tests seed records with the base fixture's helpers, call the functions with nothing but
// a file path, then look at the outcome text, the file and the stored records. The functions find
// the store through the environment that the base fixture redirects, so its setup has to run
// first. Import compares each entry with the stored count, and a file with any malformed entry
// changes nothing.
const std::string IMPORTED_NONE = "已导入 0 条（跳过不高于本地值的条目）。IME 重启后生效";

// `n` counts the entries taken, not the distinct keys: a key accepted twice in one file adds 2.
std::string imported(std::size_t n) {
    return "已导入 " + std::to_string(n) + " 条（跳过不高于本地值的条目）。IME 重启后生效";
}

class FrequencyBackupTest : public zelm::testing::DataFolderTest {
protected:
    // Backups lie beside the data folder, not in it, and go away with the root at teardown.
    fs::path file(const std::string& name = "backup.json") const { return root() / name; }

    // Import accepts only a path, so the text takes the detour through a file. The name is the
    // same on each call, which lets table tests run many texts in one folder.
    StoreOutcome import_text(const std::string& text) {
        spit(file("in.json"), text);
        return import_frequency_backup(file("in.json"));
    }
};

// Records go in out of order and come out by the bytes of their keys: "a" followed by 0x01, then
// "ab", then "wqvb". A key is split at its first colon, so "ab:c:d" gives the code "ab" and the
// word "c:d".
TEST_F(FrequencyBackupTest, ExportWritesThePrettyArrayInKeyOrder) {
    put_usage("wqvb:你好", 4, 200);
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
    // and "b" is one. The count is the largest that fits 32 bits.
    put_usage("a\x01" "b:\"引\\号\"\t\x7f", 4294967295u, 1);
    put_usage("ab:c:d", 0, 1);
    put_usage("nocolon", 9, 9);             // not a usage key: left out
    put(store().user_frequency, "zz:坏", "bad");  // unreadable: left out
    const fs::path out = file();
    auto outcome = export_user_frequency(out);
    ASSERT_TRUE(outcome) << outcome.error();
    // The number covers what was written, 3 of the 5 stored entries.
    EXPECT_EQ(*outcome, "已导出 3 条到 " + out.string());
    EXPECT_EQ(slurp(out),
              "[\n"
              "  {\n"
              "    \"code\": \"a\\u0001b\",\n"
              "    \"word\": \"\\\"引\\\\号\\\"\\t\x7f\",\n"
              "    \"count\": 4294967295\n"
              "  },\n"
              "  {\n"
              "    \"code\": \"ab\",\n"
              "    \"word\": \"c:d\",\n"
              "    \"count\": 0\n"
              "  },\n"
              "  {\n"
              "    \"code\": \"wqvb\",\n"
              "    \"word\": \"你好\",\n"
              "    \"count\": 4\n"
              "  }\n"
              "]");
}

TEST_F(FrequencyBackupTest, ExportWithoutRecordsFailsAndWritesNothing) {
    // The table is not empty, yet its single key has no colon, so there is nothing to export and
    // the result is the same as for no records.
    put_usage("nocolon", 9, 9);
    auto outcome = export_user_frequency(file());
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "操作失败: 没有用户词频记录");
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(FrequencyBackupTest, AFailedExportIsReportedAndLeavesNothingBehind) {
    put_usage("wo:我", 3, 50);
    spit(file(), "old backup");
    // The new file cannot take the old one's place: a folder stands where it would go.
    const fs::path blocked = file("blocked.json");
    // The inner folder makes the blocking one non-empty, and finding it afterwards shows that the
    // export did not clear the way for itself.
    fs::create_directories(blocked / "inside");
    auto outcome = export_user_frequency(blocked);
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().starts_with("操作失败: ")) << outcome.error();
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    // Nothing left behind beside it either.
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(root())) left.push_back(e.path().filename());
    // Directory iteration has no fixed order. After sorting, "Zelm" comes first because a capital
    // letter sorts before the small ones.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<fs::path>{"Zelm", "backup.json", "blocked.json"}));
    EXPECT_EQ(slurp(file()), "old backup");

    // The same records export well once the target is an ordinary file, so the failure above came
    // from the target, and an existing backup is replaced.
    ASSERT_TRUE(export_user_frequency(file()));
    EXPECT_NE(slurp(file()), "old backup");
}

// Only a strictly higher count is taken: 3 against 3 and 0 against 0 both stay out. The times 50
// and 60 survive, which shows that the records were not rewritten with equal counts.
TEST_F(FrequencyBackupTest, AnExportedFileImportedAgainTakesNothing) {
    put_usage("wo:我", 3, 50);
    put_usage("ni:你", 0, 60);
    ASSERT_TRUE(export_user_frequency(file()));
    auto outcome = import_frequency_backup(file());
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, IMPORTED_NONE);
    EXPECT_EQ(usage("wo:我"), (FrequencyRecord{3, 50}));
    EXPECT_EQ(usage("ni:你"), (FrequencyRecord{0, 60}));
}

TEST_F(FrequencyBackupTest, ImportReadsEveryFormAndTakesOnlyHigherCounts) {
    struct Case {
        std::string label;
        std::string text;
        std::size_t taken;
        std::uint32_t stored;  // the count of wo:我 afterwards (3 before)
    };
    // `count` wins over `use_count` whenever it is not null, even if it is lower: 5 and 9 give 5,
    // and 0 and 99 give 0, which is then skipped. Repeated entries are each measured against the
    // count from before the import: 9 and then 5 both exceed 3, so two are taken and 5 remains.
    const std::vector<Case> cases = {
        {"bare array", R"([{"code":"wo","word":"我","count":7}])", 1, 7},
        {"keys in any order, unknown ones skipped", R"([{"x":[1,{}],"count":7,"word":"我","code":"wo"}])", 1, 7},
        {"wrapper", R"({"version":2,"entries":[{"code":"wo","word":"我","count":8}]})", 1, 8},
        {"wrapper as an array", R"([[{"code":"wo","word":"我","count":8}]])", 1, 8},
        {"entries as arrays", R"([["wo","我",9],["ni","你"]])", 1, 9},
        {"array entry with use_count only", R"([["wo","我",null,6]])", 1, 6},
        {"count before use_count", R"([{"code":"wo","word":"我","count":5,"use_count":9}])", 1, 5},
        {"use_count when count is null", R"([{"code":"wo","word":"我","count":null,"use_count":9}])", 1, 9},
        {"neither count: skipped", R"([{"code":"wo","word":"我"},{"code":"wo","word":"我","use_count":null}])", 0, 3},
        {"equal count: skipped", R"([{"code":"wo","word":"我","count":3}])", 0, 3},
        {"lower count: skipped", R"([{"code":"wo","word":"我","count":2}])", 0, 3},
        {"a lower count does not lower", R"([{"code":"wo","word":"我","count":0,"use_count":99}])", 0, 3},
        {"both of a repeated entry, the later stands",
         R"([{"code":"wo","word":"我","count":9},{"code":"wo","word":"我","count":5}])", 2, 5},
        {"empty list", "[]", 0, 3},
        {"white space around", " \n\t[]\r\n ", 0, 3},
        {"largest count", R"([{"code":"wo","word":"我","count":4294967295}])", 1, 4294967295u},
    };
    for (const auto& c : cases) {
        // Each row starts again from count 3 and time 50, since the row before may have raised
        // them.
        put_usage("wo:我", 3, 50);
        // Read before the import so that the new time can be bounded from both sides without
        // knowing it exactly.
        const auto before = platform::unix_now_secs();
        auto outcome = import_text(c.text);
        ASSERT_TRUE(outcome) << c.label << ": " << outcome.error();
        EXPECT_EQ(*outcome, imported(c.taken)) << c.label;
        auto record = usage("wo:我");
        ASSERT_TRUE(record) << c.label;
        EXPECT_EQ(record->use_count, c.stored) << c.label;
        // No row that takes an entry ends at 3, so this value tells a taken import from a skipped
        // one; a skipped one must leave the old time of 50.
        if (c.stored != 3) {
            EXPECT_GE(record->last_used, before) << c.label;
            EXPECT_LE(record->last_used, platform::unix_now_secs()) << c.label;
        } else {
            EXPECT_EQ(record->last_used, 50u) << c.label;
        }
        // One row names this key without a count, and such an entry must not create a record.
        EXPECT_FALSE(usage("ni:你")) << c.label;
    }
}

// A code with a colon is refused because its key would split elsewhere: "a:b" and "c" join to
// "a:b:c", which reads back as "a" and "b:c". A colon in the word does no harm, as the split is at
// the first one. Empty codes and words are skipped too, and none of this fails the import.
TEST_F(FrequencyBackupTest, EntriesThatCannotBeKeyedAreSkipped) {
    // No record is seeded in this test, so this call creates the store before the import looks for
    // it.
    store();
    auto outcome = import_text(R"([
        {"code":"a:b","word":"c","count":5},
        {"code":"","word":"我","count":5},
        {"code":"wo","word":"","count":5},
        {"code":"wo","word":"我","count":5},
        {"code":"ni","word":"你:们","count":5}
    ])");
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, imported(2));
    EXPECT_EQ(entries(store().user_frequency), 2u);
    EXPECT_EQ(usage("wo:我")->use_count, 5u);
    EXPECT_EQ(usage("ni:你:们")->use_count, 5u);
    for (const char* never : {"a:b:c", ":我", "wo:"}) EXPECT_FALSE(usage(never)) << never;
}

TEST_F(FrequencyBackupTest, ImportKeepsTombstonesAndTheirKeysGetRecordsAgain) {
    // Seeded as a deletion not yet pushed; the import adds the record beside it and leaves both of
    // its fields alone.
    put(store().usage_deleted, "wo:我", R"({"deleted_at":100,"pushed":false})");
    auto outcome = import_text(R"([{"code":"wo","word":"我","count":2}])");
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(usage("wo:我")->use_count, 2u);
    EXPECT_EQ(tombstone("wo:我"), (UsageTombstone{100, false}));
}

// A running zelm-server learns of imported counts by the store's change mark; an import
// that takes nothing leaves it alone.
TEST_F(FrequencyBackupTest, AnImportThatTakesCountsRaisesTheChangeMark) {
    put_usage("wo:我", 3, 50);
    // The fallback equals neither expected mark, so a mark that cannot be read fails the test
    // instead of passing for zero.
    auto mark = [&] { return get_usage_change_mark(store()).value_or(UsageChangeMark{99, 99}); };
    ASSERT_TRUE(import_text(R"([{"code":"wo","word":"我","count":2}])"));
    // Still zero after both steps: the fixture's direct write does not touch the mark, and count 2
    // does not exceed 3.
    EXPECT_EQ(mark(), (UsageChangeMark{0, 0}));
    ASSERT_TRUE(import_text(R"([{"code":"wo","word":"我","count":7}])"));
    // One import that takes an entry raises the first number by one and leaves the second.
    EXPECT_EQ(mark(), (UsageChangeMark{1, 0}));
}

TEST_F(FrequencyBackupTest, ABadFileImportsNothing) {
    struct Case {
        std::string label;
        std::string text;
        std::string error_part;  // "" when any parser text will do
    };
    // Its count of 9 would beat the stored 3, so an unchanged record proves that the whole file
    // was refused, not merely that the entry was skipped.
    const std::string entry = R"({"code":"wo","word":"我","count":9})";
    // Wrong types and ranges fail the file, unlike the skipped entries in the tests above:
    // 4294967296 is one past the largest count. In "one good entry, one bad" the first entry is
    // valid but still must not be stored. The 100000 open brackets must end in an error result
    // rather than exhaust the stack.
    const std::vector<Case> cases = {
        {"entries under another name", R"({"items":[)" + entry + "]}", "Wrapper 缺少字段 entries"},
        {"not UTF-8", "[{\"code\":\"wo\",\"word\":\"\xff\",\"count\":9}]", "UTF-8"},
        {"deeply nested", std::string(100000, '['), ""},
        {"a key given twice", R"([{"code":"wo","word":"我","count":9,"count":9}])", ""},
        {"a negative count", R"([{"code":"wo","word":"我","count":-1}])", ""},
        {"a count with a fraction", R"([{"code":"wo","word":"我","count":1.5}])", ""},
        {"a count past 32 bits", R"([{"code":"wo","word":"我","count":4294967296}])", ""},
        {"a count as text", R"([{"code":"wo","word":"我","count":"9"}])", ""},
        {"no code", R"([{"word":"我","count":9}])", ""},
        {"a word that is no text", R"([{"code":"wo","word":1,"count":9}])", ""},
        {"an array entry too long", R"([["wo","我",9,9,9]])", ""},
        {"an array entry too short", R"([["wo"]])", ""},
        {"one good entry, one bad", "[" + entry + R"(,{"code":"ni"}])", ""},
        {"text after the value", "[" + entry + "] x", ""},
        {"two values", "[" + entry + "][]", ""},
        {"a byte-order mark", "\xEF\xBB\xBF[" + entry + "]", ""},
        {"empty file", "", ""},
        {"a lone object", entry, ""},
        {"entries twice", R"({"entries":[],"entries":[)" + entry + "]}", ""},
    };
    for (const auto& c : cases) {
        put_usage("wo:我", 3, 50);
        auto outcome = import_text(c.text);
        ASSERT_FALSE(outcome) << c.label;
        EXPECT_TRUE(outcome.error().starts_with("操作失败: ")) << c.label << ": " << outcome.error();
        if (!c.error_part.empty()) {
            EXPECT_NE(outcome.error().find(c.error_part), std::string::npos) << c.label << ": " << outcome.error();
        }
        EXPECT_EQ(usage("wo:我"), (FrequencyRecord{3, 50})) << c.label;
        // The single entry is the seeded one, so no other key slipped in from a partly good file.
        EXPECT_EQ(entries(store().user_frequency), 1u) << c.label;
    }
    // A file that cannot be opened is reported with the same prefix as one that cannot be parsed.
    auto missing = import_frequency_backup(file("no-such-file.json"));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("操作失败: ")) << missing.error();
}

TEST_F(FrequencyBackupTest, EntryReaderForms) {
    struct Case {
        std::string text;
        std::optional<FreqEntryIn> read;
    };
    // Absent and null counts read alike as empty, but 0 is kept as a value. Both counts are handed
    // on separately, so choosing between them is left to the import. Arrays need two to four
    // elements.
    const std::vector<Case> cases = {
        {R"({"code":"a","word":"b"})", FreqEntryIn{"a", "b", std::nullopt, std::nullopt}},
        {R"({"code":"a","word":"b","count":null,"use_count":0})", FreqEntryIn{"a", "b", std::nullopt, 0}},
        {R"(["a","b"])", FreqEntryIn{"a", "b", std::nullopt, std::nullopt}},
        {R"(["a","b",1])", FreqEntryIn{"a", "b", 1, std::nullopt}},
        {R"(["a","b",1,2])", FreqEntryIn{"a", "b", 1, 2}},
        {R"(["a","b",null,null])", FreqEntryIn{"a", "b", std::nullopt, std::nullopt}},
        {R"(["a"])", std::nullopt},
        {R"([])", std::nullopt},
        {R"(["a","b",1,2,3])", std::nullopt},
        {R"({"code":"a"})", std::nullopt},
        {R"({"code":null,"word":"b"})", std::nullopt},
        {R"("a")", std::nullopt},
    };
    for (const auto& c : cases) {
        auto v = json::parse_strict(c.text);
        // The text must parse first, so that a refusal below comes from the entry reader and not
        // from broken JSON.
        ASSERT_TRUE(v) << c.text;
        auto read = freq_entry_in_from_json(*v);
        if (c.read) {
            ASSERT_TRUE(read) << c.text << ": " << read.error();
            EXPECT_EQ(*read, *c.read) << c.text;
        } else {
            EXPECT_FALSE(read) << c.text;
        }
    }
}

}  // namespace
}  // namespace zelm
