// The user's own fuzzy rules and the process-wide table a configuration load fills.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "pinyin/custom_fuzzy.h"

namespace zelm {
namespace {

// Tries user-defined rewrite rules at three levels: one rule on one syllable, a list passed in by
// the caller, and the process-wide list that set_custom_fuzzy_rules installs and
// custom_fuzzy_variants reads. The installed list outlives a test, so the fixture empties it
// before and after each one. This helper takes the enabled flag last, so that it can default to
// true, while the struct holds it before the bidirectional flag; the two change places on the way.
CustomFuzzyRule rule(std::uint32_t id, std::string from, std::string to, FuzzyType type, bool bidirectional,
                     bool enabled = true) {
    return CustomFuzzyRule{id, std::move(from), std::move(to), type, enabled, bidirectional};
}

class CustomFuzzyTest : public ::testing::Test {
protected:
    void SetUp() override { set_custom_fuzzy_rules({}); }
    void TearDown() override { set_custom_fuzzy_rules({}); }
};

TEST_F(CustomFuzzyTest, RewriteByOneRule) {
    struct Case {
        CustomFuzzyRule rule;
        std::string syllable;
        std::optional<std::string> expected;
    };
    // An Initial rule swaps the start: "zhi" loses "zh", gains "z" and gives "zi". A Final rule
    // swaps the end: "ban" becomes "b" + "ang". A Full rule needs the whole syllable, so "zii" is
    // no match for "zi". A bidirectional rule also works from its second side to its first, which
    // is how "bang" gets back to "ban".
    const std::vector<Case> cases = {
        {rule(1, "zi", "ci", FuzzyType::Full, false), "zi", "ci"},
        {rule(1, "zi", "ci", FuzzyType::Full, false), "ci", std::nullopt},
        {rule(1, "zi", "ci", FuzzyType::Full, true), "ci", "zi"},
        {rule(1, "zi", "ci", FuzzyType::Full, true), "zii", std::nullopt},
        {rule(1, "zh", "z", FuzzyType::Initial, false), "zhi", "zi"},
        {rule(1, "zh", "z", FuzzyType::Initial, false), "ZHI", "zi"},
        {rule(1, "zh", "z", FuzzyType::Initial, false), "zi", std::nullopt},
        {rule(1, "zh", "z", FuzzyType::Initial, true), "zi", "zhi"},
        {rule(1, "an", "ang", FuzzyType::Final, false), "ban", "bang"},
        {rule(1, "an", "ang", FuzzyType::Final, false), "bang", std::nullopt},
        {rule(1, "an", "ang", FuzzyType::Final, true), "bang", "ban"},
        {rule(1, "zh", "z", FuzzyType::Invalid, true), "zhi", std::nullopt},
        {rule(1, "zh", "z", FuzzyType::Initial, true, false), "zhi", std::nullopt},
        // Full Unicode lower-casing: "Ü" becomes "ü".
        {rule(1, "ü", "v", FuzzyType::Final, false), "LÜ", "lv"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rewrite_by_custom_rule(c.rule, c.syllable), c.expected)
            << c.rule.from << "->" << c.rule.to << " on " << c.syllable;
    }
}

TEST_F(CustomFuzzyTest, ApplyInListOrderWithoutDeduplication) {
    std::vector<CustomFuzzyRule> rules = {
        rule(5, "zh", "z", FuzzyType::Initial, false),
        rule(6, "zhi", "zi", FuzzyType::Full, false),
        rule(7, "i", "i", FuzzyType::Final, false),  // gives the syllable back: left out
        rule(8, "x", "y", FuzzyType::Initial, false),
    };
    // Rules 5 and 6 both turn "zhi" into "zi". Both results stay, since each carries the id of its
    // own rule; rule 8 does not match.
    EXPECT_EQ(apply_custom_fuzzy_rules(rules, "zhi"),
              (std::vector<CustomFuzzyVariant>{{"zi", 5}, {"zi", 6}}));
    // A result that equals the lowered syllable but not the typed one is kept.
    EXPECT_EQ(apply_custom_fuzzy_rules({rule(9, "i", "i", FuzzyType::Final, false)}, "ZHI"),
              (std::vector<CustomFuzzyVariant>{{"zhi", 9}}));
}

TEST_F(CustomFuzzyTest, InstalledTable) {
    EXPECT_TRUE(custom_fuzzy_variants("zi").empty());
    // The return value is the number of rules installed. "ci" can reach "zi" only through the
    // reverse direction of this rule.
    EXPECT_EQ(set_custom_fuzzy_rules({rule(1, "zi", "ci", FuzzyType::Full, true)}), 1u);
    EXPECT_EQ(custom_fuzzy_variants("ci"), (std::vector<CustomFuzzyVariant>{{"zi", 1}}));
    set_custom_fuzzy_rules({});
    EXPECT_TRUE(custom_fuzzy_variants("ci").empty());
}

TEST_F(CustomFuzzyTest, RulesWithAnEmptySideAreSkippedAndLogged) {
    ::testing::internal::CaptureStderr();
    // One bad rule must not cost the user the others: three of the four are dropped, the count
    // returned is 1, and rule 4 still turns "la" into "na" below.
    std::size_t n = set_custom_fuzzy_rules({
        rule(1, "", "h", FuzzyType::Initial, true),
        rule(2, "an", "", FuzzyType::Final, false),
        rule(3, "", "", FuzzyType::Full, false),
        rule(4, "l", "n", FuzzyType::Initial, false),
    });
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(n, 1u);
    for (const char* id : {"id=1", "id=2", "id=3"}) EXPECT_NE(log.find(id), std::string::npos) << log;
    EXPECT_EQ(log.find("id=4"), std::string::npos);
    // Without the skip, rule 1 would have prefixed every syllable with "h" and rule 2
    // would have cut "an" off every syllable ending in it.
    EXPECT_TRUE(custom_fuzzy_variants("ba").empty());
    EXPECT_TRUE(custom_fuzzy_variants("ban").empty());
    EXPECT_EQ(custom_fuzzy_variants("la"), (std::vector<CustomFuzzyVariant>{{"na", 4}}));
}

// All rules of both lists match "zhi" and change it, so none is left out of a result: the first
// list gives "zi" and "ci", the second "ji", "zhu" and "si". The rules of a list share one id, so
// a half-replaced list would show up as a wrong size or a foreign id.
TEST_F(CustomFuzzyTest, ReadersSeeWholeListsWhileRulesAreReplaced) {
    // Two lists of different lengths; a reader must always see one of them in full.
    std::vector<CustomFuzzyRule> two = {rule(1, "zh", "z", FuzzyType::Initial, false),
                                        rule(1, "zhi", "ci", FuzzyType::Full, false)};
    std::vector<CustomFuzzyRule> three = {rule(2, "zh", "j", FuzzyType::Initial, false),
                                          rule(2, "i", "u", FuzzyType::Final, false),
                                          rule(2, "zhi", "si", FuzzyType::Full, false)};
    // Installed before the writer starts; otherwise the reader could meet the empty list from
    // SetUp and count it as bad.
    set_custom_fuzzy_rules(two);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // Even rounds install the longer list, so the first round already changes what is
        // installed.
        for (int i = 0; i < 2000; ++i) set_custom_fuzzy_rules(i % 2 ? two : three);
        stop = true;
    });
    int bad = 0;
    while (!stop) {
        auto v = custom_fuzzy_variants("zhi");
        bool whole_two = v.size() == 2 && v[0].rule_id == 1 && v[1].rule_id == 1;
        bool whole_three = v.size() == 3 && v[0].rule_id == 2 && v[2].rule_id == 2;
        if (!whole_two && !whole_three) ++bad;
    }
    // The writer uses locals of this test by reference and must end before they do; destroying a
    // thread that is still joinable would also terminate the process.
    writer.join();
    EXPECT_EQ(bad, 0);
}

}  // namespace
}  // namespace zelm
