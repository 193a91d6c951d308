// The scheme tables, their names and numbers, and switching between them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pinyin/shuangpin.h"

namespace zelm {
namespace {

using K = ShuangpinSchemeKind;
using Texts = std::vector<std::string>;

// Pins the data behind double-pinyin typing: which number and name belong to each layout, and what
// its initial, final and zero-initial maps hold. Most checks build a scheme afresh by kind and
// compare its maps with literal values, so a changed key shows up here before it alters any
// expansion. The last tests turn to state: what the custom kind holds, and when a switch rebuilds
// a scheme in place or leaves it alone. The list of kinds serves the check that must visit each
// layout, so a new kind has to be added to it.
const K ALL_KINDS[] = {K::ZhinengAbc, K::Ziguang, K::PinyinJiajia, K::Xiaohe,
                       K::Ziranma,    K::Weiruan, K::Sougou,       K::Custom};

// The custom tables are set through a free function rather than in a scheme object, so the same
// install runs before and after each test that uses this fixture. A failed install fails the test.
class SchemeTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(install_custom_shuangpin("").has_value()); }
    void TearDown() override { ASSERT_TRUE(install_custom_shuangpin("").has_value()); }
};

TEST(SchemeKind, NumbersAndNames) {
    struct Row {
        std::int32_t index;
        K kind;
        std::string_view name;
    };
    const Row rows[] = {
        {0, K::ZhinengAbc, "智能ABC"}, {1, K::Ziguang, "紫光"}, {2, K::PinyinJiajia, "拼音加加"},
        {3, K::Xiaohe, "小鹤"},        {4, K::Ziranma, "自然码"}, {5, K::Weiruan, "微软"},
        {6, K::Sougou, "搜狗"},        {7, K::Custom, "自定义"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(shuangpin_kind_from_index(r.index), r.kind) << r.index;
        EXPECT_EQ(shuangpin_scheme_name(r.kind), r.name) << r.index;
        EXPECT_EQ(build_shuangpin_tables(r.kind).kind, r.kind) << r.index;
    }
    // An unknown number falls back to 小鹤 instead of failing. The values are the two neighbours of
    // the range 0 to 7, one further out, and both ends of the 32-bit range.
    for (std::int32_t out_of_range : {-1, 8, 100, INT32_MIN, INT32_MAX})
        EXPECT_EQ(shuangpin_kind_from_index(out_of_range), K::Xiaohe) << out_of_range;
}

TEST(SchemeTables, RetroflexInitialsPerLayout) {
    struct Row {
        K kind;
        char zh, ch, sh;
    };
    const Row rows[] = {
        {K::ZhinengAbc, 'a', 'e', 'v'}, {K::Ziguang, 'u', 'a', 'i'}, {K::PinyinJiajia, 'v', 'u', 'i'},
        {K::Xiaohe, 'v', 'i', 'u'},     {K::Ziranma, 'v', 'i', 'u'}, {K::Weiruan, 'v', 'i', 'u'},
        {K::Sougou, 'v', 'i', 'u'},
    };
    // The maps are keyed by char32_t, hence the casts; at() throws on a missing key, which fails
    // the test as a wrong value would.
    for (const Row& r : rows) {
        const ShuangpinScheme s = build_shuangpin_tables(r.kind);
        EXPECT_EQ(s.initial_keys.at(static_cast<char32_t>(r.zh)), "zh") << shuangpin_scheme_name(r.kind);
        EXPECT_EQ(s.initial_keys.at(static_cast<char32_t>(r.ch)), "ch") << shuangpin_scheme_name(r.kind);
        EXPECT_EQ(s.initial_keys.at(static_cast<char32_t>(r.sh)), "sh") << shuangpin_scheme_name(r.kind);
        // Consonant letters stand for themselves in all seven layouts. v is not in the list
        // because it is zh in some and sh in 智能ABC.
        for (char c : std::string_view("bcdfghjklmnpqrstwxyz"))
            EXPECT_EQ(s.initial_keys.at(static_cast<char32_t>(c)), std::string(1, c)) << shuangpin_scheme_name(r.kind);
    }
}

TEST(SchemeTables, KeysThatOnlySomeLayoutsHave) {
    for (K kind : ALL_KINDS) {
        const ShuangpinScheme s = build_shuangpin_tables(kind);
        const bool semicolon = s.final_keys.contains(U';');
        if (kind == K::Ziguang || kind == K::Weiruan) {
            // ASSERT leaves the test here when the key is missing, before at() would throw on it.
            ASSERT_TRUE(semicolon) << shuangpin_scheme_name(kind);
            EXPECT_EQ(s.final_keys.at(U';'), Texts{"ing"});
        } else {
            EXPECT_FALSE(semicolon) << shuangpin_scheme_name(kind);
        }
    }
    // The same key differs by layout: e is itself in 自然码, ch in 智能ABC, and no initial in the five
    // below.
    EXPECT_EQ(build_shuangpin_tables(K::Ziranma).initial_keys.at(U'e'), "e");
    EXPECT_EQ(build_shuangpin_tables(K::ZhinengAbc).initial_keys.at(U'e'), "ch");
    for (K kind : {K::Ziguang, K::PinyinJiajia, K::Xiaohe, K::Weiruan, K::Sougou})
        EXPECT_FALSE(build_shuangpin_tables(kind).initial_keys.contains(U'e')) << shuangpin_scheme_name(kind);
    // 拼音加加 keeps ei on w alone; q is er and ing.
    const ShuangpinScheme jiajia = build_shuangpin_tables(K::PinyinJiajia);
    EXPECT_EQ(jiajia.final_keys.at(U'q'), (Texts{"er", "ing"}));
    EXPECT_EQ(jiajia.final_keys.at(U'w'), Texts{"ei"});
}

TEST(SchemeTables, ZeroInitialConventions) {
    const std::map<char32_t, Texts> leading_vowel{{U'a', {"a"}}, {U'e', {"e"}}, {U'o', {"o"}}};
    const std::map<char32_t, Texts> key_o{{U'o', {""}}};
    // Where both conventions hold, o has two entries, and their order is compared too. In 自然码, for
    // example, ah and oh both expand to ang.
    const std::map<char32_t, Texts> both{{U'a', {"a"}}, {U'e', {"e"}}, {U'o', {"o", ""}}};
    EXPECT_EQ(build_shuangpin_tables(K::Xiaohe).zero_initial_keys, leading_vowel);
    for (K kind : {K::Weiruan, K::ZhinengAbc, K::Ziguang})
        EXPECT_EQ(build_shuangpin_tables(kind).zero_initial_keys, key_o) << shuangpin_scheme_name(kind);
    for (K kind : {K::Ziranma, K::PinyinJiajia, K::Sougou})
        EXPECT_EQ(build_shuangpin_tables(kind).zero_initial_keys, both) << shuangpin_scheme_name(kind);
}

TEST_F(SchemeTest, CustomWithoutItsOwnTablesIsXiaohe) {
    const ShuangpinScheme custom = build_shuangpin_tables(K::Custom);
    const ShuangpinTables xiaohe = xiaohe_tables();
    // The scheme keeps its own kind even though its maps equal those of 小鹤, so the two stay
    // distinct when switching.
    EXPECT_EQ(custom.kind, K::Custom);
    EXPECT_EQ(custom.initial_keys, xiaohe.initial_keys);
    EXPECT_EQ(custom.final_keys, xiaohe.final_keys);
    EXPECT_EQ(custom.zero_initial_keys, xiaohe.zero_initial_keys);
    const ShuangpinScheme built_xiaohe = build_shuangpin_tables(K::Xiaohe);
    EXPECT_EQ(built_xiaohe.initial_keys, xiaohe.initial_keys);
    EXPECT_EQ(built_xiaohe.final_keys, xiaohe.final_keys);
}

TEST_F(SchemeTest, SwitchingToTheKindInUseKeepsTheMaps) {
    ShuangpinScheme s = build_shuangpin_tables(K::Weiruan);
    s.final_keys[U'9'] = {"marker"};  // only a rebuild would drop it
    switch_shuangpin_scheme(s, K::Weiruan);
    EXPECT_TRUE(s.final_keys.contains(U'9'));

    // A different kind replaces the maps, so the marker goes and u turns from sh into zh. With h
    // as ong and iong, uh then gives zhong and zhiong.
    switch_shuangpin_scheme(s, K::Ziguang);
    EXPECT_EQ(s.kind, K::Ziguang);
    EXPECT_FALSE(s.final_keys.contains(U'9'));
    EXPECT_EQ(s.initial_keys.at(U'u'), "zh");
    EXPECT_EQ(expand_shuangpin(s, "uh"), (Texts{"zhong", "zhiong"}));

    // This first switch changes the kind and rebuilds, so the marker is added after it; the second
    // finds the kind already in use and must keep it.
    switch_shuangpin_scheme(s, K::Custom);
    s.final_keys[U'9'] = {"marker"};
    switch_shuangpin_scheme(s, K::Custom);
    EXPECT_TRUE(s.final_keys.contains(U'9'));
}

}  // namespace
}  // namespace zelm
