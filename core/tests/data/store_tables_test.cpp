// The tables in data/ that the shipped store is built from (not built into the programs):
// Wubi 86 and 98 code tables and the pinyin word table.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "table_text.h"
#include "util/utf8.h"

namespace zelm {
namespace {

using test::count_of;
using test::fields_of;
using test::lines_of;

struct WubiTable {
    std::string text;
    std::vector<std::pair<std::string_view, std::string_view>> entries;  // (code, word)
    std::map<std::string_view, std::vector<std::string_view>> words_of_code;
};

WubiTable load_wubi(std::string_view file) {
    WubiTable t;
    t.text = test::read_data_file(file);
    for (std::string_view line : lines_of(t.text)) {
        auto f = fields_of(line);
        EXPECT_EQ(f.size(), 2u) << line;
        if (f.size() != 2) continue;
        t.entries.emplace_back(f[0], f[1]);
        t.words_of_code[f[0]].push_back(f[1]);
    }
    return t;
}

std::unordered_map<std::string, std::uint32_t> load_word_frequencies() {
    static const std::string text = test::read_data_file("word_freq.txt");
    std::unordered_map<std::string, std::uint32_t> out;
    for (std::string_view line : lines_of(text)) {
        auto f = fields_of(line);
        out.emplace(std::string(f[0]), *count_of(f[1]));
    }
    return out;
}

struct WubiCase {
    const char* file;
    std::size_t lines;
    // (code, word that comes first under it)
    std::vector<std::pair<std::string, std::string>> first_words;
    // (code, word listed under it)
    std::vector<std::pair<std::string, std::string>> listed;
};

const WubiCase WUBI_CASES[] = {
    {"wubi86.txt", 136076,
     {{"a", "工"}, {"aaaa", "工"}, {"g", "一"}, {"r", "的"}, {"wqvb", "你好"}},
     {{"rqyy", "的"}, {"khk", "中"}, {"khlg", "中国"}}},
    {"wubi98.txt", 112584,
     {{"a", "工"}, {"aaaa", "工"}, {"g", "一"}, {"r", "的"}},
     {{"rqyy", "的"}, {"khk", "中"}, {"aaa", "工"}}},
};

TEST(WubiTables, ShapeOrderAndContent) {
    for (const WubiCase& c : WUBI_CASES) {
        SCOPED_TRACE(c.file);
        WubiTable t = load_wubi(c.file);
        ASSERT_FALSE(t.text.empty());
        EXPECT_EQ(t.text.back(), '\n');
        EXPECT_EQ(t.entries.size(), c.lines);
        std::set<std::pair<std::string_view, std::string_view>> seen;
        std::string_view previous_code;
        for (const auto& [code, word] : t.entries) {
            // Codes 1 to 4 letters a–z, never the symbol pages under zz.
            ASSERT_TRUE(test::is_lower_ascii_word(code)) << code;
            ASSERT_LE(code.size(), 4u) << code;
            EXPECT_FALSE(code.starts_with("zz")) << code << " " << word;
            ASSERT_FALSE(word.empty());
            EXPECT_EQ(word.find(' '), std::string_view::npos) << word;
            // Grouped by code in byte order, the order of the store's keys.
            EXPECT_LE(previous_code, code) << "codes out of order at " << code;
            previous_code = code;
            EXPECT_TRUE(seen.emplace(code, word).second) << "repeated " << code << " " << word;
        }
        for (const auto& [code, word] : c.first_words) {
            auto it = t.words_of_code.find(code);
            ASSERT_NE(it, t.words_of_code.end()) << code;
            EXPECT_EQ(it->second.front(), word) << code;
        }
        for (const auto& [code, word] : c.listed) EXPECT_TRUE(seen.count({code, word})) << code << " " << word;
    }
}

TEST(WubiTables, EveryCharacterKeepsItsFullCode) {
    for (const WubiCase& c : WUBI_CASES) {
        SCOPED_TRACE(c.file);
        WubiTable t = load_wubi(c.file);
        std::unordered_map<std::string_view, std::size_t> longest;
        for (const auto& [code, word] : t.entries) {
            if (utf8::char_count(word) != 1) continue;
            longest[word] = std::max(longest[word], code.size());
        }
        EXPECT_GT(longest.size(), 20000u);
        // A character under a short code (工 under a) is also listed under its full code,
        // which word making needs; no full code of a character is shorter than 3 letters.
        for (const auto& [ch, n] : longest) EXPECT_GE(n, 3u) << ch;
    }
}

TEST(WubiTables, Wubi98OrdersWordsOfOneCodeByWordFrequency) {
    WubiTable t = load_wubi("wubi98.txt");
    auto freq = load_word_frequencies();
    for (const auto& [code, words] : t.words_of_code) {
        std::uint32_t previous = UINT32_MAX;
        for (std::string_view w : words) {
            auto it = freq.find(std::string(w));
            std::uint32_t f = it == freq.end() ? 0 : it->second;
            ASSERT_LE(f, previous) << "under " << code << ": " << w;
            previous = f;
        }
    }
}

TEST(PinyinWordTable, ShapeOrderAndContent) {
    std::string text = test::read_data_file("pinyin_words.txt");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    auto lines = lines_of(text);
    EXPECT_EQ(lines.size(), 209535u);
    std::set<std::pair<std::string_view, std::string_view>> seen;
    std::map<std::string, std::vector<std::string_view>> words_of_key;
    std::string previous_key;
    std::uint32_t previous_count = 0;
    for (std::string_view line : lines) {
        auto f = fields_of(line);
        ASSERT_EQ(f.size(), 3u) << line;
        std::string_view word = f[0];
        auto syllables = fields_of(f[1], ' ');
        ASSERT_EQ(syllables.size(), utf8::char_count(word)) << line;
        std::string key;
        for (std::string_view s : syllables) {
            // Typed spelling: ü as v (lv, nv) or u (lue, nue).
            ASSERT_TRUE(test::is_lower_ascii_word(s)) << line;
            EXPECT_NE(s, "lve") << line;
            EXPECT_NE(s, "nve") << line;
            key += s;
        }
        auto count = count_of(f[2]);
        ASSERT_TRUE(count.has_value()) << line;
        EXPECT_GE(*count, 1u) << line;
        EXPECT_TRUE(seen.emplace(word, f[1]).second) << "repeated " << line;
        // Grouped by store key in byte order; most frequent first within a key.
        ASSERT_LE(previous_key, key) << line;
        if (key == previous_key) {
            EXPECT_LE(*count, previous_count) << line;
        }
        previous_key = key;
        previous_count = *count;
        words_of_key[key].push_back(word);
    }
    const std::pair<std::string, std::string> present[] = {
        {"你好", "ni hao"}, {"绿色", "lv se"}, {"女", "nv"}, {"略", "lue"},
        {"虐待", "nue dai"}, {"中国", "zhong guo"}, {"西安", "xi an"},
    };
    for (const auto& [word, syl] : present) EXPECT_TRUE(seen.count({word, syl})) << word << " " << syl;
    // The most frequent words lead their keys.
    EXPECT_EQ(words_of_key["de"].front(), "的");
    EXPECT_EQ(words_of_key["zhongguo"].front(), "中国");
    EXPECT_EQ(words_of_key["nihao"].front(), "你好");
}

}  // namespace
}  // namespace zelm
