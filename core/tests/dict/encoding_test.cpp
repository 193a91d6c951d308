/*
 * Checks the stored and typed forms handled by the encoding functions: 32-bit numbers as four
 * bytes, usage keys as code, colon and word, word lists joined by tabs, and typed text with its
 * spaces removed. The tests share no state and mostly compare literals in both directions, so a
 * change of format fails here.
 */
#include "dict/encoding.h"

#include <gtest/gtest.h>

namespace zelm {
namespace {

TEST(U32Encoding, FourBytesLeastSignificantFirst) {
    // The explicit length keeps the zero bytes: built from the literal alone, the string would end
    // at the first zero and hold one byte.
    EXPECT_EQ(encode_u32(1), std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(encode_u32(0x12345678), std::string("\x78\x56\x34\x12", 4));
    // Four bytes of 0xff, where widening a signed char on decoding would show.
    EXPECT_EQ(*decode_u32(encode_u32(4294967295u)), 4294967295u);
    EXPECT_EQ(*decode_u32(std::string("\x78\x56\x34\x12", 4)), 0x12345678u);
    // A longer value is read by its first four bytes; a shorter one is an error.
    EXPECT_EQ(*decode_u32(std::string("\x05\x00\x00\x00\xff\xff\xff\xff", 8)), 5u);
    EXPECT_FALSE(decode_u32(std::string("\x05\x00\x00", 3)).has_value());
    EXPECT_FALSE(decode_u32("").has_value());
}

TEST(UsageKey, SplitsAtTheFirstColon) {
    struct Case {
        std::string_view key;
        bool is_usage_key;
        std::string_view code;
        std::string_view word;
    };
    const Case cases[] = {
        {"wqvb:你好", true, "wqvb", "你好"},
        {"a:b:c", true, "a", "b:c"},
        {":word", true, "", "word"},
        {"code:", true, "code", ""},
        {"nocolon", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        auto k = split_usage_key(c.key);
        ASSERT_EQ(k.has_value(), c.is_usage_key) << c.key;
        // Without a colon there are no parts to compare, so the last two columns of those rows go
        // unused.
        if (!k) continue;
        EXPECT_EQ(k->code, c.code) << c.key;
        EXPECT_EQ(k->word, c.word) << c.key;
    }
    EXPECT_EQ(make_usage_key("wqvb", "你好"), "wqvb:你好");
    // Joining "a:b" with "c" gives this same key, which splits as "a" and "b:c": only a code
    // without a colon survives the round trip.
    EXPECT_EQ(make_usage_key("a", "b:c"), "a:b:c");
}

TEST(WordList, JoinedBySingleTabs) {
    EXPECT_EQ(join_word_list({"你好", "拟好"}), "你好\t拟好");
    EXPECT_EQ(join_word_list({}), "");
    EXPECT_EQ(split_word_list("你好\t拟好"), (std::vector<std::string_view>{"你好", "拟好"}));
    EXPECT_EQ(split_word_list("a\t\tb"), (std::vector<std::string_view>{"a", "", "b"}));
    EXPECT_TRUE(word_list_contains("工\t式\t戈", "式"));
    // Membership compares whole fields: neither two neighbours run together nor a part of a longer
    // word counts.
    EXPECT_FALSE(word_list_contains("工\t式\t戈", "工式"));
    EXPECT_FALSE(word_list_contains("工式", "工"));
}

TEST(StripSpaces, RemovesOnlyU0020) {
    EXPECT_EQ(strip_spaces(" ni hao "), "nihao");
    EXPECT_EQ(strip_spaces("ni\thao"), "ni\thao");
    EXPECT_EQ(strip_spaces("ni\xe3\x80\x80hao"), "ni\xe3\x80\x80hao");  // ideographic space stays
    EXPECT_EQ(strip_spaces(""), "");
}

}  // namespace
}  // namespace zelm
