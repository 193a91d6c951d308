// What commits teach: the commit history, automatic word making with its typing tips,
// sentences in the pinyin-like modes, name mode, and making a word on request. Each case is
// a sequence of commits over the fixture tables and what the engine and the store hold
// afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/learning_fixture.h"
#include "util/utf8.h"

namespace zelm {
namespace {

using testing::LearningTest;

// One step of a sequence: the code that was typed and the text it committed. The code matters as
// much as the word, since it tells Wubi typing from pinyin and becomes part of a sentence's key.
struct Commit {
    std::string code;
    std::string word;
};

// The engine keeps its character lists as code points; joining them into UTF-8 lets a case compare
// a whole list with a plain string.
std::string run_together(const std::vector<char32_t>& chars) {
    std::string text;
    for (char32_t c : chars) utf8::append(text, c);
    return text;
}

struct SequenceCase {
    const char* name;
    std::string config;
    std::vector<Commit> commits;
    // Runs on the opened engine before the first commit, to plant counts or made words. It must
    // not commit anything itself, because the test compares the commit count with the length of
    // the sequence.
    std::function<void(Engine&)> before;  // may be empty
    std::function<void(Engine&, const LearningTest&)> check;
    // Passed to each commit of the sequence. Being last with a default, it is written out only by
    // the case that turns learning off.
    bool auto_learn = true;
};

class CommitSequence : public LearningTest, public ::testing::WithParamInterface<SequenceCase> {};

// The order is fixed: tables, engine, the case's own setup, the commits, then a wait for the
// writer so that the checks on the store see finished writes. The commit count must match the
// sequence even when learning is off or a commit is not Han text.
TEST_P(CommitSequence, LeavesTheHistoryAndTheStore) {
    const auto& c = GetParam();
    fill_tables();
    Engine& e = open_configured(c.config);
    if (c.before) c.before(e);
    for (const auto& commit : c.commits) learn_committed_word(e, commit.code, commit.word, c.auto_learn);
    wait_writer();
    EXPECT_EQ(e.commit_count, c.commits.size());
    c.check(e, *this);
}

// The input modes the cases run in: 0 is Wubi 86, 1 is Wubi 98, 2 is both editions, 3 is pinyin,
// and 5 mixes pinyin with the Wubi edition named by its second setting.
const char* const WUBI86 = R"({"input_mode": 0})";
const char* const WUBI98 = R"({"input_mode": 1})";
const char* const BOTH = R"({"input_mode": 2})";
const char* const PINYIN = R"({"input_mode": 3})";
const char* const MIXED86 = R"({"input_mode": 5, "mixed_mode_wubi_version": 0})";

using Made = std::vector<RecentCommit>;

// Turns a text into one commit per character, each under its full code from the fixture list. A
// character missing from that list would get an empty code, so a new case needs its characters
// listed there first.
std::vector<Commit> singles(std::string_view chars) {
    std::vector<Commit> commits;
    for (const auto& ch : utf8::split_chars(chars)) {
        std::string code;
        for (const auto& [c, full] : testing::FIXTURE_CHAR_CODES) {
            if (c == ch) code = full;
        }
        commits.push_back({code, ch});
    }
    return commits;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommitSequence,
    ::testing::Values(
        SequenceCase{"pair_the_table_knows_gives_the_tip", WUBI86, singles("中国"), nullptr,
                     [](Engine& e, const LearningTest&) {
                         // A two-character word takes the first two letters of each full code: khk
                         // and lgyi give khlg. The table lists 中国 under that code, so the pair
                         // yields a tip and no made word.
                         EXPECT_EQ(e.pending_hint, "中国 可打 khlg");
                         EXPECT_TRUE(e.recent_commits.empty());
                         EXPECT_EQ(run_together(e.committed_chars), "中国");
                         EXPECT_EQ(run_together(e.recent_chars), "中国");
                     }},
        SequenceCase{"pair_the_table_does_not_know_is_made", WUBI86, singles("大学"), nullptr,
                     [](Engine& e, const LearningTest&) {
                         EXPECT_FALSE(e.pending_hint);
                         // The code comes from the characters (dd from 大, ip from 学), as the table
                         // has no entry for the pair. The word is remembered with the edition
                         // whose codes built it.
                         EXPECT_EQ(e.recent_commits, (Made{{"ddip", WubiVersion::Wubi86, "大学"}}));
                     }},
        SequenceCase{"a_learned_pair_gives_the_tip", WUBI86, singles("大学"),
                     [](Engine& e) { set_word_count(e, "ddip", "大学", 1); },
                     [](Engine& e, const LearningTest&) {
                         // The learned count planted before the commits is enough to make the pair
                         // known. The tables are the same as in the case above, yet here a tip
                         // replaces the made word.
                         EXPECT_EQ(e.pending_hint, "大学 可打 ddip");
                         EXPECT_TRUE(e.recent_commits.empty());
                     }},
        SequenceCase{"wubi98_table_lacks_the_pair", WUBI98, singles("中国"), nullptr,
                     [](Engine& e, const LearningTest&) {
                         EXPECT_FALSE(e.pending_hint);
                         // The characters have the same codes in this edition, but its table does
                         // not list the word, so what was a tip in Wubi 86 is a made word here.
                         EXPECT_EQ(e.recent_commits, (Made{{"khlg", WubiVersion::Wubi98, "中国"}}));
                     }},
        SequenceCase{"both_editions_in_their_order", BOTH, singles("中国"), nullptr,
                     [](Engine& e, const LearningTest&) {
                         // Each edition is judged by itself, so one pair of commits can do both:
                         // Wubi 86 knows the word and gives the tip, Wubi 98 does not and makes
                         // it.
                         EXPECT_EQ(e.pending_hint, "中国 可打 khlg");
                         EXPECT_EQ(e.recent_commits, (Made{{"khlg", WubiVersion::Wubi98, "中国"}}));
                     }},
        SequenceCase{"the_tip_is_the_longest_known_run", WUBI86, singles("大中国"), nullptr,
                     [](Engine& e, const LearningTest&) {
                         EXPECT_EQ(e.pending_hint, "中国 可打 khlg");
                         // 大中 was made by the commit before; then 大中国 (d, k, lg) is made and
                         // 中国, known, gives the tip.
                         EXPECT_EQ(e.recent_commits,
                                   (Made{{"ddkh", WubiVersion::Wubi86, "大中"}, {"dklg", WubiVersion::Wubi86, "大中国"}}));
                     }},
        SequenceCase{"a_multi_character_commit_ends_the_run", WUBI86,
                     {{"khk", "中"}, {"khlg", "中国"}, {"lgyi", "国"}}, nullptr,
                     [](Engine& e, const LearningTest&) {
                         // The two lists differ here. The word 中国 cuts the run of single
                         // characters, leaving only the 国 typed after it, while the recent
                         // characters go on collecting from words too.
                         EXPECT_EQ(run_together(e.committed_chars), "国");
                         EXPECT_EQ(run_together(e.recent_chars), "中中国国");
                         // Had the run not been cut, 中 and the later 国 would have joined into 中国
                         // and raised its tip.
                         EXPECT_FALSE(e.pending_hint);
                         EXPECT_TRUE(e.recent_commits.empty());
                     }},
        SequenceCase{"a_non_han_commit_empties_both_lists", WUBI86, {{"khk", "中"}, {"abc", "abc"}}, nullptr,
                     [](Engine& e, const LearningTest&) {
                         // Text that is not Han breaks the continuity altogether, so unlike a
                         // longer Han word it clears the recent characters as well.
                         EXPECT_TRUE(e.committed_chars.empty());
                         EXPECT_TRUE(e.recent_chars.empty());
                     }},
        SequenceCase{"extension_b_counts_as_han", WUBI86, {{"khk", "中"}, {"x", "𠀀"}}, nullptr,
                     [](Engine& e, const LearningTest&) {
                         // This character lies outside the Basic Multilingual Plane and takes four
                         // bytes in UTF-8. It must still count as one Han character rather than
                         // empty the lists.
                         EXPECT_EQ(run_together(e.committed_chars), "中𠀀");
                         EXPECT_EQ(run_together(e.recent_chars), "中𠀀");
                     }},
        SequenceCase{"pinyin_mode_keeps_no_single_characters", PINYIN, singles("中国"), nullptr,
                     [](Engine& e, const LearningTest&) {
                         // Words are made from Wubi codes, so pinyin mode has no use for the run
                         // of singles; the recent characters are kept all the same.
                         EXPECT_TRUE(e.committed_chars.empty());
                         EXPECT_EQ(run_together(e.recent_chars), "中国");
                         EXPECT_TRUE(e.recent_commits.empty());
                     }},
        SequenceCase{"nine_singles_keep_the_last_eight", WUBI86, singles("人大中国学你好民王"), nullptr,
                     [](Engine& e, const LearningTest&) {
                         // Both lists hold eight characters, and the ninth commit pushes out the
                         // oldest, 人.
                         EXPECT_EQ(run_together(e.committed_chars), "大中国学你好民王");
                         EXPECT_EQ(run_together(e.recent_chars), "大中国学你好民王");
                         // After the ninth: runs of 8 down to 2 from its end, the longest first.
                         const Made& made = e.recent_commits;
                         // Earlier commits of the sequence made words as well, so the list is
                         // longer than seven and only its tail belongs to the last commit.
                         ASSERT_GE(made.size(), 7u);
                         const Made tail(made.end() - 7, made.end());
                         // From four characters on, the code takes the first letter of the first
                         // three characters and of the last: 大 d, 中 k, 国 l and 王 g give dklg.
                         // Three characters take one, one and two letters, as in vngg, and two
                         // take two each, as in nagg.
                         EXPECT_EQ(tail, (Made{{"dklg", WubiVersion::Wubi86, "大中国学你好民王"},
                                               {"klig", WubiVersion::Wubi86, "中国学你好民王"},
                                               {"liwg", WubiVersion::Wubi86, "国学你好民王"},
                                               {"iwvg", WubiVersion::Wubi86, "学你好民王"},
                                               {"wvng", WubiVersion::Wubi86, "你好民王"},
                                               {"vngg", WubiVersion::Wubi86, "好民王"},
                                               {"nagg", WubiVersion::Wubi86, "民王"}}));
                     }},
        SequenceCase{"a_made_word_made_again_moves_to_the_end", WUBI86, singles("大学人大学"), nullptr,
                     [](Engine& e, const LearningTest&) {
                         const Made& made = e.recent_commits;
                         ASSERT_FALSE(made.empty());
                         // 大学 is made at the second commit and again at the fifth. The later one
                         // must end up last with no duplicate left behind, so the list stays
                         // ordered by the latest making.
                         EXPECT_EQ(made.back(), (RecentCommit{"ddip", WubiVersion::Wubi86, "大学"}));
                         EXPECT_EQ(std::count(made.begin(), made.end(), RecentCommit{"ddip", WubiVersion::Wubi86, "大学"}), 1);
                     }},
        SequenceCase{"the_201st_made_word_drops_the_oldest", WUBI86, singles("大学"),
                     [](Engine& e) {
                         // Fills the list to its limit of 200 with q0 to q199, so that the one
                         // word made by the commits is the 201st.
                         for (int i = 0; i < 200; ++i) {
                             e.recent_commits.push_back({"q" + std::to_string(i), WubiVersion::Wubi86, "词"});
                         }
                     },
                     [](Engine& e, const LearningTest&) {
                         ASSERT_EQ(e.recent_commits.size(), 200u);
                         // q0 was the oldest and went; the size stays at 200.
                         EXPECT_EQ(e.recent_commits.front().code, "q1");
                         EXPECT_EQ(e.recent_commits.back(), (RecentCommit{"ddip", WubiVersion::Wubi86, "大学"}));
                     }},
        SequenceCase{"picking_a_made_word_removes_every_edition_of_it", WUBI86, {{"ddip", "大学"}},
                     [](Engine& e) {
                         // The same word stands here under both editions, although the engine runs
                         // in Wubi 86 alone; 中国 is there to show that other words are left in
                         // place.
                         e.recent_commits = {{"ddip", WubiVersion::Wubi86, "大学"}, {"ddip", WubiVersion::Wubi98, "大学"},
                                             {"khlg", WubiVersion::Wubi86, "中国"}};
                     },
                     [](Engine& e, const LearningTest& t) {
                         EXPECT_EQ(e.recent_commits, (Made{{"khlg", WubiVersion::Wubi86, "中国"}}));
                         // The filter lets it through: counting is left to record_commit_usage.
                         EXPECT_FALSE(t.cached("ddip", "大学"));
                     }},
        SequenceCase{"a_picked_made_word_is_counted_despite_the_filter",
                     R"({"input_mode": 0, "frequency": {"order": "Fixed"}})", {{"ddip", "大学"}, {"wwna", "人民"}},
                     [](Engine& e) {
                         // Both words are waiting as made words, but only 人民 already has a count.
                         // With the order set to Fixed, the pair of them shows what picking does
                         // with and without an entry.
                         e.recent_commits = {{"ddip", WubiVersion::Wubi86, "大学"}, {"wwna", WubiVersion::Wubi86, "人民"}};
                         set_word_count(e, "wwna", "人民", 5);
                     },
                     [](Engine& e, const LearningTest& t) {
                         EXPECT_TRUE(e.recent_commits.empty());
                         ASSERT_TRUE(t.cached("ddip", "大学"));
                         // Picking a made word has to leave an entry behind, since its place among
                         // the made words is gone by now and no table lists it.
                         EXPECT_EQ(t.cached("ddip", "大学")->count, 1u);
                         EXPECT_EQ(t.cached("wwna", "人民")->count, 5u) << "an entry already there is left";
                     }},
        SequenceCase{"pinyin_sentences_one_one_two", PINYIN, {{"wo", "我"}, {"men", "们"}, {"zhongguo", "中国"}}, nullptr,
                     [](Engine& e, const LearningTest& t) {
                         // Codes and text grow side by side from commit to commit, and from two
                         // characters on each stage is stored under the codes joined so far: women
                         // first, then womenzhongguo.
                         EXPECT_EQ(e.sentence_codes, "womenzhongguo");
                         EXPECT_EQ(e.sentence_text, "我们中国");
                         EXPECT_FALSE(t.stored_value(e.store->sentence, "wo")) << "one character is no sentence";
                         EXPECT_EQ(t.stored_value(e.store->sentence, "women"), "我们");
                         EXPECT_EQ(t.stored_value(e.store->sentence, "womenzhongguo"), "我们中国");
                     }},
        SequenceCase{"a_wubi_typed_word_ends_the_sentence", MIXED86, {{"wo", "我"}, {"men", "们"}, {"khlg", "中国"}}, nullptr,
                     [](Engine& e, const LearningTest& t) {
                         // In mixed mode khlg is a Wubi code of 中国, not a spelling of it. The
                         // sentence ends there without taking the word in, and what was stored
                         // before, women, remains.
                         EXPECT_TRUE(e.sentence_codes.empty());
                         EXPECT_TRUE(e.sentence_text.empty());
                         EXPECT_EQ(t.stored_value(e.store->sentence, "women"), "我们");
                         EXPECT_FALSE(t.stored_value(e.store->sentence, "womenkhlg"));
                     }},
        SequenceCase{"a_wubi_prefix_of_a_full_code_ends_it_too", MIXED86, {{"wo", "我"}, {"men", "们"}, {"kh", "中"}}, nullptr,
                     [](Engine& e, const LearningTest&) { EXPECT_TRUE(e.sentence_text.empty()); }},
        SequenceCase{"wubi_modes_keep_no_sentence", WUBI86, {{"wo", "我"}, {"men", "们"}}, nullptr,
                     [](Engine& e, const LearningTest& t) {
                         // The same two commits store 我们 in pinyin mode; in a Wubi mode neither
                         // the running sentence nor the store receives anything.
                         EXPECT_TRUE(e.sentence_text.empty());
                         EXPECT_FALSE(t.stored_value(e.store->sentence, "women"));
                     }},
        SequenceCase{"a_sentence_of_61_bytes_starts_again", PINYIN, singles("人大中国学你好民王伟人大中国学你好民王伟人"), nullptr,
                     [](Engine& e, const LearningTest& t) {
                         // Each of these characters takes three bytes, so twenty make 60 bytes and
                         // still fit. The 21st goes over the limit, and the running sentence is
                         // emptied instead of being shortened.
                         EXPECT_TRUE(e.sentence_text.empty());
                         EXPECT_TRUE(e.sentence_codes.empty());
                         // The twenty characters before made a sentence; the 21st (63 bytes) none.
                         std::string twenty_codes;
                         // A sentence's key is its commits' codes joined without a separator, so
                         // it can be rebuilt from the same helper that made the commits.
                         for (const auto& c : singles("人大中国学你好民王伟人大中国学你好民王伟")) twenty_codes += c.code;
                         EXPECT_EQ(t.stored_value(e.store->sentence, twenty_codes), "人大中国学你好民王伟人大中国学你好民王伟");
                         // wwww is the code of the 21st character, 人, so this would be the key of
                         // the sentence that is too long.
                         EXPECT_FALSE(t.stored_value(e.store->sentence, twenty_codes + "wwww"));
                     }},
        SequenceCase{"history_and_learned_context", WUBI86, {{"khlg", "中国"}, {"wwww", "人"}, {"nav", "民"}}, nullptr,
                     [](Engine& e, const LearningTest& t) {
                         // Only the last two words are kept as history: after 中国, 人, 民 the first
                         // has dropped out, though it still served as context when 民 was learned.
                         EXPECT_EQ(e.previous_word, "人");
                         EXPECT_EQ(e.last_word, "民");
                         EXPECT_EQ(e.last_commit_text, "民");
                         EXPECT_EQ(t.stored_frequency("中国"), 1u);
                         EXPECT_EQ(t.stored_frequency("民"), 1u);
                         // 民 followed 人, and the pair 中国, 人.
                         EXPECT_TRUE(t.stored_value(e.store->context, "人"));
                         // The longer context is keyed by the two words before the learned one, in
                         // the order they were committed.
                         EXPECT_TRUE(t.stored_value(e.store->context2, context_pair_key("中国", "人")));
                     }},
        SequenceCase{"auto_learn_off_makes_and_sends_nothing", WUBI86, singles("大学"), nullptr,
                     [](Engine& e, const LearningTest& t) {
                         // The same commits make 大学 when learning is on, so an empty list here is
                         // due to the flag alone.
                         EXPECT_TRUE(e.recent_commits.empty());
                         EXPECT_FALSE(e.pending_hint);
                         EXPECT_FALSE(t.stored_frequency("学"));
                         EXPECT_FALSE(t.stored_value(e.store->context, "大"));
                         // The history is kept all the same.
                         EXPECT_EQ(e.last_word, "学");
                         EXPECT_EQ(e.previous_word, "大");
                         // Keeping the run and the last words does not depend on learning; only
                         // what is made from them or sent to the store does.
                         EXPECT_EQ(run_together(e.committed_chars), "大学");
                     },
                     false},
        SequenceCase{"name_mode_after_a_surname", R"({"input_mode": 0, "name_mode": true})", {{"gggg", "王"}}, nullptr,
                     [](Engine& e, const LearningTest&) { EXPECT_TRUE(e.name_mode); }},
        SequenceCase{"name_mode_ends_with_the_next_word", R"({"input_mode": 0, "name_mode": true})", {{"gggg", "王"}, {"wfnh", "伟"}}, nullptr,
                     [](Engine& e, const LearningTest&) { EXPECT_FALSE(e.name_mode); }},
        SequenceCase{"name_mode_not_enabled", R"({"input_mode": 0, "name_mode": false})", {{"gggg", "王"}}, nullptr,
                     [](Engine& e, const LearningTest&) { EXPECT_FALSE(e.name_mode); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LearningTest, ACommitClearsThePendingTip) {
    fill_tables();
    Engine& e = open_configured(WUBI86);
    learn_committed_word(e, "khk", "中", true);
    learn_committed_word(e, "lgyi", "国", true);
    // The tip has to be there first, or its absence after the next commit would prove nothing.
    ASSERT_TRUE(e.pending_hint);
    // This commit gives no tip of its own, so the old one must be dropped rather than merely
    // replaced.
    learn_committed_word(e, "abc", "abc", true);
    EXPECT_FALSE(e.pending_hint);
}

// ---- word_making_lookup ----

struct LookupCase {
    const char* name;
    // The editions to consult. They are handed to the lookup directly, so a case can ask about
    // Wubi 98 while the engine itself is configured for Wubi 86.
    std::vector<WubiVersion> versions;
    std::string code;
    std::string word;
    bool typed_with_wubi;
};

class WordMakingLookup : public LearningTest, public ::testing::WithParamInterface<LookupCase> {};

// A code counts as Wubi if the given editions list it for the word, or if it begins the full code
// worked out from the characters. For 大学 that code is ddip, so ddi passes and dip does not; da
// fails for 大, whose code is dddd. With no editions or no character codes the answer is false.
TEST_P(WordMakingLookup, TellsAWubiCode) {
    const auto& c = GetParam();
    fill_tables();
    Engine& e = open_configured(WUBI86);
    EXPECT_EQ(word_making_lookup(e, c.versions, c.code, c.word), c.typed_with_wubi);
}

const std::vector<WubiVersion> V86{WubiVersion::Wubi86};
const std::vector<WubiVersion> V98{WubiVersion::Wubi98};

INSTANTIATE_TEST_SUITE_P(
    Cases, WordMakingLookup,
    ::testing::Values(LookupCase{"listed_exactly", V86, "khlg", "中国", true},
                      LookupCase{"listed_in_the_other_edition_only", V98, "ni", "你", false},
                      LookupCase{"listed_in_this_edition", V86, "ni", "你", true},
                      LookupCase{"start_of_a_character_code", V98, "kh", "中", true},
                      LookupCase{"whole_character_code", V98, "khk", "中", true},
                      LookupCase{"not_a_start", V98, "hk", "中", false},
                      LookupCase{"start_of_a_word_code", V98, "ddi", "大学", true},
                      LookupCase{"not_a_start_of_a_word_code", V98, "dip", "大学", false},
                      LookupCase{"a_pinyin_spelling", V98, "da", "大", false},
                      LookupCase{"no_versions", {}, "khlg", "中国", false},
                      LookupCase{"character_without_codes", V98, "a", "啊", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- propose_made_word ----

struct ProposeCase {
    const char* name;
    std::string config;
    std::string recent;  // recent_chars
    // The number of characters asked for. The proposal brings it into range: below two it becomes
    // two, and above what was typed it becomes all that there is.
    std::size_t n;
    // Empty when no word can be proposed: fewer than two characters, a mode without Wubi, or a
    // character that has no code.
    std::optional<MadeWord> proposed;
};

class Propose : public LearningTest, public ::testing::WithParamInterface<ProposeCase> {};

// The whole proposal is compared at once: the word, its code, the other words under that code, and
// a number that in these cases equals the count of recent characters, whatever n is.
TEST_P(Propose, OffersTheLastCharactersWithTheWordsTheirCodeHas) {
    const auto& c = GetParam();
    // 觉 (ipqq, Wubi 86 only) gives 大觉 the code of 大学, ddip; the Wubi 86 table lists both.
    fill_tables([](const DictStorage& store, lmdb::WriteTxn& txn) {
        put_words(txn, store.wubi86, "ipqq", {"觉"});
        put_words(txn, store.wubi86, "ddip", {"大觉", "大学"});
    });
    Engine& e = open_configured(c.config);
    const std::u32string recent = utf8::to_u32(c.recent);
    // The characters are set directly rather than committed, so no made words arise besides the
    // ones planted below.
    e.recent_chars.assign(recent.begin(), recent.end());
    // Learned: 大觉 again (listed once), the word itself (left out) and 大觉 unknown to the
    // Wubi 98 full codes; made: one word per edition.
    set_word_count(e, "ddip", "大觉", 3);
    set_word_count(e, "ddip", "大学", 2);
    // Both share the code ddip but belong to different editions, so the expected list shows which
    // edition was asked: 大鸡 for Wubi 86, 大狗 for Wubi 98. With both editions on, the case expects
    // the Wubi 98 word alone, not a mixture.
    e.recent_commits = {{"ddip", WubiVersion::Wubi86, "大鸡"}, {"ddip", WubiVersion::Wubi98, "大狗"}};
    EXPECT_EQ(propose_made_word(e, c.n), c.proposed);
}

// For three characters the code is one, one and two letters, so 中大学 gives kdip, under which
// nothing else is planted. In Wubi 98 the learned 大觉 is missing because 觉 has no code in that
// edition.
INSTANTIATE_TEST_SUITE_P(
    Cases, Propose,
    ::testing::Values(
        ProposeCase{"the_last_two", WUBI86, "中大学", 2, MadeWord{"大学", "ddip", {"大觉", "大鸡"}, 3}},
        ProposeCase{"n_one_proposes_two", WUBI86, "中大学", 1, MadeWord{"大学", "ddip", {"大觉", "大鸡"}, 3}},
        ProposeCase{"n_zero_proposes_two", WUBI86, "中大学", 0, MadeWord{"大学", "ddip", {"大觉", "大鸡"}, 3}},
        ProposeCase{"n_five_of_three", WUBI86, "中大学", 5, MadeWord{"中大学", "kdip", {}, 3}},
        ProposeCase{"the_first_edition_only", BOTH, "中大学", 2, MadeWord{"大学", "ddip", {"大狗"}, 3}},
        ProposeCase{"wubi98", WUBI98, "大学", 2, MadeWord{"大学", "ddip", {"大狗"}, 2}},
        ProposeCase{"mixed_mode_edition", MIXED86, "大学", 2, MadeWord{"大学", "ddip", {"大觉", "大鸡"}, 2}},
        ProposeCase{"one_character", WUBI86, "学", 2, std::nullopt},
        ProposeCase{"nothing_typed", WUBI86, "", 2, std::nullopt},
        ProposeCase{"outside_wubi", PINYIN, "大学", 2, std::nullopt},
        ProposeCase{"a_character_without_a_code", WUBI86, "大啊", 2, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- commit_made_word ----

TEST_F(LearningTest, MakingAWordCountsItUnderItsCodesAndFlushes) {
    fill_tables();
    Engine& e = open_configured(BOTH);
    // 大学 was made under Wubi 98 and 中国 is a bystander: making the first on request must take its
    // entry away and leave the other.
    e.recent_commits = {{"ddip", WubiVersion::Wubi98, "大学"}, {"khlg", WubiVersion::Wubi98, "中国"}};
    EXPECT_EQ(commit_made_word(e, "大学"), (std::vector<std::string>{"ddip"})) << "one code for both editions";
    EXPECT_EQ(e.recent_commits, (Made{{"khlg", WubiVersion::Wubi98, "中国"}}));
    EXPECT_EQ(cached("ddip", "大学")->count, 1u);
    // No unsaved count remains once the call returns, so making a word does not wait for a later
    // flush. The writer must still finish before the store is read.
    EXPECT_EQ(dirty_count(), 0u);
    wait_writer();
    // Store records are keyed by code and word with a colon between them.
    EXPECT_EQ(stored_record("ddip:大学")->use_count, 1u);
}

TEST_F(LearningTest, MakingAWordAlreadyCountedLeavesItsCount) {
    fill_tables();
    Engine& e = open_configured(WUBI86);
    set_word_count(e, "ddip", "大学", 6);
    // The code is returned as usual, which tells the caller that the word is available under it,
    // even though the count of 6 is neither raised nor reset.
    EXPECT_EQ(commit_made_word(e, "大学"), (std::vector<std::string>{"ddip"}));
    EXPECT_EQ(cached("ddip", "大学")->count, 6u);
}

TEST_F(LearningTest, MakingEvenWithLearningOff) {
    fill_tables();
    // Turns off automatic learning and fixes the order, the settings that hold back learning from
    // ordinary commits. An explicit request to make a word must work in spite of both.
    Engine& e = open_configured(R"({"input_mode": 0, "auto_learn": false, "frequency": {"order": "Fixed"}})");
    EXPECT_EQ(commit_made_word(e, "人民"), (std::vector<std::string>{"wwna"}));
    EXPECT_EQ(cached("wwna", "人民")->count, 1u);
}

TEST_F(LearningTest, AWordWithoutCodesIsNotMade) {
    fill_tables();
    Engine& e = open_configured(WUBI86);
    e.recent_commits = {{"ddip", WubiVersion::Wubi86, "啊大"}};
    // An unrelated unsaved count serves as a marker: a flush would clear it, as making a word with
    // codes does, so its survival shows that the call stopped before flushing.
    put_cached("x", "y", {1, 1}, true);
    EXPECT_TRUE(commit_made_word(e, "啊大").empty());
    EXPECT_TRUE(e.recent_commits.empty()) << "its made entries go all the same";
    EXPECT_EQ(dirty_count(), 1u) << "nothing flushed";
    // A word code needs at least two characters, although 中 has a code of its own as a character.
    EXPECT_TRUE(commit_made_word(e, "中").empty()) << "one character has no word code";
}

TEST_F(LearningTest, MakingOutsideWubiGivesNoCodes) {
    fill_tables();
    Engine& e = open_configured(PINYIN);
    // Pinyin mode has no Wubi edition to build a code with, so the result is empty and no count
    // appears under the code that 大学 would have in Wubi.
    EXPECT_TRUE(commit_made_word(e, "大学").empty());
    EXPECT_FALSE(cached("ddip", "大学"));
}

}  // namespace
}  // namespace zelm
