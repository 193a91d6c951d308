// Simplified-to-traditional conversion: the table reader on small fixture texts, then the
// built-in table character by character.
#include <gtest/gtest.h>

#include <string>

#include "input/traditional.h"
#include "util/utf8.h"

namespace zelm {
namespace {

TEST(TraditionalTableReader, LineRules) {
    const std::string text =
        "发\t發 髮\n"          // several forms: the first is taken
        "台\t臺 檯 颱 台\n"
        "干\t干 幹 乾\n"        // its own first form: adds nothing even with others after it
        "后\t後\r\n"           // carriage return before the line feed
        "  云\t雲  \n"         // blanks around the line
        "\n"
        "   \n"
        "无tab的行\n"
        "\t著\n"               // no key: after trimming the line starts with the form
        "历\t 歷\n"            // the first blank-separated word is empty
        "万\t萬\t额外\n"       // further fields are ignored
        "个\t个\n"
        "个\t個\n"             // a later line replaces an earlier one
        "么\t麼\n"
        "么\t么\n";            // ...but a self-mapping line does not remove it
    const TraditionalMap map = build_traditional_map(text);
    const TraditionalMap want{{U'发', U'發'}, {U'台', U'臺'}, {U'后', U'後'}, {U'云', U'雲'},
                              {U'万', U'萬'}, {U'个', U'個'}, {U'么', U'麼'}};
    EXPECT_EQ(map, want);
}

TEST(TraditionalTableReader, DamagedBytesAreSkipped) {
    const std::string text = std::string("\xE5\t發\n") + "台\t\xFF\n" + "发\t發";  // no final line feed
    EXPECT_EQ(build_traditional_map(text), (TraditionalMap{{U'发', U'發'}}));
}

TEST(TraditionalConversion, CharacterByCharacter) {
    const TraditionalMap map = build_traditional_map("发\t發\n台\t臺\n后\t後\n");
    struct Row {
        std::string_view in, want;
    };
    const Row rows[] = {
        {"", ""},
        {"hello, world 123", "hello, world 123"},
        {"台后发", "臺後發"},
        {"中文台", "中文臺"},           // characters outside the table stay
        {"发a台 后。", "發a臺 後。"},
        {"😀发", "😀發"},
    };
    for (const Row& r : rows) {
        const std::string got = to_traditional_chars(r.in, map);
        EXPECT_EQ(got, r.want) << r.in;
        EXPECT_EQ(utf8::char_count(got), utf8::char_count(r.in)) << r.in;
    }
    // Bytes that are not UTF-8 pass through as they were, even if U+FFFD had a mapping.
    const TraditionalMap with_replacement{{U'发', U'發'}, {0xFFFD, U'X'}};
    EXPECT_EQ(to_traditional_chars(std::string("发\xFF\xE5") + "发", with_replacement),
              std::string("發\xFF\xE5") + "發");
}

TEST(BuiltinTraditional, KnownCharacters) {
    struct Row {
        std::string_view in, want;
    };
    const Row rows[] = {
        {"台", "臺"}, {"发", "發"}, {"后", "後"}, {"干", "幹"}, {"东", "東"}, {"国", "國"},
        {"们", "們"}, {"门", "門"}, {"马", "馬"}, {"汉", "漢"}, {"这", "這"}, {"说", "說"},
        {"中", "中"}, {"的", "的"}, {"人", "人"}, {"A", "A"},
        {"我们的国家发展得很快", "我們的國家發展得很快"},
        {"简体中文转换为繁体中文", "簡體中文轉換爲繁體中文"},
    };
    for (const Row& r : rows) EXPECT_EQ(to_traditional(r.in), r.want) << r.in;
}

TEST(BuiltinTraditional, TableShape) {
    const TraditionalMap& map = TRADITIONAL_MAP();
    EXPECT_GT(map.size(), 3800u);
    EXPECT_LT(map.size(), 4000u);
    for (const auto& [simplified, traditional] : map) {
        EXPECT_NE(simplified, traditional);
        EXPECT_TRUE(utf8::is_han(simplified) || simplified > 0x2E80) << static_cast<std::uint32_t>(simplified);
    }
    EXPECT_EQ(&TRADITIONAL_MAP(), &map);  // built once
}

}  // namespace
}  // namespace zelm
