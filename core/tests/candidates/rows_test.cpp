// Which rows are shown (group_candidate_rows) and how learned frequency orders them
// (sort_candidates_with_frequency), as tables of rows and of candidate pairs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/candidate_rows.h"
#include "platform/clock.h"
#include "support/candidates_fixture.h"

namespace zelm {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::CandidatesTest;
using testing::show;

// Builds one row for each label, holding a single candidate whose text is the label itself. The
// code "x" and the frequency 1 are filler, so in the tables below a row is told apart by its label
// and its place.
std::vector<CandidateRow> labelled(std::initializer_list<const char*> labels) {
    std::vector<CandidateRow> rows;
    for (const char* l : labels) rows.push_back(CandidateRow{l, {make_candidate(l, "x", 1, CandidateSource::pinyin())}});
    return rows;
}

std::vector<std::string> labels(const std::vector<CandidateRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.label);
    return out;
}

// The pairs also fix which sign wins when a label carries several. "a→b" is Fuzzy because of its
// arrow, yet "五笔→拼音" is Wubi, so the Wubi name outranks the arrow. An emoji in front changes
// nothing by itself: "👤 五笔98" stays Wubi and "👤 常用名" is Pinyin. Pinyin is also what remains when
// no sign matches, down to the empty label.
TEST(RowGroups, ClassifiedByLabel) {
    struct Case {
        const char* label;
        RowGroup group;
    } cases[] = {
        {"五笔86", RowGroup::Wubi},       {"五笔", RowGroup::Wubi},         {"wubi", RowGroup::Wubi},
        {"👤 五笔98", RowGroup::Wubi},    {"五笔→拼音", RowGroup::Wubi},    {"[n↔l] li", RowGroup::Fuzzy},
        {"模糊音", RowGroup::Fuzzy},      {"fuzzy", RowGroup::Fuzzy},       {"a→b", RowGroup::Fuzzy},
        {"[自定义] yin", RowGroup::Fuzzy}, {"前缀", RowGroup::Prefix},       {"联想", RowGroup::Prefix},
        {"简拼", RowGroup::Prefix},       {"prefix", RowGroup::Prefix},     {"拼音", RowGroup::Pinyin},
        {"双拼(小鹤)", RowGroup::Pinyin}, {"🌐 网址", RowGroup::Pinyin},    {"👤 常用名", RowGroup::Pinyin},
        {"💡 提示", RowGroup::Pinyin},    {"", RowGroup::Pinyin},
    };
    for (const auto& c : cases) EXPECT_EQ(classify_row_label(c.label), c.group) << c.label;
}

// A RowRun here reads as length, group, index of the first row. The seven rows give 2 Wubi from 0,
// 1 Pinyin from 2, 2 Fuzzy from 3, 1 Prefix from 5 and 1 Pinyin from 6. The two Pinyin runs stay
// apart because other groups lie between them, and the grouping below depends on that.
TEST(RowGroups, RunsAreConsecutiveRowsOfOneGroup) {
    const auto rows = labelled({"五笔98", "五笔86", "拼音", "[n↔l] li", "[an↔ang] xian", "简拼", "拼音"});
    EXPECT_THAT(split_into_runs(rows),
                ElementsAre(RowRun{2, RowGroup::Wubi, 0}, RowRun{1, RowGroup::Pinyin, 2}, RowRun{2, RowGroup::Fuzzy, 3},
                            RowRun{1, RowGroup::Prefix, 5}, RowRun{1, RowGroup::Pinyin, 6}));
    EXPECT_THAT(split_into_runs({}), ::testing::IsEmpty());
}

// The limits of a mode with its default settings. The grouping table starts from these and changes
// just the fields that a case is about.
RowLimits limits_of(InputMode mode) {
    return row_limits_for(mode, AutoRowConfig{}, WubiModeRowConfig{}, PinyinModeRowConfig{}, MixedModeRowConfig{},
                          MixedModePrimary::Wubi);
}

// The counts differ from one another so that a value copied from the wrong setting shows up. The
// mode configs give the switch before the count while RowLimits gives the count first, so {false,
// 2} arrives as 2, false. Groups foreign to the mode get 0 and false. The last field, wubi_first,
// follows the primary in mixed mode only: Wubi86 with a Pinyin primary still expects true, and
// Pinyin with a Wubi primary expects false.
TEST(RowGroups, LimitsPerMode) {
    const AutoRowConfig total{7};
    const WubiModeRowConfig wubi{false, 2};
    const PinyinModeRowConfig pinyin{true, 3, false, 4, true, 5};
    const MixedModeRowConfig mixed{true, 6, false, 7, true, 8, false, 9};
    struct Case {
        InputMode mode;
        MixedModePrimary primary;
        RowLimits limits;
    } cases[] = {
        {InputMode::Wubi86, MixedModePrimary::Pinyin, {7, 2, false, 0, false, 0, false, 0, false, true}},
        {InputMode::Wubi86And98, MixedModePrimary::Wubi, {7, 2, false, 0, false, 0, false, 0, false, true}},
        {InputMode::Pinyin, MixedModePrimary::Wubi, {7, 0, false, 3, true, 4, false, 5, true, false}},
        {InputMode::Shuangpin, MixedModePrimary::Wubi, {7, 0, false, 3, true, 4, false, 5, true, false}},
        {InputMode::Mixed, MixedModePrimary::Wubi, {7, 6, true, 7, false, 8, true, 9, false, true}},
        {InputMode::Mixed, MixedModePrimary::Pinyin, {7, 6, true, 7, false, 8, true, 9, false, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(row_limits_for(c.mode, total, wubi, pinyin, mixed, c.primary), c.limits)
            << static_cast<int>(c.mode) << " " << static_cast<int>(c.primary);
    }
    // Nothing loaded: 4 rows in all, one of each kind, all shown; the primary as given.
    EXPECT_EQ(read_row_limits(InputMode::Mixed, MixedModePrimary::Wubi),
              (RowLimits{4, 1, true, 1, true, 1, true, 1, true, true}));
    EXPECT_EQ(read_row_limits(InputMode::Mixed, MixedModePrimary::Pinyin),
              (RowLimits{4, 1, true, 1, true, 1, true, 1, true, false}));
}

// The cases pin down a selection in two passes over the runs. The first pass takes one row from
// each run whose group is shown, and the second grows the first kept run of each group towards its
// count, the primary group first, until the total is reached. With a total of 3 and counts of 2,
// the rows 五笔98, 五笔86, 拼音, 双拼 give two rows in the first pass, and the one place left goes to 五笔86
// or to 双拼 depending on wubi_first. The result keeps the order of the input.
TEST(RowGroups, GroupingTable) {
    RowLimits pinyin_mode = limits_of(InputMode::Pinyin);
    RowLimits wubi_mode = limits_of(InputMode::Wubi86);
    RowLimits mixed_mode = limits_of(InputMode::Mixed);
    // Takes the limits by value, so a case changes its own copy and the three mode defaults stay
    // intact for the cases after it.
    auto with = [](RowLimits l, auto change) {
        change(l);
        return l;
    };
    // Two kinds of empty outcome must stay distinct. When no group present is shown, or the total
    // is 0, the input comes back unchanged, so the user still sees something. When a group is
    // shown with a count of 0, it took part and the result really is empty.
    struct Case {
        const char* what;
        std::vector<CandidateRow> rows;
        RowLimits limits;
        std::vector<std::string> shown;
    } cases[] = {
        {"Wubi mode: one Wubi row", labelled({"五笔98", "五笔86"}), wubi_mode, {"五笔98"}},
        {"Wubi mode: the run grows to its count",
         labelled({"五笔98", "五笔86"}), with(wubi_mode, [](RowLimits& l) { l.wubi_rows = 2; }), {"五笔98", "五笔86"}},
        {"Wubi mode keeps no other kind", labelled({"🌐 网址", "五笔86", "[n↔l] li", "简拼"}), wubi_mode, {"五笔86"}},
        {"pinyin mode: one row of each kind", labelled({"拼音", "[n↔l] li", "[r↔l] ri", "简拼"}), pinyin_mode,
         {"拼音", "[n↔l] li", "简拼"}},
        {"the second pass grows a group up to its count",
         labelled({"拼音", "[n↔l] li", "[r↔l] ri", "[f↔h] fi", "简拼"}),
         with(pinyin_mode, [](RowLimits& l) { l.fuzzy_rows = 3; l.max_total_rows = 5; }),
         {"拼音", "[n↔l] li", "[r↔l] ri", "[f↔h] fi", "简拼"}},
        {"the second pass stops at the total",
         labelled({"拼音", "[n↔l] li", "[r↔l] ri", "[f↔h] fi", "简拼"}),
         with(pinyin_mode, [](RowLimits& l) { l.fuzzy_rows = 3; }), {"拼音", "[n↔l] li", "[r↔l] ri", "简拼"}},
        {"each run gets a row in the first pass, whatever its group's count",
         labelled({"拼音", "五笔86", "双拼"}), mixed_mode, {"拼音", "五笔86", "双拼"}},
        {"only a group's first kept run grows",
         labelled({"拼音", "五笔86", "双拼", "拼音2"}), with(mixed_mode, [](RowLimits& l) { l.pinyin_rows = 3; }),
         {"拼音", "五笔86", "双拼"}},
        {"the primary group grows first: Wubi", labelled({"五笔98", "五笔86", "拼音", "双拼"}),
         with(mixed_mode, [](RowLimits& l) { l.max_total_rows = 3; l.wubi_rows = 2; l.pinyin_rows = 2; }),
         {"五笔98", "五笔86", "拼音"}},
        {"the primary group grows first: pinyin", labelled({"五笔98", "五笔86", "拼音", "双拼"}),
         with(mixed_mode, [](RowLimits& l) { l.max_total_rows = 3; l.wubi_rows = 2; l.pinyin_rows = 2; l.wubi_first = false; }),
         {"五笔98", "拼音", "双拼"}},
        {"a group not shown is skipped", labelled({"拼音", "[n↔l] li", "简拼"}),
         with(pinyin_mode, [](RowLimits& l) { l.fuzzy_shown = false; }), {"拼音", "简拼"}},
        {"a shown group of 0 rows takes part with none", labelled({"[n↔l] li", "[r↔l] ri"}),
         with(pinyin_mode, [](RowLimits& l) { l.fuzzy_rows = 0; }), {}},
        {"nothing shown: the rows as they came", labelled({"[n↔l] li", "[r↔l] ri"}),
         with(pinyin_mode, [](RowLimits& l) { l.fuzzy_shown = false; }), {"[n↔l] li", "[r↔l] ri"}},
        {"a Wubi mode's address row alone stays", labelled({"🌐 网址"}), wubi_mode, {"🌐 网址"}},
        {"a total of 0: the rows as they came", labelled({"拼音", "简拼"}),
         with(pinyin_mode, [](RowLimits& l) { l.max_total_rows = 0; }), {"拼音", "简拼"}},
        {"the total caps the rows", labelled({"拼音", "[n↔l] li", "简拼"}),
         with(pinyin_mode, [](RowLimits& l) { l.max_total_rows = 2; }), {"拼音", "[n↔l] li"}},
        {"no rows", {}, pinyin_mode, {}},
    };
    // Comparing labels checks both which rows were kept and their order, since ElementsAreArray is
    // sensitive to order.
    for (auto& c : cases) {
        EXPECT_THAT(labels(group_candidate_rows(c.rows, c.limits)), ElementsAreArray(c.shown)) << c.what;
    }
    // The rows are handed on whole.
    auto rows = labelled({"拼音", "简拼"});
    // The label comparison above would not notice a lost candidate, so this row gets a second one
    // and whole rows are compared. Both rows fit the pinyin defaults, one of each kind, so the
    // result must equal the input.
    rows[0].candidates.push_back(make_candidate("你", "ni", 3, CandidateSource::pinyin()));
    EXPECT_EQ(group_candidate_rows(rows, pinyin_mode), rows);
}

// Duplicates are judged by text alone and within one row. The first 你 comes from a name and the
// later one from pinyin, and they still count as the same. The 你 in row "b" stays, because row "a"
// has no say over it.
TEST(RowGroups, KeepFirstOfEachText) {
    std::vector<CandidateRow> rows = {
        {"a", {make_candidate("你", "ni", 1, CandidateSource::name_char()), make_candidate("好", "hao", 2, CandidateSource::pinyin()),
               make_candidate("你", "ni", 3, CandidateSource::pinyin()), make_candidate("好", "hao", 4, CandidateSource::pinyin())}},
        {"b", {make_candidate("你", "ni", 5, CandidateSource::pinyin())}},
    };
    keep_first_of_each_text(rows);
    EXPECT_THAT(show(rows), ElementsAre("a:你 好", "b:你")) << "per row";
    // The frequencies tell which copy survived: 1 and 2 belong to the first copies, while the
    // dropped ones carried 3 and 4. The first wins even though its frequency is lower.
    EXPECT_EQ(rows[0].candidates[0].frequency, 1u);
    EXPECT_EQ(rows[0].candidates[1].frequency, 2u);
}

// ---- ranking ----

RankKey key(bool name, std::uint32_t score, std::uint64_t last_used, std::uint8_t code_class, std::size_t chars,
            std::uint32_t frequency, std::uint32_t priority = 1) {
    // The key is filled by hand so that a test can set each field without an engine, even in
    // combinations that real candidates might not give.
    RankKey k;
    k.name = name;
    k.score = score;
    k.last_used = last_used;
    k.code_class = code_class;
    k.chars = chars;
    // The lengths are unsigned, so the larger one has to come first in the subtraction or the
    // distance would wrap to a huge number. With a priority of 2, lengths 1 and 3 both give 1. The
    // key does not know the rules it will be compared under, so pairs for priority_two must pass
    // the 2 themselves.
    k.distance = chars > priority ? chars - priority : priority - chars;
    k.frequency = frequency;
    return k;
}

// The losing key is made stronger on later fields, so that just the named rule can explain the
// result. In the first pair the name has score 0, class 2 and three characters, against score 9,
// class 0 and one character, and it still wins. Read from top to bottom, the pairs give the order
// of the rules: name, learned use, code class, length, weight.
TEST(Ranking, EachRuleByAPair) {
    const RankRules count = rank_rules(RankSettings{});
    RankSettings recent_settings;
    recent_settings.frequency.order = FrequencyOrder::Recent;
    const RankRules recent = rank_rules(recent_settings);
    RankSettings two_settings;
    two_settings.word_length.priority_length = 2;
    const RankRules priority_two = rank_rules(two_settings);
    RankSettings no_length;
    no_length.word_length.enabled = false;
    const RankRules without_length = rank_rules(no_length);

    // Under Recent the time replaces the score instead of backing it up. With both last used at 9,
    // a score of 4 against 5 is passed over and the code class decides.
    struct Pair {
        const char* rule;
        RankKey first, second;
        RankRules rules;
    } pairs[] = {
        {"a name first", key(true, 0, 0, 2, 3, 0), key(false, 9, 9, 0, 1, 9), count},
        {"learned before unlearned", key(false, 1, 0, 2, 3, 0), key(false, 0, 0, 0, 1, 9), count},
        {"the higher score", key(false, 5, 1, 2, 3, 0), key(false, 4, 9, 2, 1, 9), count},
        {"Recent: the later use", key(false, 4, 9, 2, 3, 0), key(false, 5, 1, 2, 1, 9), recent},
        {"Recent, same time: on to the code class", key(false, 4, 9, 0, 3, 0), key(false, 5, 9, 2, 1, 9), recent},
        {"first-level Wubi first", key(false, 0, 0, 0, 3, 0), key(false, 0, 0, 1, 1, 9), count},
        {"exact Wubi before the rest", key(false, 0, 0, 1, 3, 0), key(false, 0, 0, 2, 1, 9), count},
        {"nearer the priority length", key(false, 0, 0, 2, 2, 0, 2), key(false, 0, 0, 2, 1, 9, 2), priority_two},
        {"same distance: the shorter", key(false, 0, 0, 2, 1, 0, 2), key(false, 0, 0, 2, 3, 9, 2), priority_two},
        {"the higher weight", key(false, 0, 0, 2, 2, 9), key(false, 0, 0, 2, 2, 8), count},
        {"without the length rule, the weight", key(false, 0, 0, 2, 3, 9), key(false, 0, 0, 2, 1, 8), without_length},
    };
    // Each pair is compared in both directions, because a sort needs a comparison that changes
    // sign when its arguments are swapped.
    for (const auto& p : pairs) {
        EXPECT_TRUE(ranked_candidates_cmp(p.first, p.second, p.rules) < 0) << p.rule;
        EXPECT_TRUE(ranked_candidates_cmp(p.second, p.first, p.rules) > 0) << p.rule;
    }
    // A result of 0 leaves two candidates in the order they came in. Exact Wubi words rely on it:
    // lengths 3 and 1 and weights 0 and 9 are ignored, so that the order of the code table
    // survives. In the last pair the times 5 and 1 differ, but with a score of 0 on both sides
    // they have no effect.
    struct Equal {
        const char* rule;
        RankKey a, b;
    } equals[] = {
        {"two unlearned exact Wubi words keep the table order", key(false, 0, 0, 1, 3, 0), key(false, 0, 0, 1, 1, 9)},
        {"all the same", key(false, 2, 5, 2, 2, 7), key(false, 2, 5, 2, 2, 7)},
        {"below the threshold the score does not count", key(false, 0, 5, 2, 2, 7), key(false, 0, 1, 2, 2, 7)},
    };
    for (const auto& e : equals) {
        EXPECT_TRUE(ranked_candidates_cmp(e.a, e.b, count) == 0) << e.rule;
        EXPECT_TRUE(ranked_candidates_cmp(e.b, e.a, count) == 0) << e.rule;
    }
}

// A switch that is off acts as a threshold of 4294967295, the largest 32-bit value. The in-row
// threshold follows its own switch, and the class limit is the smaller of the two effective
// thresholds: 3 and 2 give 2, while with only cross-row on, 6 wins over the maximum.
TEST(Ranking, RulesFromTheSettings) {
    struct Case {
        const char* what;
        bool in_row;
        std::uint32_t in_threshold;
        bool cross;
        std::uint32_t cross_threshold;
        std::uint32_t learned_from, class_limit;
    } cases[] = {
        {"both on: the smaller threshold", true, 3, true, 2, 3, 2},
        {"both on, in-row smaller", true, 2, true, 5, 2, 2},
        {"in-row only", true, 4, false, 1, 4, 4},
        {"cross-row only", false, 4, true, 6, 4294967295u, 6},
        {"neither", false, 4, false, 6, 4294967295u, 4294967295u},
    };
    for (const auto& c : cases) {
        RankSettings s;
        s.frequency.in_row_promotion = {c.in_row, c.in_threshold};
        s.frequency.cross_row_promotion = {c.cross, c.cross_threshold};
        const RankRules r = rank_rules(s);
        EXPECT_EQ(r.in_row_threshold, c.learned_from) << c.what;
        EXPECT_EQ(r.code_class_limit, c.class_limit) << c.what;
        EXPECT_EQ(r.cross_row, c.cross) << c.what;
    }
    RankSettings zero_priority;
    zero_priority.word_length.priority_length = 0;
    EXPECT_FALSE(rank_rules(zero_priority).length_rule) << "a priority length of 0 switches the rule off";
}

// Runs the whole sort on a real engine with hand-made rows, so learned words come from the engine
// while the candidates are under the control of the test.
class RankingTest : public CandidatesTest {
protected:
    // Ranks `rows` as typed under `input` with the given frequency settings.
    std::vector<std::string> ranked(std::string_view input, std::vector<CandidateRow> rows,
                                    const RankSettings& settings = {}) {
        // The sort reads the typed input from the engine, and learned scores are looked up under
        // it, so it must be set before the call. It is cleared afterwards so that nothing stays
        // typed for the next step. The rows are a by-value copy, which lets a test rank the same
        // rows under several settings.
        engine_->input = std::string(input);
        sort_candidates_with_frequency(*engine_, rows, settings);
        engine_->input.clear();
        return show(rows);
    }
    // The code matters here: whether it equals the typed input decides if the word counts as an
    // exact match.
    static Candidate wubi(const char* text, const char* code, std::uint32_t frequency = 0) {
        return make_candidate(text, code, frequency, CandidateSource::code_table());
    }
    // A fixed code is enough, since learned words are matched by the typed input and the text: 泥
    // with code "x" still gets the score learned under "ni".
    static Candidate pinyin(const char* text, std::uint32_t frequency = 0) {
        return make_candidate(text, "x", frequency, CandidateSource::pinyin());
    }
};

// With nine uses 好 would rise if learning were on. The empty row and the second 好 in another row
// are there to show that no clearing up happens either.
TEST_F(RankingTest, LearningOffLeavesTheRowsAlone) {
    start(R"({"auto_learn": false})");
    learn("ni", "好", 9);
    const std::vector<CandidateRow> rows = {{"拼音", {pinyin("你", 1), pinyin("好", 2)}}, {"空", {}}, {"简拼", {pinyin("好")}}};
    EXPECT_THAT(ranked("ni", rows), ElementsAre("拼音:你 好", "空:", "简拼:好"));
    // Learning is switched back on, so the frequency switch alone has to keep the rows as they
    // are. The reload makes the running engine take the new configuration.
    configure(R"({"auto_learn": true, "frequency": {"enabled": false}})");
    reload_engine_config(*engine_);
    EXPECT_THAT(ranked("ni", rows), ElementsAre("拼音:你 好", "空:", "简拼:好")) << "the frequency switch too";
}

// 拟 with 3 uses and 妮 with 2 leave the later rows for the first, which then holds 你 泥 倪 拟 妮.
// Sorting puts the learned words first by score, 3, 2, 1, and the unlearned 你 and 倪 after them by
// weight, 9 before 8.
TEST_F(RankingTest, LearnedWordsRiseWithinAndAcrossRows) {
    start();
    learn("ni", "泥", 1);
    learn("ni", "拟", 3);
    learn("ni", "妮", 2);
    learn("li", "倪", 9);  // learned under another input: no score here
    const std::vector<CandidateRow> rows = {
        {"拼音", {pinyin("你", 9), pinyin("泥", 1), pinyin("倪", 8)}},
        {"[n↔l] li", {pinyin("拟"), pinyin("里", 5)}},
        {"简拼", {pinyin("妮")}},
    };
    EXPECT_THAT(ranked("ni", rows), ElementsAre("拼音:拟 妮 泥 你 倪", "[n↔l] li:里"))
        << "lifted to the first row, then sorted into place; the emptied row goes";
}

TEST_F(RankingTest, ThresholdsAndSwitches) {
    start();
    learn("ni", "泥", 1);
    learn("ni", "拟", 3);
    const std::vector<CandidateRow> rows = {{"拼音", {pinyin("你", 9), pinyin("泥")}}, {"简拼", {pinyin("拟")}}};
    RankSettings high;
    // A threshold is met when the score equals it. Here 泥 with 1 use misses 2 and 拟 with 3 misses
    // 4, so nothing moves.
    high.frequency.in_row_promotion.threshold = 2;
    high.frequency.cross_row_promotion.threshold = 4;
    EXPECT_THAT(ranked("ni", rows, high), ElementsAre("拼音:你 泥", "简拼:拟"));
    // Now 拟 with 3 is lifted, and as 3 also meets the in-row threshold of 2 it leads the row. 泥
    // stays unlearned in effect and follows 你 by weight.
    high.frequency.cross_row_promotion.threshold = 3;
    EXPECT_THAT(ranked("ni", rows, high), ElementsAre("拼音:拟 你 泥"));
    RankSettings no_cross;
    no_cross.frequency.cross_row_promotion.enabled = false;
    EXPECT_THAT(ranked("ni", rows, no_cross), ElementsAre("拼音:泥 你", "简拼:拟"));
    // The two switches are independent. 拟 may still change rows, but its score no longer ranks it,
    // so it ties with 泥 at weight 0 and stays behind it.
    RankSettings no_in_row;
    no_in_row.frequency.in_row_promotion.enabled = false;
    EXPECT_THAT(ranked("ni", rows, no_in_row), ElementsAre("拼音:你 泥 拟"))
        << "lifted to the end of the first row, then ranked like any word";
}

TEST_F(RankingTest, RecentOrderAndDecay) {
    start();
    // Ages are counted back from the present, so the decay case gives the same result whenever the
    // test runs.
    const std::uint64_t now = platform::unix_now_secs();
    const std::uint64_t day = 86400;
    // 泥 has more uses and 拟 the later one, so Count and Recent must disagree about which of them
    // leads.
    learn("ni", "泥", 9, now - 40 * day);
    learn("ni", "拟", 2, now - day);
    const std::vector<CandidateRow> rows = {{"拼音", {pinyin("你", 9), pinyin("泥"), pinyin("拟")}}};
    EXPECT_THAT(ranked("ni", rows), ElementsAre("拼音:泥 拟 你"));
    RankSettings recent;
    recent.frequency.order = FrequencyOrder::Recent;
    EXPECT_THAT(ranked("ni", rows, recent), ElementsAre("拼音:拟 泥 你"));
    RankSettings decay;
    // Forty days contain one full period of 30, while one day contains none, so 拟 keeps its 2
    // uses. 泥 falls back among the unlearned and lands behind 你, which has weight 9.
    decay.frequency.decay = DecayConfig{true, 30, 90, 1};  // one period: 9 becomes 0.9, below the minimum
    EXPECT_THAT(ranked("ni", rows, decay), ElementsAre("拼音:拟 你 泥"));
    RankSettings fixed;
    fixed.frequency.order = FrequencyOrder::Fixed;
    EXPECT_THAT(ranked("ni", rows, fixed), ElementsAre("拼音:泥 拟 你")) << "Fixed ranks like Count";
}

// 工 leads with weight 1 against 9000 for 戈, so its first-level rank does not come from the weight.
// 式 has the longer code "aa", and 啊 is pinyin although its code equals the input, so both fall
// into the last class and are ordered by weight, 800 before 5.
TEST_F(RankingTest, ExactWubiWordsKeepTheTableOrderUntilLearned) {
    start();
    const std::vector<CandidateRow> rows = {{"五笔86", {wubi("式样样", "a", 1), wubi("戈", "a", 9000), wubi("工", "a", 1),
                                                       wubi("式", "aa", 800), make_candidate("啊", "a", 5, CandidateSource::pinyin())}}};
    EXPECT_THAT(ranked("a", rows), ElementsAre("五笔86:工 式样样 戈 式 啊"))
        << "first-level, exact words in table order, then by length and weight";
    // A single use is enough to pass even the first-level word. The other words keep their order.
    learn("a", "戈", 1);
    EXPECT_THAT(ranked("a", rows), ElementsAre("五笔86:戈 工 式样样 式 啊"));
}

// 妮 leads as a name with weight 0, ahead of 泥 with five uses. 你, 尼 and 拟 tie on length and weight,
// so their order holds only if the sort is stable.
TEST_F(RankingTest, NamesFirstAndEqualsKeepTheirOrder) {
    start();
    learn("ni", "泥", 5);
    const std::vector<CandidateRow> rows = {
        {"👤 拼音", {pinyin("你", 3), pinyin("尼", 3), pinyin("泥"), make_candidate("妮", "ni", 0, CandidateSource::name_char()),
                   pinyin("拟", 3)}}};
    EXPECT_THAT(ranked("ni", rows), ElementsAre("👤 拼音:妮 泥 你 尼 拟"));
}

// Goes through the full lookup instead of hand-made rows, so it also covers the order of the
// steps: lifting a word into a row that already has it must be followed by removing the duplicate,
// and the emptied row must go.
TEST_F(RankingTest, GetCandidatesRanksTheRoadsRows) {
    start(R"({"input_mode": 3, "prefix_match_enabled": false})");
    EXPECT_THAT(shown("ni"), ElementsAre("拼音:你 你好 利好", "[n↔l] li:利好"));
    learn("ni", "利好", 2);
    EXPECT_THAT(shown("ni"), ElementsAre("拼音:利好 你 你好")) << "the copy in the fuzzy row moved up and went";
    EXPECT_THAT(shown("nihao"), ElementsAre("拼音:你好 尼豪", "[n↔l] lihao:利好")) << "learned under ni only";
}

}  // namespace
}  // namespace zelm
