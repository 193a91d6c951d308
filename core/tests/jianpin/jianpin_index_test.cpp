/*
 * Tests the initials index from both ends: how a key is cut out of a pinyin string, how
 * write_jianpin_index turns the pinyin table and the word frequencies into one tab-separated list
 * per key, and how lookup_jianpin walks those lists by prefix. The build tests fill the pinyin
 * table, run the build and read the raw rows back. The lookup tests mostly write the jianpin table
 * by hand, so they do not depend on the build; the last one joins the two halves. gtest constructs
 * the fixture anew for each test, store included.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "dict/jianpin.h"
#include "support/store_fixture.h"

namespace zelm {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using testing::FixtureStore;

// The syllable split decides the key: xian is one syllable and gives x, while xi'an keeps its
// apostrophe and gives x'a. Letter case is carried over unchanged.
TEST(JianpinKey, FirstLetterOfEverySyllable) {
    struct Case {
        std::string pinyin, key;
    } cases[] = {{"zhongguo", "zg"}, {"a", "a"}, {"ZhongGuo", "ZG"}, {"", ""},
                 {"xian", "x"},      {"xi'an", "x'a"}, {"nihaoma", "nhm"},
                 // The table's keys spell ü as typed: lv, nv, lue, nue are one syllable
                 // each; lve is no syllable and splits into lv and e.
                 {"lv", "l"},        {"lue", "l"},     {"nue", "n"},     {"lvse", "ls"},
                 {"lve", "le"},      {"nve", "ne"}};
    for (const auto& c : cases) EXPECT_EQ(jianpin_key(c.pinyin), c.key) << c.pinyin;
}

class JianpinIndexTest : public ::testing::Test {
protected:
    FixtureStore fx;
    // Refers into fx, so fx has to be declared first: members are initialised in declaration
    // order.
    DictStorage& s = fx.store();
};

TEST_F(JianpinIndexTest, BuildsOneListPerInitialsMostFrequentFirst) {
    fx.put_words(s.pinyin, "zhengge", {"整个", "中国"});
    fx.put_words(s.pinyin, "zhonggu", {"中古"});
    fx.put_words(s.pinyin, "zhongguo", {"中国", "", "种果"});
    // The one-letter key a and the seven-letter key zhrmghg must both stay out of the index, which
    // leaves zg and nh as the two keys counted below.
    fx.put_words(s.pinyin, "a", {"啊"});
    fx.put_words(s.pinyin, "zhonghuarenmingongheguo", {"中华人民共和国"});  // 7 initials
    fx.put_words(s.pinyin, "nihao", {"你好"});
    fx.put_freq("中国", 100);
    // A tie at 50: 整个 comes from zhengge, which sorts before zhonggu, so it stays ahead of 中古.
    fx.put_freq("整个", 50);
    fx.put_freq("中古", 50);
    fx.put_freq("你好", 70);
    fx.put(s.jianpin, "old", "旧的");  // a stale index is replaced whole

    // Read after all the setup writes, so that the difference taken below counts the build alone.
    auto before = s.env.last_txn_id();
    ASSERT_TRUE(before);
    ::testing::internal::CaptureStderr();
    auto built = write_jianpin_index(s);
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(*built, 2u);
    EXPECT_NE(log.find("[JIANPIN] 索引构建完成: 2 个 jianpin 键"), std::string::npos) << log;
    // One write transaction for the whole index.
    EXPECT_EQ(*s.env.last_txn_id(), *before + 1);

    // 中国 comes once, from its first key; 种果 has no frequency and counts 0.
    EXPECT_EQ(fx.get(s.jianpin, "zg"), std::string("中国\t整个\t中古\t种果"));
    EXPECT_EQ(fx.get(s.jianpin, "nh"), std::string("你好"));
    EXPECT_FALSE(fx.get(s.jianpin, "a"));
    EXPECT_FALSE(fx.get(s.jianpin, "zhrmghg"));
    EXPECT_FALSE(fx.get(s.jianpin, "old"));
    EXPECT_TRUE(jianpin_index_exists(s));

    // The lookup gives each word with its frequency, 1 when it has none.
    EXPECT_THAT(words_for_jianpin(s, "zg"),
                ElementsAre(Pair("中国", 100u), Pair("整个", 50u), Pair("中古", 50u), Pair("种果", 1u)));
    EXPECT_TRUE(words_for_jianpin(s, "xx").empty());
}

TEST_F(JianpinIndexTest, KeepsAtMostTwoThousandWordsPerKey) {
    std::vector<std::string> words;
    // 100 words too many. Only 词2099 has a frequency, so it takes the first place and 词0 to 词1998
    // fill the other 1999 in stored order. Cutting the list before sorting it would lose 词2099.
    for (int i = 0; i < 2100; ++i) words.push_back("词" + std::to_string(i));
    fx.put(s.pinyin, "cidian", join_word_list(words));
    fx.put_freq("词2099", 10);  // the most frequent one moves to the front
    auto built = write_jianpin_index(s);
    ASSERT_TRUE(built) << built.error();
    auto list = words_for_jianpin(s, "cd");
    ASSERT_EQ(list.size(), 2000u);
    EXPECT_EQ(list.front().first, "词2099");
    EXPECT_EQ(list[1].first, "词0");
    EXPECT_EQ(list.back().first, "词1998");
}

TEST_F(JianpinIndexTest, EmptyPinyinTableGivesAnEmptyIndex) {
    EXPECT_FALSE(jianpin_index_exists(s));
    auto built = write_jianpin_index(s);
    ASSERT_TRUE(built) << built.error();
    // No source rows is a success with zero keys, not an error.
    EXPECT_EQ(*built, 0u);
    EXPECT_FALSE(jianpin_index_exists(s));
}

}  // namespace
}  // namespace zelm

namespace zelm {
namespace {

class JianpinLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        fx.put_words(s.jianpin, "zg", {"中国", "zhong", "整个"});
        fx.put_words(s.jianpin, "zgr", {"中国人", "中国", "", "准高人"});
        fx.put_words(s.jianpin, "zh", {"最后"});
        fx.put_freq("中国", 900);
    }
    FixtureStore fx;
    DictStorage& s = fx.store();
};

std::vector<std::string> texts(const std::vector<PrefixMatch>& list) {
    std::vector<std::string> out;
    for (const auto& m : list) out.push_back(m.text);
    return out;
}

TEST_F(JianpinLookupTest, WalksKeysInOrderOfferingEachWordOnce) {
    auto list = lookup_jianpin(s, "zg", 10);
    EXPECT_THAT(texts(list), ::testing::ElementsAre("中国", "zhong", "整个", "中国人", "准高人"));
    EXPECT_EQ(list[0].kind, PREFIX_KIND_JIANPIN);
    EXPECT_EQ(list[0].frequency, 900u);
    // The default here is 50, whereas words_for_jianpin gives 1 to a word without a frequency.
    EXPECT_EQ(list[1].frequency, 50u);  // no static frequency
    EXPECT_EQ(list[3].code, "zgr");
    // What the key has beyond the typed prefix: zgr without zg leaves r.
    EXPECT_EQ(list[3].remaining, "r");
    // The repeated 中国 and the empty word in zgr use up no index, so the fifth word offered has
    // index 4.
    EXPECT_EQ(list[4].index, 4u);
    EXPECT_EQ(list[4].use_count, 0u);
}

TEST_F(JianpinLookupTest, StopsAtTheLimitEvenInsideAKey) {
    EXPECT_THAT(texts(lookup_jianpin(s, "zg", 1)), ::testing::ElementsAre("中国"));
    // Three words come from zg and one from zgr, so the limit falls inside the second key.
    EXPECT_THAT(texts(lookup_jianpin(s, "zg", 4)), ::testing::ElementsAre("中国", "zhong", "整个", "中国人"));
    EXPECT_TRUE(lookup_jianpin(s, "zg", 0).empty());
    // An empty prefix gives nothing rather than matching every key.
    EXPECT_TRUE(lookup_jianpin(s, "", 10).empty());
    EXPECT_TRUE(lookup_jianpin(s, "q", 10).empty());
    EXPECT_THAT(texts(lookup_jianpin(s, "z", 10)),
                ::testing::ElementsAre("中国", "zhong", "整个", "中国人", "准高人", "最后"));
}

TEST_F(JianpinLookupTest, IndexBuiltFromPinyinAnswersTheLookup) {
    fx.put(s.jianpin, "zg", "");  // replaced by the build
    fx.put_words(s.pinyin, "nihao", {"你好"});
    fx.put_words(s.pinyin, "nihaoma", {"你好吗"});
    ASSERT_TRUE(write_jianpin_index(s));
    EXPECT_THAT(texts(lookup_jianpin(s, "nh", 10)), ::testing::ElementsAre("你好", "你好吗"));
    EXPECT_TRUE(lookup_jianpin(s, "zg", 10).empty());
}

}  // namespace
}  // namespace zelm
