// The reading tables as the program builds them from its own data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pinyin/reading.h"
#include "util/utf8.h"

namespace zelm {
namespace {

char32_t cp(std::string_view s) { return utf8::to_u32(s).at(0); }

bool has_char(std::span<const FrequencyPair> pairs, std::string_view ch) {
    return std::any_of(pairs.begin(), pairs.end(), [&](const FrequencyPair& p) { return p.first == cp(ch); });
}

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
    auto nv = char_readings(cp("女"));
    ASSERT_TRUE(nv);
    EXPECT_EQ(nv->front(), "nv");
    auto de = char_readings(cp("的"));
    ASSERT_TRUE(de);
    EXPECT_EQ(de->front(), "de");
    EXPECT_EQ(tone_marked_readings("中国"), "zhōng guó");
    EXPECT_EQ(text_matches_reading("中国", "zhongguo"), std::optional<bool>(true));
    EXPECT_TRUE(word_matches_initials("你好", "nh"));
    ReadingCache cache;
    auto codes = readings_code_list(cache, "你好", 10);
    EXPECT_NE(std::find(codes.begin(), codes.end(), "nihao"), codes.end());
    EXPECT_FALSE(char_readings(U'a'));
}

TEST(BuiltinReadings, FrequencyTablesAreSortedAndCut) {
    auto de = chars_of_reading_freq("de");
    ASSERT_FALSE(de.empty());
    EXPECT_EQ(de.front().first, cp("的"));
    EXPECT_TRUE(std::is_sorted(de.begin(), de.end(),
                               [](const FrequencyPair& a, const FrequencyPair& b) { return a.second > b.second; }));
    auto z = top_chars_for_initial(U'z');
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
    EXPECT_EQ(items, top_chars_for_reading_prefix("zh", 20));
}

}  // namespace
}  // namespace zelm
