/*
 * Pins down the UTF-8 helpers: decoding, encoding, repair, counting, cutting and conversion to and
 * from UTF-16. Malformed input is the recurring theme: decode_at and to_valid treat each bad byte
 * as one U+FFFD, while to_valid_by_sequence gives a cut-short character a single one. The position
 * helpers work in byte offsets and clamp past the end, and the round trips at the end tie the
 * conversions together.
 */
#include "util/utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zelm::utf8 {
namespace {

// One decode at offset 0: cp and len are the expected results, and name labels a failing row,
// since the bytes may not be printable.
struct DecodeCase {
    const char* name;
    std::string bytes;
    char32_t cp;
    std::size_t len;
};

TEST(Utf8, DecodeAtTable) {
    const DecodeCase cases[] = {
        {"ascii", "A", U'A', 1},
        {"nul", std::string(1, '\0'), 0, 1},
        {"two_byte", "\xC3\xA9", 0xE9, 2},
        {"three_byte", "中", 0x4E2D, 3},
        {"four_byte", "😀", 0x1F600, 4},
        {"max", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"replacement_itself", "\xEF\xBF\xBD", REPLACEMENT, 3},
        {"lone_continuation", "\x80", REPLACEMENT, 1},
        {"overlong_two", "\xC0\xAF", REPLACEMENT, 1},
        {"overlong_c1", "\xC1\xBF", REPLACEMENT, 1},
        {"overlong_three", "\xE0\x80\xAF", REPLACEMENT, 1},
        {"overlong_four", "\xF0\x8F\xBF\xBF", REPLACEMENT, 1},
        {"surrogate", "\xED\xA0\x80", REPLACEMENT, 1},
        {"above_max", "\xF4\x90\x80\x80", REPLACEMENT, 1},
        {"f5_lead", "\xF5\x80\x80\x80", REPLACEMENT, 1},
        {"ff", "\xFF", REPLACEMENT, 1},
        {"cut_at_end", "\xE4\xB8", REPLACEMENT, 1},
        {"lead_then_ascii", "\xE4" "A", REPLACEMENT, 1},
        {"four_cut", "\xF0\x9F\x98", REPLACEMENT, 1},
    };
    for (const auto& c : cases) {
        // No row expects 99, so a decode that leaves len unset fails the length check.
        std::size_t len = 99;
        EXPECT_EQ(decode_at(c.bytes, 0, &len), c.cp) << c.name;
        EXPECT_EQ(len, c.len) << c.name;
    }
    std::size_t len;
    std::string mid = "a中b";
    // 中 fills bytes 1 to 3 of mid, so the next character starts at 4.
    EXPECT_EQ(decode_at(mid, 1, &len), 0x4E2D);
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(decode_at(mid, 4, &len), U'b');
}

TEST(Utf8, EncodeAndValidity) {
    // The values sit on the edges of encoded length: 0x7FF is the last to fit two bytes, 0x800 the
    // first to need three, and 0x10000 the first to need four.
    EXPECT_EQ(encode(U'A'), "A");
    EXPECT_EQ(encode(0x7FF), "\xDF\xBF");
    EXPECT_EQ(encode(0x800), "\xE0\xA0\x80");
    EXPECT_EQ(encode(0xFFFF), "\xEF\xBF\xBF");
    EXPECT_EQ(encode(0x10000), "\xF0\x90\x80\x80");
    EXPECT_EQ(encode(0x2194), "↔");
    // No code point outside Unicode scalar values is ever produced.
    EXPECT_EQ(encode(0xD800), "\xEF\xBF\xBD");
    EXPECT_EQ(encode(0x110000), "\xEF\xBF\xBD");

    EXPECT_TRUE(valid(""));
    EXPECT_TRUE(valid("中文 abc 😀"));
    EXPECT_TRUE(valid("\xEF\xBF\xBD"));
    EXPECT_FALSE(valid("a\xFF"));
    EXPECT_FALSE(valid("\xED\xA0\x80"));
    EXPECT_FALSE(valid("\xC0\x80"));
    EXPECT_FALSE(valid("中\xE6\x96"));

    EXPECT_EQ(to_valid("中文"), "中文");
    // The cut-off pair E4 B8 gives two replacements here, one per byte; to_valid_by_sequence would
    // give one.
    EXPECT_EQ(to_valid("a\xFF" "b\xE4\xB8"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_TRUE(valid(to_valid("\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80")));
}

TEST(Utf8, OneReplacementPerMaximalIllFormedSubsequence) {
    const std::string R = "\xEF\xBF\xBD";
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"中文 😀", "中文 😀"},
        {R, R},
        // The example of the Unicode standard: F1 80 80 is one cut-short character, E1 80
        // another, C2 a third; lone continuation bytes are one each.
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" + R + R + R + "b" + R + "c" + R + R + "d"},
        {"中\xE6\x96", "中" + R},
        {"\xF0\x9F\x98x", R + "x"},
        // Bytes that can never begin these characters: each stands alone.
        {"\xC0\xAF", R + R},
        {"\xED\xA0\x80", R + R + R},   // a surrogate
        {"\xE0\x80\x80", R + R + R},   // overlong
        {"\xF4\x90\x80\x80", R + R + R + R},  // beyond U+10FFFF
        {"\xFF\xFE", R + R},
        {"a\xE4\xB8\xAD" "b", "a中b"},
    };
    // For F0 9F 98 x, the three bytes are a valid start of a four-byte character, so they share
    // one replacement and x survives. In ED A0 80, A0 cannot follow ED, so no longer start exists
    // and each byte is replaced by itself.
    for (const auto& c : cases) EXPECT_EQ(to_valid_by_sequence(c.in), c.out) << ::testing::PrintToString(c.in);
}

TEST(Utf8, CountsAndBoundaries) {
    struct Count {
        std::string s;
        std::size_t chars;
    };
    // Malformed bytes count one each, which matches the length of 1 that decode_at reports for
    // them: E4 B8 counts as 2.
    const Count counts[] = {{"", 0}, {"abc", 3}, {"中文", 2}, {"a中😀", 3}, {"\xE4\xB8", 2}, {"é\x80", 2}};
    for (const auto& c : counts) EXPECT_EQ(char_count(c.s), c.chars) << c.s;

    std::string s = "中a😀";  // bytes: 0..2 中, 3 a, 4..7 😀
    // Index 8 is the end of the text and counts as a boundary; index 9 lies beyond it and does
    // not.
    const bool expect[] = {true, false, false, true, true, false, false, false, true, false};
    for (std::size_t pos = 0; pos < std::size(expect); ++pos) {
        EXPECT_EQ(is_boundary(s, pos), expect[pos]) << pos;
    }
    EXPECT_EQ(floor_boundary(s, 0), 0u);
    EXPECT_EQ(floor_boundary(s, 2), 0u);
    EXPECT_EQ(floor_boundary(s, 3), 3u);
    // Byte 7 is the last byte of 😀, so the result steps back to its start at 4.
    EXPECT_EQ(floor_boundary(s, 7), 4u);
    EXPECT_EQ(floor_boundary(s, 8), 8u);
    EXPECT_EQ(floor_boundary(s, 100), 8u);

    EXPECT_EQ(byte_offset_of_char(s, 0), 0u);
    EXPECT_EQ(byte_offset_of_char(s, 1), 3u);
    EXPECT_EQ(byte_offset_of_char(s, 2), 4u);
    EXPECT_EQ(byte_offset_of_char(s, 3), 8u);
    // A character index past the end gives the byte size instead of failing, and drop_chars
    // likewise returns an empty text.
    EXPECT_EQ(byte_offset_of_char(s, 9), 8u);
    EXPECT_EQ(take_chars(s, 2), "中a");
    EXPECT_EQ(drop_chars(s, 2), "😀");
    EXPECT_EQ(drop_chars(s, 5), "");
    // Unlike the decoding helpers, split_chars keeps the malformed byte as it is, so joining the
    // pieces gives back the input.
    EXPECT_EQ(split_chars("a中\xFF😀"), (std::vector<std::string>{"a", "中", "\xFF", "😀"}));
    EXPECT_EQ(to_u32("a中😀"), U"a中😀");
    EXPECT_EQ(from_u32(U"a中😀"), "a中😀");
}

TEST(Utf8, CutToBytesNeverSplitsACharacter) {
    struct Cut {
        std::string s;
        std::size_t max;
        std::string want;
    };
    const Cut cuts[] = {
        {"中文", 0, ""},  {"中文", 1, ""},     {"中文", 2, ""},       {"中文", 3, "中"},
        {"中文", 5, "中"}, {"中文", 6, "中文"}, {"中文", 100, "中文"}, {"a😀b", 1, "a"},
        {"a😀b", 4, "a"}, {"a😀b", 5, "a😀"},  {"a😀b", 6, "a😀b"},   {"", 3, ""},
    };
    for (const auto& c : cuts) EXPECT_EQ(cut_to_bytes(c.s, c.max), c.want) << c.s << " " << c.max;

    // Every cut of a mixed text is well-formed and as long as it can be.
    std::string text = "输入法 Zelm 😀 é ↔";
    for (std::size_t max = 0; max <= text.size(); ++max) {
        std::string_view cut = cut_to_bytes(text, max);
        EXPECT_LE(cut.size(), max);
        EXPECT_TRUE(valid(cut)) << max;
        EXPECT_TRUE(is_boundary(text, cut.size()));
        // The character after the cut must not fit within max. With max 2, the cut before the
        // three-byte 输 is empty, and 0 + 3 > 2 proves that nothing was left out.
        if (cut.size() < text.size()) {
            std::size_t len;
            decode_at(text, cut.size(), &len);
            EXPECT_GT(cut.size() + len, max) << "a longer cut would have fit at " << max;
        }
    }
}

TEST(Utf8, Utf16Conversions) {
    // 😀 is U+1F600; less 0x10000 that leaves 0xF600, whose upper ten bits 0x3D give D83D and lower
    // ten 0x200 give DE00.
    EXPECT_EQ(to_utf16("a中😀"), (std::u16string{u'a', 0x4E2D, 0xD83D, 0xDE00}));
    EXPECT_EQ(from_utf16(std::u16string{u'a', 0x4E2D, 0xD83D, 0xDE00}), "a中😀");
    EXPECT_EQ(to_utf16(""), u"");

    struct Lone {
        std::u16string in;
        std::string out;
    };
    const std::string R = "\xEF\xBF\xBD";
    // An unpaired surrogate costs only itself. In D800 D800 DC00 the first unit is replaced, and
    // the second still pairs with DC00 to form U+10000.
    const Lone lones[] = {
        {{0xD800}, R},
        {{0xDC00}, R},
        {{0xDC00, u'a'}, R + "a"},
        {{u'a', 0xD83D}, "a" + R},
        {{0xD83D, u'x', 0xDE00}, R + "x" + R},
        {{0xD800, 0xD800, 0xDC00}, R + "\xF0\x90\x80\x80"},
        {{0xDE00, 0xD83D}, R + R},
    };
    for (const auto& l : lones) EXPECT_EQ(from_utf16(l.in), l.out);

    // Malformed UTF-8 turns into U+FFFD units rather than being dropped.
    EXPECT_EQ(to_utf16("a\xFF"), (std::u16string{u'a', 0xFFFD}));

    // The explicit length is needed because the bytes contain a zero, where a plain C string would
    // end.
    EXPECT_EQ(to_utf16le_bytes("a中"), std::string("a\0\x2D\x4E", 4));
    EXPECT_EQ(to_utf16le_bytes("😀"), std::string("\x3D\xD8\x00\xDE", 4));
    // The bytes are those of to_utf16's units, low byte first, whatever the text holds, and
    // appending puts them after what is there.
    for (std::string_view text : {"", "abc", "a中😀z", "a\xFF", "\xE4\xB8", "\xF0\x9F\x98", "中\xC3", "\x80\x80x",
                                  "\xED\xA0\x80", "𠀀𠀁\n.\t"}) {
        std::string want;
        for (char16_t unit : to_utf16(text)) {
            // The low byte goes first: 0x4E2D becomes 2D 4E.
            want.push_back(static_cast<char>(unit & 0xFF));
            want.push_back(static_cast<char>(unit >> 8));
        }
        EXPECT_EQ(to_utf16le_bytes(text), want) << text;
        std::string out = "xy";
        append_utf16le_bytes(out, text);
        EXPECT_EQ(out, "xy" + want) << text;
    }
    EXPECT_EQ(from_utf16le_bytes(std::string("a\0\x2D\x4E", 4)), "a中");
    EXPECT_EQ(from_utf16le_bytes(std::string("\x3D\xD8\x00\xDE", 4)), "😀");
    EXPECT_EQ(from_utf16le_bytes(std::string("\x00\xD8", 2)), R);  // lone high surrogate
    EXPECT_EQ(from_utf16le_bytes(std::string("a\0b", 3)), "a" + R);  // odd trailing byte
    EXPECT_EQ(from_utf16le_bytes(""), "");
}

TEST(Utf8, Utf16RoundTripOfRandomScalars) {
    std::mt19937 rng(42);
    std::uniform_int_distribution<std::uint32_t> any(0, 0x10FFFF);
    std::u32string cps;
    while (cps.size() < 5000) {
        char32_t cp = any(rng);
        // Surrogates have no UTF-8 form and encode turns them into U+FFFD, so keeping one would
        // break the comparisons below.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        cps.push_back(cp);
    }
    std::string text = from_u32(cps);
    ASSERT_TRUE(valid(text));
    EXPECT_EQ(char_count(text), cps.size());
    EXPECT_EQ(to_u32(text), cps);
    EXPECT_EQ(from_utf16(to_utf16(text)), text);
    EXPECT_EQ(from_utf16le_bytes(to_utf16le_bytes(text)), text);
}

TEST(Utf8, HanRanges) {
    for (char32_t cp : {0x4E00, 0x4E2D, 0x9FFF, 0x3400, 0x20000, 0x2A700, 0x30000, 0xF900, 0x2F800}) {
        EXPECT_TRUE(is_han(cp)) << std::hex << static_cast<std::uint32_t>(cp);
    }
    // 0x4DFF and 0xA000 lie just outside the block from 0x4E00 to 0x9FFF; the list also holds CJK
    // punctuation and a Bopomofo letter, which must not pass as Han.
    for (char32_t cp : {0x41, 0x3000, 0x3002, 0xFF0C, 0x4DFF, 0xA000, 0x1F600, 0x3105}) {
        EXPECT_FALSE(is_han(cp)) << std::hex << static_cast<std::uint32_t>(cp);
    }
}

}  // namespace
}  // namespace zelm::utf8
