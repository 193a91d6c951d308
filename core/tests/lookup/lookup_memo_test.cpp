// The lookup memo: answers are handed out only for the store state they were worked out
// at, and a full room makes room by letting go of stale answers first, then of the ones
// handed out least recently, never of everything at once; each length of code has a room
// of its own.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dict/lookup_memo.h"
#include "dict/lookup_util.h"

namespace zelm {
namespace {

LookupMemo::List<Candidate> answer(std::string text) {
    return std::make_shared<const std::vector<Candidate>>(
        std::vector<Candidate>{make_candidate(text, "a", 1, CandidateSource::code_table())});
}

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

// Keys of one length, so that every answer of a test takes the same room and bytes.
std::string key(std::size_t i) {
    std::string n = std::to_string(i);
    return "t:k" + std::string(4 - n.size(), '0') + n;
}

// Rooms of `answers` answers like answer("w") under key(i) each.
constexpr std::size_t ROOM_ANSWERS = 16;
LookupMemo::Room rooms_of(std::size_t answers) {
    const std::size_t one = LookupMemo::bytes_of(key(0), {}, *answer("w"));
    return {answers * one, answers * one, answers * one};
}

TEST(LookupMemo, AFullRoomLetsGoOfStaleAnswersFirst) {
    LookupMemo memo(rooms_of(ROOM_ANSWERS));
    const std::size_t half = ROOM_ANSWERS / 2;
    for (std::size_t i = 0; i < half; ++i) memo.keep(key(i), no_env, 1, {}, answer("old"));
    for (std::size_t i = half; i < ROOM_ANSWERS; ++i) memo.keep(key(i), no_env, 2, {}, answer("new"));
    memo.keep(key(ROOM_ANSWERS), no_env, 2, {}, answer("new"));

    // Every answer of the current state stays, the ones kept first included.
    for (std::size_t i = half; i <= ROOM_ANSWERS; ++i) {
        EXPECT_NE(memo.candidates(key(i), no_env, 2), nullptr) << i;
    }
    EXPECT_EQ(memo.candidates(key(0), no_env, 1), nullptr);
}

TEST(LookupMemo, AFullRoomKeepsTheAnswersHandedOutMostRecently) {
    LookupMemo memo(rooms_of(ROOM_ANSWERS));
    for (std::size_t i = 0; i < ROOM_ANSWERS; ++i) memo.keep(key(i), no_env, 5, {}, answer("w"));
    // The first three are asked for again: they are the working set now.
    for (std::size_t i = 0; i < 3; ++i) ASSERT_NE(memo.candidates(key(i), no_env, 5), nullptr);
    memo.keep(key(ROOM_ANSWERS), no_env, 5, {}, answer("w"));

    for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(memo.candidates(key(i), no_env, 5), nullptr) << i;
    EXPECT_NE(memo.candidates(key(ROOM_ANSWERS), no_env, 5), nullptr);
    std::size_t left = 0;
    for (std::size_t i = 3; i < ROOM_ANSWERS; ++i) left += memo.candidates(key(i), no_env, 5) != nullptr;
    // Room was made among the others, oldest first, and not by emptying the memo.
    EXPECT_GT(left, 0u);
    EXPECT_LT(left, ROOM_ANSWERS - 3);
    EXPECT_EQ(memo.candidates(key(3), no_env, 5), nullptr);
    EXPECT_NE(memo.candidates(key(ROOM_ANSWERS - 1), no_env, 5), nullptr);
}

TEST(LookupMemo, BothKindsOfAnswerShareTheRoom) {
    const auto empty = std::make_shared<const std::vector<PrefixMatch>>();
    const std::size_t one = LookupMemo::bytes_of(key(0), {}, *empty);
    LookupMemo memo({ROOM_ANSWERS * one, ROOM_ANSWERS * one, ROOM_ANSWERS * one});
    for (std::size_t i = 0; i < ROOM_ANSWERS; ++i) memo.keep(key(i), no_env, 3, {}, empty);
    memo.keep(key(ROOM_ANSWERS), no_env, 3, {}, answer("工"));
    EXPECT_NE(memo.candidates(key(ROOM_ANSWERS), no_env, 3), nullptr);
    EXPECT_EQ(memo.prefix_matches(key(0), no_env, 3), nullptr);  // the oldest made room
    EXPECT_NE(memo.prefix_matches(key(ROOM_ANSWERS - 1), no_env, 3), nullptr);
}

// The answers of one- and two-letter codes keep their rooms however many answers of
// longer codes come after them; each room counts the bytes of what it holds.
TEST(LookupMemo, EachLengthOfCodeHasARoomOfItsOwn) {
    EXPECT_EQ(LookupMemo::room_of("w86he3-0:a"), 0u);
    EXPECT_EQ(LookupMemo::room_of("j500:nh"), 1u);
    EXPECT_EQ(LookupMemo::room_of("u86/50he3-0:abc"), 2u);
    EXPECT_EQ(LookupMemo::room_of("p:zhong"), 2u);
    EXPECT_EQ(LookupMemo::room_of("x:"), 0u);

    LookupMemo memo(rooms_of(ROOM_ANSWERS));
    const std::vector<std::string> shorts = {"w:a", "w:b", "w:ab", "w:cd"};
    for (const auto& k : shorts) memo.keep(k, no_env, 4, {}, answer("w"));
    const auto kept_short = memo.bytes_kept();
    EXPECT_EQ(kept_short[0], LookupMemo::bytes_of("w:a", {}, *answer("w")) * 2);
    EXPECT_EQ(kept_short[1], LookupMemo::bytes_of("w:ab", {}, *answer("w")) * 2);
    EXPECT_EQ(kept_short[2], 0u);
    for (std::size_t i = 0; i < 5 * ROOM_ANSWERS; ++i) memo.keep(key(i), no_env, 4, {}, answer("w"));
    for (const auto& k : shorts) EXPECT_NE(memo.candidates(k, no_env, 4), nullptr) << k;
    const auto kept = memo.bytes_kept();
    EXPECT_EQ(kept[0], kept_short[0]);
    EXPECT_EQ(kept[1], kept_short[1]);
    EXPECT_GT(kept[2], 0u);
    EXPECT_LE(kept[2], rooms_of(ROOM_ANSWERS)[2]);

    // Keeping an answer again replaces it, and takes its bytes once.
    memo.keep("w:a", no_env, 4, {}, answer("w"));
    EXPECT_EQ(memo.bytes_kept()[0], kept_short[0]);
    memo.clear();
    EXPECT_EQ(memo.bytes_kept(), (LookupMemo::Room{0, 0, 0}));
}

// The grid's option lists have a room of their own, whatever the length of their letters:
// they neither push out the answers of short codes nor are pushed out by them.
TEST(LookupMemo, GridListsHaveARoomOfTheirOwn) {
    auto list = [](std::size_t words) {
        std::vector<GridOption> options;
        for (std::size_t i = 0; i < words; ++i) options.push_back(GridOption{"词" + std::to_string(i), -20.0, 1});
        return std::make_shared<const std::vector<GridOption>>(std::move(options));
    };
    const std::size_t one = LookupMemo::bytes_of("jg:zg", {}, *list(100));
    LookupMemo::Room rooms = rooms_of(ROOM_ANSWERS);
    rooms[LOOKUP_MEMO_GRID_ROOM] = 4 * one;
    LookupMemo memo(rooms);
    memo.keep("w:a", no_env, 4, {}, answer("w"));
    memo.keep("w:ab", no_env, 4, {}, answer("w"));
    const auto kept_short = memo.bytes_kept();

    const auto zg = list(100);
    memo.keep("jg:zg", no_env, 4, {}, zg);
    EXPECT_EQ(memo.grid_options("jg:zg", no_env, 4).get(), zg.get());  // the same list, shared
    EXPECT_EQ(memo.grid_options("jg:zg", no_env, 5), nullptr);         // a commit came since
    EXPECT_EQ(memo.candidates("jg:zg", no_env, 4), nullptr);           // another kind of answer
    EXPECT_EQ(memo.bytes_kept()[LOOKUP_MEMO_GRID_ROOM], one);
    for (std::size_t i = 0; i < 10; ++i) memo.keep("jg:k" + std::to_string(i), no_env, 4, {}, list(100));
    EXPECT_LE(memo.bytes_kept()[LOOKUP_MEMO_GRID_ROOM], 4 * one);
    EXPECT_EQ(memo.grid_options("jg:zg", no_env, 4), nullptr);  // the oldest made room
    EXPECT_NE(memo.grid_options("jg:k9", no_env, 4), nullptr);
    EXPECT_NE(memo.candidates("w:a", no_env, 4), nullptr);
    EXPECT_NE(memo.candidates("w:ab", no_env, 4), nullptr);
    for (std::size_t r = 0; r < LOOKUP_MEMO_GRID_ROOM; ++r) EXPECT_EQ(memo.bytes_kept()[r], kept_short[r]) << r;

    memo.keep("jg:huge", no_env, 4, {}, list(1000));  // larger than the whole room: not kept
    EXPECT_EQ(memo.grid_options("jg:huge", no_env, 4), nullptr);
    memo.clear();
    EXPECT_EQ(memo.bytes_kept(), (LookupMemo::Room{0, 0, 0, 0}));
}

// A kept walk gives back exactly the matches it was made from; a match it could not give
// back (a comment, a use count, letters to type other than those its code leaves) keeps
// the walk out of the memo.
TEST(LookupMemo, KeptWalksGiveBackTheirMatchesOrAreNotKept) {
    const std::vector<PrefixMatch> walk = {
        new_prefix_match("再见", "zaijian", "zai", PREFIX_KIND_PINYIN, 800, 3),
        new_prefix_match("在", "zai", "zai", PREFIX_KIND_PINYIN, 5000, 0),
        new_prefix_match("中", "zh\xE4\xB8\xAD", "zh\xE4", PREFIX_KIND_WUBI, 7, 9),  // cut inside a character
    };
    auto kept = lookup_detail::kept_walk_of(walk, 3);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(lookup_detail::matches_of_kept_walk(*kept, 3), walk);
    EXPECT_LT(LookupMemo::bytes_of("p:zai", {}, *kept), LookupMemo::bytes_of("p:zai", {}, walk));

    struct Case {
        const char* what;
        std::function<void(PrefixMatch&)> change;
    };
    const std::vector<Case> cases = {
        {"a comment", [](PrefixMatch& m) { m.comment = "jian"; }},
        {"a use count", [](PrefixMatch& m) { m.use_count = 1; }},
        {"other letters to type", [](PrefixMatch& m) { m.remaining = "an"; }},
    };
    for (const auto& c : cases) {
        auto changed = walk;
        c.change(changed[0]);
        EXPECT_FALSE(lookup_detail::kept_walk_of(changed, 3).has_value()) << c.what;
    }
}

TEST(LookupMemo, AnAnswerLargerThanItsRoomIsNotKept) {
    LookupMemo memo(rooms_of(1));
    std::vector<Candidate> many(10, make_candidate("工", "a", 1, CandidateSource::code_table()));
    memo.keep(key(1), no_env, 6, {}, std::make_shared<const std::vector<Candidate>>(many));
    EXPECT_EQ(memo.candidates(key(1), no_env, 6), nullptr);
    memo.keep(key(2), no_env, 6, {}, answer("w"));
    EXPECT_NE(memo.candidates(key(2), no_env, 6), nullptr);
}

}  // namespace
}  // namespace zelm
