// The reading tables as the program builds them from its own data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "data/builtin_tables.h"
#include "dict/reading_frequency.h"
#include "pinyin/reading.h"
#include "pinyin/reading_blob.h"
#include "util/text.h"
#include "util/utf8.h"

namespace zelm {
namespace {

// Checks the reading tables built into the program in two ways. Spot checks send well-known
// characters and readings through the free lookup functions, which take no table argument. A full
// comparison then parses the built-in texts anew and holds the result against the linked compact
// form, entry by entry. The tests share no state of their own and can run in any order; they rely
// on two small helpers that turn UTF-8 literals into code points and search pair lists for them.
char32_t cp(std::string_view s) { return utf8::to_u32(s).at(0); }

bool has_char(std::span<const FrequencyPair> pairs, std::string_view ch) {
    return std::any_of(pairs.begin(), pairs.end(), [&](const FrequencyPair& p) { return p.first == cp(ch); });
}

// The two tables spell ü differently: is_known_reading takes "lü", while chars_of_reading_freq
// takes "lv". A key carried from one to the other without conversion finds nothing.
TEST(BuiltinReadings, UmlautKeysDifferBetweenTheTwoTables) {
    EXPECT_TRUE(is_known_reading("lü"));
    EXPECT_FALSE(is_known_reading("lv"));
    EXPECT_TRUE(is_known_reading("nüe"));
    EXPECT_FALSE(chars_of_reading_freq("lv").empty());
    EXPECT_TRUE(chars_of_reading_freq("lü").empty());
    EXPECT_TRUE(has_char(chars_of_reading_freq("nv"), "女"));
}

TEST(BuiltinReadings, CommonCharactersReadAsExpected) {
    auto zhong = char_readings(cp("中"));
    ASSERT_TRUE(zhong);
    EXPECT_EQ(zhong->front(), "zhong");
    // char_readings spells 女 with v, so its result can serve as a key for chars_of_reading_freq.
    auto nv = char_readings(cp("女"));
    ASSERT_TRUE(nv);
    EXPECT_EQ(nv->front(), "nv");
    auto de = char_readings(cp("的"));
    ASSERT_TRUE(de);
    EXPECT_EQ(de->front(), "de");
    EXPECT_EQ(tone_marked_readings("中国"), "zhōng guó");
    // The expected value is an engaged optional, so an empty result fails here just as false
    // would.
    EXPECT_EQ(text_matches_reading("中国", "zhongguo"), std::optional<bool>(true));
    EXPECT_TRUE(word_matches_initials("你好", "nh"));
    ReadingCache cache;
    auto codes = readings_code_list(cache, "你好", 10);
    // The code is searched for instead of compared at a fixed place, which leaves the order and
    // the other codes free.
    EXPECT_NE(std::find(codes.begin(), codes.end(), "nihao"), codes.end());
    EXPECT_FALSE(char_readings(U'a'));
}

TEST(BuiltinReadings, FrequencyTablesAreSortedAndCut) {
    auto de = chars_of_reading_freq("de");
    // Stops the test here if the list is empty, because front() below needs at least one pair.
    ASSERT_FALSE(de.empty());
    EXPECT_EQ(de.front().first, cp("的"));
    // Comparing with > makes this a check for falling frequencies in which ties are allowed: 9, 5,
    // 5 passes and 5, 9 does not.
    EXPECT_TRUE(std::is_sorted(de.begin(), de.end(),
                               [](const FrequencyPair& a, const FrequencyPair& b) { return a.second > b.second; }));
    auto z = top_chars_for_initial(U'z');
    // The list must be filled to its limit of 64, not merely stay within it.
    EXPECT_EQ(z.size(), 64u);
    EXPECT_TRUE(has_char(z, "中"));  // a zh reading counts under z
    EXPECT_TRUE(has_char(z, "在"));
    auto le = extra_readings_of_char(cp("了"));
    EXPECT_NE(std::find(le.begin(), le.end(), "le"), le.end());
}

TEST(BuiltinReadings, PrefixLookupReachesCommonReadingsFirst) {
    auto items = top_chars_for_reading_prefix("zh", 20);
    ASSERT_EQ(items.size(), 20u);
    std::vector<std::string> readings;
    for (const auto& item : items) readings.push_back(item.reading);
    // zhong and zhe are among the most used zh readings; the byte order would stop at
    // zha, zhai, zhan and zhang.
    EXPECT_NE(std::find(readings.begin(), readings.end(), "zhong"), readings.end());
    EXPECT_NE(std::find(readings.begin(), readings.end(), "zhe"), readings.end());
    // Asking again must give equal items in the same order, so the ranking has to be repeatable,
    // ties included.
    EXPECT_EQ(items, top_chars_for_reading_prefix("zh", 20));
}

// The tables read in place from the compact form that the build linked in are the tables
// made from the built-in texts: every character, reading and first letter.
TEST(BuiltinReadings, TheLinkedCompactFormHoldsTheBuiltinTexts) {
    auto mandarin_text = builtin_table_text(BuiltinTable::Readings);
    auto freq_text = builtin_table_text(BuiltinTable::ReadingFrequency);
    // Both texts are dereferenced below, so a missing one has to end the test here.
    ASSERT_TRUE(mandarin_text && freq_text);
    const MandarinReadings from_text = MandarinReadings::from_text(*mandarin_text);
    const MandarinReadings& linked = mandarin_readings();
    // A floor on the size keeps an empty or cut text from passing the comparison with hardly
    // anything compared.
    ASSERT_GT(from_text.size(), 40000u);
    EXPECT_EQ(linked.size(), from_text.size());
    std::size_t compared = 0;
    for (std::string_view line : split(*mandarin_text, '\n')) {
        if (line.empty()) continue;
        const char32_t ch = utf8::to_u32(line).at(0);
        auto want = from_text.all_readings(ch);
        auto got = linked.all_readings(ch);
        // The sizes must agree before the inner loop, which indexes got with positions taken from
        // want.
        ASSERT_EQ(got.size(), want.size()) << line;
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].toneless, want[i].toneless) << line;
            EXPECT_EQ(got[i].tone_marked, want[i].tone_marked) << line;
        }
        ++compared;
    }
    // A line that from_text left out could slip through the loop with nothing on either side; the
    // count of non-empty lines catches it.
    EXPECT_EQ(compared, from_text.size());

    const ReadingFrequencies freq = ReadingFrequencies::from_text(*freq_text);
    const ReadingFrequencies& linked_freq = reading_frequencies_table();
    EXPECT_EQ(linked_freq.reading_count(), freq.reading_count());
    auto same = [](std::span<const FrequencyPair> a, std::span<const FrequencyPair> b) {
        // The form of std::equal with four iterators also compares lengths, so a list that is only
        // the beginning of the other counts as different.
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    };
    for (std::string_view line : split(*freq_text, '\n')) {
        auto fields = split(line, '\t');
        // Shorter lines are passed over; below, the first field gives the character and the second
        // the reading.
        if (fields.size() < 3) continue;
        EXPECT_TRUE(same(linked_freq.chars_of_reading(fields[1]), freq.chars_of_reading(fields[1]))) << line;
        const char32_t ch = utf8::to_u32(fields[0]).at(0);
        auto got = linked_freq.extra_readings(ch);
        auto want = freq.extra_readings(ch);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin(), want.end())) << line;
    }
    for (char32_t letter = U'a'; letter <= U'z'; ++letter)
        EXPECT_TRUE(same(linked_freq.top_chars_for_initial(letter), freq.top_chars_for_initial(letter)));

    // The program opens the linked form without walking it: every check holds for it, and
    // its default readings group the characters of the block as their first readings say.
    EXPECT_TRUE(ReadingBlob::open(builtin_reading_tables_blob()));
    // The map keeps readings in byte order, and the rising loop over ch adds characters in code
    // point order. The walk below therefore expects both orders from the linked table too.
    std::map<std::string, std::vector<char32_t>, std::less<>> defaults;
    for (char32_t ch = DEFAULT_READING_FIRST; ch <= DEFAULT_READING_LAST; ++ch)
        if (auto r = from_text.default_reading(ch)) defaults[std::string(r->toneless)].push_back(ch);
    const auto listed = reading_chars_table().with_prefix("");
    // want_it moves in step with listed, so unequal sizes would take it past the end of defaults.
    ASSERT_EQ(listed.size(), defaults.size());
    auto want_it = defaults.begin();
    for (const auto& [reading, chars] : listed) {
        EXPECT_EQ(reading, want_it->first);
        EXPECT_TRUE(std::equal(chars.begin(), chars.end(), want_it->second.begin(), want_it->second.end())) << reading;
        ++want_it;
    }
}

}  // namespace
}  // namespace zelm
