// The lookup memo: answers are handed out only for the store state they were worked out
// at, and a full memo makes room by letting go of stale answers first, then of the ones
// handed out least recently, never of everything at once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dict/lookup_memo.h"

namespace zelm {
namespace {

LookupMemo::List<Candidate> answer(std::string text) {
    return std::make_shared<const std::vector<Candidate>>(
        std::vector<Candidate>{make_candidate(text, "a", 1, CandidateSource::code_table())});
}

std::string key(std::size_t i) { return "k" + std::to_string(i); }

// A handle on no environment knows of no commit: an answer holds at its own store state
// only, which is what the room-making cases below need.
const lmdb::Env no_env;

TEST(LookupMemo, HandsOutAnAnswerOnlyForItsStoreState) {
    LookupMemo memo;
    memo.keep("w86:a", no_env, 7, {}, answer("工"));
    auto kept = memo.candidates("w86:a", no_env, 7);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->front().text, "工");
    EXPECT_EQ(memo.candidates("w86:a", no_env, 8), nullptr);  // a commit came since
    EXPECT_EQ(memo.candidates("w86:b", no_env, 7), nullptr);
    EXPECT_EQ(memo.prefix_matches("w86:a", no_env, 7), nullptr);  // the other kind of answer
}

TEST(LookupMemo, AFullMemoLetsGoOfStaleAnswersFirst) {
    LookupMemo memo;
    const std::size_t half = LOOKUP_MEMO_MAX_ENTRIES / 2;
    for (std::size_t i = 0; i < half; ++i) memo.keep(key(i), no_env, 1, {}, answer("old"));
    for (std::size_t i = half; i < LOOKUP_MEMO_MAX_ENTRIES; ++i) memo.keep(key(i), no_env, 2, {}, answer("new"));
    memo.keep("one more", no_env, 2, {}, answer("new"));

    // Every answer of the current state stays, the ones kept first included.
    for (std::size_t i = half; i < LOOKUP_MEMO_MAX_ENTRIES; ++i) {
        EXPECT_NE(memo.candidates(key(i), no_env, 2), nullptr) << i;
    }
    EXPECT_NE(memo.candidates("one more", no_env, 2), nullptr);
}

TEST(LookupMemo, AFullMemoKeepsTheAnswersHandedOutMostRecently) {
    LookupMemo memo;
    for (std::size_t i = 0; i < LOOKUP_MEMO_MAX_ENTRIES; ++i) memo.keep(key(i), no_env, 5, {}, answer("w"));
    // The first ten are asked for again: they are the working set now.
    for (std::size_t i = 0; i < 10; ++i) ASSERT_NE(memo.candidates(key(i), no_env, 5), nullptr);
    memo.keep("one more", no_env, 5, {}, answer("w"));

    for (std::size_t i = 0; i < 10; ++i) EXPECT_NE(memo.candidates(key(i), no_env, 5), nullptr) << i;
    EXPECT_NE(memo.candidates("one more", no_env, 5), nullptr);
    std::size_t left = 0;
    for (std::size_t i = 10; i < LOOKUP_MEMO_MAX_ENTRIES; ++i) left += memo.candidates(key(i), no_env, 5) != nullptr;
    // Room was made among the others, oldest first, and not by emptying the memo.
    EXPECT_GT(left, 0u);
    EXPECT_LT(left, LOOKUP_MEMO_MAX_ENTRIES - 10);
    EXPECT_EQ(memo.candidates(key(10), no_env, 5), nullptr);
    EXPECT_NE(memo.candidates(key(LOOKUP_MEMO_MAX_ENTRIES - 1), no_env, 5), nullptr);
}

TEST(LookupMemo, BothKindsOfAnswerShareTheRoom) {
    LookupMemo memo;
    for (std::size_t i = 0; i < LOOKUP_MEMO_MAX_ENTRIES; ++i) {
        memo.keep(key(i), no_env, 3, {}, std::make_shared<const std::vector<PrefixMatch>>());
    }
    memo.keep("w86:a", no_env, 3, {}, answer("工"));
    EXPECT_NE(memo.candidates("w86:a", no_env, 3), nullptr);
    EXPECT_EQ(memo.prefix_matches(key(0), no_env, 3), nullptr);  // the oldest made room
    EXPECT_NE(memo.prefix_matches(key(LOOKUP_MEMO_MAX_ENTRIES - 1), no_env, 3), nullptr);
}

}  // namespace
}  // namespace zelm
