// The user's own scheme: its configuration text, the process-wide holder and the way the
// engine picks it up.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "pinyin/shuangpin.h"

namespace zelm {
namespace {

using K = ShuangpinSchemeKind;
using Texts = std::vector<std::string>;

// Covers a user's scheme from text to use: parse_custom_shuangpin turns JSON into key tables,
// install_custom_shuangpin stores them for the whole process, and build_shuangpin_tables with the
// Custom kind makes a scheme from what is installed. Tests that only parse need no fixture. Those
// that install use this one, which empties the shared holder before and after each test so that no
// scheme leaks into the next. The last test runs installs and builds on two threads at once.
class CustomScheme : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(install_custom_shuangpin("").has_value()); }
    void TearDown() override { ASSERT_TRUE(install_custom_shuangpin("").has_value()); }
};

// 小鹤 with ing moved to ; and a free o-then-final convention.
constexpr std::string_view XIAOHE_WITH_SEMICOLON = R"({
  "base": 3,
  "finals": {"k": ["uai"], ";": ["ing"]},
  "zero_initials": {"o": ["o", ""]}
})";

TEST(CustomText, EmptyTextIsNoScheme) {
    for (std::string_view text : {"", "  \n"}) {
        auto t = parse_custom_shuangpin(text);
        // Blank text is a valid answer meaning that there is no scheme, so it gives three empty
        // tables instead of an error.
        ASSERT_TRUE(t.has_value()) << t.error();
        EXPECT_TRUE(t->initial_keys.empty());
        EXPECT_TRUE(t->final_keys.empty());
        EXPECT_TRUE(t->zero_initial_keys.empty());
    }
}

TEST(CustomText, LongRunsOfWhiteSpaceAroundTheText) {
    // A text pasted with a huge tail of blanks reads in one pass, not one pass per blank.
    const std::string tail(1'000'000, ' ');
    auto blank = parse_custom_shuangpin(tail);
    ASSERT_TRUE(blank.has_value()) << blank.error();
    EXPECT_TRUE(blank->initial_keys.empty());
    auto t = parse_custom_shuangpin(std::string(XIAOHE_WITH_SEMICOLON) + tail);
    ASSERT_TRUE(t.has_value()) << t.error();
    EXPECT_EQ(t->final_keys.at(U';'), std::vector<std::string>{"ing"});
}

TEST(CustomText, BaseAndReplacedKeys) {
    auto t = parse_custom_shuangpin(XIAOHE_WITH_SEMICOLON);
    ASSERT_TRUE(t.has_value()) << t.error();
    const ShuangpinTables xiaohe = xiaohe_tables();
    EXPECT_EQ(t->initial_keys, xiaohe.initial_keys);
    // A key named in the text replaces the whole list of the base: k carries uai and ing in 小鹤,
    // and only uai here.
    EXPECT_EQ(t->final_keys.at(U'k'), Texts{"uai"});
    EXPECT_EQ(t->final_keys.at(U';'), Texts{"ing"});
    // Keys that the text does not name keep the finals of the base.
    EXPECT_EQ(t->final_keys.at(U'l'), xiaohe.final_keys.at(U'l'));
    EXPECT_EQ(t->zero_initial_keys.at(U'o'), (Texts{"o", ""}));
    EXPECT_EQ(t->zero_initial_keys.at(U'a'), Texts{"a"});
}

TEST(CustomText, WholeSchemeWithoutBase) {
    auto t = parse_custom_shuangpin(R"({"initials": {"Q": "zh", "b": "b"}, "finals": {"a": ["a", "ang"]},
                                        "zero_initials": {"x": ["a"]}, "comment": "unknown keys are passed over"})");
    ASSERT_TRUE(t.has_value()) << t.error();
    // The upper-case Q arrives as q, and without a base the tables hold just the keys given.
    EXPECT_EQ(t->initial_keys, (std::map<char32_t, std::string>{{U'b', "b"}, {U'q', "zh"}}));
    EXPECT_EQ(t->final_keys, (std::map<char32_t, Texts>{{U'a', {"a", "ang"}}}));
    EXPECT_EQ(t->zero_initial_keys, (std::map<char32_t, Texts>{{U'x', {"a"}}}));
}

TEST(CustomText, RemovingKeys) {
    // An initial is removed by null or by an empty string, a final by an empty list. The key q is
    // not named, so it stays as base 5 has it.
    auto t = parse_custom_shuangpin(R"({"base": 5, "initials": {"a": null, "o": ""}, "finals": {";": []}})");
    ASSERT_TRUE(t.has_value()) << t.error();
    EXPECT_FALSE(t->initial_keys.contains(U'a'));
    EXPECT_FALSE(t->initial_keys.contains(U'o'));
    EXPECT_FALSE(t->final_keys.contains(U';'));
    EXPECT_TRUE(t->final_keys.contains(U'q'));
}

TEST(CustomText, RefusedTexts) {
    // Each text breaks one rule. The base must be an integer that names a built-in scheme; 7 is
    // the custom kind itself. A key is a single ASCII character other than a blank, and values are
    // lower-case letters, with v and not ü. Finals come as lists even for one entry, and an empty
    // string is refused there although zero_initials accepts it.
    const std::string_view refused[] = {
        "not json",
        "[1, 2]",
        R"({"base": 7})",
        R"({"base": -1})",
        R"({"base": "3"})",
        R"({"base": 3.0})",
        R"({"initials": ["zh"]})",
        R"({"initials": {"ab": "zh"}})",
        R"({"initials": {" ": "zh"}})",
        R"({"initials": {"中": "zh"}})",
        R"({"initials": {"v": "ZH"}})",
        R"({"initials": {"v": "z h"}})",
        R"({"initials": {"v": 1}})",
        R"({"finals": {"q": "iu"}})",
        R"({"finals": {"q": [""]}})",
        R"({"finals": {"q": ["ü"]}})",
        R"({"finals": {"q": ["iiiiiii"]}})",
        R"({"zero_initials": {"o": [null]}})",
        R"({"finals": {"q": ["iu"], "q": ["ei"]}})",  // a key given twice
    };
    for (std::string_view text : refused) {
        auto t = parse_custom_shuangpin(text);
        EXPECT_FALSE(t.has_value()) << text;
        // error() may be read only when no value is held, so a text accepted by mistake must not
        // reach the message check.
        if (!t) {
            EXPECT_FALSE(t.error().empty()) << text;
        }
    }
}

TEST_F(CustomScheme, InstalledTablesAreUsedByTheCustomKind) {
    auto changed = install_custom_shuangpin(XIAOHE_WITH_SEMICOLON);
    ASSERT_TRUE(changed.has_value()) << changed.error();
    // The returned flag tells whether the installed scheme changed: true after the empty one from
    // SetUp, false when the same text comes again.
    EXPECT_TRUE(*changed);
    auto again = install_custom_shuangpin(XIAOHE_WITH_SEMICOLON);
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(*again);

    const ShuangpinScheme custom = build_shuangpin_tables(K::Custom);
    EXPECT_EQ(custom.kind, K::Custom);
    EXPECT_EQ(expand_shuangpin(custom, "m;"), Texts{"ming"});
    EXPECT_EQ(expand_shuangpin(custom, "kk"), Texts{"kuai"});
    // The o key lists an empty string, which lets the final of h stand alone as ang; the other
    // entry would give oang, which is not in the result.
    EXPECT_EQ(expand_shuangpin(custom, "oh"), Texts{"ang"});
    // The convention of 小鹤, leading vowel and then final key, still works because the text
    // replaces only the o entry.
    EXPECT_EQ(expand_shuangpin(custom, "ah"), Texts{"ang"});
    // The built-in 小鹤 is untouched.
    EXPECT_EQ(expand_shuangpin(build_shuangpin_tables(K::Xiaohe), "kk"), (Texts{"kuai", "king"}));
}

TEST_F(CustomScheme, WithoutInitialsFallsBackToXiaohe) {
    // The text is accepted and installed, yet without initials it is not used for building. The
    // custom kind then gets the full 小鹤 finals, so k has ing again as well.
    ASSERT_TRUE(install_custom_shuangpin(R"({"finals": {"k": ["uai"]}})").has_value());
    const ShuangpinScheme custom = build_shuangpin_tables(K::Custom);
    EXPECT_EQ(custom.kind, K::Custom);
    EXPECT_EQ(custom.final_keys, xiaohe_tables().final_keys);
}

TEST_F(CustomScheme, BadTextKeepsTheInstalledScheme) {
    ASSERT_TRUE(install_custom_shuangpin(XIAOHE_WITH_SEMICOLON).has_value());
    // The final is a plain string where a list is needed, so parsing fails and the scheme
    // installed before stays in force.
    auto bad = install_custom_shuangpin(R"({"finals": {"q": "iu"}})");
    EXPECT_FALSE(bad.has_value());
    EXPECT_EQ(expand_shuangpin(build_shuangpin_tables(K::Custom), "m;"), Texts{"ming"});
}

TEST_F(CustomScheme, ApplyingSettingsSwitchesAndPicksUpNewCustomText) {
    ShuangpinScheme s = build_shuangpin_tables(K::Xiaohe);

    apply_shuangpin_settings(s, 5, "");
    EXPECT_EQ(s.kind, K::Weiruan);
    // No scheme has the number 42, so the choice falls to 小鹤. Starting from Weiruan makes the
    // switch visible.
    apply_shuangpin_settings(s, 42, "");
    EXPECT_EQ(s.kind, K::Xiaohe);

    apply_shuangpin_settings(s, 7, "");
    EXPECT_EQ(s.kind, K::Custom);
    // With no custom text the tables are those of 小鹤, where the semicolon carries no final.
    EXPECT_EQ(expand_shuangpin(s, "m;"), Texts{});

    // Custom is active; a new custom text must reach it, although the kind stays the same.
    apply_shuangpin_settings(s, 7, XIAOHE_WITH_SEMICOLON);
    EXPECT_EQ(s.kind, K::Custom);
    EXPECT_EQ(expand_shuangpin(s, "m;"), Texts{"ming"});

    // The same text again changes nothing and rebuilds nothing.
    s.final_keys[U'9'] = {"marker"};
    apply_shuangpin_settings(s, 7, XIAOHE_WITH_SEMICOLON);
    EXPECT_TRUE(s.final_keys.contains(U'9'));

    // A text that cannot be read is logged and leaves the scheme as it was.
    apply_shuangpin_settings(s, 7, "{broken");
    EXPECT_TRUE(s.final_keys.contains(U'9'));
    EXPECT_EQ(expand_shuangpin(s, "m;"), Texts{"ming"});
}

// The engine builds its scheme while the preferences may be installing a new custom text:
// every build sees one whole custom scheme, never a mix of two.
TEST_F(CustomScheme, BuildsDuringInstallsSeeWholeSchemes) {
    // The texts differ in their base as well as in the semicolon key, so a build can be judged by
    // two keys. With 小鹤 the pair is ing and un, with Weiruan iong and uai, v; ing together with
    // uai, v would be a mix.
    const std::string semicolon_ing = R"({"base": 3, "finals": {";": ["ing"]}})";
    const std::string semicolon_iong = R"({"base": 5, "finals": {";": ["iong"]}})";
    // One of the two must be in place before the loop starts, because the fallback tables have no
    // semicolon key and at() would throw.
    ASSERT_TRUE(install_custom_shuangpin(semicolon_ing).has_value());
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // Even rounds install the iong text and odd rounds the ing text. As ing is installed
        // beforehand, every round replaces the scheme with a different one.
        for (int i = 0; i < 200; ++i) {
            (void)install_custom_shuangpin(i % 2 ? semicolon_ing : semicolon_iong);
        }
        stop = true;
    });
    // A plain int is enough, since only this thread counts; the writer shares nothing with the
    // loop but the atomic flag and the installed scheme.
    int mixed = 0;
    while (!stop) {
        const ShuangpinScheme s = build_shuangpin_tables(K::Custom);
        const Texts semicolon = s.final_keys.at(U';');
        const Texts y = s.final_keys.at(U'y');
        const bool xiaohe_whole = semicolon == Texts{"ing"} && y == Texts{"un"};
        const bool weiruan_whole = semicolon == Texts{"iong"} && y == (Texts{"uai", "v"});
        if (!xiaohe_whole && !weiruan_whole) ++mixed;
    }
    writer.join();
    EXPECT_EQ(mixed, 0);
}

}  // namespace
}  // namespace zelm
