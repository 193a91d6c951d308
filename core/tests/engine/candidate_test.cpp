/*
 * Checks how prefix matches and candidates are built and how one becomes the other. A match is
 * made from a word, its stored code and the typed input, and its `remaining` is what the code has
 * left after the typed bytes. prefix_match_to_candidate then carries text, code and frequency
 * over, turns the kind into a source and, when asked, shows the remaining code as the comment. The
 * functions are called directly, with no engine or store behind them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "input/prefix_match.h"
#include "records/candidate.h"
#include "util/utf8.h"

namespace zelm {
namespace {

TEST(MakeCandidate, CopiesFieldsAndHasNoComment) {
    Candidate c = make_candidate("你好", "wqvbxx", 88, CandidateSource::code_table());
    EXPECT_EQ(c.text, "你好");
    EXPECT_EQ(c.code, "wqvbxx");
    EXPECT_EQ(c.frequency, 88u);
    EXPECT_FALSE(c.comment.has_value());  // even with a code longer than anything typed
    EXPECT_TRUE(c.source.is(CandidateSource::Kind::CodeTable));
}

TEST(CandidateSource, KindNumbersAndLabel) {
    EXPECT_EQ(CandidateSource::code_table().number(), 0);
    EXPECT_EQ(CandidateSource::pinyin().number(), 1);
    EXPECT_EQ(CandidateSource::labelled("x").number(), 2);
    EXPECT_EQ(CandidateSource::name_char().number(), 3);
    EXPECT_EQ(CandidateSource::sentence().number(), 4);
    EXPECT_EQ(CandidateSource::url().number(), 5);
    CandidateSource a = CandidateSource::labelled("模糊");
    CandidateSource copy = a;
    EXPECT_EQ(copy.label, "模糊");
    // Equality takes in the label: both sources here have kind number 2 and still differ.
    EXPECT_NE(CandidateSource::labelled("甲"), CandidateSource::labelled("乙"));
}

TEST(SaturatingFrequency, ClampsScores) {
    struct Case {
        double score;
        std::uint32_t weight;
    };
    // The fraction is cut off, not rounded, so 12.9 gives 12, while negative scores and NaN give
    // 0. 4294967295 is the largest 32-bit value and passes unchanged; anything above it stops
    // there. A bare cast of NaN or of an out-of-range double to uint32_t would be undefined
    // behaviour.
    const Case cases[] = {
        {-1.0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {0.0, 0},
        {12.9, 12},
        {4294967295.0, 4294967295u},
        {4294967296.0, 4294967295u},
        {1e30, 4294967295u},
        {std::numeric_limits<double>::infinity(), 4294967295u},
    };
    for (const Case& c : cases) EXPECT_EQ(saturating_frequency(c.score), c.weight) << c.score;
}

TEST(NewPrefixMatch, RemainingIsTheCodeAfterTheTypedBytes) {
    struct Case {
        std::string_view code;
        std::string_view typed;
        std::string_view remaining;
    };
    // The typed length is capped at the length of the code: five typed bytes against the four of
    // "wqvb" leave an empty rest, not an out-of-range cut.
    const Case cases[] = {
        {"wqvb", "wq", "vb"},
        {"wqvb", "wqvb", ""},
        {"wqvb", "wqvbx", ""},  // typed longer than the code
        {"wqvb", "", "wqvb"},
        {"", "", ""},
        {"nihao", "ni", "hao"},
        // Only the length of the typed input counts.
        {"abcd", "xy", "cd"},
    };
    std::uint64_t index = 0;
    for (const Case& c : cases) {
        PrefixMatch m = new_prefix_match("词", c.code, c.typed, PREFIX_KIND_PINYIN, 7, index);
        EXPECT_EQ(m.remaining, c.remaining) << c.code << " / " << c.typed;
        EXPECT_EQ(m.code, c.code);
        EXPECT_EQ(m.text, "词");
        EXPECT_EQ(m.kind, PREFIX_KIND_PINYIN);
        EXPECT_EQ(m.frequency, 7u);
        EXPECT_EQ(m.index, index);
        EXPECT_EQ(m.use_count, 0u);
        EXPECT_FALSE(m.comment.has_value());
        ++index;
    }
}

TEST(NewPrefixMatch, RemainingIsCutOnACharacterBoundary) {
    struct Case {
        std::string_view code;
        std::size_t typed_len;
        std::string_view remaining;
    };
    // In "ni好" the character 好 fills bytes 2 to 4, so a cut at 3 or 4 moves back to 2 and keeps it
    // whole, while 5 is the end of the code. Malformed bytes don't pull the cut back: with
    // "ab\xe5\xa5" a cut at 3 stays at 3 and leaves one bad byte, hence one U+FFFD, where a cut at
    // 2 leaves two.
    const Case cases[] = {
        {"ni好", 2, "好"},
        {"ni好", 3, "好"},        // inside 好: the character stays whole
        {"ni好", 4, "好"},
        {"ni好", 5, ""},
        {"好a", 1, "好a"},
        {"好a", 3, "a"},
        {"ab\xff" "cd", 2, "\xef\xbf\xbd" "cd"},  // a malformed byte comes out as U+FFFD
        {"ab\xe5\xa5", 2, "\xef\xbf\xbd\xef\xbf\xbd"},  // a cut-short character in the code
        {"ab\xe5\xa5", 3, "\xef\xbf\xbd"},
    };
    for (const Case& c : cases) {
        // Filler is enough here, since the cut depends on the typed length alone.
        const std::string typed(c.typed_len, 'x');
        PrefixMatch m = new_prefix_match_with_code("词", c.code, typed, PREFIX_KIND_WUBI, 0, 0);
        EXPECT_EQ(m.remaining, c.remaining) << c.code << " / " << c.typed_len;
        EXPECT_TRUE(utf8::valid(m.remaining));
        EXPECT_EQ(m.code, c.code);  // the code itself is kept as stored
    }
}

TEST(NewPrefixMatch, ThreeFormsAgree) {
    const std::string code = "zhongguo";
    PrefixMatch a = new_prefix_match("中国", code, "zhong", PREFIX_KIND_JIANPIN, 3, 9);
    PrefixMatch b = prefix_match_from_candidate("中国", code, "zhong", PREFIX_KIND_JIANPIN, 3, 9);
    PrefixMatch c = new_prefix_match_with_code("中国", code, "zhong", PREFIX_KIND_JIANPIN, 3, 9);
    // Compares whole matches, so a field that one form fills differently fails here even if
    // `remaining` agrees.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(a.remaining, "guo");
}

TEST(PrefixMatchToCandidate, KindsAndRemainingComment) {
    struct Case {
        std::uint32_t kind;
        CandidateSource source;
    };
    const Case cases[] = {
        {PREFIX_KIND_WUBI, CandidateSource::code_table()},
        {PREFIX_KIND_PINYIN, CandidateSource::pinyin()},
        {PREFIX_KIND_FUZZY, CandidateSource::labelled("模糊")},
        {PREFIX_KIND_SENTENCE, CandidateSource::sentence()},
        {PREFIX_KIND_JIANPIN, CandidateSource::pinyin()},
    };
    for (const Case& c : cases) {
        PrefixMatch m = new_prefix_match("中国", "zhongguo", "zhong", c.kind, 42, 0);
        // Differs from the frequency of 42 so that the check below shows which of the two numbers
        // the candidate takes.
        m.use_count = 5;
        Candidate shown = prefix_match_to_candidate(m, true);
        EXPECT_EQ(shown.source, c.source) << c.kind;
        EXPECT_EQ(shown.text, "中国");
        EXPECT_EQ(shown.code, "zhongguo");
        EXPECT_EQ(shown.frequency, 42u);
        EXPECT_EQ(shown.comment, std::optional<std::string>("guo"));
        EXPECT_FALSE(prefix_match_to_candidate(m, false).comment.has_value());
    }
    // Nothing left to type: no comment even with the setting on.
    PrefixMatch whole = new_prefix_match("中", "zhong", "zhong", PREFIX_KIND_FUZZY, 1, 0);
    EXPECT_FALSE(prefix_match_to_candidate(whole, true).comment.has_value());
}

}  // namespace
}  // namespace zelm
