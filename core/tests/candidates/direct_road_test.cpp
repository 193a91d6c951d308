// The direct road (prefix matching off) in every input mode, the common tail and the
// no-match hint, as whole rows typed key by key over the fixture store.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/atomic_config.h"
#include "dict/encoding.h"
#include "dict/context.h"
#include "engine/candidate_call.h"
#include "engine/direct_road.h"
#include "support/candidates_fixture.h"

namespace zelm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::CandidatesTest;
using testing::show;

using Case = testing::RowsCase;

class DirectRoadTest : public CandidatesTest {
protected:
    // Prefix matching and learning off: the rows stand as the direct road builds them,
    // unranked.
    Engine& start_direct(std::string_view settings = "") {
        // The object is left open here and closed after the settings, so a non-empty `settings`
        // has to begin with a comma.
        return start(R"({"prefix_match_enabled": false, "auto_learn": false)" + std::string(settings) + "}");
    }
};

// Room for two Wubi rows, which the case with both tables needs: it expects a Wubi 98 row and a
// Wubi 86 row for the same code.
constexpr const char* TWO_WUBI_ROWS = R"(, "wubi_mode_row": {"auto_expand": true, "max_rows": 2})";

TEST_F(DirectRoadTest, Wubi86) {
    start_direct(R"(, "input_mode": 0)");
    // The refused inputs differ from a working code by one trait each, such as a fifth letter
    // after wqvb or a capital Q in wq. Each expects the hint row alone, quoting the input as
    // typed.
    check({
        {"a first-level code and its completions", "a", {"五笔86:工 式"}},
        {"a four-letter code", "wqvb", {"五笔86:你好"}},
        {"five letters: no lookup", "wqvbg", {"💡 提示:无匹配「wqvbg」(可开启前缀联想)"}},
        {"a digit stops the lookup", "wq1", {"💡 提示:无匹配「wq1」(可开启前缀联想)"}},
        {"a capital stops the lookup", "wQ", {"💡 提示:无匹配「wQ」(可开启前缀联想)"}},
        {"punctuation stops the lookup", "w;", {"💡 提示:无匹配「w;」(可开启前缀联想)"}},
        {"a code nobody has", "zzzz", {"💡 提示:无匹配「zzzz」(可开启前缀联想)"}},
    });
}

TEST_F(DirectRoadTest, Wubi98AndBoth) {
    start_direct(R"(, "input_mode": 1)" + std::string(TWO_WUBI_ROWS));
    check({
        {"the Wubi 98 table", "wqvb", {"五笔98:你好 您好"}},
        {"a code only Wubi 86 has", "ggll", {"💡 提示:无匹配「ggll」(可开启前缀联想)"}},
    });
    // The two switches from start_direct are written out again, because this text does not pass
    // through that helper. The reload follows before any row is checked.
    configure(R"({"prefix_match_enabled": false, "auto_learn": false, "input_mode": 2)" + std::string(TWO_WUBI_ROWS) + "}");
    reload_engine_config(*engine_);
    check({
        {"Wubi 98 first, then Wubi 86", "wqvb", {"五笔98:你好 您好", "五笔86:你好"}},
        {"only one table knows it", "ggll", {"五笔86:一"}},
    });
}

TEST_F(DirectRoadTest, Pinyin) {
    start_direct(R"(, "input_mode": 3)");
    // A fuzzy row names the rule and the spelling it looked up. The n and l rule works both ways
    // here: nihao also shows the words of lihao, and lihao those of nihao.
    check({
        {"a reading's characters, then the words that begin with it", "ni", {"拼音:你 你好 利好", "[n↔l] li:利好"}},
        {"the table and the enabled cloud dictionary, each word once", "nihao", {"拼音:你好 尼豪", "[n↔l] lihao:利好"}},
        {"two syllables nobody has: no composition", "renzhong", {"💡 提示:无匹配「renzhong」(可开启前缀联想)"}},
        {"three syllables: composed", "womenren", {"拼音:我们人"}},
        {"a fuzzy spelling's row when the input finds nothing", "lihao", {"拼音:利好", "[n↔l] nihao:你好"}},
    });
}

TEST_F(DirectRoadTest, CustomFuzzySpellings) {
    // Up to three fuzzy rows may show.
    start_direct(R"(, "input_mode": 3,
        "pinyin_mode_row": {"auto_expand": true, "max_rows": 1, "fuzzy_auto_expand": true, "fuzzy_max_rows": 3,
                            "prefix_in_expand": true, "prefix_max_rows": 1},
        "custom_fuzzy_rules": [
          {"id": 1, "from": "ni", "to": "yin", "fuzzy_type": "Initial", "enabled": true, "bidirectional": false},
          {"id": 2, "from": "nihao", "to": "women", "fuzzy_type": "Full", "enabled": true, "bidirectional": false},
          {"id": 3, "from": "ni", "to": "bei", "fuzzy_type": "Initial", "enabled": false, "bidirectional": false}])");
    // Rule 1 replaces only the front of the input: nihang is ni + hang and becomes yin + hang,
    // which finds 银行. Rule 2 turns nihao into women. Rule 3 is disabled, so no row for a bei
    // spelling may appear in either case.
    check({
        {"the user's spellings only", "nihang", {"[自定义] yinhang:银行"}},
        {"the built-in rules' rows, then the user's", "nihao",
         {"拼音:你好 尼豪", "[n↔l] lihao:利好", "[自定义] women:我们 你好"}},
    });
}

TEST_F(DirectRoadTest, FuzzyRowsNeedFuzzyOn) {
    start_direct(R"(, "input_mode": 3, "fuzzy_enabled": false)");
    // The same input shows a second row, for li, in the Pinyin test above; only the fuzzy switch
    // differs.
    check({{"no fuzzy row", "ni", {"拼音:你 你好 利好"}}});
}

TEST_F(DirectRoadTest, DoublePinyin) {
    start_direct(R"(, "input_mode": 4, "shuangpin_scheme": 3)");
    // Scheme 3 reads two keys per syllable: nihc is ni and hao. The row label carries the scheme's
    // name, and a fuzzy row shows the full spelling, not the keys.
    check({
        // No cloud words in double pinyin.
        {"the full spelling's words, then its fuzzy spellings", "nihc", {"双拼(小鹤):你好", "[n↔l] lihao:利好"}},
        // xl is xiang and xuang: 想 once, from xiang; single characters first, then by weight.
        {"each word once, sorted", "xl", {"双拼(小鹤):想 相 炫 想法", "[an↔ang] xian:先 想法 西安"}},
        {"nothing found", "qq", {"💡 提示:无匹配「qq」(可开启前缀联想)"}},
    });
    // The shown rows carry only text, so the candidates themselves are fetched to see which
    // spelling each came from. The check above already requires 想 in the first row, so the loop
    // does meet it.
    const auto rows = type("xl");
    ASSERT_FALSE(rows.empty());
    for (const Candidate& c : rows[0].candidates) {
        if (c.text == "想") {
            EXPECT_EQ(c.code, "xiang") << "the first spelling's candidate is kept";
        }
    }
}

TEST_F(DirectRoadTest, DoublePinyinRowNamesTheScheme) {
    // The position in this array is the shuangpin_scheme number, so the order matters: index 3 is
    // 小鹤, the scheme the test above uses.
    const char* names[] = {"智能ABC", "紫光", "拼音加加", "小鹤", "自然码", "微软", "搜狗", "自定义"};
    start_direct(R"(, "input_mode": 4)");
    for (int kind = 0; kind < 8; ++kind) {
        configure(R"({"prefix_match_enabled": false, "auto_learn": false, "input_mode": 4, "shuangpin_scheme": )" +
                  std::to_string(kind) + "}");
        reload_engine_config(*engine_);
        // Every scheme types ni with n and i.
        const auto rows = shown("ni");
        // The assertion guards rows[0] below, and the streamed number tells which scheme failed.
        ASSERT_FALSE(rows.empty()) << kind;
        EXPECT_EQ(rows[0], "双拼(" + std::string(names[kind]) + "):你 你好 利好") << kind;
    }
}

TEST_F(DirectRoadTest, Mixed) {
    // Each setting pairs a piece of configuration with the rows it should give. The first names
    // neither a primary table nor a Wubi version, so it also pins the defaults: Wubi first, with
    // the 86 table.
    struct Setting {
        const char* what;
        std::string config;
        std::vector<Case> cases;
    } settings[] = {
        {"Wubi first, Wubi 86", R"(, "input_mode": 5)",
         {
             {"both tables", "a", {"五笔86:工 式", "拼音:安 按"}},
             // The composition runs whenever pinyin finds nothing, a Wubi row or not.
             {"a Wubi code is also composed", "wqvb", {"五笔86:你好", "拼音:我qv北"}},
         }},
        {"pinyin first", R"(, "input_mode": 5, "mixed_mode_primary": "Pinyin")",
         {
             {"both tables", "a", {"拼音:安 按", "五笔86:工 式"}},
         }},
        {"Wubi 98", R"(, "input_mode": 5, "mixed_mode_wubi_version": "Wubi98")",
         {
             {"the Wubi 98 table", "a", {"五笔98:工", "拼音:安 按"}},
             {"the Wubi 98 words", "wqvb", {"五笔98:你好 您好", "拼音:我qv北"}},
         }},
    };
    // The engine starts once with the base settings; each round then swaps the configuration and
    // reloads it, and the trace names the setting in a failure.
    start_direct();
    for (const auto& s : settings) {
        SCOPED_TRACE(s.what);
        configure(R"({"prefix_match_enabled": false, "auto_learn": false)" + s.config + "}");
        reload_engine_config(*engine_);
        check(s.cases);
    }
}

TEST_F(DirectRoadTest, LearnedWubiWordsJoinTheTableWords) {
    start_direct(R"(, "input_mode": 0)");
    // The words that must be refused under wqwu have higher counts than 你们, 5 and 9 against 2, so
    // count alone cannot be what keeps them out.
    learn("wqwu", "你们", 2);   // 你 wqiy + 们 wun: the word code is wqwu
    learn("wqwu", "们", 5);     // one character: never a learned word
    learn("wqwu", "你人", 9);   // 你人 is wqww
    learn("wqvb", "你好", 3);   // already in the table
    learn("wqw", "你们", 3);    // not four letters
    // Made words carry the Wubi version they were typed in. The engine runs in Wubi 86 mode, so 你吴
    // is expected after the learned word and 你仵 is not.
    engine_->recent_commits.push_back({"wqwu", WubiVersion::Wubi86, "你吴"});
    engine_->recent_commits.push_back({"wqwu", WubiVersion::Wubi98, "你仵"});
    check({
        {"learned, then made words", "wqwu", {"五笔86:你们 你吴"}},
        {"a learned word the table has stands once", "wqvb", {"五笔86:你好"}},
        {"three letters: no learned words", "wqw", {"💡 提示:无匹配「wqw」(可开启前缀联想)"}},
    });
}

TEST_F(DirectRoadTest, HintCommentFollowsPrefixMatching) {
    // Uses start directly, as start_direct would switch prefix matching off. With it on, the hint
    // offers Enter instead of advising the user to turn prefix matching on.
    start(R"({"input_mode": 0})");
    check({{"nothing by prefix either", "wqvbg", {"💡 提示:无匹配「wqvbg」(按 Enter 原样上屏)"}}});
    const auto rows = type("wqvbg");
    // Both sizes are asserted before the indexing below, which would otherwise read past the end
    // of an empty list.
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].candidates.size(), 1u);
    // The hint is an ordinary candidate: its code is the typed input, and the advice sits in the
    // comment, which the shown row puts in parentheses.
    EXPECT_EQ(rows[0].candidates[0],
              (Candidate{"无匹配「wqvbg」", "wqvbg", "按 Enter 原样上屏", CandidateSource::code_table(), 0}));
}

TEST_F(DirectRoadTest, AssociationRowFollowsTheLastWords) {
    start_direct(R"(, "input_mode": 3)");
    // 学生 is stored after 大学 and also after the pair 北京, 大学; 生活 twice after 大学 alone; 长城 after the
    // pair alone. The rows below can therefore tell the two kinds of context apart.
    write_store([](const DictStorage& s, lmdb::WriteTxn& txn) {
        ASSERT_TRUE(record_learned_word(s, txn, "学生", std::string("大学"),
                                        std::pair<std::string, std::string>("北京", "大学"), std::nullopt));
        ASSERT_TRUE(record_learned_word(s, txn, "生活", std::string("大学"), std::nullopt, std::nullopt));
        ASSERT_TRUE(record_learned_word(s, txn, "生活", std::string("大学"), std::nullopt, std::nullopt));
        // Only after the pair.
        ASSERT_TRUE(record_learned_word(s, txn, "长城", std::nullopt,
                                        std::pair<std::string, std::string>("北京", "大学"), std::nullopt));
    });
    EXPECT_THAT(shown(""), IsEmpty()) << "no committed word: no row, no hint";
    engine_->last_word = "大学";
    EXPECT_THAT(shown(""), ElementsAre("联想:学生 生活"));
    // Words that followed the pair come first, 学生 and 长城, then what is left for the last word
    // alone. 学生 belongs to both and stands once.
    engine_->previous_word = "北京";
    EXPECT_THAT(shown(""), ElementsAre("联想:学生 长城 生活")) << "with what followed the pair";
    // previous_word is still 北京, but nothing was recorded after 城, alone or in that pair.
    engine_->last_word = "城";
    EXPECT_THAT(shown(""), IsEmpty()) << "nothing followed";
    // pop on an empty input answers the same rows.
    engine_->last_word = "大学";
    // previous_word has not changed since the pair was tested, so 长城 is expected again. Resetting
    // the input must leave the committed words in place.
    reset_input(*engine_);
    EXPECT_THAT(show(pop_input_char(*engine_)), ElementsAre("联想:学生 长城 生活"));
}

TEST_F(DirectRoadTest, LearnedSentencesLeadTheFirstRowInPinyinModes) {
    start_direct(R"(, "input_mode": 3)");
    write_store([](const DictStorage& s, lmdb::WriteTxn& txn) {
        // Four keys begin with nihao and sort as nihao, nihaoa, nihaoma, nihaoya. Three sentences
        // are expected, so the fourth, 你好呀呀, has to stay out. The renzhong and wqvb entries serve
        // the cases where a stored sentence must not show.
        for (auto [code, text] : {std::pair{"nihao", "你好呀"}, {"nihaoa", "你好啊"}, {"nihaoma", "你好吗"},
                                  {"nihaoya", "你好呀呀"}, {"renzhong", "人种"}, {"wqvb", "你好哇"}}) {
            ASSERT_TRUE(txn.put(s.sentence, code, text));
        }
    });
    check({
        {"the first three at 0 to 2", "nihao", {"拼音:你好呀 你好啊 你好吗 你好 尼豪", "[n↔l] lihao:利好"}},
        {"no row, no sentence", "renzhong", {"💡 提示:无匹配「renzhong」(可开启前缀联想)"}},
    });
    configure(R"({"prefix_match_enabled": false, "auto_learn": false, "input_mode": 0})");
    reload_engine_config(*engine_);
    check({{"not in Wubi modes", "wqvb", {"五笔86:你好"}}});
}

TEST_F(DirectRoadTest, AWordStandsOnceInARow) {
    start_direct(R"(, "input_mode": 3, "name_mode": true)");
    write_store([](const DictStorage& s, lmdb::WriteTxn& txn) {
        // The key is longer than the typed nihao, so the sentence is found by its beginning, and
        // its text repeats a word the table gives for nihao.
        ASSERT_TRUE(txn.put(s.sentence, "nihaoo", "你好"));
        ASSERT_TRUE(txn.put(s.name_char, "ni", "你\t妮"));
    });
    check({{"a sentence the table also has", "nihao", {"拼音:你好 尼豪", "[n↔l] lihao:利好"}}});
    // The setting alone does not show names; the engine's own flag has to be set too, as the first
    // check in the NameMode test confirms.
    engine_->name_mode = true;
    check({{"a name the reading also has", "ni", {"👤 拼音:你 妮 你好 利好", "[n↔l] li:利好"}}});
    // Ranked, the same: the first of each text stays.
    configure(R"({"prefix_match_enabled": false, "input_mode": 3, "name_mode": true})");
    reload_engine_config(*engine_);
    engine_->name_mode = true;
    // Even with a learned count of 4, 你好 is expected behind 你 and 妮, so the row reads the same as
    // the unranked one.
    learn("ni", "你好", 4);
    check({{"ranked", "ni", {"👤 拼音:你 妮 你好 利好", "[n↔l] li:利好"}}});
}

TEST_F(DirectRoadTest, NameMode) {
    start_direct(R"(, "input_mode": 3, "name_mode": true)");
    write_store([](const DictStorage& s, lmdb::WriteTxn& txn) {
        // Six names are stored and five are expected, in stored order; 尼 is the one left out.
        ASSERT_TRUE(txn.put(s.name_char, "ni", join_word_list({"妮", "倪", "霓", "旎", "泥", "尼"})));
    });
    check({{"name mode off", "ni", {"拼音:你 你好 利好", "[n↔l] li:利好"}}});
    engine_->name_mode = true;
    check({
        {"five names at the head, the row relabelled", "ni", {"👤 拼音:妮 倪 霓 旎 泥 你 你好 利好", "[n↔l] li:利好"}},
        {"only names: their own row", "wf", {"👤 常用名:伟 佳 华"}},
    });
    // Names do not depend on pinyin: the same flag puts them at the head of a Wubi row. For wf,
    // which finds no words, the names' row replaces the hint.
    configure(R"({"prefix_match_enabled": false, "auto_learn": false, "input_mode": 0, "name_mode": true})");
    reload_engine_config(*engine_);
    engine_->name_mode = true;
    check({
        {"a Wubi row relabelled", "a", {"👤 五笔86:菲 巧 萍 莉 英 工 式"}},
        {"the names' row is all there is", "wf", {"👤 常用名:伟 佳 华"}},
    });
}

TEST_F(DirectRoadTest, WebAddressRowGoesFirst) {
    // The first case expects an address row and a pinyin row together, which max_rows 2 leaves
    // room for.
    start_direct(R"(, "input_mode": 3, "name_mode": true,
        "pinyin_mode_row": {"auto_expand": true, "max_rows": 2, "fuzzy_auto_expand": true, "fuzzy_max_rows": 1,
                            "prefix_in_expand": true, "prefix_max_rows": 1})");
    // Both keys contain the dot, so wo.m finds a word and a name as well as looking like an
    // address. Without them there would be no relabelled row to go ahead of.
    write_store([](const DictStorage& s, lmdb::WriteTxn& txn) {
        ASSERT_TRUE(txn.put(s.pinyin, "wo.men", "我们点"));
        ASSERT_TRUE(txn.put(s.name_char, "wo.m", "沃"));
    });
    engine_->name_mode = true;
    check({
        {"ahead of a relabelled row", "wo.m",
         {"🌐 网址:wo.m.com wo.m.cn wo.m.net wo.m.org wo.m.edu wo.m.gov", "👤 拼音:沃 我们点"}},
        {"an address alone", "ni@", {"🌐 网址:ni@qq.com ni@163.com ni@126.com ni@gmail.com ni@outlook.com "
                                     "ni@foxmail.com ni@sina.com ni@hotmail.com ni@139.com"}},
    });
    // In a Wubi mode the address row is no Wubi row: it shows only when nothing else does.
    configure(R"({"prefix_match_enabled": false, "auto_learn": false, "input_mode": 0})");
    reload_engine_config(*engine_);
    // The dot rules out a Wubi lookup, so no other row competes and the address row is shown.
    check({{"an address alone", "x.co", {"🌐 网址:x.co https://x.co"}}});
}

}  // namespace
}  // namespace zelm
