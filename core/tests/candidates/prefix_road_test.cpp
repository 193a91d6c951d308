// The prefix road: its lookups and budgets per input mode, the prefix order, one word
// once, the rows, learned Wubi words and the comment with the rest of the code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "config/atomic_config.h"
#include "engine/candidate_call.h"
#include "engine/learned_words.h"
#include "engine/prefix_road.h"
#include "support/candidates_fixture.h"

namespace zelm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::CandidatesTest;

using Case = testing::RowsCase;

class PrefixRoadTest : public CandidatesTest {
protected:
    // Learning off: the rows stand in the prefix order.
    Engine& start_prefix(std::string_view settings = "") {
        return start(R"({"auto_learn": false)" + std::string(settings) + "}");
    }
    void reconfigure(std::string_view settings) {
        configure(R"({"auto_learn": false)" + std::string(settings) + "}");
        reload_engine_config(*engine_);
    }
    // The matches the mode's lookups give for an input, before ordering.
    std::vector<PrefixMatch> collected(std::string_view input) {
        reset_input(*engine_);
        engine_->input = std::string(input);
        auto matches = collect_prefix_matches(begin_candidate_call(*engine_));
        reset_input(*engine_);
        return matches;
    }
};

TEST_F(PrefixRoadTest, RowsPerMode) {
    struct Mode {
        const char* settings;
        std::vector<Case> cases;
    } modes[] = {
        {R"(, "input_mode": 0)",
         {
             {"exact first, completions once", "a", {"五笔86:工 式"}},
             {"a longer code's words", "wq", {"五笔86:你 仇 你好"}},
         }},
        {R"(, "input_mode": 1)", {{"Wubi 98", "wqvb", {"五笔98:你好 您好"}}}},
        {R"(, "input_mode": 2)", {{"both tables in one row, each word once", "wqvb", {"五笔:你好 您好"}}}},
        {R"(, "input_mode": 3)",
         {
             // 利好 is reached as l... and as n... (nili): the pinyin match ranks first.
             {"pinyin, then fuzzy (n and r); one letter has no abbreviation", "l",
              {"拼音:利好", "模糊音:你 人 你好 人民"}},
             {"a word the input and a fuzzy spelling reach stays in the pinyin row; the shorter rest first", "ni",
              {"拼音:你 利好 你好"}},
             {"abbreviations from two letters on", "zg", {"简拼:中国 种过 中国人"}},
         }},
        {R"(, "input_mode": 4, "shuangpin_scheme": 3)", {{"double pinyin", "nihc", {"双拼:你好"}}}},
        {R"(, "input_mode": 5)",
         {
             {"Wubi, then pinyin", "a", {"五笔86:工 式", "拼音:安 按 昂"}},
         }},
        {R"(, "input_mode": 5, "mixed_mode_primary": "Pinyin", "mixed_mode_wubi_version": "Wubi98")",
         {
             {"pinyin, then Wubi 98", "a", {"拼音:安 按 昂", "五笔98:工"}},
         }},
    };
    start_prefix();
    for (const auto& m : modes) {
        SCOPED_TRACE(m.settings);
        reconfigure(m.settings);
        check(m.cases);
    }
}

TEST_F(PrefixRoadTest, NothingByPrefixTakesTheDirectRoad) {
    start_prefix(R"(, "input_mode": 3)");
    check({
        {"composed", "womenren", {"拼音:我们人"}},
        {"the hint", "renzhong", {"💡 提示:无匹配「renzhong」(按 Enter 原样上屏)"}},
    });
}

// The words of an enabled cloud dictionary under the typed code show with prefix matching
// on as they do with it off: in the pinyin row, right after the table's words of that very
// code and before the words of longer codes, each word once. Double pinyin has none, and a
// code that only begins one has none either.
TEST_F(PrefixRoadTest, CloudWordsOfTheTypedCodeAsOnTheDirectRoad) {
    struct Mode {
        const char* settings;
        std::vector<Case> on, off;
    } modes[] = {
        {R"(, "input_mode": 3, "fuzzy_enabled": false)",
         {{"after the table's word, the disabled dictionary's word left out", "nihao", {"拼音:你好 尼豪"}},
          {"not for a code that only begins theirs", "niha", {"拼音:你好"}}},
         {{"the direct road", "nihao", {"拼音:你好 尼豪"}}}},
        {R"(, "input_mode": 5, "fuzzy_enabled": false)",
         {{"mixed: in the pinyin row", "nihao", {"拼音:你好 尼豪"}}},
         {{"mixed: the direct road", "nihao", {"拼音:你好 尼豪"}}}},
        {R"(, "input_mode": 4, "shuangpin_scheme": 3, "fuzzy_enabled": false)",
         {{"double pinyin has none", "nihc", {"双拼:你好"}}},
         {{"nor on the direct road", "nihc", {"双拼(小鹤):你好"}}}},
    };
    start_prefix();
    for (const auto& m : modes) {
        SCOPED_TRACE(m.settings);
        reconfigure(m.settings);
        check(m.on);
        reconfigure(std::string(m.settings) + R"(, "prefix_match_enabled": false)");
        check(m.off);
    }
    // Cloud words among the words of longer codes: only the typed code's come early, and a
    // word the table already has keeps its own place.
    reconfigure(R"(, "input_mode": 3, "fuzzy_enabled": false)");
    write_store([](const DictStorage& s, lmdb::WriteTxn& txn) {
        ASSERT_TRUE(txn.put(s.cloud_pinyin, "ni", write_cloud_entry_list({{"泥", 1, "c1"}, {"你", 3, "c1"}})));
    });
    check({{"before the longer codes' words", "ni", {"拼音:你 泥 利好 你好"}}});
}

TEST_F(PrefixRoadTest, CommentsFollowShowRemaining) {
    start_prefix(R"(, "input_mode": 5)");
    check({{"off", "a", {"五笔86:工 式", "拼音:安 按 昂"}}});
    reconfigure(R"(, "input_mode": 5, "prefix_match_show_remaining": true)");
    check({{"on: every kind shows the rest of its code", "a", {"五笔86:工 式(a)", "拼音:安(n) 按(n) 昂(ng)"}}});
    reconfigure(R"(, "input_mode": 3, "prefix_match_show_remaining": true)");
    check({{"abbreviations too", "dx", {"简拼:大学 大学生(s)"}}});
    check({{"fuzzy spellings too", "l", {"拼音:利好(ihao)", "模糊音:你(i) 人(en) 你好(ihao) 人民(enmin)"}}});
}

TEST_F(PrefixRoadTest, WubiBudgets) {
    start_prefix(R"(, "input_mode": 2)");
    // Sixty words under longer codes of b in each table.
    write_store([](const DictStorage& s, lmdb::WriteTxn& txn) {
        for (int i = 0; i < 60; ++i) {
            const std::string code = std::string("b") + static_cast<char>('a' + i / 26) + static_cast<char>('a' + i % 26);
            ASSERT_TRUE(txn.put(s.wubi86, code, "八六" + std::to_string(i)));
            ASSERT_TRUE(txn.put(s.wubi98, code, "九八" + std::to_string(i)));
        }
    });
    auto count_by_table = [](const std::vector<PrefixMatch>& matches) {
        std::map<std::string, int> n;
        for (const auto& m : matches) ++n[m.text.substr(0, 6)];
        return n;
    };
    struct Budget {
        const char* settings;
        int wubi86, wubi98;
    } budgets[] = {
        {R"(, "input_mode": 0)", 50, 0},
        {R"(, "input_mode": 1)", 0, 50},
        {R"(, "input_mode": 2)", 25, 25},
        {R"(, "input_mode": 5)", 25, 0},
        {R"(, "input_mode": 5, "mixed_mode_wubi_version": "Wubi98")", 0, 25},
    };
    for (const auto& b : budgets) {
        reconfigure(b.settings);
        auto n = count_by_table(collected("b"));
        EXPECT_EQ(n["八六"], b.wubi86) << b.settings;
        EXPECT_EQ(n["九八"], b.wubi98) << b.settings;
    }
    // Mode 2 shows both tables' matches in one row, Wubi 98's first among equals.
    reconfigure(R"(, "input_mode": 2)");
    const auto rows = type("b");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].label, "五笔");
    ASSERT_EQ(rows[0].candidates.size(), 50u);
    EXPECT_EQ(rows[0].candidates[0].text, "九八0");
}

TEST_F(PrefixRoadTest, PinyinBudgets) {
    start_prefix(R"(, "input_mode": 3)");
    // Sixty words under longer readings of zhong and of zhiong, and many abbreviations.
    write_store([](const DictStorage& s, lmdb::WriteTxn& txn) {
        for (int i = 0; i < 60; ++i) {
            const std::string tail = std::string(1, static_cast<char>('a' + i / 26)) + static_cast<char>('a' + i % 26);
            ASSERT_TRUE(txn.put(s.pinyin, "zhong" + tail, "钟" + std::to_string(i)));
            ASSERT_TRUE(txn.put(s.pinyin, "zhiong" + tail, "炯" + std::to_string(i)));
            ASSERT_TRUE(txn.put(s.pinyin, "zong" + tail, "宗" + std::to_string(i)));
        }
    });
    // Matches by kind and by the reading they were found under.
    auto count_by_reading = [](const std::vector<PrefixMatch>& matches, std::uint32_t kind) {
        std::map<std::string, int> n;
        for (const auto& m : matches) {
            if (m.kind != kind) continue;
            for (const char* reading : {"zhong", "zhiong", "zong"}) {
                if (m.code.starts_with(reading)) ++n[reading];
            }
        }
        return n;
    };
    using Counts = std::map<std::string, int>;
    // Pinyin: 50 for the input, 12 for each fuzzy spelling (zhong: zong).
    auto pinyin = collected("zhong");
    EXPECT_EQ(count_by_reading(pinyin, PREFIX_KIND_PINYIN), (Counts{{"zhong", 50}}));
    EXPECT_EQ(count_by_reading(pinyin, PREFIX_KIND_FUZZY), (Counts{{"zong", 12}}));
    // Mixed: 25 and 6.
    reconfigure(R"(, "input_mode": 5)");
    auto mixed = collected("zhong");
    EXPECT_EQ(count_by_reading(mixed, PREFIX_KIND_PINYIN), (Counts{{"zhong", 25}}));
    EXPECT_EQ(count_by_reading(mixed, PREFIX_KIND_FUZZY), (Counts{{"zong", 6}}));
    // Double pinyin: vs is zhiong and zhong, 50 / 2 each; no built-in fuzzy spellings.
    reconfigure(R"(, "input_mode": 4, "shuangpin_scheme": 3)");
    auto double_pinyin = collected("vs");
    EXPECT_EQ(count_by_reading(double_pinyin, PREFIX_KIND_PINYIN), (Counts{{"zhiong", 25}, {"zhong", 25}}));
    EXPECT_THAT(count_by_reading(double_pinyin, PREFIX_KIND_FUZZY), IsEmpty());
    // The user's own rules do apply in double pinyin, 6 for each spelling.
    reconfigure(R"(, "input_mode": 4, "shuangpin_scheme": 3, "custom_fuzzy_rules": [
        {"id": 1, "from": "zh", "to": "z", "fuzzy_type": "Initial", "enabled": true, "bidirectional": false}])");
    double_pinyin = collected("vs");
    EXPECT_EQ(count_by_reading(double_pinyin, PREFIX_KIND_FUZZY), (Counts{{"zong", 6}}));
    // Fuzzy off: no fuzzy lookups at all.
    reconfigure(R"(, "input_mode": 3, "fuzzy_enabled": false)");
    EXPECT_THAT(count_by_reading(collected("zhong"), PREFIX_KIND_FUZZY), IsEmpty());
}

TEST_F(PrefixRoadTest, AbbreviationsFromTwoBytes) {
    start_prefix(R"(, "input_mode": 3)");
    auto jianpin_count = [&](std::string_view input) {
        int n = 0;
        for (const auto& m : collected(input)) n += m.kind == PREFIX_KIND_JIANPIN;
        return n;
    };
    EXPECT_EQ(jianpin_count("z"), 0);
    EXPECT_EQ(jianpin_count("zg"), 3);
    reconfigure(R"(, "input_mode": 0)");
    EXPECT_EQ(jianpin_count("zg"), 0) << "no abbreviations in Wubi";
    reconfigure(R"(, "input_mode": 4)");
    EXPECT_EQ(jianpin_count("zg"), 0) << "no abbreviations in double pinyin";
}

PrefixMatch match(std::string text, std::string code, std::string rest, std::uint32_t kind, std::uint32_t use = 0,
                  std::uint32_t frequency = 0, std::uint64_t index = 0) {
    PrefixMatch m;
    m.text = std::move(text);
    m.code = std::move(code);
    m.remaining = std::move(rest);
    m.kind = kind;
    m.use_count = use;
    m.frequency = frequency;
    m.index = index;
    return m;
}

TEST(PrefixOrder, EachRuleByAPair) {
    struct Pair {
        const char* rule;
        PrefixMatch first, second;
        bool length_key = true;
    } pairs[] = {
        {"exact before prefix, whatever the kind", match("利", "li", "", PREFIX_KIND_JIANPIN),
         match("工", "aa", "a", PREFIX_KIND_WUBI, 9, 9)},
        {"a first-level exact Wubi match first", match("工", "a", "", PREFIX_KIND_WUBI),
         match("戈", "a", "", PREFIX_KIND_WUBI, 9, 9)},
        {"the first-level test counts only for exact Wubi matches", match("戈", "a", "", PREFIX_KIND_WUBI),
         match("工", "a", "", PREFIX_KIND_PINYIN, 9, 9)},
        {"lower kind", match("你", "ni", "", PREFIX_KIND_PINYIN), match("利", "li", "", PREFIX_KIND_FUZZY, 9, 9)},
        {"fuzzy before abbreviation", match("你", "nihao", "hao", PREFIX_KIND_FUZZY),
         match("利", "lh", "h", PREFIX_KIND_JIANPIN, 9, 9)},
        {"shorter rest", match("你们", "nimen", "men", PREFIX_KIND_PINYIN),
         match("你", "nihaoa", "haoa", PREFIX_KIND_PINYIN, 9, 9)},
        {"exact Wubi: the higher use count, before length", match("你们好", "wqwu", "", PREFIX_KIND_WUBI, 3),
         match("你们", "wqwu", "", PREFIX_KIND_WUBI, 2, 9)},
        {"exact Wubi: equal use counts keep the producer's order", match("你们", "wqwu", "", PREFIX_KIND_WUBI, 2, 0, 1),
         match("你好", "wqwu", "", PREFIX_KIND_WUBI, 2, 9, 2)},
        {"otherwise fewer characters", match("你", "ni", "", PREFIX_KIND_PINYIN),
         match("你好", "ni", "", PREFIX_KIND_PINYIN, 9, 9)},
        {"then the higher use count", match("你好", "nihao", "hao", PREFIX_KIND_PINYIN, 2),
         match("拟好", "nihao", "hao", PREFIX_KIND_PINYIN, 1, 9)},
        {"then the higher weight", match("你好", "nihao", "hao", PREFIX_KIND_PINYIN, 1, 5),
         match("拟好", "nihao", "hao", PREFIX_KIND_PINYIN, 1, 4)},
        {"without the length key, the use count decides", match("你好", "ni", "", PREFIX_KIND_PINYIN, 2),
         match("你", "ni", "", PREFIX_KIND_PINYIN, 1, 9), false},
        {"last the producer's order", match("你", "ni", "", PREFIX_KIND_PINYIN, 1, 5, 3),
         match("拟", "ni", "", PREFIX_KIND_PINYIN, 1, 5, 4)},
    };
    for (const auto& p : pairs) {
        EXPECT_TRUE(prefix_match_before(p.first, p.second, p.length_key)) << p.rule;
        EXPECT_FALSE(prefix_match_before(p.second, p.first, p.length_key)) << p.rule;
    }
    const PrefixMatch same = match("你", "ni", "", PREFIX_KIND_PINYIN, 1, 5, 3);
    EXPECT_FALSE(prefix_match_before(same, same, true));
}

TEST(PrefixOrder, RepeatsKeepTheBestRanked) {
    std::vector<PrefixMatch> matches = {
        match("利好", "nili", "li", PREFIX_KIND_PINYIN, 0, 0, 0),
        match("你", "ni", "", PREFIX_KIND_PINYIN, 0, 0, 1),
        match("利好", "li", "", PREFIX_KIND_FUZZY, 0, 0, 0),  // exact: ranks first
        match("你", "nihao", "hao", PREFIX_KIND_JIANPIN, 0, 0, 0),
    };
    order_prefix_matches(matches, true);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].text, "你");
    EXPECT_EQ(matches[0].kind, PREFIX_KIND_PINYIN);
    EXPECT_EQ(matches[1].text, "利好");
    EXPECT_EQ(matches[1].kind, PREFIX_KIND_FUZZY);
    EXPECT_EQ(matches[1].code, "li");
}

TEST_F(PrefixRoadTest, LearnedWubiWords) {
    start_prefix(R"(, "input_mode": 0)");
    learn("wqwu", "你们", 2);  // wq + wu by the full codes
    learn("wqwu", "仇们", 5);
    learn("wqwu", "们", 9);    // one character
    learn("wqwu", "你人", 9);  // 你人 is wqww
    engine_->recent_commits.push_back({"wqwu", WubiVersion::Wubi86, "你吴"});
    engine_->recent_commits.push_back({"wqwu", WubiVersion::Wubi86, "你们"});  // listed already
    engine_->recent_commits.push_back({"wqwu", WubiVersion::Wubi98, "你仵"});
    engine_->recent_commits.push_back({"wqvb", WubiVersion::Wubi86, "你伯"});
    EXPECT_THAT(learned_words_for_code(*engine_, "wqwu", WubiVersion::Wubi86), ElementsAre("仇们", "你们", "你吴"));
    EXPECT_THAT(learned_words_for_code(*engine_, "wqwu", WubiVersion::Wubi98), ElementsAre("仇们", "你们", "你仵"));
    EXPECT_THAT(learned_words_for_code(*engine_, "wqw", WubiVersion::Wubi86), IsEmpty());
    learn("wqwu", "你们们", 5);  // three characters: wwwu, not wqwu
    learn("wqwu", "仇仇", 5);    // wqwq
    EXPECT_THAT(learned_words_for_code(*engine_, "wqwu", WubiVersion::Wubi86), ElementsAre("仇们", "你们", "你吴"))
        << "only words whose code the full codes confirm";
    learn("wqwu", "你们", 5);
    EXPECT_THAT(learned_words_for_code(*engine_, "wqwu", WubiVersion::Wubi86), ElementsAre("仇们", "你们", "你吴"))
        << "equal counts by text";

    // On the road: exact matches ordered by use count, no comment on an exact match.
    reconfigure(R"(, "input_mode": 1, "prefix_match_show_remaining": true)");
    learn("wqwu", "你们", 2);
    check({{"learned beside the table's word", "wqwu", {"五笔98:仇们 你们 你仵"}}});
    const auto matches = collected("wqwu");
    ASSERT_EQ(matches.size(), 4u);  // the table's 你们, then 仇们, 你们, 你仵 numbered on
    EXPECT_EQ(matches[1].text, "仇们");
    EXPECT_EQ(matches[1].index, 1u);
    EXPECT_EQ(matches[1].use_count, 5u);
    EXPECT_EQ(matches[1].frequency, 0u);
    EXPECT_EQ(matches[1].remaining, "");
    EXPECT_EQ(matches[3].text, "你仵");
    EXPECT_EQ(matches[3].index, 3u);
    EXPECT_EQ(matches[3].use_count, 0u);
}

TEST_F(PrefixRoadTest, LearnedWordsWithoutAFullCodeTableAreDropped) {
    // A store whose Wubi 86 table has no full codes: nothing confirms the learned word.
    // (No Wubi mode yet, so no full-code table is being built ahead of time.)
    start_prefix(R"(, "input_mode": 3)");
    write_store([](const DictStorage& s, lmdb::WriteTxn& txn) { ASSERT_TRUE(txn.clear(s.wubi86)); });
    learn("wqwu", "你们", 2);
    EXPECT_THAT(learned_words_for_code(*engine_, "wqwu", WubiVersion::Wubi86), IsEmpty());
}

}  // namespace
}  // namespace zelm
