// What the keys do to the page and to learning: the highlight and select requests, the
// candidates shown without a key, rows that page together, word making with Control+=,
// the counts a commit lowers and raises, the input-mode and name-mode switches.
#include "sessions.h"
#include "typing_fixture.h"

namespace zelm::testing {
// This file's own helpers, apart from those of the other files of its test program,
// which is compiled as one translation unit.
namespace page_and_learning_test {
namespace {

constexpr const char* PINYIN = R"({"input_mode": 3})";

TEST_F(TypingTest, HighlightThenSpaceCommitsTheHighlightedCandidate) {
    start_server(PINYIN);
    keys("shi");
    EngineOutput shown = on_highlight_candidate(state(), 2);
    EXPECT_EQ(describe(shown), "taken preedit=shi [拼音:1.是 2.时 3.事 4.市 5.十]");
    EXPECT_EQ(commits(keys("Space")), "事");
    // A letter puts the highlight back on the first candidate.
    keys("shi");
    on_highlight_candidate(state(), 3);
    const EngineOutput retyped = back_of(keys("BackSpace i"));
    EXPECT_EQ(state().highlight, 0u);
    EXPECT_EQ(commits(keys("Space")), shown_text(retyped, 0, 0));
}

TEST_F(TypingTest, SelectByIndexOnTheActiveRow) {
    start_server(PINYIN);
    EXPECT_EQ(describe(on_select_candidate(state(), 0)), "passed") << "no input: nothing to select";
    keys("shi");
    EXPECT_EQ(describe(on_select_candidate(state(), 9)), "passed preedit=shi [拼音:1.是 2.时 3.事 4.市 5.十]")
        << "past the page: the rows again";
    EXPECT_EQ(describe(on_select_candidate(state(), 1)), "taken commit=时");
    EXPECT_EQ(engine().input, "");
}

TEST_F(TypingTest, ChangePageRequest) {
    start_server(PINYIN);
    EXPECT_EQ(describe(on_change_page(state(), false)), "passed") << "no input: the empty output";
    keys("shi");
    EXPECT_EQ(describe(on_change_page(state(), false)), "taken preedit=shi [拼音:1.使 2.式 3.室 4.世 5.试]");
    EXPECT_EQ(describe(on_change_page(state(), true)), "taken preedit=shi [拼音:1.是 2.时 3.事 4.市 5.十]");
    EXPECT_EQ(describe(on_change_page(state(), true)), "taken preedit=shi [拼音:1.是 2.时 3.事 4.市 5.十]");
}

// Fault: candidates shown without a key (from the eleventh on while "-" and "=" turn pages)
// were never recorded, so a highlight, Space or select on them committed the raw letters.
TEST_F(TypingTest, CandidatesWithoutAKeyCommitWhatIsShown) {
    start_server(R"({"input_mode": 3, "candidate_count": 15})");
    EXPECT_EQ(describe(back_of(keys("shi"))),
              "taken preedit=shi [拼音:1.是 2.时 3.事 4.市 5.十 6.使 7.式 8.室 9.世 0.试 视 师 石 诗]");
    // "-" still turns pages rather than picking a keyless candidate.
    EXPECT_EQ(describe(back_of(keys("-"))),
              "taken preedit=shi [拼音:1.是 2.时 3.事 4.市 5.十 6.使 7.式 8.室 9.世 0.试 视 师 石 诗]");
    on_highlight_candidate(state(), 12);
    EXPECT_EQ(commits(keys("Space")), "石");
    const EngineOutput page = back_of(keys("shi"));
    EXPECT_EQ(describe(on_select_candidate(state(), 13)), "taken commit=" + shown_text(page, 0, 13));
}

// Rows page together; a row that runs out of pages stays on its last one.
TEST_F(TypingTest, RowsPageTogetherAndStopAtTheirLastPage) {
    start_server(R"({"input_mode": 3, "candidate_count": 1})");
    EXPECT_EQ(describe(back_of(keys("xian"))), "taken preedit=xian [拼音:1.先] [模糊音:2.想]");
    EXPECT_EQ(describe(back_of(keys("]"))), "taken preedit=xian [拼音:1.西安] [模糊音:2.相]");
    EXPECT_EQ(describe(back_of(keys("]"))), "taken preedit=xian [拼音:1.西安] [模糊音:2.想法]");
    EXPECT_EQ(describe(back_of(keys("]"))), "taken preedit=xian [拼音:1.西安] [模糊音:2.想法]");
    EXPECT_EQ(describe(back_of(keys("[ ["))), "taken preedit=xian [拼音:1.先] [模糊音:2.想]");
    EXPECT_EQ(describe(back_of(keys("] ] ]"))), "taken preedit=xian [拼音:1.西安] [模糊音:2.想法]");
    EXPECT_EQ(commits(keys("2")), "想法") << "the key of the fuzzy row on its last page";
}

// A page turn, the row switch and a highlight go through the rows already worked out for
// the input, but never through rows made under settings reloaded since.
TEST_F(TypingTest, PageTurnsAfterASettingsReloadShowTheNewRows) {
    const std::string eight = R"({"input_mode": 3, "candidate_count": 8)";
    start_server(eight + "}");
    EXPECT_EQ(describe(back_of(keys("nihao"))), "taken preedit=nihao [拼音:1.你好 2.尼豪] [模糊音:1.利好]");
    EXPECT_EQ(describe(back_of(keys("]"))), "taken preedit=nihao [拼音:1.你好 2.尼豪] [模糊音:1.利好]");

    configure(eight + R"(, "fuzzy_enabled": false})");
    reload_engine_settings(state());
    EXPECT_EQ(describe(back_of(keys("]"))), "taken preedit=nihao [拼音:1.你好 2.尼豪]");

    configure(eight + "}");
    reload_engine_settings(state());
    EXPECT_EQ(describe(on_highlight_candidate(state(), 0)), "taken preedit=nihao [拼音:1.你好 2.尼豪] [模糊音:1.利好]");
    keys("`");
    EXPECT_EQ(commits(keys("Space")), "利好") << "the row switch went to the fuzzy row";
}

TEST_F(TypingTest, WordMakingWithControlEqual) {
    start_server(R"({"input_mode": 0})");
    EXPECT_EQ(commits(keys("w Space wq Space vb Space")), "人|你|好");
    EXPECT_TRUE(state().just_committed);
    const std::string prompt = " hint=←→ 增减字数，回车确认，Esc 取消";
    EXPECT_EQ(describe(back_of(keys("C-="))), "taken preedit=〔造词〕 [造词:1.你好 wqvb]" + prompt);
    EXPECT_EQ(describe(back_of(keys("Left"))), "taken preedit=〔造词〕 [造词:1.人你好 wwvb]" + prompt);
    EXPECT_EQ(describe(back_of(keys("Left"))), "taken preedit=〔造词〕 [造词:1.人你好 wwvb]" + prompt)
        << "never more than the characters typed";
    EXPECT_EQ(state().made_word_length, 3u);
    EXPECT_EQ(describe(back_of(keys("Right Right"))), "taken preedit=〔造词〕 [造词:1.你好 wqvb]" + prompt)
        << "never below two";
    EXPECT_EQ(describe(back_of(keys("Left Return"))), "taken status=已造词");
    EXPECT_EQ(state().made_word_length, 0u);
    EXPECT_EQ(engine().input, "");
    EXPECT_EQ(commits(keys("wwvb Space")), "人你好") << "the made word is offered under its code";
}

TEST_F(TypingTest, WordMakingCancelledByEscapeOrAnotherKey) {
    start_server(R"({"input_mode": 0})");
    keys("wq Space vb Space C-=");
    EXPECT_EQ(describe(back_of(keys("Escape"))), "taken");
    EXPECT_EQ(state().made_word_length, 0u);
    keys("wq Space vb Space C-=");
    // Any other key ends word making and is handled as usual.
    EXPECT_EQ(describe(back_of(keys("a"))), "taken preedit=a [五笔86:1.工 2.式] hint=你好 可打 wqvb");
    EXPECT_EQ(state().made_word_length, 0u);
    EXPECT_EQ(commits(keys("Escape wqvb Space")), "你好");
}

// Committing the third candidate lowers the learned counts of the two before it (those above
// 0) and counts one use of the third; the Fixed order learns nothing.
class CommitCounts : public TypingTest {
protected:
    // The counts of 是, 时 and 事 after 是 learned 3 and "shi 3" committed 事.
    std::vector<std::uint32_t> after_third_committed(const std::string& config) {
        start_server(config);
        set_word_count(engine(), "shi", "是", 3);
        EXPECT_EQ(commits(keys("shi 3")), "事");
        return {get_word_count(engine(), "shi", "是"), get_word_count(engine(), "shi", "时"),
                get_word_count(engine(), "shi", "事")};
    }
};

TEST_F(CommitCounts, EarlierCandidatesLoseOneUse) {
    EXPECT_EQ(after_third_committed(R"({"input_mode": 3})"), (std::vector<std::uint32_t>{2, 0, 1}));
}

TEST_F(CommitCounts, FixedOrderLeavesCountsAlone) {
    EXPECT_EQ(after_third_committed(R"({"input_mode": 3, "frequency": {"order": "Fixed"}})"),
              (std::vector<std::uint32_t>{3, 0, 0}));
}

TEST_F(TypingTest, CommittingTheFirstCandidateLowersNothing) {
    start_server(PINYIN);
    set_word_count(engine(), "shi", "时", 2);
    EXPECT_EQ(commits(keys("shi Space")), "时");
    EXPECT_EQ(get_word_count(engine(), "shi", "时"), 3u);
    EXPECT_EQ(get_word_count(engine(), "shi", "是"), 0u);
}

TEST_F(TypingTest, ControlDigitsSwitchEnabledInputModes) {
    start_server(R"({"input_mode": 0, "enabled_modes": ["wubi86", "pinyin", "mixed"]})");
    EXPECT_EQ(describe(back_of(keys("C-3"))), "taken status=全拼");
    EXPECT_EQ(get_input_mode(), InputMode::Pinyin);
    EXPECT_EQ(describe(back_of(keys("nihao"))), "taken preedit=nihao [拼音:1.你好 2.尼豪] [模糊音:6.利好]");
    EXPECT_EQ(describe(back_of(keys("Escape C-1"))), "passed") << "wubi98 is not enabled";
    EXPECT_EQ(get_input_mode(), InputMode::Pinyin);
    EXPECT_EQ(describe(back_of(keys("C-4"))), "taken status=混打");
    EXPECT_EQ(get_input_mode(), InputMode::Mixed);
    EXPECT_EQ(describe(back_of(keys("C-2"))), "taken status=五笔86");
    EXPECT_EQ(get_input_mode(), InputMode::Wubi86);
    EXPECT_EQ(describe(back_of(keys("wq"))), "taken preedit=wq [五笔86:1.你 2.仇 3.你好]");
}

TEST_F(TypingTest, ControlShiftRSwitchesNameMode) {
    start_server(R"({"input_mode": 3, "name_mode": true})");
    EXPECT_EQ(describe(back_of(keys("C-S-R"))), "taken status=名");
    EXPECT_TRUE(engine().name_mode);
    EXPECT_EQ(describe(back_of(keys("C-S-R"))), "taken status=常");
    EXPECT_FALSE(engine().name_mode);
    engine().name_mode_enabled = false;
    EXPECT_EQ(describe(back_of(keys("C-S-R"))), "taken status=名");
    EXPECT_FALSE(engine().name_mode) << "name mode switched off in the settings stays off";
}

TEST_F(TypingTest, ReleasesChangeNothing) {
    start_server(PINYIN);
    keys("shi");
    for (std::uint32_t key : {std::uint32_t{'a'}, std::uint32_t{' '}, KEY_BACKSPACE, KEY_ESCAPE, std::uint32_t{'1'}}) {
        EXPECT_EQ(describe(release(key)), "passed keep");
        EXPECT_EQ(engine().input, "shi");
    }
    keys("Escape");
    EXPECT_EQ(describe(release('a')), "passed");
}

}  // namespace
}  // namespace page_and_learning_test
}  // namespace zelm::testing
