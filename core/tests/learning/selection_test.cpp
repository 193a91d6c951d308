// Choosing a candidate: from the rows that were shown, never the no-match hint, and what
// the choice leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/learning_fixture.h"

namespace zelm {
namespace {

using testing::LearningTest;

struct HintCase {
    const char* name;
    std::string text;
    std::string code;
    bool hint;
};

class NoMatchHint : public ::testing::TestWithParam<HintCase> {};

// The hint is recognised by its whole text, 无匹配「code」, built around the candidate's own code. A
// text naming abcde under the code abcd fails, and so does one without the closing bracket, so a
// word that merely starts with 无匹配 is still an ordinary candidate.
TEST_P(NoMatchHint, IsTheHintTextOverItsOwnCode) {
    const auto& c = GetParam();
    Candidate candidate = make_candidate(c.text, c.code, 0, CandidateSource::code_table());
    EXPECT_EQ(is_no_match_hint(candidate), c.hint);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoMatchHint,
                         ::testing::Values(HintCase{"hint", "无匹配「abcde」", "abcde", true},
                                           HintCase{"hint_of_pinyin", "无匹配「nihaoq」", "nihaoq", true},
                                           HintCase{"a_word_that_starts_alike", "无匹配", "wu", false},
                                           HintCase{"another_code", "无匹配「abcde」", "abcd", false},
                                           HintCase{"cut_short", "无匹配「abcde", "abcde", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LearningTest, APlaceOutsideTheRowsChoosesNothing) {
    fill_tables();
    Engine& e = open_configured(R"({"input_mode": 0})");
    const auto rows = push_input_char(e, U'k');
    // Rows and places count from 0, so the row count itself is the first row out of range, and the
    // size of a row's candidate list is its first place out of range.
    const std::size_t row_count = rows.size();
    EXPECT_FALSE(select_candidate(e, row_count, 0));
    if (row_count > 0) {
        EXPECT_FALSE(select_candidate(e, 0, rows[0].candidates.size()));
    }
    EXPECT_EQ(e.input, "k") << "the input stays";
    EXPECT_EQ(e.commit_count, 0u);
    EXPECT_FALSE(e.last_word);
}

TEST_F(LearningTest, TheRowsShownWinOverAReloadBeforeTheChoice) {
    fill_tables();
    Engine& e = open_configured(R"({"input_mode": 0})");
    std::vector<CandidateRow> rows;
    // Each key's answer replaces the one before, so after the loop rows holds the answer to the
    // full code wqvb.
    for (char32_t c : std::u32string(U"wqvb")) rows = push_input_char(e, c);
    ASSERT_FALSE(rows.empty());
    ASSERT_EQ(rows[0].candidates.at(0).text, "你好");
    // In pinyin mode the same keys find nothing: worked out anew, the place would hold the
    // no-match hint.
    reconfigure(R"({"input_mode": 3})");
    // The place is read from the rows kept at the last key, not from the new mode. The choice then
    // runs as a full commit: input emptied, last word set, one commit counted.
    EXPECT_EQ(select_candidate(e, 0, 0), "你好");
    EXPECT_TRUE(e.input.empty());
    EXPECT_EQ(e.last_word, "你好");
    EXPECT_EQ(e.commit_count, 1u);
}

TEST_F(LearningTest, TheNoMatchHintIsNoChoice) {
    fill_tables();
    Engine& e = open_configured(R"({"input_mode": 0})");
    std::vector<CandidateRow> rows;
    for (char32_t c : std::u32string(U"zzzz")) rows = push_input_char(e, c);
    ASSERT_EQ(rows.size(), 1u);
    // The refusal below proves something only if place 0, 0 really holds the hint, so the test
    // stops here otherwise.
    ASSERT_TRUE(is_no_match_hint(rows[0].candidates.at(0)));
    EXPECT_FALSE(select_candidate(e, 0, 0));
    EXPECT_EQ(e.input, "zzzz");
    EXPECT_EQ(e.commit_count, 0u);
    EXPECT_FALSE(e.last_word);
    // Let the writer finish before reading the store; a count that is merely late would otherwise
    // pass for one that was never sent.
    wait_writer();
    EXPECT_FALSE(stored_frequency(rows[0].candidates[0].text)) << "nothing learned";
}

// 人 followed 中国 once, then 中国 is committed again in a new composition: the
// association row of the empty input offers 人.
void commit_after_a_known_pair(Engine& e) {
    learn_committed_word(e, "khlg", "中国", true);
    learn_committed_word(e, "wwww", "人", true);
    // The learned pair has to be out of the writer's queue before the rows that depend on it are
    // asked for.
    flush_learn_writer(e.learn_sender);
    // Dropping the context here keeps the next 中国 from being learned as a word that follows 人.
    clear_composition(e);
    learn_committed_word(e, "khlg", "中国", true);
}

TEST_F(LearningTest, ChoosingAnAssociationCommitsItWithAnEmptyCode) {
    fill_tables();
    Engine& e = open_configured(R"({"input_mode": 0})");
    commit_after_a_known_pair(e);
    const auto rows = get_candidates(e);
    ASSERT_FALSE(rows.empty());
    ASSERT_FALSE(rows[0].candidates.empty());
    ASSERT_EQ(rows[0].candidates[0].text, "人");

    // The helper has already made commits of its own, so the test compares with the count at this
    // point.
    const auto before = e.commit_count;
    EXPECT_EQ(select_candidate(e, 0, 0), "人");
    EXPECT_EQ(e.commit_count, before + 1);
    EXPECT_EQ(e.last_word, "人");
    // A chosen association shifts the history like a typed word: 中国 moves from last word to
    // previous word.
    EXPECT_EQ(e.previous_word, "中国");
    EXPECT_FALSE(e.kept_rows) << "the rows answered the state before the commit";
}

TEST_F(LearningTest, ClearingTheCompositionDropsTheRowsOfItsContext) {
    fill_tables();
    Engine& e = open_configured(R"({"input_mode": 0})");
    commit_after_a_known_pair(e);
    ASSERT_FALSE(get_candidates(e).empty()) << "人 follows 中国";
    clear_composition(e);
    EXPECT_FALSE(select_candidate(e, 0, 0)) << "without a context there is nothing to follow";
    // These are the helper's three commits; the refused choice adds none.
    EXPECT_EQ(e.commit_count, 3u);
}

TEST_F(LearningTest, SelectionWithoutKeptRowsWorksTheRowsOut) {
    fill_tables();
    Engine& e = open_configured(R"({"input_mode": 0})");
    commit_after_a_known_pair(e);
    // Nothing has asked for candidates since the last commit, so the choice has no rows to read
    // and must compute them itself to find 人.
    ASSERT_FALSE(e.kept_rows);
    EXPECT_EQ(select_candidate(e, 0, 0), "人");
}

}  // namespace
}  // namespace zelm
