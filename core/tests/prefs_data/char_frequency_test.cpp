// The character-frequency import: which lines count, the logarithmic scale, and what
// reaches the store.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data_folder.h"
#include "prefs_data/char_frequency.h"

namespace zelm {
namespace {

namespace fs = std::filesystem;
using zelm::testing::spit;

// The value is log10(count) / log10(max) * 100000 with the fraction cut off, and at least 1. A
// count of 10 with a maximum of 1000000 gives 1 / 6 of the scale, 16666.67, stored as 16666. With
// a maximum of 1 the divisor would be 0, and the expected result is 1.
TEST(CharFrequencyScale, ValuesOnTheLogarithmicScale) {
    struct Case {
        std::uint32_t count;
        std::uint32_t max;
        std::uint32_t value;
    };
    // 4294967295 is the largest 32-bit count. A count of 2 against it gives about 1 / 32 of the
    // scale, which is 3125.
    const std::vector<Case> cases = {
        {1000000, 1000000, 100000}, {1000, 1000000, 50000}, {10, 1000000, 16666}, {1, 1000000, 1},
        {0, 1000000, 1},            {50, 100, 84948},       {999, 1000, 99985},   {2, 2, 100000},
        {1, 2, 1},                  {0, 2, 1},              {1, 1, 1},            {0, 1, 1},
        {2, 4294967295u, 3125},     {4294967295u, 4294967295u, 100000},
        // log10(2) / log10(1000000) * 100000 = 5017.2…
        {2, 1000000, 5017},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scale_char_frequency(c.count, c.max), c.value) << c.count << " of " << c.max;
    }
}

// A line holds one character, a tab and an unsigned decimal number; a further tab ends the number
// and the rest is ignored. White space around the whole line is removed, the full-width space
// included, but a space beside the tab spoils the line.
TEST(CharFrequencyLines, WhichLinesAreTaken) {
    struct Case {
        std::string line;
        std::optional<std::uint32_t> count;  // none: skipped
    };
    // One character means one code point, not one byte: U+20000 takes four bytes and counts, while
    // e with a combining accent is two code points and is skipped. A single plus sign is allowed
    // and a minus sign is not, even before 0.
    const std::vector<Case> cases = {
        {"的\t42", 42},
        {"的\t+42", 42},
        {"的\t0", 0},
        {"的\t4294967295", 4294967295u},
        {"的\t4294967296", std::nullopt},
        {"的\t99999999999999999999", std::nullopt},
        {"的\t-1", std::nullopt},
        {"的\t-0", std::nullopt},
        {"的\t+", std::nullopt},
        {"的\t++5", std::nullopt},
        {"的\t0x10", std::nullopt},
        {"的\t1e3", std::nullopt},
        {"的\t１２", std::nullopt},
        {"的 12", std::nullopt},
        {"的\t 12", std::nullopt},
        {"的 \t12", std::nullopt},
        {"的\t12\tx", 12},
        {"的\t12\t", 12},
        {"  的\t7  ", 7},
        {"\u3000的\t7\u3000", 7},
        {"的\t7\r", 7},
        {"的的\t5", std::nullopt},
        {"e\u0301\t5", std::nullopt},
        {"\t5", std::nullopt},
        {"的\t", std::nullopt},
        {"的", std::nullopt},
        {"#的\t5", std::nullopt},
        {"  #的\t5", std::nullopt},
        {"", std::nullopt},
        {"\U00020000\t3", 3},
        {"a\t3", 3},
    };
    for (const auto& c : cases) {
        auto entries = parse_char_frequency_text(c.line);
        // Asks whether a count is expected at all. The row with count 0 takes this branch too,
        // because a line with 0 is an entry and not a skipped line.
        if (c.count) {
            ASSERT_EQ(entries.size(), 1u) << c.line;
            EXPECT_EQ(entries[0].value, *c.count) << c.line;
        } else {
            EXPECT_TRUE(entries.empty()) << c.line;
        }
    }
}

TEST(CharFrequencyLines, LineEndsAndOrder) {
    auto entries = parse_char_frequency_text("的\t3\r\n# note\r\n\r\n了\t2\n的\t1");
    // The comment line and the empty line leave no entry, and the CR before each line feed does
    // not get into the count. 的 appears twice because the parser keeps repeats; which one stands
    // is settled when they are stored.
    EXPECT_EQ(entries, (std::vector<CharFrequency>{{"的", 3}, {"了", 2}, {"的", 1}}));
    // A lone CR is no line end.
    EXPECT_TRUE(parse_char_frequency_text("的\t3\r了\t2").empty());
}

// Adds a way to import from a text and to read one stored value to the shared data-folder fixture.
// The text goes through a real file, so reading the file is tested along with parsing it.
class CharFrequencyImportTest : public zelm::testing::DataFolderTest {
protected:
    StoreOutcome import_text(const std::string& text) {
        spit(root() / "freq.txt", text);
        return import_char_frequency(root() / "freq.txt");
    }
    // A character without a stored value gives an empty optional, which is different from a stored
    // 0. The tests below depend on that difference.
    std::optional<std::uint32_t> freq(std::string_view character) { return u32_at(store().freq_db, character); }
};

TEST_F(CharFrequencyImportTest, ScalesAndStoresEveryLine) {
    // Stored beforehand to show that an import adds to the table and does not clear it first.
    put(store().freq_db, "人", encode_u32(77));
    auto outcome = import_text("# 字频\n的\t1000000\n了\t1000\n在\t10\n是\t1\n不\t0\n一\t5\n一\t1000000\n");
    ASSERT_TRUE(outcome) << outcome.error();
    // The number counts lines taken, not characters: 一 is there twice, so 7 lines set the values
    // of 6 characters.
    EXPECT_EQ(*outcome, "已导入 7 条字频");
    EXPECT_EQ(freq("的"), 100000u);
    EXPECT_EQ(freq("了"), 50000u);
    EXPECT_EQ(freq("在"), 16666u);
    EXPECT_EQ(freq("是"), 1u);
    EXPECT_EQ(freq("不"), 1u);
    EXPECT_EQ(freq("一"), 100000u);  // the later line stands
    EXPECT_EQ(freq("人"), 77u);      // not in the file
}

TEST_F(CharFrequencyImportTest, FilesWhoseCountsAreAllOneOrAllZero) {
    // The returned store is not used here. The other tests of this fixture also reach the store
    // before their first import.
    store();
    auto outcome = import_text("的\t1\n了\t1\n在\t0\n");
    ASSERT_TRUE(outcome) << outcome.error();
    // The largest count is 1, so each line gets the lowest value 1, and 在 with its count of 0 does
    // too.
    EXPECT_EQ(*outcome, "已导入 3 条字频");
    EXPECT_EQ(freq("的"), 1u);
    EXPECT_EQ(freq("了"), 1u);
    EXPECT_EQ(freq("在"), 1u);

    // With every count 0 nothing is scaled: the counts are stored as they are.
    outcome = import_text("的\t0\n了\t+0\n");
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, "已导入 2 条字频");
    EXPECT_EQ(freq("的"), 0u);
    EXPECT_EQ(freq("了"), 0u);
    // Left over from the first import, because the second file does not name this character.
    EXPECT_EQ(freq("在"), 1u);
}

TEST_F(CharFrequencyImportTest, AFileWithoutEntriesChangesNothing) {
    put(store().freq_db, "的", encode_u32(5));
    // The lines drop out for different reasons: a note, an empty line, a line of blanks and an
    // entry with two characters. A file with nothing to take is a success that reports 0, not an
    // error.
    auto outcome = import_text("# only a note\n\n   \n的的\t5\n");
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, "已导入 0 条字频");
    EXPECT_EQ(freq("的"), 5u);
    EXPECT_EQ(entries(store().freq_db), 1u);
}

TEST_F(CharFrequencyImportTest, AFileThatIsNotUtf8OrMissingImportsNothing) {
    put(store().freq_db, "的", encode_u32(5));
    // The line for 了 is good and comes before the broken bytes, yet it must not be stored. One
    // invalid line therefore rejects the file as a whole.
    auto outcome = import_text("了\t10\n\xff\xfe\t3\n");
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().starts_with("操作失败: ")) << outcome.error();
    EXPECT_NE(outcome.error().find("UTF-8"), std::string::npos) << outcome.error();
    EXPECT_FALSE(freq("了"));

    // A missing file is reported in the same way as an unreadable one, with the same opening
    // words, and leaves the earlier value in place.
    outcome = import_char_frequency(root() / "no-such-file.txt");
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().starts_with("操作失败: ")) << outcome.error();
    EXPECT_EQ(freq("的"), 5u);
    // The count catches stray keys that a look at single characters would miss.
    EXPECT_EQ(entries(store().freq_db), 1u);
}

}  // namespace
}  // namespace zelm
