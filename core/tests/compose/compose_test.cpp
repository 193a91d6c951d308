// Sentence composition over a real fixture store: whole inputs, inputs with apostrophes,
// the retry with letters read as initials, the limit, and the composition state.
#include <cmath>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "compose/compose.h"
#include "compose/compose_fixture.h"

namespace zelm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using testing::ComposeStore;

class Compose : public ::testing::Test {
protected:
    void SetUp() override {
        testing::install_compose_readings();
        fixture.fill();
    }
    std::vector<ComposeResult> compose(std::string_view input, std::size_t limit = 20) {
        return compose_pinyin(input, fixture.store(), limit, cache);
    }
    bool cache_has_abbreviation_keys() const {
        for (const auto& [key, list] : cache)
            if (key.starts_with("jp:")) return true;
        return false;
    }
    ComposeStore fixture;
    GridCache cache;
};

TEST_F(Compose, RealPhrases) {
    struct Case {
        std::string input;
        std::string text;
        std::vector<std::string> words;
        std::vector<std::string> codes;
        std::vector<SyllableRange> ranges;
        double score;
    };
    const Case cases[] = {
        {"zhongguorenmin", "中国人民", {"中国", "人民"}, {"zhongguo", "renmin"}, {{0, 2}, {2, 4}},
         std::log(60000.0) + std::log(30000.0)},
        {"woshidaxuesheng", "我是大学生", {"我", "是", "大学生"}, {"wo", "shi", "daxuesheng"},
         {{0, 1}, {1, 2}, {2, 5}}, std::log(11000.0) + std::log(30000.0) + std::log(5000.0)},
        {"tiananmenguangchang", "天安门广场", {"天安门", "广场"}, {"tiananmen", "guangchang"},
         {{0, 3}, {3, 5}}, std::log(9000.0) + std::log(8000.0)},
        {"beijingyinhang", "北京银行", {"北京", "银行"}, {"beijing", "yinhang"}, {{0, 2}, {2, 4}},
         std::log(25000.0) + std::log(12000.0)},
        // A character without any count adds nothing to the score.
        {"womenang", "我们昂", {"我们", "昂"}, {"women", "ang"}, {{0, 2}, {2, 3}}, std::log(80000.0)},
    };
    for (const auto& c : cases) {
        cache.clear();
        auto results = compose(c.input);
        ASSERT_THAT(results, SizeIs(1)) << c.input;
        const ComposeResult& r = results.front();
        EXPECT_EQ(r.text, c.text) << c.input;
        EXPECT_EQ(r.words, c.words) << c.input;
        EXPECT_EQ(r.codes, c.codes) << c.input;
        EXPECT_EQ(r.ranges, c.ranges) << c.input;
        EXPECT_NEAR(r.score, c.score, 1e-9) << c.input;
        EXPECT_FALSE(r.single_letters) << c.input;
        EXPECT_FALSE(cache_has_abbreviation_keys()) << c.input;
    }
}

TEST_F(Compose, EverySplitWithAsManySyllablesIsTried) {
    // The parser splits womenge as wo-meng-e (the longer piece first on a tie), where meng
    // and e have no character; wo-men-ge, as many syllables, reads 我们个.
    struct Case {
        std::string input;
        std::string text;
        std::vector<std::string> codes;
        std::vector<SyllableRange> ranges;
        std::vector<std::string> syllables;
    };
    const Case cases[] = {
        {"womenge", "我们个", {"women", "ge"}, {{0, 2}, {2, 3}}, {"wo", "men", "ge"}},
        // Of the four splits into four syllables only the last one leaves nothing as typed.
        {"rengerenge", "人个人个", {"ren", "ge", "ren", "ge"}, {{0, 1}, {1, 2}, {2, 3}, {3, 4}},
         {"ren", "ge", "ren", "ge"}},
    };
    for (const auto& c : cases) {
        cache.clear();
        auto results = compose(c.input);
        ASSERT_THAT(results, SizeIs(1)) << c.input;
        const ComposeResult& r = results.front();
        EXPECT_EQ(r.text, c.text) << c.input;
        EXPECT_EQ(r.codes, c.codes) << c.input;
        EXPECT_EQ(r.ranges, c.ranges) << c.input;
        EXPECT_EQ(r.syllables, c.syllables) << c.input;
        EXPECT_FALSE(r.single_letters) << c.input;
        // The composition state walks the split the sentence was found on.
        EXPECT_EQ(split_syllables(r, c.input).syllables, c.syllables) << c.input;
    }
}

TEST_F(Compose, ApostrophesKeepTheTypedSplit) {
    // men'ge would be read as 们个 without the apostrophe; meng'e stays meng and e, neither
    // of which has a character.
    auto results = compose("womeng'e");
    ASSERT_THAT(results, SizeIs(1));
    EXPECT_THAT(results[0].codes, ElementsAre("womeng", "e"));
    EXPECT_THAT(results[0].syllables, IsEmpty());
    EXPECT_EQ(results[0].text.find("们"), std::string::npos) << results[0].text;
}

TEST_F(Compose, FewerThanTwoSyllablesGiveNothing) {
    for (std::string_view input : {"", "xian", "a", "q"}) EXPECT_THAT(compose(input), IsEmpty()) << input;
}

TEST_F(Compose, LimitCutsTheResult) {
    EXPECT_THAT(compose("zhongguorenmin", 0), IsEmpty());
    EXPECT_THAT(compose("zhongguorenmin", 1), SizeIs(1));
    EXPECT_THAT(compose("xi'an", 0), IsEmpty());
}

TEST_F(Compose, ApostrophesComposePartByPart) {
    // xi is no key of the table and one syllable: its most frequent character (西, no
    // static frequency: 1). an is a key: the table's first word, 按, although 安 is more
    // frequent.
    auto results = compose("xi'an");
    ASSERT_THAT(results, SizeIs(1));
    EXPECT_EQ(results[0].text, "西按");
    EXPECT_THAT(results[0].words, ElementsAre("西", "按"));
    EXPECT_THAT(results[0].codes, ElementsAre("xi", "an"));
    EXPECT_THAT(results[0].ranges, IsEmpty());
    EXPECT_DOUBLE_EQ(results[0].score, (std::log(1.0) - 2.0) + std::log(300.0));
    EXPECT_FALSE(results[0].single_letters);
}

TEST_F(Compose, PartsThatGiveNothingStayInTheCodes) {
    EXPECT_THAT(compose("''"), IsEmpty());
    EXPECT_THAT(compose("'q'"), IsEmpty());

    auto results = compose("zhongguo''q");
    ASSERT_THAT(results, SizeIs(1));
    EXPECT_EQ(results[0].text, "中国");
    EXPECT_THAT(results[0].words, ElementsAre("中国"));
    EXPECT_THAT(results[0].codes, ElementsAre("zhongguo", "", "q"));
    EXPECT_DOUBLE_EQ(results[0].score, std::log(60000.0));
}

TEST_F(Compose, APartIsComposedWithTheSameCache) {
    auto results = compose("zhongguo'renminwo");
    ASSERT_THAT(results, SizeIs(1));
    EXPECT_EQ(results[0].text, "中国人民我");
    EXPECT_THAT(results[0].words, ElementsAre("中国", "人民我"));
    EXPECT_THAT(results[0].codes, ElementsAre("zhongguo", "renminwo"));
    EXPECT_NEAR(results[0].score, std::log(30000.0) + std::log(60000.0) + std::log(11000.0), 1e-9);
    // The first part is a table key and builds no grid; the second one's slots are now in
    // the caller's cache, empty spans included.
    EXPECT_FALSE(cache.contains("zhong-guo"));
    EXPECT_TRUE(cache.contains("ren-min"));
    ASSERT_TRUE(cache.contains("min-wo"));
    EXPECT_THAT(*cache.at("min-wo"), IsEmpty());
}

// The engine keeps one cache for an input while it is typed, and each key press composes
// the whole input again over it: the answer after every key must be the one a fresh cache
// gives, also where an earlier key found that a span's letters begin no stored key.
TEST_F(Compose, TypedKeyByKeyAnswersAsAFreshCache) {
    const std::string inputs[] = {
        "zhongguorenmin", "woshidaxuesheng", "tiananmenguangchang", "beijingyinhang", "womenang",
        "zhongguozhongguorenmin", "zhegerenzgr", "xianzhongguoqq", "zhongzhongzhongzhongzhongzhong",
        "nihaozhongguotiananmenguangchangbeijingyinhangdaxuesheng",
    };
    for (const std::string& input : inputs) {
        GridCache typed;
        for (std::size_t len = 1; len <= input.size(); ++len) {
            const std::string_view prefix(input.data(), len);
            GridCache fresh;
            EXPECT_EQ(compose_pinyin(prefix, fixture.store(), 20, typed), compose_pinyin(prefix, fixture.store(), 20, fresh))
                << prefix;
        }
    }
}

TEST_F(Compose, LettersReadAsInitials) {
    // z, g and r are no syllables and the table has no key zgr: three unconverted items
    // and no letter i, u or v, so the letters are tried as initials.
    auto results = compose("zgr");
    ASSERT_THAT(results, SizeIs(1));
    const ComposeResult& r = results[0];
    EXPECT_EQ(r.text, "中国人");
    EXPECT_THAT(r.words, ElementsAre("中国人"));
    EXPECT_THAT(r.codes, ElementsAre("zgr"));
    EXPECT_THAT(r.ranges, ElementsAre(SyllableRange{0, 3}));
    EXPECT_TRUE(r.single_letters);
    EXPECT_DOUBLE_EQ(r.score, std::log(20000.0));
    EXPECT_TRUE(cache.contains("jp:z-g-r"));
    EXPECT_TRUE(cache.contains("z-g-r"));
}

TEST_F(Compose, InitialsAreTriedOnlyForMoreUnconvertedItemsThanVowelLetters) {
    struct Case {
        std::string input;
        bool tried;
        std::string text;
    };
    const Case cases[] = {
        {"uu", false, "uu"},                  // two left as typed, two letters u
        {"zhongguovv", false, "中国vv"},      // two left, three letters u and v
        {"zhongguoVV", true, "中国VV"},       // capitals count nothing; initials do no better
        {"qq", true, "qq"},                   // tried, but q starts no character here
    };
    for (const auto& c : cases) {
        cache.clear();
        auto results = compose(c.input);
        ASSERT_THAT(results, SizeIs(1)) << c.input;
        EXPECT_EQ(results[0].text, c.text) << c.input;
        EXPECT_FALSE(results[0].single_letters) << c.input;
        EXPECT_EQ(cache_has_abbreviation_keys(), c.tried) << c.input;
    }
}

TEST(SplitSyllables, FollowsTheResult) {
    testing::install_compose_readings();
    ComposeResult normal{"中国人民", {"中国", "人民"}, {"zhongguo", "renmin"}, {{0, 2}, {2, 4}}, 1.0, false};
    ComposeState state = split_syllables(normal, "zhongguorenmin");
    EXPECT_THAT(state.syllables, ElementsAre("zhong", "guo", "ren", "min"));
    EXPECT_THAT(state.segments, ElementsAre(ComposeSegment{"中国", "zhongguo", {0, 2}},
                                            ComposeSegment{"人民", "renmin", {2, 4}}));
    EXPECT_EQ(state.input, "zhongguorenmin");
    EXPECT_EQ(state.cursor, 0u);
    EXPECT_FALSE(state.single_letters);

    ComposeResult letters{"中国人", {"中国人"}, {"zgr"}, {{0, 3}}, 1.0, true};
    state = split_syllables(letters, "zgr");
    EXPECT_THAT(state.syllables, ElementsAre("z", "g", "r"));
    EXPECT_THAT(state.segments, ElementsAre(ComposeSegment{"中国人", "zgr", {0, 3}}));
    EXPECT_TRUE(state.single_letters);

    // Lists of unequal length: as many segments as the shortest has entries.
    ComposeResult uneven{"abc", {"a", "b", "c"}, {"x", "y"}, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, 0.0, false};
    state = split_syllables(uneven, "xiyu");
    EXPECT_THAT(state.segments, SizeIs(2));
    EXPECT_EQ(state.segments[1], (ComposeSegment{"b", "y", {1, 2}}));
}

}  // namespace
}  // namespace zelm
