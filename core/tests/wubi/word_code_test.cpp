#include "wubi/word_code.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "dict/storage.h"
#include "dict/word_code_store.h"
#include "util/text.h"
#include "../dict/temp_folder.h"

namespace zelm {
namespace {

// A few rows of a Wubi 86 table, simple codes included (the table keeps only the full
// ones). 乐 carries a second, made-up full code so that a character with two full codes
// is covered.
constexpr std::string_view FIXTURE = R"(wq	你
wqiy	你
vb	好
vbg	好
k	中
khk	中
l	国
lgyi	国
w	人
wwww	人
wx	华
wxfj	华
n	民
nav	民
aw	共
awu	共
t	和
tkg	和
yfh	计
thaj	算
smn	机
x	经
xcag	经
iyjh	济
nnwy	快
qiiy	乐
tnii	乐
wqvb	你好
)";

CharCodeTable fixture_table() {
    CharCodeTable table;
    for (std::string_view line : split(FIXTURE, '\n')) {
        auto parts = split(line, '\t');
        if (parts.size() == 2) add_char_code(table, parts[0], parts[1]);
    }
    return table;
}

using Codes = std::vector<std::string>;

TEST(WordCodeRule, PiecesByWordLength) {
    using P = std::vector<WordCodePiece>;
    EXPECT_FALSE(word_code_rule("").has_value());
    EXPECT_FALSE(word_code_rule("中").has_value());
    EXPECT_EQ(*word_code_rule("中国"), (P{{U'中', 2}, {U'国', 2}}));
    EXPECT_EQ(*word_code_rule("计算机"), (P{{U'计', 1}, {U'算', 1}, {U'机', 2}}));
    EXPECT_EQ(*word_code_rule("中华人民"), (P{{U'中', 1}, {U'华', 1}, {U'人', 1}, {U'民', 1}}));
    // Five characters: the fourth plays no part.
    EXPECT_EQ(*word_code_rule("中华人民共"), (P{{U'中', 1}, {U'华', 1}, {U'人', 1}, {U'共', 1}}));
}

TEST(AddCharCode, KeepsOnlyTheLongestCodes) {
    CharCodeTable t;
    add_char_code(t, "a", "工");
    EXPECT_EQ(t[U'工'], Codes{"a"});
    add_char_code(t, "aaaa", "工");  // longer: replaces
    EXPECT_EQ(t[U'工'], Codes{"aaaa"});
    add_char_code(t, "aa", "工");  // shorter: ignored
    EXPECT_EQ(t[U'工'], Codes{"aaaa"});
    add_char_code(t, "aaab", "工");  // same length: joins
    EXPECT_EQ(t[U'工'], (Codes{"aaaa", "aaab"}));
    add_char_code(t, "aaaa", "工");  // equal codes may repeat
    EXPECT_EQ(t[U'工'].size(), 3u);
    // Only single characters count.
    add_char_code(t, "aaww", "工人");
    add_char_code(t, "x", "");
    add_char_code(t, "x", "\xff");
    EXPECT_EQ(t.size(), 1u);
}

TEST(WordCodes, FromTheFixtureTable) {
    const CharCodeTable t = fixture_table();
    struct Case {
        std::string_view word;
        Codes codes;
    };
    const Case cases[] = {
        {"你好", {"wqvb"}},
        {"中国", {"khlg"}},
        {"经济", {"xciy"}},
        {"计算机", {"ytsm"}},
        {"中华人民", {"kwwn"}},
        {"中华人民共和国", {"kwwl"}},
        {"中华人民共", {"kwwa"}},
        {"快乐", {"nnqi", "nntn"}},            // one code per full code of 乐, ascending
        {"乐乐", {"qiqi", "qitn", "tnqi", "tntn"}},
        {"乐中人", {"qkww", "tkww"}},
        {"中", {}},                              // one character: the rule does not apply
        {"你们", {}},                            // 们 is not in the table
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(word_codes(c.word, t), c.codes) << c.word;

    // A character whose codes are all too short for its piece gives no code.
    CharCodeTable short_codes;
    add_char_code(short_codes, "a", "工");
    add_char_code(short_codes, "wwww", "人");
    EXPECT_EQ(word_codes("工人", short_codes), Codes{});
    EXPECT_EQ(word_codes("人工人", short_codes), Codes{"waww"});
}

TEST(CodeMatchesWord, AgreesWithTheListOfCodes) {
    const CharCodeTable t = fixture_table();
    struct Case {
        std::string_view word;
        std::string_view code;
        bool matches;
    };
    const Case cases[] = {
        {"你好", "wqvb", true},   {"你好", "wqvbg", false}, {"你好", "wqv", false},   {"你好", "wqva", false},
        {"快乐", "nnqi", true},   {"快乐", "nntn", true},   {"快乐", "nnqt", false},  {"中华人民共", "kwwa", true},
        {"中华人民共", "kwwn", false}, {"中", "k", false},  {"中", "khk", false},    {"你们", "wqwu", false},
        {"你好", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(code_matches_word(c.word, c.code, t), c.matches) << c.word << " " << c.code;
        auto all = word_codes(c.word, t);
        EXPECT_EQ(std::find(all.begin(), all.end(), c.code) != all.end(), c.matches) << c.word << " " << c.code;
    }
    EXPECT_FALSE(code_matches_word("你好", "wqvb", CharCodeTable{}));
}

TEST(CodeFitsWord, PiecesOfCharactersAndWordCodes) {
    const CharCodeTable t = fixture_table();
    struct Case {
        std::string_view code;
        std::string_view word;
        bool fits;
    };
    const Case cases[] = {
        {"wqvb", "你好", true},             // the word code
        {"wqiyvbg", "你好", true},          // each character's full code
        {"wqv", "你好", true},              // leading letters of each
        {"wqiyv", "你好", true},
        {"wqiyy", "你好", false},
        {"wqvbx", "你好", false},           // a letter left over
        {"khlgwwww", "中国人", true},       // word code of 中国, then 人
        {"klw", "中国人", true},
        {"kwwnawtlg", "中华人民共和国", true},  // word code of 中华人民, then 共 aw, 和 t, 国 lg
        {"kwwl", "中华人民共和国", true},
        {"WQVB", "你好", false},            // only a-z
        {"wqv1", "你好", false},
        {"", "你好", false},
        {"wqvb", "", false},
        {"a", "工", true},                  // a first-level letter, 工 not even in the table
        {"kl", "中国", true},
    };
    for (const Case& c : cases) EXPECT_EQ(code_fits_word(c.code, c.word, t), c.fits) << c.code << " " << c.word;

    // With an empty table only first-level letters fit.
    const CharCodeTable empty;
    EXPECT_TRUE(code_fits_word("kl", "中国", empty));
    EXPECT_TRUE(code_fits_word("a", "工", empty));
    EXPECT_FALSE(code_fits_word("khlg", "中国", empty));
    EXPECT_FALSE(code_fits_word("wqvb", "你好", empty));
}

TEST(FirstLevelCodes, TwentyFiveLettersAndNoZ) {
    const std::string_view expected[] = {"工", "了", "以", "在", "有", "地", "一", "上", "不", "是", "中", "国", "同",
                                         "民", "为", "这", "我", "的", "要", "和", "产", "发", "人", "经", "主"};
    for (char letter = 'a'; letter <= 'y'; ++letter) {
        std::string_view ch = expected[letter - 'a'];
        EXPECT_EQ(first_level_char(letter), std::optional<std::string_view>(ch)) << letter;
        EXPECT_TRUE(is_first_level_code(std::string(1, letter), ch)) << letter;
    }
    EXPECT_FALSE(first_level_char('z').has_value());
    struct Case {
        std::string_view code;
        std::string_view word;
        bool result;
    };
    const Case cases[] = {
        {"a", "工", true}, {"a", "工人", false}, {"A", "工", false}, {"z", "工", false}, {"", "工", false},
        {"aa", "工", false}, {"a", "", false},   {"b", "工", false}, {"中", "中", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_first_level_code(c.code, c.word), c.result) << c.code << " " << c.word;
}

class CodeMatchesWordInStore : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testing_support::make_test_folder("wubi");
        auto s = open_storage(dir_ / "zelm.lmdb");
        ASSERT_TRUE(s.has_value()) << s.error();
        store_ = *s;
        table86_ = fixture_table();
        // The Wubi 98 table of the fixture differs for 好 only, so 你好 is wqvf there.
        table98_ = table86_;
        table98_[U'好'] = {"vfff"};
    }
    void TearDown() override {
        store_ = DictStorage{};
        testing_support::remove_test_folder(dir_);
    }

    void put(const lmdb::Db& db, std::string_view code, std::string_view words) {
        auto w = store_.env.begin_write();
        ASSERT_TRUE(w.has_value());
        ASSERT_TRUE(w->put(db, code, words).has_value());
        ASSERT_TRUE(w->commit().has_value());
    }

    bool in_store(std::string_view code, std::string_view word, const CharCodeTable& t86, const CharCodeTable& t98) {
        auto r = store_.env.begin_read();
        EXPECT_TRUE(r.has_value());
        return code_matches_word_in_store(code, word, t86, t98, store_, *r);
    }

    std::filesystem::path dir_;
    DictStorage store_;
    CharCodeTable table86_;
    CharCodeTable table98_;
};

TEST_F(CodeMatchesWordInStore, MadeWordUnderAnUnlistedRuleCode) {
    const CharCodeTable none;
    // Rule code under 86, listed nowhere: a made word.
    EXPECT_TRUE(in_store("wqvb", "你好", table86_, none));
    // Listed under that code by the 86 table: not made.
    put(store_.wubi86, "wqvb", "你号\t你好");
    EXPECT_FALSE(in_store("wqvb", "你好", table86_, none));
    // wqvb is no 98 rule code of 你好 either.
    EXPECT_FALSE(in_store("wqvb", "你好", table86_, table98_));
    // A 98 table that agrees with 86 but a wubi98 table that does not list the word.
    EXPECT_TRUE(in_store("wqvb", "你好", table86_, table86_));
    put(store_.wubi98, "wqvb", "你好");
    EXPECT_FALSE(in_store("wqvb", "你好", table86_, table86_));
}

TEST_F(CodeMatchesWordInStore, ListedOnlyWithOtherWordsCountsAsUnlisted) {
    put(store_.wubi86, "khlg", "中国话");
    EXPECT_TRUE(in_store("khlg", "中国", table86_, table98_));
    put(store_.wubi86, "khlg", "中国话\t中国");
    put(store_.wubi98, "khlg", "中国");
    EXPECT_FALSE(in_store("khlg", "中国", table86_, table98_));
}

TEST_F(CodeMatchesWordInStore, NotARuleCodeOrOneCharacter) {
    EXPECT_FALSE(in_store("wqvc", "你好", table86_, table98_));
    EXPECT_FALSE(in_store("khk", "中", table86_, table98_));
    EXPECT_FALSE(in_store("wqvb", "你好", CharCodeTable{}, CharCodeTable{}));
}

TEST_F(CodeMatchesWordInStore, WorksInsideAWriteTransaction) {
    auto w = store_.env.begin_write();
    ASSERT_TRUE(w.has_value());
    ASSERT_TRUE(w->put(store_.wubi86, "wqvb", "你好").has_value());
    // The check sees the writer's own uncommitted entry.
    EXPECT_FALSE(code_matches_word_in_store("wqvb", "你好", table86_, CharCodeTable{}, store_, *w));
    w->abort();
    EXPECT_TRUE(in_store("wqvb", "你好", table86_, CharCodeTable{}));
}

}  // namespace
}  // namespace zelm
