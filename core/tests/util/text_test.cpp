#include "util/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelm {
namespace {

TEST(Text, AsciiLowerTouchesOnlyAsciiLetters) {
    EXPECT_EQ(ascii_lower("NiHao"), "nihao");
    EXPECT_EQ(ascii_lower("ÀBC中文Ω@[`{"), "Àbc中文Ω@[`{");
    EXPECT_EQ(ascii_lower(""), "");
    EXPECT_TRUE(ascii_iequals("WQVB", "wqvb"));
    EXPECT_TRUE(ascii_iequals("", ""));
    EXPECT_FALSE(ascii_iequals("wqvb", "wqv"));
    EXPECT_FALSE(ascii_iequals("À", "à"));  // not ASCII: compared as bytes
    EXPECT_FALSE(ascii_iequals("@", "`"));  // 0x40 and 0x60 differ by the case bit only
    EXPECT_TRUE(is_ascii_alpha('z') && is_ascii_alpha('A') && !is_ascii_alpha('['));
    EXPECT_TRUE(is_ascii_digit('0') && !is_ascii_digit('a'));
    EXPECT_TRUE(is_ascii_lower('q') && !is_ascii_lower('Q'));
}

TEST(Text, UnicodeLowerUsesFullCaseMapping) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        // Σ becomes final ς after a cased letter when no cased letter follows, as the
        // Unicode full mapping says.
        {"ÀΣ", "àς"},
        {"Σ", "σ"},
        {"ΣΑ", "σα"},
        {"ABC", "abc"},
        {"ΟΔΟΣ", "οδος"},            // final sigma by context
        {"ẞ", "ß"},
        {"İ", "i\xCC\x87"},          // root locale: i with combining dot, not Turkish i
        {"ÉCOLE 中文 ＡＢＣ", "école 中文 ａｂｃ"},
        {"", ""},
        {"\xFF", "\xEF\xBF\xBD"},    // malformed input comes out well-formed
    };
    for (const auto& c : cases) EXPECT_EQ(unicode_lower(c.in), c.out) << c.in;
}

TEST(Text, TrimRemovesAsciiAndUnicodeSpaces) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {" \t a b \r\n", "a b"},
        {"\xE3\x80\x80中文\xE3\x80\x80", "中文"},       // ideographic space
        {"\xC2\xA0x\xC2\xA0", "x"},                      // no-break space
        {"x\xE2\x80\x83", "x"},                          // em space
        {"\v\f中 文\xE2\x80\xA8", "中 文"},
        {"中", "中"},
        {"\xE5\x85\xA5", "\xE5\x85\xA5"},                // 入: last byte A5 is no space
        {"a\xFF", "a\xFF"},                              // malformed bytes are content
        {"a\xE3\x80", "a\xE3\x80"},                      // a cut-off ideographic space too
        {"\x80 \xE3\x80\x80", "\x80"},
        // A tail of a million blanks is trimmed in one pass.
        {"x" + std::string(1'000'000, ' ') + "\xE3\x80\x80", "x"},
        {std::string(500'000, ' ') + "y" + std::string(500'000, '\t'), "y"},
    };
    for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.out) << ::testing::PrintToString(c.in.substr(0, 40));
}

TEST(Text, SplitKeepsEmptyPieces) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(split("a,b", ','), (V{"a", "b"}));
    EXPECT_EQ(split("", ','), (V{""}));
    EXPECT_EQ(split(",", ','), (V{"", ""}));
    EXPECT_EQ(split("a,,b,", ','), (V{"a", "", "b", ""}));
    EXPECT_EQ(split("你好\t世界", '\t'), (V{"你好", "世界"}));
    EXPECT_EQ(split("no-sep", ','), (V{"no-sep"}));
}

}  // namespace
}  // namespace zelm
