// Learned sentences and the words offered after a commit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "dict/context.h"
#include "support/store_fixture.h"

namespace zelm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::FixtureStore;

// Fills a store with learned words, raw list values and static frequencies, then checks which
// candidates the lookups return, with what weight and in what order. A word's weight is its static
// frequency, or 50 where none is stored, plus its count from the single-word list or twice its
// count from the pair list. Ordering puts shorter texts first and then higher weights, so a light
// one-character word can lead a heavy longer one. Sentence lookups walk codes by prefix under the
// same ordering.
std::vector<std::string> texts(const std::vector<Candidate>& list) {
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c.text);
    return out;
}

// Expected associations carry an empty code and the sentence source; candidates are compared
// whole, so a wrong code or source fails as surely as a wrong weight.
Candidate assoc(std::string text, std::uint32_t freq) { return make_candidate(text, "", freq, CandidateSource::sentence()); }

class AssociationsTest : public ::testing::Test {
protected:
    // Commits one learned word per call, so lookups that follow see it. The ASSERTs leave only
    // this helper: a failed record returns before the commit, but the calling test goes on.
    void learn(std::string_view word, std::optional<std::string> previous,
               std::optional<std::pair<std::string, std::string>> pair = std::nullopt) {
        auto txn = s.env.begin_write();
        ASSERT_TRUE(txn);
        ASSERT_TRUE(record_learned_word(s, *txn, word, previous, pair, std::nullopt));
        ASSERT_TRUE(txn->commit());
    }
    // Must stay declared before s, which is bound to its store during construction. gtest builds
    // the fixture anew for each test.
    FixtureStore fx;
    DictStorage& s = fx.store();
};

TEST_F(AssociationsTest, AfterACommittedWord) {
    // The length rule (priority 1, no configuration loaded) puts one character first.
    learn("世界", std::string("你好"));
    learn("世界", std::string("你好"));
    learn("吗", std::string("你好"));
    fx.put_freq("世界", 100);  // learning raised it; fix it to a known value
    auto list = lookup_associations(s, std::nullopt, std::string("你好"));
    // 吗 was learned once, giving frequency 1 + count 1 = 2; 世界 has 100 + 2 = 102 and still comes
    // second because it is longer.
    EXPECT_EQ(list, (std::vector<Candidate>{assoc("吗", 2), assoc("世界", 102)}));
    EXPECT_THAT(lookup_associations(s, std::string("我们"), std::nullopt), IsEmpty());
    EXPECT_THAT(lookup_associations(s, std::nullopt, std::string("没学过")), IsEmpty());
}

TEST_F(AssociationsTest, AtMostFiveFromALongList) {
    std::vector<ContextEntry> six;
    // Counts run from 10 down to 5, so the first word weighs 50 + 10 = 60 and the sixth is the one
    // cut.
    for (int i = 0; i < 6; ++i) six.push_back({"词语" + std::to_string(i), static_cast<std::uint32_t>(10 - i)});
    fx.put(s.context, "前面", write_context_list(six));
    auto list = associations_after_word(s, "前面");
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0], assoc("词语0", 60));
    EXPECT_EQ(lookup_associations(s, std::nullopt, std::string("前面")).size(), 5u);
}

TEST_F(AssociationsTest, PairListFirstAndWordsOnlyOnce) {
    fx.put(s.context2, "我\t爱", write_context_list({{"你们", 3}, {"中国", 1}}));
    fx.put(s.context, "爱", write_context_list({{"中国", 7}, {"北京", 2}}));
    // 中国: pair weight 50 + 2*1 = 52 wins over the word list's 50 + 7.
    auto list = lookup_associations(s, std::string("我"), std::string("爱"));
    // 你们 gets 50 + 2*3 = 56. 北京, found only in the word list, gets 50 + 2 = 52 and ties with 中国;
    // the pair's word stays ahead. With its word-list weight of 57, 中国 would have led.
    EXPECT_EQ(list, (std::vector<Candidate>{assoc("你们", 56), assoc("中国", 52), assoc("北京", 52)}));
    EXPECT_EQ(associations_after_pair(s, "我", "爱"), (std::vector<Candidate>{assoc("你们", 56), assoc("中国", 52)}));
    // The pair's list only counts in JSON form.
    fx.put(s.context2, "我\t爱", "你们\t中国");
    EXPECT_THAT(associations_after_pair(s, "我", "爱"), IsEmpty());
}

TEST_F(AssociationsTest, OlderFormAddsNoCountAndDamagedJsonShowsNothing) {
    // The doubled tab leaves an empty field, which must not become a candidate.
    fx.put(s.context, "旧", "甲甲\t\t乙");
    fx.put_freq("乙", 80);
    EXPECT_EQ(associations_after_word(s, "旧"), (std::vector<Candidate>{assoc("乙", 80), assoc("甲甲", 50)}));
    // An older list whose first word begins with "[" is still a word list.
    fx.put(s.context, "表情", "[微笑]\t乙");
    EXPECT_EQ(associations_after_word(s, "表情"), (std::vector<Candidate>{assoc("乙", 80), assoc("[微笑]", 50)}));
    // A cut-off JSON value must not fall back to the word-list reading, or fragments of JSON would
    // be offered as words.
    fx.put(s.context, "坏", R"([{"word":"好","count":3},{"word":)");
    EXPECT_THAT(associations_after_word(s, "坏"), IsEmpty());
    EXPECT_THAT(lookup_associations(s, std::nullopt, std::string("坏")), IsEmpty());
}

TEST_F(AssociationsTest, HugeCountsSaturate) {
    fx.put_freq("满", 4000000000u);
    fx.put(s.context2, "a\tb", write_context_list({{"满", 4000000000u}}));
    // 4000000000 + 2*4000000000 exceeds 32 bits. Wrapped, it would come out as 3410065408, so the
    // sum has to stop at the maximum.
    EXPECT_EQ(associations_after_pair(s, "a", "b"), (std::vector<Candidate>{assoc("满", 4294967295u)}));
}

TEST_F(AssociationsTest, SentencesUnderTheCodeAndLongerCodes) {
    auto txn = s.env.begin_write();
    ASSERT_TRUE(txn);
    ASSERT_TRUE(record_learned_word(s, *txn, "的", std::nullopt, std::nullopt, LearnedSentence{"wsrm", "我是人民"}));
    ASSERT_TRUE(record_learned_word(s, *txn, "的", std::nullopt, std::nullopt, LearnedSentence{"wsrmd", "我是人民的"}));
    ASSERT_TRUE(txn->commit());
    // Written directly rather than learned, so this sentence has no frequency and gets the default
    // 50 checked below.
    fx.put(s.sentence, "wsx", "我是谁");
    fx.put_freq("我是人民的", 500);
    auto list = lookup_sentence(s, "wsrm");
    // No typed code: the length rule, then frequency (learned sentences counted 1).
    EXPECT_EQ(list, (std::vector<Candidate>{make_candidate("我是人民", "wsrm", 1, CandidateSource::sentence()),
                                            make_candidate("我是人民的", "wsrmd", 500, CandidateSource::sentence())}));
    // The order is by length, not by key: wsx is the last key visited, yet its three-character
    // sentence comes first.
    EXPECT_THAT(texts(lookup_sentence(s, "ws")), ElementsAre("我是谁", "我是人民", "我是人民的"));
    EXPECT_EQ(lookup_sentence(s, "ws")[0].frequency, 50u);
    EXPECT_THAT(lookup_sentence(s, "q"), IsEmpty());
}

TEST_F(AssociationsTest, SentenceLookupVisitsAtMostTwentyKeys) {
    for (int i = 0; i < 25; ++i) {
        char key[8];
        // Two padded digits make byte order equal number order, so the first twenty keys are s00
        // to s19.
        std::snprintf(key, sizeof key, "s%02d", i);
        fx.put(s.sentence, key, "句子" + std::to_string(i));
    }
    EXPECT_EQ(lookup_sentence(s, "s").size(), 20u);
    // An empty code is the prefix of every code: the walk starts at the first key.
    auto all = lookup_sentence(s, "");
    ASSERT_EQ(all.size(), 20u);
    for (const auto& c : all) EXPECT_LT(c.code, "s20") << c.code;
}

}  // namespace
}  // namespace zelm
