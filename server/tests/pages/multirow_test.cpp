// The multi-row layout as a table of row sets and settings: which rows are shown, in
// which order, and how long rows spread over the granted window rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "multirow.h"

namespace zelm {
// This file's own helpers, apart from those of the other files of its test program,
// which is compiled as one translation unit.
namespace multirow_test {
namespace {

// A row of n candidates named <prefix>0, <prefix>1, ...
CandidateRow row(std::string label, std::size_t n, const std::string& prefix) {
    CandidateRow r{std::move(label), {}};
    for (std::size_t i = 0; i < n; ++i) {
        // Every candidate has a pinyin source, even in rows labelled 五笔, so the Wubi cases hold
        // only if the layout takes a row's kind from its label. The text carries the index, so w5
        // is the sixth candidate of its engine row.
        r.candidates.push_back(make_candidate(prefix + std::to_string(i), "c", 0, CandidateSource::pinyin()));
    }
    return r;
}

// "<source_row>/<first_index>:<first text>..<last text>" for each layout row.
std::vector<std::string> describe(const std::vector<LayoutRow>& layout) {
    std::vector<std::string> out;
    for (const LayoutRow& r : layout) {
        std::string s = std::to_string(r.source_row) + "/" + std::to_string(r.first_index) + ":";
        // front() and back() are undefined on an empty vector, so a row without candidates prints
        // its two indices alone, as in "2/0:".
        if (!r.candidates.empty()) s += r.candidates.front().text + ".." + r.candidates.back().text;
        out.push_back(s);
    }
    return out;
}

// Leaves all but the mode and the row budget at their defaults. The cases lean on those defaults:
// splitting on, Wubi as the primary, no automatic expansion.
MultirowSettings mixed(std::int32_t row_count) {
    MultirowSettings s;
    s.input_mode = InputMode::Mixed;
    s.candidate_row_count = row_count;
    return s;
}

// One table entry. `expected` holds the strings of `describe` in display order, so it checks which
// rows show, their order and where each was cut.
struct LayoutCase {
    const char* name;
    std::vector<CandidateRow> rows;
    std::size_t per_row;
    MultirowSettings settings;
    std::vector<std::string> expected;
};

TEST(Multirow, Cases) {
    // With splitting off the layout neither sorts, groups nor cuts: two rows labelled 拼音 both
    // show, and one of 12 candidates stays whole at width 5.
    MultirowSettings unsplit = mixed(4);
    unsplit.auto_split_rows = false;

    MultirowSettings pinyin_primary = mixed(1);
    pinyin_primary.primary = MixedModePrimary::Pinyin;

    // Three Wubi rows and one pinyin row use up the budget of 4 exactly. Twelve candidates at
    // width 5 become w0..w4, w5..w9 and w10..w11.
    MultirowSettings wubi_three = mixed(4);
    wubi_three.mixed.wubi_auto_expand = true;
    wubi_three.mixed.wubi_max_rows = 3;
    // Only one extra row is granted here, so the second Wubi row takes all seven remaining
    // candidates, w5..w11, although the width is 5. Nothing is lost; paging reaches the rest.
    MultirowSettings wubi_two = wubi_three;
    wubi_two.mixed.wubi_max_rows = 2;

    // A pinyin mode reads its own `pinyin` record, not `mixed`. The extra row it grants can go to
    // another engine row of the same group, not just to a further chunk of the first.
    MultirowSettings pinyin_mode = mixed(4);
    pinyin_mode.input_mode = InputMode::Pinyin;
    pinyin_mode.pinyin.auto_expand = true;
    pinyin_mode.pinyin.max_rows = 2;

    // Seven candidates take two rows at width 5 and the 五笔98 row takes a third, so one of the four
    // rows allowed stays unused.
    MultirowSettings wubi_mode = mixed(4);
    wubi_mode.input_mode = InputMode::Wubi86;
    wubi_mode.wubi.auto_expand = true;
    wubi_mode.wubi.max_rows = 4;
    // Differs from `wubi_mode` in this switch alone: the 五笔86 row then shows whole, and the 五笔98
    // row of the same group is not shown.
    MultirowSettings wubi_mode_no_expand = wubi_mode;
    wubi_mode_no_expand.wubi.auto_expand = false;

    // Expansion stays on with a limit of 3, so the budget alone withholds the extra rows. A budget
    // of 0 acts like 1 and hides no group.
    MultirowSettings budget_zero = wubi_three;
    budget_zero.candidate_row_count = 0;
    MultirowSettings budget_one = wubi_three;
    budget_one.candidate_row_count = 1;

    // The number before the slash remains the row's place in the input. "1/0" listed first
    // therefore means that the second input row was moved to the top.
    const std::vector<LayoutCase> cases = {
        {"no rows", {}, 5, mixed(4), {}},
        {"unsplit keeps every row as it came, long ones whole",
         {row("模糊", 2, "f"), row("拼音", 12, "p"), row("五笔86", 3, "w"), row("拼音", 1, "q")},
         5,
         unsplit,
         {"0/0:f0..f1", "1/0:p0..p11", "2/0:w0..w2", "3/0:q0..q0"}},
        {"Wubi primary puts the Wubi row first",
         {row("拼音", 2, "p"), row("五笔86", 2, "w")},
         5,
         mixed(1),
         {"1/0:w0..w1", "0/0:p0..p1"}},
        {"pinyin primary puts the pinyin row first",
         {row("五笔86", 2, "w"), row("拼音", 2, "p")},
         5,
         pinyin_primary,
         {"1/0:p0..p1", "0/0:w0..w1"}},
        {"two fuzzy rows are two groups", {row("模糊", 2, "f"), row("模糊", 2, "g")}, 5, mixed(1),
         {"0/0:f0..f1", "1/0:g0..g1"}},
        {"two pinyin rows share one group: only the first shows",
         {row("拼音", 2, "p"), row("全拼", 2, "q")},
         5,
         mixed(4),
         {"0/0:p0..p1"}},
        {"a granted extra row shows the second pinyin row",
         {row("拼音", 2, "p"), row("全拼", 2, "q")},
         5,
         pinyin_mode,
         {"0/0:p0..p1", "1/0:q0..q1"}},
        {"混打 counts as Wubi and 联想 as prefix",
         {row("联想", 1, "a"), row("拼音", 1, "p"), row("混打", 1, "m")},
         5,
         mixed(1),
         {"2/0:m0..m0", "1/0:p0..p0", "0/0:a0..a0"}},
        {"a Wubi label with an arrow stays Wubi",
         {row("模糊 zh→z", 1, "f"), row("五笔→", 1, "w")},
         5,
         mixed(1),
         {"1/0:w0..w0", "0/0:f0..f0"}},
        {"a row no tag matches sorts last",
         {row("提示", 1, "h"), row("简拼", 1, "j"), row("模糊", 1, "f")},
         5,
         mixed(1),
         {"2/0:f0..f0", "1/0:j0..j0", "0/0:h0..h0"}},
        {"a Wubi row spreads over three rows",
         {row("五笔86", 12, "w"), row("拼音", 5, "p")},
         5,
         wubi_three,
         {"0/0:w0..w4", "0/5:w5..w9", "0/10:w10..w11", "1/0:p0..p4"}},
        {"the last granted row takes the rest",
         {row("五笔86", 12, "w"), row("拼音", 5, "p")},
         5,
         wubi_two,
         {"0/0:w0..w4", "0/5:w5..w11", "1/0:p0..p4"}},
        {"candidate_row_count 0 grants no extra row",
         {row("五笔86", 12, "w"), row("拼音", 5, "p")},
         5,
         budget_zero,
         {"0/0:w0..w11", "1/0:p0..p4"}},
        {"candidate_row_count 1 grants no extra row",
         {row("五笔86", 12, "w"), row("拼音", 5, "p")},
         5,
         budget_one,
         {"0/0:w0..w11", "1/0:p0..p4"}},
        {"more groups than the budget: each keeps its row",
         {row("五笔86", 12, "w"), row("拼音", 5, "p"), row("模糊", 1, "f"), row("联想", 1, "a"), row("x", 1, "x")},
         5,
         wubi_three,
         {"0/0:w0..w11", "1/0:p0..p4", "2/0:f0..f0", "3/0:a0..a0", "4/0:x0..x0"}},
        {"a row that fits its page needs no split",
         {row("五笔86", 5, "w")},
         5,
         wubi_three,
         {"0/0:w0..w4"}},
        {"split rows stop at the row's end before the grant runs out",
         {row("五笔86", 7, "w"), row("五笔98", 3, "v")},
         5,
         wubi_mode,
         {"0/0:w0..w4", "0/5:w5..w6", "1/0:v0..v2"}},
        {"Wubi rows in a Wubi mode without auto expand show one row",
         {row("五笔86", 7, "w"), row("五笔98", 3, "v")},
         5,
         wubi_mode_no_expand,
         {"0/0:w0..w6"}},
        {"per_row 1 splits into single candidates",
         {row("五笔86", 3, "w")},
         1,
         wubi_three,
         {"0/0:w0..w0", "0/1:w1..w1", "0/2:w2..w2"}},
    };
    for (const LayoutCase& c : cases) {
        // EXPECT lets the loop run on after a mismatch, so one run reports all differing cases,
        // each by its name.
        EXPECT_EQ(describe(layout_multirow(c.rows, c.per_row, c.settings)), c.expected) << c.name;
    }
}

// The modes' own row settings: a pinyin mode never expands Wubi rows, a Wubi mode never
// expands pinyin rows, whatever their own records say.
TEST(Multirow, OnlyTheModesOwnKindsExpand) {
    // Both rows are longer than a page and both records below allow two rows, so the input mode is
    // all that decides which row is cut.
    const std::vector<CandidateRow> rows = {row("五笔86", 12, "w"), row("拼音", 12, "p")};
    MultirowSettings s = mixed(4);
    s.wubi = {true, 2};
    s.pinyin.auto_expand = true;
    s.pinyin.max_rows = 2;

    // The Wubi row stays whole with 12 candidates, while the pinyin row is cut into five and the
    // remaining seven.
    s.input_mode = InputMode::Pinyin;
    EXPECT_EQ(describe(layout_multirow(rows, 5, s)),
              (std::vector<std::string>{"0/0:w0..w11", "1/0:p0..p4", "1/5:p5..p11"}));
    // Shuangpin has no record of its own here: it follows the `pinyin` one and gives the same
    // layout.
    s.input_mode = InputMode::Shuangpin;
    EXPECT_EQ(describe(layout_multirow(rows, 5, s)),
              (std::vector<std::string>{"0/0:w0..w11", "1/0:p0..p4", "1/5:p5..p11"}));
    // The mode need not match the version in the label: Wubi98 expands a row labelled 五笔86 as
    // well.
    s.input_mode = InputMode::Wubi98;
    EXPECT_EQ(describe(layout_multirow(rows, 5, s)),
              (std::vector<std::string>{"0/0:w0..w4", "0/5:w5..w11", "1/0:p0..p11"}));
}

}  // namespace
}  // namespace multirow_test
}  // namespace zelm
