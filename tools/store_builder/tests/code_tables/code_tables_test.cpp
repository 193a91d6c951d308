#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_tables.h"

namespace zelm::store_builder {
namespace {

using Words = std::vector<std::string>;

TEST(ParseWubiTable, GroupsWordsByCodeInTableOrderAndKeysInByteOrder) {
    auto t = parse_wubi_table("wqvb\t你好\nwqvb\t您好\na\t工\nwqvb\t你好\naaaa\t工\n", "t");
    ASSERT_TRUE(t) << t.error();
    ASSERT_EQ(t->size(), 3u);
    auto it = t->begin();
    EXPECT_EQ(it->first, "a");
    EXPECT_EQ((++it)->first, "aaaa");
    EXPECT_EQ((++it)->first, "wqvb");
    // The repeated 你好 keeps its first place and is listed once.
    EXPECT_EQ(t->at("wqvb"), (Words{"你好", "您好"}));
    EXPECT_EQ(word_count(*t), 4u);
}

TEST(ParseWubiTable, EmptyTextIsAnEmptyTable) {
    auto t = parse_wubi_table("", "t");
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->empty());
}

TEST(ParseWubiTable, RefusesMalformedLinesNamingTheLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"a\t工\nab\n", "t:2: "},                     // no word
        {"a\t工\tx\n", "t:1: "},                      // a third field
        {"abcde\t工\n", "t:1: "},                     // code too long
        {"A\t工\n", "t:1: "},                         // capital letter
        {"a1\t工\n", "t:1: "},                        // digit
        {"\t工\n", "t:1: "},                          // empty code
        {"a\t\n", "t:1: "},                           // empty word
        {"a\t工\n\nb\t了\n", "t:2: "},                // empty line
        {"a\t工\r\n", "t:1: "},                       // carriage return
        {"a\t工\nb\t了", "t:2: "},                    // no final line feed
        {"a\t\xff\xfe\n", "t:1: "},                   // not UTF-8
    };
    for (const Case& c : cases) {
        auto t = parse_wubi_table(c.text, "t");
        ASSERT_FALSE(t) << c.text;
        EXPECT_TRUE(t.error().starts_with(c.message)) << c.text << " -> " << t.error();
    }
}

TEST(ParsePinyinTable, KeyIsTheSyllablesWrittenTogether) {
    auto t = parse_pinyin_table("你好\tni hao\t20728\n拟好\tni hao\t3\n啊\ta\t83803\n绿色\tlv se\t1\n", "p");
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(t->at("nihao"), (Words{"你好", "拟好"}));
    EXPECT_EQ(t->at("a"), (Words{"啊"}));
    EXPECT_EQ(t->at("lvse"), (Words{"绿色"}));
    EXPECT_EQ(t->begin()->first, "a");
}

TEST(ParsePinyinTable, RefusesMalformedLines) {
    const char* cases[] = {
        "你好\tni hao\n",              // no count
        "你好\tni  hao\t1\n",          // two blanks
        "你好\tni hao \t1\n",          // trailing blank
        "你好\t ni hao\t1\n",          // leading blank
        "你好\tNi hao\t1\n",           // capital
        "你好\tni3 hao3\t1\n",         // tone digits
        "你好\tni hao\t-1\n",          // negative count
        "你好\tni hao\t4294967296\n",  // count above 32 bits
        "你好\tni hao\t12x\n",         // not a number
        "\tni hao\t1\n",               // empty word
        "你好\t\t1\n",                 // no syllables
    };
    for (const char* text : cases) {
        auto t = parse_pinyin_table(text, "p");
        ASSERT_FALSE(t) << text;
        EXPECT_TRUE(t.error().starts_with("p:1: ")) << text << " -> " << t.error();
    }
    EXPECT_TRUE(parse_pinyin_table("你好\tni hao\t4294967295\n", "p"));
}

}  // namespace
}  // namespace zelm::store_builder
