// The Chinese punctuation map, checked by code point so that a look-alike character
// (an ASCII comma, a hyphen for a dash) cannot slip in.
#include <gtest/gtest.h>

#include <string>

#include "input/punctuation.h"
#include "util/utf8.h"

namespace zelm {
namespace {

// Turns the expected code points into UTF-8, the form in which chinese_punctuation_for gives its
// text, so the two compare byte for byte.
std::string text_of(std::u32string_view cps) { return utf8::from_u32(cps); }

TEST(ChinesePunctuation, EveryKeyAndItsText) {
    struct Row {
        char32_t key;
        std::u32string_view want;
    };
    const Row rows[] = {
        {U',', U"\uFF0C"},  {U'.', U"\u3002"},  {U'?', U"\uFF1F"},        {U'!', U"\uFF01"},
        {U':', U"\uFF1A"},  {U';', U"\uFF1B"},  {U'(', U"\uFF08"},        {U')', U"\uFF09"},
        {U'[', U"\u3010"},  {U']', U"\u3011"},  {U'{', U"\uFF5B"},        {U'}', U"\uFF5D"},
        {U'<', U"\u300A"},  {U'>', U"\u300B"},  {U'\'', U"\u2018"},       {U'"', U"\u201C"},
        {U'\\', U"\u3001"}, {U'/', U"\uFF0F"},  {U'@', U"\uFF20"},        {U'#', U"\uFF03"},
        {U'$', U"\uFFE5"},  {U'%', U"\uFF05"},  {U'^', U"\u2026\u2026"},  {U'&', U"\uFF06"},
        {U'*', U"\u00D7"},  {U'~', U"\uFF5E"},  {U'`', U"\u00B7"},        {U'_', U"\u2014\u2014"},
        {U'-', U"\u2014"},  {U'+', U"\uFF0B"},  {U'=', U"\uFF1D"},
    };
    for (const Row& r : rows) {
        auto got = chinese_punctuation_for(r.key);
        // The check has to stop the test here: the next line dereferences the optional, which is
        // undefined when it is empty.
        ASSERT_TRUE(got.has_value()) << static_cast<char>(r.key);
        EXPECT_EQ(*got, text_of(r.want)) << static_cast<char>(r.key);
    }
    // Each row was found above and the row keys are all different, so equal sizes mean the map
    // holds no key beyond these. A new mapping needs a new row.
    EXPECT_EQ(CHINESE_PUNCTUATION().size(), std::size(rows));
}

TEST(ChinesePunctuation, OtherCharactersHaveNone) {
    // The vertical bar is the ASCII mark left without a mapping. The full-width comma is a result
    // of the map, not a key, so converting text twice finds nothing the second time.
    for (char32_t c : {U'a', U'Z', U'0', U'9', U' ', U'|', U'\t', U'\n', U'\0', U'\x7F', U'，', U'中', U'\uFF0C'})
        EXPECT_FALSE(chinese_punctuation_for(c).has_value()) << static_cast<std::uint32_t>(c);
}

TEST(ChinesePunctuation, QuotesAlwaysOpen) {
    // No memory between presses: the second quote is an opening mark too.
    for (int press = 0; press < 3; ++press) {
        EXPECT_EQ(chinese_punctuation_for(U'"'), "\u201C");
        EXPECT_EQ(chinese_punctuation_for(U'\''), "\u2018");
    }
}

TEST(ChinesePunctuation, DashesAndEllipsis) {
    // Counted in characters, not bytes: the two U+2026 of the ellipsis take six bytes in UTF-8 but
    // count as 2.
    EXPECT_EQ(utf8::char_count(*chinese_punctuation_for(U'^')), 2u);
    EXPECT_EQ(utf8::char_count(*chinese_punctuation_for(U'_')), 2u);
    EXPECT_EQ(utf8::char_count(*chinese_punctuation_for(U'-')), 1u);
}

}  // namespace
}  // namespace zelm
