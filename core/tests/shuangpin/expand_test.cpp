// Double-pinyin key expansion: typed keys in, full-pinyin texts out, as tables of real
// inputs and the exact lists the engine gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pinyin/shuangpin.h"

namespace zelm {
namespace {

using Texts = std::vector<std::string>;
using K = ShuangpinSchemeKind;

struct ExpandCase {
    K kind;
    const char* keys;
    Texts want;
};

void PrintTo(const ExpandCase& c, std::ostream* os) {
    *os << shuangpin_scheme_name(c.kind) << " \"" << c.keys << "\"";
}

class ExpandTable : public testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandTable, GivesExactlyTheseTexts) {
    const ExpandCase& c = GetParam();
    EXPECT_EQ(expand_shuangpin(build_shuangpin_tables(c.kind), c.keys), c.want);
}

// 小鹤, the engine's first scheme.
INSTANTIATE_TEST_SUITE_P(Xiaohe, ExpandTable, testing::Values(
    ExpandCase{K::Xiaohe, "", {}},
    ExpandCase{K::Xiaohe, "1", {}},                 // a key in no map
    ExpandCase{K::Xiaohe, "u", {"sh"}},
    ExpandCase{K::Xiaohe, "a", {"a", "a"}},          // zero-initial text, then the lone-key initial
    ExpandCase{K::Xiaohe, "ui", {"shi"}},
    ExpandCase{K::Xiaohe, "vs", {"zhiong", "zhong"}},
    ExpandCase{K::Xiaohe, "nihc", {"nihao"}},
    ExpandCase{K::Xiaohe, "NIHC", {"nihao"}},        // capitals are the same keys
    ExpandCase{K::Xiaohe, "uiv", {"shizh"}},         // a pair, then a lone initial
    ExpandCase{K::Xiaohe, "kk", {"kuai", "king"}},
    ExpandCase{K::Xiaohe, "lv", {"lui", "lv"}},
    ExpandCase{K::Xiaohe, "b;", {}},                 // ; is no final here, and two keys are one pair
    ExpandCase{K::Xiaohe, "b;b", {"bb"}},            // ; stands for nothing and is passed over
    ExpandCase{K::Xiaohe, "wode", {"wode", "wuode"}},
    ExpandCase{K::Xiaohe, "vhuh", {"zhangshang"}},
    ExpandCase{K::Xiaohe, "vsvs", {"zhiongzhiong", "zhiongzhong", "zhongzhiong", "zhongzhong"}},
    ExpandCase{K::Xiaohe, "wmhs", {"wianhiong", "wianhong"}}  // no check of syllables after a consonant
));

// Syllables without initial: the published conventions, and nothing but syllables.
INSTANTIATE_TEST_SUITE_P(ZeroInitial, ExpandTable, testing::Values(
    // 小鹤: one-letter finals doubled, two-letter finals as typed, longer ones by the final's key.
    ExpandCase{K::Xiaohe, "aa", {"a"}},
    ExpandCase{K::Xiaohe, "ee", {"e"}},
    ExpandCase{K::Xiaohe, "oo", {"o"}},
    ExpandCase{K::Xiaohe, "ah", {"ang"}},            // was "aang" twice
    ExpandCase{K::Xiaohe, "eg", {"eng"}},
    ExpandCase{K::Xiaohe, "ai", {"ai"}},
    ExpandCase{K::Xiaohe, "an", {"an"}},
    ExpandCase{K::Xiaohe, "ao", {"ao"}},
    ExpandCase{K::Xiaohe, "ei", {"ei"}},
    ExpandCase{K::Xiaohe, "en", {"en"}},
    ExpandCase{K::Xiaohe, "er", {"er"}},
    ExpandCase{K::Xiaohe, "ou", {"ou"}},
    ExpandCase{K::Xiaohe, "ad", {"ai"}},             // first letter and the final's key also works
    ExpandCase{K::Xiaohe, "oa", {}},                 // 小鹤 has no o-then-final convention
    ExpandCase{K::Xiaohe, "ak", {}},
    ExpandCase{K::Xiaohe, "ahb", {"angb"}},
    ExpandCase{K::Xiaohe, "eraa", {"era"}},
    // 微软: o then the final's key; a and e start no syllable of their own.
    ExpandCase{K::Weiruan, "oa", {"a"}},
    ExpandCase{K::Weiruan, "oh", {"ang"}},
    ExpandCase{K::Weiruan, "oo", {"o"}},
    ExpandCase{K::Weiruan, "or", {"er"}},            // r is uan and er: only er has no initial
    ExpandCase{K::Weiruan, "ob", {"ou"}},
    ExpandCase{K::Weiruan, "oe", {"e"}},
    ExpandCase{K::Weiruan, "o;", {}},                // ing needs an initial
    ExpandCase{K::Weiruan, "ah", {}},
    ExpandCase{K::Weiruan, "o", {"o"}},
    ExpandCase{K::Weiruan, "ohao", {"angao"}},
    // 智能ABC and 紫光: o then the final's key; a and e are initials there.
    ExpandCase{K::ZhinengAbc, "oq", {"ei"}},
    ExpandCase{K::ZhinengAbc, "or", {"er"}},
    ExpandCase{K::ZhinengAbc, "ah", {"zhang"}},
    ExpandCase{K::ZhinengAbc, "o", {}},              // o alone only says "no initial"
    ExpandCase{K::Ziguang, "os", {"ang"}},
    ExpandCase{K::Ziguang, "oj", {"er"}},
    ExpandCase{K::Ziguang, "oq", {"ao"}},
    // 自然码, 拼音加加, 搜狗: both conventions.
    ExpandCase{K::Ziranma, "oh", {"ang"}},
    ExpandCase{K::Ziranma, "ah", {"ang"}},
    ExpandCase{K::Ziranma, "ob", {"ou"}},
    ExpandCase{K::Ziranma, "ou", {"ou"}},
    ExpandCase{K::Ziranma, "ew", {}},                // e is an initial in 自然码, but not for pairs
    ExpandCase{K::PinyinJiajia, "ag", {"ang"}},
    ExpandCase{K::PinyinJiajia, "og", {"ang"}},
    ExpandCase{K::PinyinJiajia, "et", {"eng"}},
    ExpandCase{K::PinyinJiajia, "oq", {"er"}},       // q is er and ing
    ExpandCase{K::PinyinJiajia, "er", {"er", "en"}},  // as typed, then e and the en key
    ExpandCase{K::PinyinJiajia, "as", {"ai"}},
    ExpandCase{K::Sougou, "ol", {"ai"}},
    ExpandCase{K::Sougou, "aa", {"a"}}
));

// The three layouts users learned as published.
INSTANTIATE_TEST_SUITE_P(PublishedLayouts, ExpandTable, testing::Values(
    ExpandCase{K::ZhinengAbc, "ah", {"zhang"}},
    ExpandCase{K::ZhinengAbc, "eu", {"chu"}},
    ExpandCase{K::ZhinengAbc, "vi", {"shi"}},
    ExpandCase{K::ZhinengAbc, "zgwo", {"zengwo", "zengwuo"}},
    ExpandCase{K::ZhinengAbc, "bw", {"bian"}},
    ExpandCase{K::ZhinengAbc, "lm", {"lue", "lui"}},
    ExpandCase{K::ZhinengAbc, "lv", {"lv"}},
    ExpandCase{K::ZhinengAbc, "jr", {"jer", "jiu"}},
    ExpandCase{K::ZhinengAbc, "gc", {"gin", "guai"}},
    ExpandCase{K::Ziguang, "uh", {"zhong", "zhiong"}},
    ExpandCase{K::Ziguang, "ai", {"chi"}},
    ExpandCase{K::Ziguang, "iy", {"shin", "shuai"}},
    ExpandCase{K::Ziguang, "m;", {"ming"}},
    ExpandCase{K::Ziguang, "xh", {"xong", "xiong"}},
    ExpandCase{K::Ziguang, "nq", {"nao"}},
    ExpandCase{K::PinyinJiajia, "vy", {"zhong", "zhiong"}},
    ExpandCase{K::PinyinJiajia, "ui", {"chi"}},
    ExpandCase{K::PinyinJiajia, "ii", {"shi"}},
    ExpandCase{K::PinyinJiajia, "bq", {"ber", "bing"}},
    ExpandCase{K::PinyinJiajia, "bw", {"bei"}},
    ExpandCase{K::PinyinJiajia, "hx", {"huai", "hue"}},
    ExpandCase{K::Weiruan, "m;", {"ming"}},
    ExpandCase{K::Weiruan, "ly", {"luai", "lv"}},
    ExpandCase{K::Ziranma, "ey", {}}                 // e begins none of y's finals, and is no consonant
));

TEST(ExpandLimit, FivePairsGiveEveryCombination) {
    const ShuangpinScheme xiaohe = build_shuangpin_tables(K::Xiaohe);
    Texts got = expand_shuangpin(xiaohe, "xlxlxlxlxl");
    ASSERT_EQ(got.size(), 32u);
    EXPECT_EQ(got.front(), "xiangxiangxiangxiangxiang");
    EXPECT_EQ(got[1], "xiangxiangxiangxiangxuang");
    EXPECT_EQ(got.back(), "xuangxuangxuangxuangxuang");
}

// Past 100 combinations the list is cut, but every later syllable is still appended: each
// text covers every typed key.
TEST(ExpandLimit, CutKeepsAppendingLaterSyllables) {
    const ShuangpinScheme xiaohe = build_shuangpin_tables(K::Xiaohe);
    const std::string seven_pairs = "xlxlxlxlxlxlxl";
    Texts seven = expand_shuangpin(xiaohe, seven_pairs);
    ASSERT_EQ(seven.size(), 100u);
    for (const std::string& t : seven) EXPECT_EQ(t.size(), 7 * 5u) << t;

    Texts longer = expand_shuangpin(xiaohe, seven_pairs + "nihc");
    ASSERT_EQ(longer.size(), 100u);
    for (std::size_t i = 0; i < longer.size(); ++i) EXPECT_EQ(longer[i], seven[i] + "nihao");

    // A later part with two texts doubles nothing once the list is full: the first 100 of
    // the product, in product order.
    Texts branching = expand_shuangpin(xiaohe, seven_pairs + "vs");
    ASSERT_EQ(branching.size(), 100u);
    EXPECT_EQ(branching[0], seven[0] + "zhiong");
    EXPECT_EQ(branching[1], seven[0] + "zhong");
    EXPECT_EQ(branching[99], seven[49] + "zhong");
}

TEST(ExpandLimit, LongInputStaysBounded) {
    const ShuangpinScheme xiaohe = build_shuangpin_tables(K::Xiaohe);
    std::string keys;
    for (int i = 0; i < 40; ++i) keys += "xl";
    Texts got = expand_shuangpin(xiaohe, keys);
    ASSERT_EQ(got.size(), 100u);
    EXPECT_EQ(got.front(), [] { std::string s; for (int i = 0; i < 40; ++i) s += "xiang"; return s; }());
}

// The cut holds the list at 100, and the work must stay in step with the keys as well: a
// pasted page of 100,000 keys is expanded whole, each text covering every key.
TEST(ExpandLimit, VeryLongInputIsExpandedWhole) {
    const ShuangpinScheme xiaohe = build_shuangpin_tables(K::Xiaohe);
    // The list is full after the first eight syllables; 50,000 more follow.
    const std::string head_keys = "xlxlxlxlxlxlxlvs";
    const Texts head = expand_shuangpin(xiaohe, head_keys);
    ASSERT_EQ(head.size(), 100u);
    constexpr int REPEATS = 25000;
    std::string keys = head_keys;
    std::string ni_hao;
    for (int i = 0; i < REPEATS; ++i) {
        keys += "nihc";
        ni_hao += "nihao";
    }
    Texts got = expand_shuangpin(xiaohe, keys);
    ASSERT_EQ(got.size(), 100u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].size(), head[i].size() + ni_hao.size()) << i;
        EXPECT_TRUE(got[i].starts_with(head[i])) << i;
        EXPECT_TRUE(got[i].ends_with(ni_hao)) << i;
    }
}

TEST(ExpandInput, NonAsciiKeysStandForNothing) {
    const ShuangpinScheme xiaohe = build_shuangpin_tables(K::Xiaohe);
    EXPECT_EQ(expand_shuangpin(xiaohe, "中"), Texts{});
    EXPECT_EQ(expand_shuangpin(xiaohe, "ni中hc"), (Texts{"nihao"}));
    // A malformed byte is one key of its own and stands for nothing either.
    EXPECT_EQ(expand_shuangpin(xiaohe, std::string("ni\xff" "hc")), (Texts{"nihao"}));
}

}  // namespace
}  // namespace zelm
