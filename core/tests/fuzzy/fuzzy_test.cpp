// Built-in fuzzy-sound pairs and the two-level expansion of a syllable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/engine_config.h"
#include "pinyin/fuzzy.h"

namespace zelm {
namespace {

// Pins down the table of built-in pairs and the way it turns a syllable into variants. The tests
// build a fresh table, switch pairs on or off in it, and then apply one rule or expand a syllable.
// Expansion applies the enabled rules to the syllable, then once more to those results, and labels
// a second-level variant with both rule names joined by ", ". This lookup returns a reference into
// the caller's table, which must outlive it; an unknown name records a failure and yields the
// first rule, so the table must not be empty.
const FuzzyRule& rule_named(const FuzzyRuleTable& table, const std::string& name) {
    for (const auto& r : table) {
        if (r.name == name) return r;
    }
    ADD_FAILURE() << "no rule " << name;
    return table.front();
}

TEST(FuzzyTable, TwentyFourPairsInOrder) {
    const std::vector<std::string> names = {
        "zh↔z",   "ch↔c",     "sh↔s",     "n↔l",    "r↔l",   "f↔h",   "hu↔f",  "r↔y",
        "yi↔li",  "an↔ang",   "en↔eng",   "in↔ing", "ian↔iang", "uan↔uang", "un↔ong", "v↔u",
        "lv↔lu",  "nv↔nu",    "uo↔o",     "ie↔e",   "o↔u",   "ou↔uo", "iu↔ui", "ei↔ie"};
    FuzzyRuleTable table = build_fuzzy_table();
    // Stops the test on a wrong size, because the loop uses the same index for the table and the
    // list of names.
    ASSERT_EQ(table.size(), 24u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].name, names[i]);
        // The name is the two spellings joined by U+2194.
        EXPECT_EQ(table[i].name, table[i].from + "\xE2\x86\x94" + table[i].to);
        // Index 23 is the last pair, "ei↔ie", the only one that starts switched off.
        EXPECT_EQ(table[i].enabled, i != 23) << table[i].name;
    }
    // Every name the default configuration enables is a built-in pair.
    for (const auto& n : default_enabled_fuzzy_rules()) {
        bool found = false;
        for (const auto& r : table) found = found || r.name == n;
        EXPECT_TRUE(found) << n;
    }
}

TEST(FuzzyTable, KindFollowsFrom) {
    FuzzyRuleTable table = build_fuzzy_table();
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The first nine pairs, "zh↔z" to "yi↔li", work on the start of a syllable, the other
        // fifteen on its end. "hu" and "yi" count as starts although they contain a vowel.
        EXPECT_EQ(is_initial_fuzzy_rule(table[i]), i < 9) << table[i].name;
    }
    EXPECT_FALSE(is_initial_fuzzy_rule(new_fuzzy_rule("a↔e", "a", "e")));
    EXPECT_FALSE(is_initial_fuzzy_rule(new_fuzzy_rule("v↔u", "v", "u")));
    EXPECT_TRUE(is_initial_fuzzy_rule(new_fuzzy_rule("b↔p", "b", "p")));
    EXPECT_FALSE(is_initial_fuzzy_rule(new_fuzzy_rule("ng↔n", "ng", "n")));
}

TEST(FuzzyRuleApply, OneRuleAtATime) {
    FuzzyRuleTable t = build_fuzzy_table();
    struct Case {
        std::string rule;
        std::string syllable;
        std::optional<std::string> expected;
    };
    // The order of the two directions matters. "zhi" begins with "zh" and also with "z"; trying
    // "z" first would give "zhhi" instead of "zi". The result need not be a real syllable: "guo"
    // becomes "guu".
    const std::vector<Case> cases = {
        {"zh↔z", "zhi", "zi"},        {"zh↔z", "zi", "zhi"},       {"zh↔z", "zhang", "zang"},
        {"zh↔z", "ba", std::nullopt}, {"an↔ang", "ang", "an"},     {"an↔ang", "an", "ang"},
        {"an↔ang", "xian", "xiang"},  {"an↔ang", "ba", std::nullopt}, {"o↔u", "guo", "guu"},
        {"v↔u", "lv", "lu"},          {"v↔u", "lu", "lv"},         {"lv↔lu", "lv", "lu"},
        {"lv↔lu", "lu", "lv"},        {"lv↔lu", "lve", std::nullopt}, {"hu↔f", "hua", "fa"},
        {"hu↔f", "fei", "huei"},      {"n↔l", "nv", "lv"},         {"yi↔li", "yin", "lin"},
        {"ei↔ie", "ei", std::nullopt},  // off as built
    };
    for (const auto& c : cases) {
        EXPECT_EQ(apply_fuzzy_rule(rule_named(t, c.rule), c.syllable), c.expected) << c.rule << " " << c.syllable;
    }
    FuzzyRule ei = fuzzy_rule_ei_ie();
    ei.enabled = true;
    EXPECT_EQ(apply_fuzzy_rule(ei, "ei"), "ie");
    FuzzyRule off = new_fuzzy_rule("zh↔z", "zh", "z");
    off.enabled = false;
    EXPECT_EQ(apply_fuzzy_rule(off, "zhi"), std::nullopt);
}

TEST(FuzzyExpand, ZhanAsBuilt) {
    auto got = expand_fuzzy_input(build_fuzzy_table(), "zhan");
    // "zang" comes from "zan" through "an↔ang". "zhang" leads to it too, through "zh↔z", but only
    // the first path is kept. Applying "zh↔z" to "zan" gives back "zhan", which is left out.
    std::vector<FuzzyVariant> expected = {
        {"zan", "zh↔z"},
        {"zhang", "an↔ang"},
        {"zang", "zh↔z, an↔ang"},
    };
    EXPECT_EQ(got, expected);
}

TEST(FuzzyExpand, FirstLevelKeepsEqualSpellingsOfDifferentRules) {
    auto got = expand_fuzzy_input(build_fuzzy_table(), "xian");
    // "xian" ends in "an" and in "ian", so two rules give "xiang" at the first level, and both
    // stay with their own labels.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], (FuzzyVariant{"xiang", "an↔ang"}));
    EXPECT_EQ(got[1], (FuzzyVariant{"xiang", "ian↔iang"}));
    for (std::size_t i = 2; i < got.size(); ++i) {
        EXPECT_NE(got[i].spelling, "xian");
        EXPECT_NE(got[i].spelling, "xiang") << "a second-level spelling repeats a first-level one";
        EXPECT_NE(got[i].rule_label.find(", "), std::string::npos);
    }
}

TEST(FuzzyExpand, NeverRepeatsOrReturnsTheSyllable) {
    FuzzyRuleTable t = build_fuzzy_table();
    for (const std::string s : {"zhan", "shi", "nong", "lv", "huang", "chuan", "ren", "yin", "ou"}) {
        auto got = expand_fuzzy_input(t, s);
        std::size_t first_count = 0;
        // First-level variants come first and have no ", " in their label, so this count is also
        // the index where the second level begins.
        for (const auto& v : got) first_count += v.rule_label.find(", ") == std::string::npos ? 1 : 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NE(got[i].spelling, s);
            // First-level spellings may repeat one another, as with "xian", so only later entries
            // are compared with everything before them.
            if (i < first_count) continue;
            // Second-level spellings are new.
            for (std::size_t j = 0; j < i; ++j) EXPECT_NE(got[i].spelling, got[j].spelling) << s;
        }
    }
}

TEST(FuzzyExpand, DisabledRulesContributeNothing) {
    FuzzyRuleTable t = build_fuzzy_table();
    // "ei↔ie" is off as built, and no other pair touches "ei".
    EXPECT_TRUE(expand_fuzzy_input(t, "ei").empty());
    // The last entry is "ei↔ie". Once on, it turns "ei" into "ie", and "ie↔e" then makes "e" of
    // that. The way back from "ie" to "ei" is dropped.
    t.back().enabled = true;
    EXPECT_EQ(expand_fuzzy_input(t, "ei"),
              (std::vector<FuzzyVariant>{{"ie", "ei↔ie"}, {"e", "ei↔ie, ie↔e"}}));
    // The list replaces the whole selection: pairs it does not name go off, including the one just
    // enabled, and an empty list turns everything off.
    set_enabled_fuzzy_rules(t, {"an↔ang"});
    EXPECT_EQ(expand_fuzzy_input(t, "zhan"), (std::vector<FuzzyVariant>{{"zhang", "an↔ang"}}));
    set_enabled_fuzzy_rules(t, {});
    EXPECT_TRUE(expand_fuzzy_input(t, "zhan").empty());
}

TEST(FuzzyExpand, DefaultConfigurationRules) {
    FuzzyRuleTable t = build_fuzzy_table();
    set_enabled_fuzzy_rules(t, default_enabled_fuzzy_rules());
    // Checks both ways: listed pairs are on and unlisted ones off, although most pairs start on.
    for (const auto& r : t) {
        bool listed = false;
        for (const auto& n : default_enabled_fuzzy_rules()) listed = listed || n == r.name;
        EXPECT_EQ(r.enabled, listed) << r.name;
    }
    // "hu↔f" is not among the defaults, so "hua" only pairs through "f↔h"... which needs
    // an "f" or "h" start: hua -> fua.
    EXPECT_EQ(expand_fuzzy_input(t, "hua"), (std::vector<FuzzyVariant>{{"fua", "f↔h"}}));
}

// No pair has a side that starts or ends "ba", and no side is empty, so the empty syllable matches
// nothing either.
TEST(FuzzyExpand, NoRuleMatches) {
    EXPECT_TRUE(expand_fuzzy_input(build_fuzzy_table(), "ba").empty());
    EXPECT_TRUE(expand_fuzzy_input(build_fuzzy_table(), "").empty());
}

}  // namespace
}  // namespace zelm
