// The tables linked into the programs: each must be the gzip of the committed text and
// have the shape and content that its readers rely on.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "data/builtin_tables.h"
#include "table_text.h"
#include "util/utf8.h"

namespace zelm {
namespace {

using test::count_of;
using test::fields_of;
using test::lines_of;

std::string text_of(BuiltinTable table) {
    auto text = builtin_table_text(table);
    EXPECT_TRUE(text.has_value()) << (text ? "" : text.error());
    return text ? *text : std::string();
}

struct TableShape {
    BuiltinTable table;
    std::size_t lines;
    std::size_t fields;  // TAB-separated fields per line
};

const TableShape SHAPES[] = {
    {BuiltinTable::Traditional, 3980, 2},
    {BuiltinTable::Readings, 41497, 2},
    {BuiltinTable::ReadingFrequency, 15321, 3},
    {BuiltinTable::WordFrequency, 363772, 2},
};

TEST(BuiltinTables, EmbeddedBytesAreTheGzipOfTheCommittedText) {
    for (BuiltinTable table : ALL_BUILTIN_TABLES) {
        SCOPED_TRACE(std::string(builtin_table_file(table)));
        auto gz = builtin_table_gzip(table);
        ASSERT_GT(gz.size(), 18u);
        // gzip magic, deflate, no file name or time in the header (gzip -n).
        EXPECT_EQ(gz[0], 0x1f);
        EXPECT_EQ(gz[1], 0x8b);
        EXPECT_EQ(gz[2], 0x08);
        EXPECT_EQ(gz[3] & 0x08, 0) << "a file name was stored";
        EXPECT_EQ(gz[4] | gz[5] | gz[6] | gz[7], 0) << "a time stamp was stored";
        std::string text = text_of(table);
        EXPECT_EQ(text, test::read_data_file(builtin_table_file(table)));
    }
}

TEST(BuiltinTables, LineAndFieldCounts) {
    for (const TableShape& shape : SHAPES) {
        SCOPED_TRACE(std::string(builtin_table_file(shape.table)));
        std::string text = text_of(shape.table);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        EXPECT_TRUE(utf8::valid(text));
        EXPECT_EQ(text.find('\r'), std::string::npos);
        auto lines = lines_of(text);
        EXPECT_EQ(lines.size(), shape.lines);
        for (std::string_view line : lines) {
            ASSERT_EQ(fields_of(line).size(), shape.fields) << line;
            for (std::string_view f : fields_of(line)) ASSERT_FALSE(f.empty()) << line;
        }
    }
}

TEST(BuiltinTables, TraditionalTable) {
    std::string text = text_of(BuiltinTable::Traditional);
    std::map<char32_t, std::u32string> first_forms;
    char32_t previous = 0;
    for (std::string_view line : lines_of(text)) {
        auto f = fields_of(line);
        std::u32string key = utf8::to_u32(f[0]);
        ASSERT_EQ(key.size(), 1u) << line;
        EXPECT_GT(key[0], previous) << "not sorted by code point: " << line;
        previous = key[0];
        for (std::string_view form : fields_of(f[1], ' '))
            ASSERT_EQ(utf8::char_count(form), 1u) << "one character per form: " << line;
        first_forms[key[0]] = utf8::to_u32(fields_of(f[1], ' ')[0]);
    }
    const std::pair<char32_t, char32_t> cases[] = {
        {U'台', U'臺'}, {U'发', U'發'}, {U'干', U'幹'}, {U'国', U'國'}, {U'说', U'說'},
    };
    for (auto [simplified, traditional] : cases)
        EXPECT_EQ(first_forms[simplified], std::u32string(1, traditional));
    // A character whose own form comes first keeps it first (制 制 製: 制 stays 制); a
    // character written alike in both scripts has no line.
    EXPECT_EQ(first_forms[U'制'], U"制");
    EXPECT_EQ(first_forms[U'只'], U"只");
    EXPECT_EQ(first_forms.count(U'中'), 0u);
}

TEST(BuiltinTables, ReadingsTable) {
    std::string text = text_of(BuiltinTable::Readings);
    std::unordered_map<char32_t, std::vector<std::string>> readings;
    char32_t previous = 0;
    std::size_t basic_block = 0;
    for (std::string_view line : lines_of(text)) {
        auto f = fields_of(line);
        std::u32string key = utf8::to_u32(f[0]);
        ASSERT_EQ(key.size(), 1u) << line;
        EXPECT_GT(key[0], previous) << "not sorted by code point: " << line;
        previous = key[0];
        if (key[0] >= 0x4E00 && key[0] <= 0x9FFF) ++basic_block;
        auto& list = readings[key[0]];
        for (std::string_view r : fields_of(f[1], ',')) {
            ASSERT_FALSE(r.empty()) << line;
            ASSERT_EQ(r.find(' '), std::string_view::npos) << line;
            list.emplace_back(r);
        }
    }
    EXPECT_EQ(basic_block, 20901u);
    const std::pair<char32_t, std::vector<std::string>> cases[] = {
        {U'的', {"de", "dī", "dí", "dì"}},
        {U'中', {"zhōng", "zhòng"}},
        {U'女', {"nǚ", "nǜ", "rǔ"}},
        {U'绿', {"lǜ", "lù"}},
        {U'略', {"lüè"}},
        {U'了', {"le", "liǎo", "liào"}},
    };
    for (const auto& [ch, want] : cases) EXPECT_EQ(readings[ch], want) << utf8::encode(ch);
    EXPECT_EQ(readings.count(U'a'), 0u);
}

TEST(BuiltinTables, ReadingFrequencyText) {
    std::string text = text_of(BuiltinTable::ReadingFrequency);
    std::map<std::pair<char32_t, std::string>, std::uint32_t> counts;
    std::pair<char32_t, std::string> previous{0, ""};
    for (std::string_view line : lines_of(text)) {
        auto f = fields_of(line);
        std::u32string ch = utf8::to_u32(f[0]);
        ASSERT_EQ(ch.size(), 1u) << line;
        EXPECT_TRUE(ch[0] >= 0x4E00 && ch[0] <= 0x9FFF) << line;
        // Typed spelling: a–z only, ü written v (lv, nv) or u (lue, nue).
        ASSERT_TRUE(test::is_lower_ascii_word(f[1])) << line;
        EXPECT_NE(f[1], "lve");
        EXPECT_NE(f[1], "nve");
        auto count = count_of(f[2]);
        ASSERT_TRUE(count.has_value()) << line;
        EXPECT_GE(*count, 1u) << line;
        std::pair<char32_t, std::string> key{ch[0], std::string(f[1])};
        EXPECT_LT(previous, key) << "not sorted by character, then reading: " << line;
        previous = key;
        counts[key] = *count;
    }
    const std::pair<char32_t, std::string> present[] = {
        {U'女', "nv"}, {U'绿', "lv"}, {U'略', "lue"}, {U'虐', "nue"}, {U'中', "zhong"},
        {U'的', "de"}, {U'的', "di"}, {U'了', "liao"},
    };
    for (const auto& key : present) EXPECT_EQ(counts.count(key), 1u) << utf8::encode(key.first) << key.second;
    EXPECT_EQ(counts.count({U'女', "nü"}), 0u);
    // The usual reading outweighs the rare one.
    auto count = [&](char32_t ch, const char* reading) { return counts[{ch, reading}]; };
    EXPECT_GT(count(U'的', "de"), count(U'的', "di"));
    EXPECT_GT(count(U'了', "le"), count(U'了', "liao"));
    // 的 is the most frequent character of all.
    std::uint32_t top = 0;
    for (const auto& [key, c] : counts) top = std::max(top, c);
    EXPECT_EQ(top, count(U'的', "de"));
}

TEST(BuiltinTables, WordFrequencyListIsSortedDistinctAndStorable) {
    std::string text = text_of(BuiltinTable::WordFrequency);
    std::string_view previous;
    bool first = true;
    for (std::string_view line : lines_of(text)) {
        auto f = fields_of(line);
        std::string_view word = f[0];
        // Byte order of UTF-8 is code-point order, the order of the store's keys.
        if (!first) {
            ASSERT_LT(previous, word) << "not sorted or repeated: " << line;
        }
        first = false;
        previous = word;
        std::size_t chars = utf8::char_count(word);
        EXPECT_GE(chars, 1u);
        EXPECT_LE(chars, 22u) << line;
        EXPECT_LE(word.size(), 511u) << line;
        auto count = count_of(f[1]);
        ASSERT_TRUE(count.has_value()) << line;
        EXPECT_GE(*count, 1u) << line;
    }
}

TEST(BuiltinTables, CharactersAndWordsShareOneScale) {
    std::unordered_map<std::string, std::uint64_t> char_totals;
    std::string reading_text = text_of(BuiltinTable::ReadingFrequency);
    for (std::string_view line : lines_of(reading_text)) {
        auto f = fields_of(line);
        char_totals[std::string(f[0])] += *count_of(f[2]);
    }
    std::unordered_map<std::string, std::uint32_t> words;
    std::string word_text = text_of(BuiltinTable::WordFrequency);
    for (std::string_view line : lines_of(word_text)) {
        auto f = fields_of(line);
        words.emplace(std::string(f[0]), *count_of(f[1]));
    }
    // Every character of the reading-frequency text counts, in the word list, the sum of
    // its counts under all its readings.
    for (const auto& [ch, total] : char_totals) {
        auto it = words.find(ch);
        ASSERT_NE(it, words.end()) << ch;
        EXPECT_EQ(it->second, total) << ch;
    }
    // The word list's own source counts 了 above 的; on the common scale 的 leads.
    EXPECT_GT(words["的"], words["了"]);
    for (const char* w : {"中国", "你好", "我们", "时候"}) EXPECT_GT(words[w], 1000u) << w;
    // A frequent word outweighs a rare character; a frequent character a rare word.
    EXPECT_GT(words["中国"], words["钕"]);
    EXPECT_GT(words["的"], words["中国"]);
}

}  // namespace
}  // namespace zelm
