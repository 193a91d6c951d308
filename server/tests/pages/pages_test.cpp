// The candidate page: selection keys for each page width, the texts and labels, the shown
// list and what every key finds through it, paging, the row switch and the output script.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "candidate_pages.h"
#include "config/accessors.h"
#include "config/manager.h"
#include "glyphs.h"
#include "scratch_folder.h"

namespace zelm {
namespace {

// The text is the prefix plus the engine index, so p14 is index 14 of its row and a wrongly
// recorded index shows up as a wrong text.
CandidateRow row(std::string label, std::size_t n, const std::string& prefix,
                 CandidateSource source = CandidateSource::pinyin()) {
    CandidateRow r{std::move(label), {}};
    for (std::size_t i = 0; i < n; ++i) r.candidates.push_back(make_candidate(prefix + std::to_string(i), "c", 0, source));
    return r;
}

// Labels are switched off and the code is off by default, so a shown text is only key, dot and
// candidate, such as "1.p0".
PageSettings width(std::size_t per_row, bool minus_equal_paging = false) {
    PageSettings s;
    s.per_row = per_row;
    s.minus_equal_paging = minus_equal_paging;
    s.labels = {false, false, false, false, false, false};
    return s;
}

// Keeps display rows one to one with the engine's rows, so tests of keys and paging need not allow
// for sorting or cutting.
MultirowSettings unsplit() {
    MultirowSettings m;
    m.auto_split_rows = false;
    return m;
}

// The cast to char is enough because the selection keys are ASCII. A missing key reads "none",
// which matches no shown text, so an unexpected keyless candidate fails the comparison.
std::string key_text(const std::optional<char32_t>& k) { return k ? std::string(1, static_cast<char>(*k)) : "none"; }

TEST(Pages, PerRowHeldToOneToFifteen) {
    // The lower bound matters for 0 and for negative settings: a page must hold at least one
    // candidate, and page counts are worked out from this width.
    EXPECT_EQ(per_row_for(0), 1u);
    EXPECT_EQ(per_row_for(1), 1u);
    EXPECT_EQ(per_row_for(-3), 1u);
    EXPECT_EQ(per_row_for(9), 9u);
    EXPECT_EQ(per_row_for(20), 15u);
}

// Keys of every display row for page widths 5, 8 and 15, with "-"/"=" paging off and on.
TEST(Pages, SelectionKeysPerWidth) {
    struct Case {
        std::size_t per_row;
        bool minus_equal_paging;
        std::vector<std::string> expected;  // keys of each display row, "_" for none
    };
    // At widths 5 and 6 two neighbouring display rows form a pair sharing one run of keys, and the
    // next pair starts again at "1". At width 6 the second row gets 7 8 9 0 - =; with paging on,
    // "-" and "=" are taken away and its last two candidates have no key. From width 8 on, each
    // row starts at "1" by itself.
    const std::vector<Case> cases = {
        {5, false, {"12345", "67890", "12345", "67890"}},
        {5, true, {"12345", "67890", "12345", "67890"}},
        {6, false, {"123456", "7890-=", "123456", "7890-="}},
        {6, true, {"123456", "7890__", "123456", "7890__"}},
        {8, false, {"12345678", "12345678", "12345678", "12345678"}},
        {15, false, {"1234567890-=___", "1234567890-=___", "1234567890-=___", "1234567890-=___"}},
        {15, true, {"1234567890_____", "1234567890_____", "1234567890_____", "1234567890_____"}},
    };
    for (const Case& c : cases) {
        // Fifteen candidates equal the greatest width, so each row fills its page in all cases and
        // the count below is exactly rows times width.
        std::vector<CandidateRow> rows = {row("a", 15, "a"), row("b", 15, "b"), row("c", 15, "c"), row("d", 15, "d")};
        PageView view = build_page("x", rows, {}, width(c.per_row, c.minus_equal_paging), unsplit());
        std::vector<std::string> keys(rows.size());
        // Appending gives the keys from left to right only because the shown list runs in order of
        // position within each display row.
        for (const ShownCandidate& s : view.shown) keys[s.display_row] += s.key ? static_cast<char>(*s.key) : '_';
        EXPECT_EQ(keys, c.expected) << "per_row " << c.per_row << " paging " << c.minus_equal_paging;
        // Every candidate on the page is recorded, with or without a key.
        EXPECT_EQ(view.shown.size(), rows.size() * c.per_row);
    }
}

// Fault: candidates shown without a key were never recorded, so a highlight, Space or a
// select on them fell back to the raw input.
TEST(Pages, KeylessCandidatesAreRecordedAndKeysSkipThem) {
    // With paging on there are ten keys, 1 to 9 and 0, for fifteen places: positions 10 to 14 are
    // shown without one.
    std::vector<CandidateRow> rows = {row("拼音", 15, "p")};
    PageView view = build_page("x", rows, {}, width(15, true), unsplit());
    ASSERT_EQ(view.shown.size(), 15u);
    // This lookup goes by display row and position, not by key, so it also finds candidates that
    // no key reaches.
    auto at11 = shown_candidate_at(view.shown, 0, 11);
    ASSERT_TRUE(at11);
    EXPECT_EQ(at11->candidate_index, 11u);
    EXPECT_FALSE(at11->key);
    auto at14 = shown_candidate_at(view.shown, 0, 14);
    ASSERT_TRUE(at14);
    EXPECT_EQ(shown_source(*at14, rows)->text, "p14");
    // The position counts from 0, so 15 is one past the last of fifteen candidates and finds
    // nothing.
    EXPECT_FALSE(shown_candidate_at(view.shown, 0, 15));
    EXPECT_EQ(view.rows[0].candidates[10], "p10");
    EXPECT_EQ(view.rows[0].candidates[9], "0.p9");
    // "-" pages now: no candidate answers it, and none of the keyless ones answers a key.
    EXPECT_FALSE(shown_candidate_for_key(view.shown, U'-', 0, 15));
    EXPECT_FALSE(shown_candidate_for_key(view.shown, U'=', 0, 15));
    // "0" is the tenth key, so it stands for index 9, not index 0.
    auto zero = shown_candidate_for_key(view.shown, U'0', 0, 15);
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->candidate_index, 9u);
}

// Fault: the recorded index of a later chunk of a split row, or of a later page, must be
// its index in the engine's row, so that a key commits what it labels.
TEST(Pages, RecordedIndexOfSplitRowsAndLaterPages) {
    // A limit of 2 gives the Wubi row one extra display row. With the pinyin row that makes three,
    // within the budget of 4.
    MultirowSettings m;
    m.input_mode = InputMode::Mixed;
    m.candidate_row_count = 4;
    m.mixed.wubi_auto_expand = true;
    m.mixed.wubi_max_rows = 2;
    std::vector<CandidateRow> rows = {row("五笔86", 12, "w"), row("拼音", 8, "p")};
    // Display rows: w0..w4, w5..w11 (split), p0..p7. One page turn forward.
    std::vector<std::size_t> offsets;
    // Page offsets are kept per display row, not per engine row. The maxima must therefore come
    // from the same rows, width and settings that `build_page` gets below, or an offset would
    // apply to another chunk.
    std::vector<LayoutRow> layout = display_layout(rows, 5, m);
    ASSERT_EQ(layout.size(), 3u);
    // `false` turns forward. The empty offsets first grow to three zeros, then each row advances
    // up to its own maximum: the chunk of 5 has one page and stays at 0, while the chunks of 7 and
    // 8 have two pages and move to 1.
    ASSERT_TRUE(turn_pages(offsets, page_maxima(layout, 5), false));
    EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 1, 1}));

    PageView view = build_page("x", rows, offsets, width(5), m);
    ASSERT_EQ(view.rows.size(), 3u);
    EXPECT_EQ(view.rows[0].candidates, (std::vector<std::string>{"1.w0", "2.w1", "3.w2", "4.w3", "5.w4"}));
    // This chunk starts at engine index 5 and is one page of 5 further on, so it shows indices 10
    // and 11. Its keys begin at "6" because it is the second row of its pair.
    EXPECT_EQ(view.rows[1].candidates, (std::vector<std::string>{"6.w10", "7.w11"}));
    EXPECT_EQ(view.rows[2].candidates, (std::vector<std::string>{"1.p5", "2.p6", "3.p7"}));
    // The display row and position find what the user sees; `shown_source` follows the recorded
    // engine indices. Comparing the two catches a key that would commit a different candidate from
    // the one beside it.
    for (const ShownCandidate& s : view.shown) {
        const std::string& shown_text = view.rows[s.display_row].candidates[s.position];
        EXPECT_EQ(shown_text, key_text(s.key) + "." + shown_source(s, rows)->text) << "each key commits what it labels";
    }
    // The active row is 0, but "7" belongs to row 1 of the same pair. The engine index is 5 for
    // the chunk, plus 5 for the page, plus 1 for the position: 11.
    auto seven = shown_candidate_for_key(view.shown, U'7', 0, 5);
    ASSERT_TRUE(seven);
    EXPECT_EQ(seven->row_index, 0u);
    EXPECT_EQ(seven->candidate_index, 11u);
    // Row 2 is a group of its own (the next pair): its "1" is p5.
    auto one = shown_candidate_for_key(view.shown, U'1', 2, 5);
    ASSERT_TRUE(one);
    EXPECT_EQ(shown_source(*one, rows)->text, "p5");
}

// Candidates no font draws are left out: the recorded indices go back to the engine's rows.
class CoverageNone final : public FontContext {
public:
    bool refreshed() const override { return false; }
    // No family counts as installed, so a rare character finds no font to draw it, while common
    // text is kept without asking.
    bool has_family(std::string_view) override { return false; }
    bool family_has_char(std::string_view, char32_t) override { return false; }
};

TEST(Pages, RecordedIndexThroughTheRareFontFilter) {
    // Verdicts are cached by character and outlive a test. They are cleared here so that an
    // earlier one cannot answer in place of this font context, and again afterwards so that these
    // negative ones do not reach later tests.
    clear_coverage_cache_for_tests();
    // The opener must return a context: null would mean that there is no font system, and then
    // nothing is left out.
    set_font_context_opener_for_tests([](bool) -> std::unique_ptr<FontContext> { return std::make_unique<CoverageNone>(); });
    std::vector<CandidateRow> rows = {row("拼音", 3, "p"), row("模糊", 0, "f"), row("简拼", 4, "j")};
    rows[0].candidates[0].text = "\xE3\x90\x80";  // U+3400, drawn by no font here
    // This is the only candidate of the middle row, so the filter removes the whole row and the
    // display rows after it move up by one.
    rows[1].candidates.push_back(make_candidate("\xE3\x90\x81", "c", 0, CandidateSource::pinyin()));  // U+3401
    rows[2].candidates[1].text = "\xE3\x90\x82";  // U+3402

    PageView view = build_page("x", rows, {}, width(8), unsplit());
    // The usual opener is restored before the checks, because a failing ASSERT leaves the test at
    // once and would skip a later restore.
    set_font_context_opener_for_tests(nullptr);
    clear_coverage_cache_for_tests();

    EXPECT_TRUE(view.rare_font_hint);
    ASSERT_EQ(view.rows.size(), 2u) << "the fuzzy row lost every candidate";
    EXPECT_EQ(view.rows[0].candidates, (std::vector<std::string>{"1.p1", "2.p2"}));
    // Keys are given after the filter: j1 is gone, yet the keys run 1, 2, 3 without a gap.
    EXPECT_EQ(view.rows[1].candidates, (std::vector<std::string>{"1.j0", "2.j2", "3.j3"}));
    for (const ShownCandidate& s : view.shown) {
        EXPECT_EQ(view.rows[s.display_row].candidates[s.position], key_text(s.key) + "." + shown_source(s, rows)->text);
    }
    // The shown list is p1, p2, j0, j2, so entry 3 is j2. On screen it sits in display row 1 at
    // position 1, but it must be recorded as engine row 2, index 2, or committing it would pick
    // another candidate.
    EXPECT_EQ(view.shown[3].row_index, 2u);
    EXPECT_EQ(view.shown[3].candidate_index, 2u);
    ASSERT_TRUE(view.page_candidates);
    EXPECT_EQ(view.page_candidates->size(), 2u) << "the first shown row's page";
}

TEST(Pages, NoMatchHintHasNoKeyAndIsNotRecorded) {
    CandidateRow r{"提示", {make_candidate("无匹配「xq」", "xq", 0, CandidateSource::code_table())}};
    PageView plain = build_page("xq", {r}, {}, width(5), unsplit());
    EXPECT_EQ(plain.rows[0].candidates, (std::vector<std::string>{"无匹配「xq」"}));
    // The hint is only a message. Leaving it out of the shown list means that neither a key nor
    // the highlight can find it as a candidate.
    EXPECT_TRUE(plain.shown.empty());
    r.candidates[0].comment = "试试拼音";
    PageView with_comment = build_page("xq", {r}, {}, width(5), unsplit());
    // A hint joins its comment with " - ", unlike ordinary candidates, whose comment follows after
    // a space or inside the brackets.
    EXPECT_EQ(with_comment.rows[0].candidates, (std::vector<std::string>{"无匹配「xq」 - 试试拼音"}));
}

TEST(Pages, CandidateTexts) {
    auto cand = [](std::string text, std::string code, std::optional<std::string> comment, CandidateSource src) {
        Candidate c = make_candidate(text, code, 0, src);
        c.comment = std::move(comment);
        return c;
    };
    PageSettings on = width(5);
    on.show_code = true;
    // Two switches govern the rest of the code, one for Wubi candidates and one for all others,
    // and neither affects the other. `show_code` stands above both.
    PageSettings wubi_rest_off = on;
    wubi_rest_off.show_remaining_wubi = false;
    PageSettings rest_off = on;
    rest_off.show_remaining = false;
    PageSettings off = width(5);

    struct Case {
        const char* name;
        Candidate c;
        std::optional<char32_t> key;
        const char* input;
        PageSettings settings;
        const char* expected;
    };
    const CandidateSource wubi = CandidateSource::code_table();
    const CandidateSource py = CandidateSource::pinyin();
    // The rest is the code without the typed input: "aaa" after "a" leaves "aa", in brackets for
    // Wubi, and "zhongguo" after "zhong" leaves "guo", set directly after the text. A space
    // decides what a comment is: without one it replaces the rest and needs the code on; with one
    // it is a remark that shows either way.
    const std::vector<Case> cases = {
        {"key and text", cand("工", "a", {}, wubi), U'1', "a", off, "1.工"},
        {"no key", cand("工", "a", {}, wubi), {}, "a", off, "工"},
        {"Wubi rest in brackets", cand("式", "aaa", {}, wubi), U'2', "a", on, "2.式[aa]"},
        {"pinyin rest directly", cand("中国", "zhongguo", {}, py), U'1', "zhong", on, "1.中国guo"},
        {"nothing left, nothing added", cand("中", "zhong", {}, py), U'1', "zhong", on, "1.中"},
        {"a code not starting with the input shows whole", cand("工", "aaaa", {}, wubi), U'1', "x", on, "1.工[aaaa]"},
        {"a comment without a space is the rest", cand("工", "aaaa", "gong", wubi), U'1', "a", on, "1.工[gong]"},
        {"a comment with a space follows after one space", cand("工", "aaaa", "a b", wubi), U'1', "a", on,
         "1.工[aaa] a b"},
        {"a comment with a space shows with the code off", cand("工", "aaaa", "a b", wubi), U'1', "a", off, "1.工 a b"},
        {"a comment without a space needs the code on", cand("工", "aaaa", "gong", wubi), U'1', "a", off, "1.工"},
        {"Wubi rest switched off", cand("式", "aaa", {}, wubi), U'2', "a", wubi_rest_off, "2.式"},
        {"Wubi rest on while the other is off", cand("式", "aaa", {}, wubi), U'2', "a", rest_off, "2.式[aa]"},
        {"other rest switched off", cand("中国", "zhongguo", {}, py), U'1', "zhong", rest_off, "1.中国"},
        {"no code, no rest", cand("，", "", {}, CandidateSource::sentence()), U'3', "a", on, "3.，"},
    };
    for (const Case& c : cases) EXPECT_EQ(candidate_text(c.c, c.key, c.input, c.settings), c.expected) << c.name;
}

TEST(Pages, RowLabels) {
    struct Case {
        const char* label;
        LabelDisplayConfig sw;  // candidate_label, input_mode, fuzzy_type, name_mode_icon, row_number, prefix_label
        const char* expected;
    };
    const LabelDisplayConfig defaults;  // input mode, fuzzy type and prefix labels on
    const LabelDisplayConfig none{false, false, false, false, false, false};
    const LabelDisplayConfig all{true, true, true, true, true, true};
    const LabelDisplayConfig no_prefix{false, true, true, false, false, false};
    const LabelDisplayConfig no_fuzzy{false, true, false, false, false, false};
    // A fuzzy label shows only its first pair, and one without a left side, such as "→z", falls
    // back to 模糊音. With prefix labels off, "简拼 拼音" falls through to 拼音. The number after 续 gives
    // the row number, 1 when there is none, and the parts that are switched on are joined by " ·
    // ".
    const std::vector<Case> cases = {
        {"五笔86", defaults, "五笔86"},
        {"五笔98", defaults, "五笔98"},
        {"五笔86+98", defaults, "五笔86"},
        {"全拼", defaults, "全拼"},
        {"拼音", defaults, "拼音"},
        {"双拼 小鹤", defaults, "双拼"},
        {"简拼", defaults, "简拼"},
        {"联想", defaults, "联想"},
        {"联想", no_prefix, ""},
        {"简拼 拼音", no_prefix, "拼音"},
        {"模糊 zh→z", defaults, "zh→z"},
        {"模糊 an↔ang en→eng", defaults, "an↔ang"},
        {"模糊 zh→z", no_fuzzy, ""},
        {"模糊", defaults, "模糊音"},
        {"模糊 →z", defaults, "模糊音"},
        {"模糊", no_fuzzy, ""},
        {"全拼", none, ""},
        {"拼音 👤(续2)", all, "候选 · 拼音 · 👤 · 第2排"},
        {"五笔86", all, "候选 · 五笔86 · 第1排"},
        {"提示", defaults, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(row_label(c.label, c.sw), c.expected) << c.label;
}

TEST(Pages, RowsPageTogetherAndStopAtTheirLastPage) {
    // Twelve candidates at width 5 fill three pages, so the last page is 2; six fill two, so it is
    // 1. The empty row is there because an unsigned size minus one would wrap around.
    std::vector<LayoutRow> layout = {{"a", std::vector<Candidate>(12), 0, 0}, {"b", std::vector<Candidate>(6), 1, 0},
                                     {"c", {}, 2, 0}};
    std::vector<std::size_t> maxima = page_maxima(layout, 5);
    EXPECT_EQ(maxima, (std::vector<std::size_t>{2, 1, 0})) << "an empty row has page maximum 0";
    std::vector<std::size_t> offsets = {7, 7, 7, 7};  // stale, from more rows
    // `true` turns back. The fourth offset is cut off because there are three rows, and the others
    // go down by one without first being held to their maxima: 7 becomes 6, not 1. `build_page`
    // copes with offsets that lie too far on.
    EXPECT_TRUE(turn_pages(offsets, maxima, true));
    EXPECT_EQ(offsets, (std::vector<std::size_t>{6, 6, 6}));
    offsets.clear();
    // The result tells whether any row moved. The offsets are still brought to one per row when it
    // is false.
    EXPECT_FALSE(turn_pages(offsets, maxima, true)) << "back on the first page";
    EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 0, 0}));
    EXPECT_TRUE(turn_pages(offsets, maxima, false));
    // The turn succeeds as long as one row can move; the empty row simply stays at 0.
    EXPECT_EQ(offsets, (std::vector<std::size_t>{1, 1, 0}));
    EXPECT_TRUE(turn_pages(offsets, maxima, false));
    EXPECT_EQ(offsets, (std::vector<std::size_t>{2, 1, 0}));
    EXPECT_FALSE(turn_pages(offsets, maxima, false)) << "forward on the last page";
    EXPECT_EQ(offsets, (std::vector<std::size_t>{2, 1, 0}));
    EXPECT_TRUE(turn_pages(offsets, maxima, true));
    // Each row steps back from its own page, so the second row, which had stopped at page 1, is on
    // its first page again while the first row is still on page 1.
    EXPECT_EQ(offsets, (std::vector<std::size_t>{1, 0, 0}));
}

TEST(Pages, PageBeyondARowsEndShowsItsLastPage) {
    std::vector<CandidateRow> rows = {row("a", 12, "a"), row("b", 3, "b")};
    // At width 8 the last page of 12 candidates is 1 and that of 3 candidates is 0, so an offset
    // of 2 is held to a different page in each row.
    PageView view = build_page("x", rows, {2, 2}, width(8), unsplit());
    EXPECT_EQ(view.rows[0].candidates, (std::vector<std::string>{"1.a8", "2.a9", "3.a10", "4.a11"}));
    EXPECT_EQ(view.rows[1].candidates, (std::vector<std::string>{"1.b0", "2.b1", "3.b2"}));
    ASSERT_TRUE(view.page_candidates);
    EXPECT_EQ(view.page_candidates->size(), 4u);
    EXPECT_EQ(view.page_candidates->front().text, "a8");
    // Without rows there is no page at all, which is an empty optional and not an empty list.
    EXPECT_FALSE(build_page("x", {}, {}, width(8), unsplit()).page_candidates);
}

TEST(Pages, NextRowIndex) {
    struct Case {
        std::size_t rows, per_row, current;
        std::optional<std::size_t> expected;
    };
    // The switch moves between groups, not rows. At width 5 rows 0 and 1 are a pair, so both lead
    // to row 2, and row 2 wraps to 0. Two rows at width 5 are a single group, which leaves nowhere
    // to go; at width 9 the same two rows are two groups.
    const std::vector<Case> cases = {
        {0, 5, 0, std::nullopt}, {1, 9, 0, std::nullopt}, {2, 5, 0, std::nullopt}, {2, 9, 0, 1u},
        {2, 9, 1, 0u},           {3, 5, 0, 2u},           {3, 5, 1, 2u},           {3, 5, 2, 0u},
        {4, 6, 2, 0u},           {5, 5, 3, 4u},           {5, 5, 4, 0u},           {3, 7, 2, 0u},
        {4, 15, 1, 2u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(next_row_index(c.rows, c.per_row, c.current), c.expected)
            << c.rows << " rows, per_row " << c.per_row << ", row " << c.current;
    }
}

TEST(Pages, ShownCandidatesUnique) {
    // Both rows use the prefix "w", so w0 exists twice under different engine indices. Uniqueness
    // is judged by text, not by index.
    std::vector<CandidateRow> rows = {row("五笔86", 2, "w"), row("五笔98", 1, "w")};
    // An empty list is not unique: there would be nothing to commit.
    EXPECT_FALSE(shown_candidates_unique({}, rows));
    std::vector<ShownCandidate> same = {{0, 0, 0, 0, U'1'}, {1, 1, 0, 0, U'1'}};
    EXPECT_TRUE(shown_candidates_unique(same, rows)) << "w0 twice";
    std::vector<ShownCandidate> two = {{0, 0, 0, 0, U'1'}, {0, 0, 1, 1, U'2'}};
    EXPECT_FALSE(shown_candidates_unique(two, rows));
    // The second entry points at engine row 5 of two. It makes the answer false; passing over it
    // would leave w0 alone and wrongly give true.
    std::vector<ShownCandidate> outside = {{0, 0, 0, 0, U'1'}, {0, 5, 0, 1, U'2'}};
    EXPECT_FALSE(shown_candidates_unique(outside, rows));
}

TEST(Pages, KeyLookupStaysInTheActiveGroup) {
    std::vector<CandidateRow> rows = {row("a", 5, "a"), row("b", 5, "b"), row("c", 5, "c")};
    PageView narrow = build_page("x", rows, {}, width(5), unsplit());
    // Rows 0 and 1 are one group: "7" is b1 from either of them; row 2 answers only "1".."5".
    for (std::size_t active : {0u, 1u}) {
        auto k = shown_candidate_for_key(narrow.shown, U'7', active, 5);
        ASSERT_TRUE(k);
        EXPECT_EQ(shown_source(*k, rows)->text, "b1");
    }
    EXPECT_FALSE(shown_candidate_for_key(narrow.shown, U'7', 2, 5));
    EXPECT_EQ(shown_source(*shown_candidate_for_key(narrow.shown, U'1', 2, 5), rows)->text, "c0");
    // U+0131 has the same low byte as "1", so a lookup that narrowed the key to a char before
    // comparing would find a candidate here.
    EXPECT_FALSE(shown_candidate_for_key(narrow.shown, U'1' + 0x100, 0, 5)) << "keys beyond ASCII";

    PageView wide = build_page("x", rows, {}, width(8), unsplit());
    // At width 8 each row is its own group, so "2" means b1 from row 1, although a1 carries the
    // same key.
    EXPECT_EQ(shown_source(*shown_candidate_for_key(wide.shown, U'2', 1, 8), rows)->text, "b1");
    // The highlight counts within the active row only.
    EXPECT_EQ(shown_source(*shown_candidate_at(wide.shown, 1, 0), rows)->text, "b0");
    EXPECT_EQ(shown_source(*shown_candidate_at(wide.shown, 2, 4), rows)->text, "c4");
    EXPECT_FALSE(shown_candidate_at(wide.shown, 3, 0));
}

class PagesConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The configuration is shared by the whole process, so whatever an earlier test left is
        // dropped before `init` is pointed at this fixture's own folder. A failed ASSERT here
        // keeps the test body from running.
        config::reset_for_tests();
        ASSERT_TRUE(config::init(scratch_.path() / "appdata" / "Zelm"));
    }
    // TearDown runs before the fixture's members are destroyed, so the configuration is let go
    // while `scratch_` still exists.
    void TearDown() override { config::reset_for_tests(); }
    testing::ScratchFolder scratch_{"pages"};
};

TEST_F(PagesConfigTest, OutputScript) {
    EXPECT_EQ(to_output_script("后来发现"), "后来发现");
    // The conversion follows the stored setting from the next call on. 后 and 发 each have two
    // traditional forms; these words need 後 and 發. Text without Chinese characters passes through
    // unchanged.
    ASSERT_TRUE(set_output_traditional(true));
    EXPECT_EQ(to_output_script("后来发现"), "後來發現");
    EXPECT_EQ(to_output_script("abc"), "abc");
}

TEST_F(PagesConfigTest, SettingsComeFromTheConfiguration) {
    // A count out of range is accepted, not refused, and the page settings still come out within 1
    // to 15: 20 reads back as 15 and 0 as 1.
    ASSERT_TRUE(set_candidate_count(20));
    ASSERT_TRUE(set_minus_equal_paging(true));
    PageSettings s = read_page_settings();
    EXPECT_EQ(s.per_row, 15u);
    EXPECT_TRUE(s.minus_equal_paging);
    ASSERT_TRUE(set_candidate_count(0));
    EXPECT_EQ(read_page_settings().per_row, 1u);
}

}  // namespace
}  // namespace zelm
