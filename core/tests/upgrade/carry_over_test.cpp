// The pieces of the carry-over, each run against real stores: the user's store and a
// release's store built in a temporary folder, and the new store they are merged into.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "dict/carry_over.h"
#include "dict/upgrade_faults.h"
#include "store_fixture.h"

namespace zelm::upgrade_testing {
namespace {

// Each test fills user_dir_ and shipped_dir_ with write_store, runs the code under test inside
// with_stores, and reads the outcome with result() after the stores are closed. Just new_dir_ is
// made up front, since it is the target that with_stores opens.
class CarryOverTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = make_test_folder();
        user_dir_ = dir_ / "user";
        shipped_dir_ = dir_ / "shipped";
        new_dir_ = dir_ / "new";
        fs::create_directories(new_dir_);
    }
    void TearDown() override {
        // The hook is global to the process, so one left in place would make later tests fail at
        // the same point.
        set_upgrade_fault_hook_for_tests(nullptr);
        remove_closed_folder(dir_);
    }

    // Runs `fn` (user snapshot, shipped snapshot, new environment) with all three stores
    // open the way the upgrade opens them, and closes them again.
    template <class F>
    void with_stores(F&& fn) {
        auto user = lmdb::Env::open(user_dir_, upgrade_env_options(store_env_options()));
        ASSERT_TRUE(user.has_value()) << user.error();
        auto shipped = lmdb::Env::open(shipped_dir_, shipped_store_env_options());
        ASSERT_TRUE(shipped.has_value()) << shipped.error();
        auto target = lmdb::Env::open(new_dir_, new_store_env_options());
        ASSERT_TRUE(target.has_value()) << target.error();
        {
            auto user_txn = user->begin_read();
            auto shipped_txn = shipped->begin_read();
            ASSERT_TRUE(user_txn && shipped_txn);
            // A failing ASSERT inside fn returns from fn alone, so the three stores are still
            // closed. The calling test also goes on after with_stores, and its later checks may
            // then fail too.
            fn(*user_txn, *shipped_txn, *target);
        }
        EXPECT_TRUE(user->close());
        EXPECT_TRUE(shipped->close());
        EXPECT_TRUE(target->close());
    }

    // Opens the new store again from disk, so it shows just what was committed. Call it after
    // with_stores has returned: LMDB does not allow one environment to be open twice in a process.
    StoreContent result() { return read_store(new_dir_); }

    fs::path dir_, user_dir_, shipped_dir_, new_dir_;
};

// Builds a user_frequency table in which the keys, written as code:word, are what matters; every
// entry gets the same count and time.
Table usage_keys(std::initializer_list<std::string> keys) {
    Table t;
    for (const std::string& k : keys) t[k] = usage_value(1, 1700000000);
    return t;
}

// ---------------------------------------------------------------- small reads

TEST_F(CarryOverTest, ReadMetaU32) {
    // Three stored lengths are tried: four bytes give the number, three are an error, and eight
    // are read by their first four, so "long" gives 9. A missing key is not an error and reads as
    // 0.
    write_store(user_dir_, {{"meta", {{"a", u32(7)}, {"short", std::string("\x01\x02\x03", 3)},
                                       {"long", u32(9) + std::string("\xff\xff\xff\xff", 4)}}}});
    write_store(shipped_dir_, {{"pinyin", {}}});
    with_stores([](const lmdb::Txn& user, const lmdb::Txn& shipped, const lmdb::Env&) {
        EXPECT_EQ(read_meta_u32(user, "a").value(), 7U);
        EXPECT_EQ(read_meta_u32(user, "absent").value(), 0U);
        EXPECT_EQ(read_meta_u32(user, "long").value(), 9U);
        EXPECT_FALSE(read_meta_u32(user, "short").has_value());
        // No meta table at all.
        EXPECT_EQ(read_meta_u32(shipped, "a").value(), 0U);
    });
}

// Byte order puts capitals ahead of small letters, so "Zeta" comes first although a dictionary
// would put it last, and "context" precedes the longer "context2". A store without tables gives an
// empty list, not an error.
TEST_F(CarryOverTest, ListDatabaseNamesIsSortedByBytes) {
    write_store(user_dir_, {{"wubi86", {}}, {"context2", {}}, {"context", {}}, {"Zeta", {}}});
    write_store(shipped_dir_, {});
    with_stores([](const lmdb::Txn& user, const lmdb::Txn& shipped, const lmdb::Env&) {
        auto names = list_database_names(user);
        ASSERT_TRUE(names.has_value()) << names.error();
        EXPECT_EQ(std::vector<std::string>(names->begin(), names->end()),
                  (std::vector<std::string>{"Zeta", "context", "context2", "wubi86"}));
        auto none = list_database_names(shipped);
        ASSERT_TRUE(none.has_value());
        EXPECT_TRUE(none->empty());
    });
}

// 你 is listed under wq and wqiy and keeps just the longer code, while 人 keeps w because it has no
// other. The two-character 你好 gives no entry, and the empty field between the two tabs is skipped,
// so 你, 伱, 好 and 人 make four. A table that does not exist loads as an empty one.
TEST_F(CarryOverTest, LoadCharCodeTableKeepsFullCodesOfSingleCharacters) {
    write_store(user_dir_, {});
    write_store(shipped_dir_, {{"wubi86",
                                {{"w", "人"}, {"wq", "你"}, {"wqiy", "你\t\t伱"}, {"wqvb", "你好"}, {"vbg", "好"}}}});
    with_stores([](const lmdb::Txn&, const lmdb::Txn& shipped, const lmdb::Env&) {
        auto table = load_char_code_table(shipped, "wubi86");
        ASSERT_TRUE(table.has_value()) << table.error();
        EXPECT_EQ(table->size(), 4U);
        EXPECT_EQ(table->at(U'你'), std::vector<std::string>{"wqiy"});
        EXPECT_EQ(table->at(U'伱'), std::vector<std::string>{"wqiy"});
        EXPECT_EQ(table->at(U'好'), std::vector<std::string>{"vbg"});
        EXPECT_EQ(table->at(U'人'), std::vector<std::string>{"w"});
        auto absent = load_char_code_table(shipped, "wubi98");
        ASSERT_TRUE(absent.has_value());
        EXPECT_TRUE(absent->empty());
    });
}

// A key is split at its first colon, so "a:b:c" is the word "b:c" under code "a". Keys with no
// colon, an empty code or an empty word are passed over without failing the read.
TEST_F(CarryOverTest, UsedWordsSkipMalformedKeys) {
    write_store(user_dir_, {{"user_frequency", usage_keys({"nihao:你好", "nihao:泥豪", "a:b:c", "nocolon", ":空码",
                                                           "kong:", "nh:你好"})}});
    write_store(shipped_dir_, {});
    with_stores([](const lmdb::Txn& user, const lmdb::Txn&, const lmdb::Env&) {
        auto used = read_used_words(user);
        ASSERT_TRUE(used.has_value());
        EXPECT_EQ(*used, (UsedWords{{"a", {"b:c"}}, {"nihao", {"你好", "泥豪"}}, {"nh", {"你好"}}}));
    });
}

// ---------------------------------------------------------------- copy_table

TEST_F(CarryOverTest, CopyTableIsByteForByte) {
    // The second entry holds zero bytes and invalid UTF-8, and its lengths are given explicitly
    // because a plain literal would stop at the first zero. It would not survive a copy that
    // parsed values or treated them as C strings.
    Table context = {{"你好", R"([{"word":"世界","count":3}])"}, {std::string("\xff\x00k", 3), std::string("v\0v", 3)}};
    write_store(user_dir_, {{"context", context}, {"empty", {}}});
    write_store(shipped_dir_, {});
    with_stores([](const lmdb::Txn& user, const lmdb::Txn&, const lmdb::Env& target) {
        ASSERT_TRUE(copy_table(user, target, "context").has_value());
        ASSERT_TRUE(copy_table(user, target, "empty").has_value());
        // A table the source lacks is not created.
        ASSERT_TRUE(copy_table(user, target, "context2").has_value());
    });
    StoreContent out = result();
    EXPECT_EQ(out, (StoreContent{{"context", context}, {"empty", {}}}));
}

TEST_F(CarryOverTest, CopyTableRefusesACountMismatch) {
    write_store(user_dir_, {{"context", {{"a", "1"}, {"b", "2"}, {"c", "3"}}}});
    write_store(shipped_dir_, {});
    // Returning true makes the named point fail, here the copy of "context" alone. The copy then
    // counts 2 entries against 3 in the source, which must be reported as an error and not
    // accepted as a shorter table.
    set_upgrade_fault_hook_for_tests(
        [](UpgradePoint p, std::string_view table) { return p == UpgradePoint::TableCopy && table == "context"; });
    with_stores([](const lmdb::Txn& user, const lmdb::Txn&, const lmdb::Env& target) {
        auto copied = copy_table(user, target, "context");
        ASSERT_FALSE(copied.has_value());
        EXPECT_EQ(copied.error(), "context 表搬了 2 条，原表 3 条");
    });
    // Nothing of the refused table was committed.
    EXPECT_FALSE(result().contains("context"));
}

// ---------------------------------------------------------------- code tables

struct PinyinCase {
    // Also the last part of the test's name, so it has to be unique in the list and made of
    // letters, digits or underscores, as GoogleTest demands.
    const char* name;
    Table shipped;
    Table user;
    std::vector<std::string> used;  // user_frequency keys
    Table expected;
    // The count merge_code_table must return: words the release lacked. Moving a shipped word to
    // the front adds nothing, so ChosenWordMovesToTheFront expects 0.
    std::uint64_t added;
    // The abbreviations that must be handed on for carried words, such as nh for 泥豪 under nihao.
    // They stay empty when no word is added.
    AbbreviationAdditions additions;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PinyinCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const PinyinCase& c, std::ostream* os) { *os << c.name; }

// CarryOverTest already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class PinyinMergeTest : public CarryOverTest, public ::testing::WithParamInterface<PinyinCase> {};

TEST_P(PinyinMergeTest, Merges) {
    const PinyinCase& c = GetParam();
    Table used;
    // The choices are stored as real user_frequency entries and read back with read_used_words, so
    // each case exercises key parsing as well as the merge.
    for (const std::string& k : c.used) used[k] = usage_value(2, 1700000000);
    write_store(user_dir_, {{"pinyin", c.user}, {"user_frequency", used}});
    write_store(shipped_dir_, {{"pinyin", c.shipped}});
    AbbreviationAdditions additions;
    with_stores([&](const lmdb::Txn& user, const lmdb::Txn& shipped, const lmdb::Env& target) {
        auto words = read_used_words(user);
        ASSERT_TRUE(words.has_value());
        // Pinyin collects abbreviations and has no word-code rule to check, hence the null last
        // argument. The Wubi tests below pass the opposite pair.
        auto added = merge_code_table(user, shipped, target, "pinyin", *words, &additions, nullptr);
        ASSERT_TRUE(added.has_value()) << added.error();
        EXPECT_EQ(*added, c.added);
    });
    EXPECT_EQ(result()["pinyin"], c.expected);
    EXPECT_EQ(additions, c.additions);
}

// Each case gives the shipped table, the user's table, the chosen keys, the expected table, the
// added count and the abbreviations, in that order. In the second case the release has 你好 under
// nihao and the user chose 泥豪 there: 泥豪 is carried, goes in front as a chosen word, counts as 1
// and is handed on under nh. In the last case 泥豪 was never chosen, so it stays behind, and the
// shipped lists are kept to the byte, double tab included.
INSTANTIATE_TEST_SUITE_P(
    Cases, PinyinMergeTest,
    ::testing::Values(
        PinyinCase{"AlreadyShippedIsNotAddedAgain",
                   {{"nihao", "你好\t拟好"}},
                   {{"nihao", "你好\t拟好"}},
                   {"nihao:拟好"},
                   {{"nihao", "拟好\t你好"}},
                   0,
                   {}},
        PinyinCase{"UserWordCarriedOnceWithItsAbbreviation",
                   {{"nihao", "你好"}},
                   {{"nihao", "你好\t泥豪"}},
                   {"nihao:泥豪"},
                   {{"nihao", "泥豪\t你好"}},
                   1,
                   {{"nh", {"泥豪"}}}},
        PinyinCase{"ChosenWordMovesToTheFront",
                   {{"shi", "是\t事\t市"}},
                   {{"shi", "是\t事\t市"}},
                   {"shi:市"},
                   {{"shi", "市\t是\t事"}},
                   0,
                   {}},
        // The release lists 市 twice: both entries move to the front, nothing is lost.
        PinyinCase{"RepeatedShippedEntryMovesWhole",
                   {{"shi", "是\t市\t事\t市"}},
                   {{"shi", "是\t市\t事"}},
                   {"shi:市"},
                   {{"shi", "市\t市\t是\t事"}},
                   0,
                   {}},
        // 试 was chosen under its abbreviation; its reading finds it under shi.
        PinyinCase{"WordChosenElsewhereGoesAfterTheShippedOnes",
                   {{"shi", "是\t事\t市"}},
                   {{"shi", "是\t事\t市\t试"}},
                   {"shi:市", "sh:试"},
                   {{"shi", "市\t是\t事\t试"}},
                   1,
                   {}},
        PinyinCase{"WordChosenHereTooIsPromoted",
                   {{"shi", "是\t事\t市"}},
                   {{"shi", "是\t事\t市\t试"}},
                   {"shi:市", "shi:试"},
                   {{"shi", "市\t试\t是\t事"}},
                   1,
                   {}},
        // 略 reads lue; the user's table spells it lve.
        PinyinCase{"LueIsAlsoTriedAsLve",
                   {{"nihao", "你好"}},
                   {{"lve", "略"}, {"nihao", "你好"}},
                   {"lue:略"},
                   {{"lve", "略"}, {"nihao", "你好"}},
                   1,
                   {{"le", {"略"}}}},
        // The chosen code is not in the user's table under that code: nothing to carry.
        PinyinCase{"WordNotInTheUsersTableIsNotCarried",
                   {{"nihao", "你好"}},
                   {{"nihao", "你好"}},
                   {"nh:泥豪", "xyz:你"},
                   {{"nihao", "你好"}},
                   0,
                   {}},
        PinyinCase{"NoChoicesKeepsTheShippedTable",
                   {{"a", "啊\t阿"}, {"nihao", "你好\t\t拟好"}, {"zhongguo", "中国"}},
                   {{"nihao", "你好\t泥豪"}},
                   {},
                   {{"a", "啊\t阿"}, {"nihao", "你好\t\t拟好"}, {"zhongguo", "中国"}},
                   0,
                   {}}),
    [](const ::testing::TestParamInfo<PinyinCase>& info) { return std::string(info.param.name); });

// A chosen word is carried only if the user's own code table lists it. With no such table 泥豪 has
// nothing to be taken from, yet the merge succeeds and still writes the shipped entries.
TEST_F(CarryOverTest, PinyinWithoutUserTableCarriesNothing) {
    write_store(user_dir_, {{"user_frequency", usage_keys({"nihao:泥豪"})}});
    write_store(shipped_dir_, {{"pinyin", {{"nihao", "你好"}}}});
    with_stores([](const lmdb::Txn& user, const lmdb::Txn& shipped, const lmdb::Env& target) {
        auto used = read_used_words(user);
        AbbreviationAdditions additions;
        auto added = merge_code_table(user, shipped, target, "pinyin", *used, &additions, nullptr);
        ASSERT_TRUE(added.has_value());
        EXPECT_EQ(*added, 0U);
    });
    EXPECT_EQ(result()["pinyin"], (Table{{"nihao", "你好"}}));
}

// Wubi 86 codes of the characters the checks below use.
const Table WUBI_SHIPPED = {
    {"wqiy", "你"}, {"vbg", "好"}, {"khk", "中"}, {"lgyi", "国"}, {"wqvb", "你好"}, {"fghg", "一\t二\t三"},
};

// One word the user has chosen under a code, and whether the merge must carry it over.
struct WubiCase {
    std::string code;
    std::string word;
    bool kept;
};

// For two characters the code is the first two letters of each: 好 is vbg and 中 is khk, so 好中 is
// vbkh. For four characters it is the first letter of each: 你 w, 好 v, 中 k and 国 l make wvkl, and
// wvkk fails on its last letter. A word the rule cannot judge, because a character has no code in
// the table, is kept.
TEST_F(CarryOverTest, WubiWordsMustObeyTheWordCodeRule) {
    const std::vector<WubiCase> cases = {
        {"vbkh", "好中", true},          // the rule's code of the word
        {"abcd", "中好", false},         // not its code
        {"vbwqx", "好你", false},        // five letters
        {"VBWQ", "好你", false},         // capitals
        {"vb1q", "好你", false},         // a digit
        {"zz", "国", true},              // a single character the user chose: any code
        {"vbxx", "好\xee\x80\x80", false},  // U+E000: a private character
        {"vbxy", "好鑫", true},          // 鑫 has no code in the table: cannot be checked
        {"wvkl", "你好中国", true},      // four characters: 1st, 2nd, 3rd and last
        {"wvkk", "你好中国", false},
    };
    // Both tables start as the shipped one. None of the codes in the cases is a shipped code, so
    // each case adds an entry of its own and overwrites nothing; a new case must keep to that.
    Table user_wubi = WUBI_SHIPPED;
    Table used;
    Table expected = WUBI_SHIPPED;
    std::uint64_t kept = 0;
    for (const WubiCase& c : cases) {
        user_wubi[c.code] = c.word;
        // Every case is marked as chosen, because a word never chosen would be left out whether or
        // not its code obeys the rule.
        used[c.code + ":" + c.word] = usage_value(1, 1);
        if (c.kept) {
            expected[c.code] = c.word;
            ++kept;
        }
    }
    write_store(user_dir_, {{"wubi86", user_wubi}, {"user_frequency", used}});
    write_store(shipped_dir_, {{"wubi86", WUBI_SHIPPED}});
    ::testing::internal::CaptureStderr();
    with_stores([&](const lmdb::Txn& user, const lmdb::Txn& shipped, const lmdb::Env& target) {
        auto words = read_used_words(user);
        auto table = load_char_code_table(shipped, "wubi86");
        ASSERT_TRUE(words && table);
        // Wubi words give no abbreviations, so that argument is null. The code table comes from
        // the release, which is what the words are checked against.
        auto added = merge_code_table(user, shipped, target, "wubi86", *words, nullptr, &*table);
        ASSERT_TRUE(added.has_value()) << added.error();
        EXPECT_EQ(*added, kept);
    });
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result()["wubi86"], expected);
    // Four of the ten cases are kept, so 6 are dropped. As all of them were chosen, the log's
    // total and its count of chosen words are the same number.
    const std::size_t dropped = cases.size() - kept;
    EXPECT_EQ(log, "[dict] 换新词库：wubi86 表码不合五笔规则、没带过来的词 " + std::to_string(dropped) + " 个（其中选过的 " +
                       std::to_string(dropped) + " 个）\n");
}

TEST_F(CarryOverTest, WubiKeepsTheShippedOrderAndAppends) {
    // As in pinyin, 三 was chosen under fghg and 四 is carried; Wubi lists keep their order.
    Table user_wubi = WUBI_SHIPPED;
    // The user's list repeats the three shipped words and ends with one the release lacks. 三 is
    // chosen too, but it is already shipped, so the merge counts 1 and not 2.
    user_wubi["fghg"] = "一\t二\t三\t四";
    write_store(user_dir_, {{"wubi86", user_wubi}, {"user_frequency", usage_keys({"fghg:三", "fghg:四"})}});
    write_store(shipped_dir_, {{"wubi86", WUBI_SHIPPED}});
    with_stores([](const lmdb::Txn& user, const lmdb::Txn& shipped, const lmdb::Env& target) {
        auto words = read_used_words(user);
        auto table = load_char_code_table(shipped, "wubi86");
        auto added = merge_code_table(user, shipped, target, "wubi86", *words, nullptr, &*table);
        ASSERT_TRUE(added.has_value());
        EXPECT_EQ(*added, 1U);
    });
    EXPECT_EQ(result()["wubi86"]["fghg"], "一\t二\t三\t四");
}

// ---------------------------------------------------------------- abbreviations

TEST_F(CarryOverTest, UserAbbreviationsNeedMatchingInitials) {
    // 你好 fits nh and joins after 泥豪, and 中国人 fits zgr and opens a new entry. 中国 is refused under
    // nh because its initials are z and g, and under zhongguo because that is a full spelling and
    // not an abbreviation. The single character 你 under n is not taken either.
    UsedWords used = {{"nh", {"你好", "中国"}}, {"n", {"你"}}, {"zgr", {"中国人"}}, {"zhongguo", {"中国"}}};
    AbbreviationAdditions additions = {{"nh", {"泥豪"}}};
    add_user_abbreviations(used, additions);
    EXPECT_EQ(additions, (AbbreviationAdditions{{"nh", {"泥豪", "你好"}}, {"zgr", {"中国人"}}}));
}

// Tests the merge of the abbreviation index. A test writes the user and shipped stores, then the
// frequencies, and calls merge last, because the ranking reads the frequencies from the new store.
class JianpinMergeTest : public CarryOverTest {
protected:
    // The new store's static frequencies are in place before the index is merged.
    void write_new_frequencies(const Table& frequencies) {
        // Opens the new store and closes it again before returning, since with_stores opens the
        // same folder afterwards.
        auto env = lmdb::Env::open(new_dir_, new_store_env_options());
        ASSERT_TRUE(env.has_value());
        {
            auto txn = env->begin_write();
            auto db = txn->create_db("frequency");
            for (const auto& [k, v] : frequencies) ASSERT_TRUE(txn->put(*db, k, v).has_value());
            ASSERT_TRUE(txn->commit().has_value());
        }
        ASSERT_TRUE(env->close());
    }

    // Returns the merged index as it was committed. The table's presence is checked first, because
    // looking it up with [] would make a missing table look like an empty one.
    Table merge(const AbbreviationAdditions& additions, const UsedWords& used) {
        with_stores([&](const lmdb::Txn&, const lmdb::Txn& shipped, const lmdb::Env& target) {
            auto ok = merge_jianpin_table(shipped, target, additions, used);
            ASSERT_TRUE(ok.has_value()) << ok.error();
        });
        StoreContent out = result();
        EXPECT_TRUE(out.contains("jianpin"));
        return out["jianpin"];
    }
};

TEST_F(JianpinMergeTest, ChosenFirstThenByFrequency) {
    write_store(user_dir_, {});
    write_store(shipped_dir_, {{"jianpin", {{"nh", "你好\t拟好"}, {"zg", "中国\t\t种过"}}}});
    write_new_frequencies({{"拟好", u32(5)}, {"泥豪", u32(9)}, {"你好", u32(1)}});
    // 你好 was chosen, so it leads despite its frequency of 1; then come 泥豪 with 9 and 拟好 with 5,
    // and the repeated 泥豪 appears once. xyz is not in the shipped index and gets a list of its
    // own. zg has no additions, so its value stays untouched, double tab included.
    Table out = merge({{"nh", {"泥豪", "你好", "泥豪"}}, {"xyz", {"想要"}}}, {{"nh", {"你好"}}});
    EXPECT_EQ(out, (Table{{"nh", "你好\t泥豪\t拟好"}, {"xyz", "想要"}, {"zg", "中国\t\t种过"}}));
}

TEST_F(JianpinMergeTest, LongListsAreCutTo2000ChosenFirst) {
    std::vector<std::string> words;
    Table frequencies;
    for (int i = 0; i < 2500; ++i) {
        words.push_back(numbered("w", 10000 + i));
        // Frequencies fall from 5000 to 2501 along the list, so the shipped order is also the
        // order by frequency and the expected result can be written down by index.
        frequencies[words.back()] = u32(static_cast<std::uint32_t>(5000 - i));
    }
    std::string list;
    for (const std::string& w : words) list += (list.empty() ? "" : "\t") + w;
    write_store(user_dir_, {});
    write_store(shipped_dir_, {{"jianpin", {{"ab", list}, {"cd", list}}}});
    write_new_frequencies(frequencies);
    // Both chosen words sit beyond position 2000, so a plain cut would lose them. The addition 新词
    // is what makes the list be ranked again, but with no frequency it falls behind the cut
    // itself.
    Table out = merge({{"ab", {"新词"}}}, {{"ab", {words[2100], words[2499]}}});

    std::vector<std::string> expected = {words[2100], words[2499]};
    // The two chosen words leave 1998 places, which go to the most frequent of the rest, words[0]
    // to words[1997].
    for (int i = 0; i < 1998; ++i) expected.push_back(words[static_cast<std::size_t>(i)]);
    std::string expected_list;
    for (const std::string& w : expected) expected_list += (expected_list.empty() ? "" : "\t") + w;
    EXPECT_EQ(out["ab"], expected_list);
    // Without additions a list stays as shipped, however long.
    EXPECT_EQ(out["cd"], list);
}

// The limit of 2000 does not apply to chosen words: all 2001 stay, and that leaves no place for
// 其他, although it has a frequency of 100.
TEST_F(JianpinMergeTest, MoreThan2000ChosenAreAllKept) {
    std::string list;
    WordSet chosen;
    for (int i = 0; i < 2001; ++i) {
        const std::string w = numbered("c", 10000 + i);
        list += (list.empty() ? "" : "\t") + w;
        chosen.insert(w);
    }
    list += "\t其他";
    write_store(user_dir_, {});
    write_store(shipped_dir_, {{"jianpin", {{"ab", list}}}});
    write_new_frequencies({{"其他", u32(100)}});
    Table out = merge({{"ab", {"新词"}}}, {{"ab", chosen}});
    EXPECT_EQ(split_word_list(out["ab"]).size(), 2001U);
    EXPECT_FALSE(word_list_contains(out["ab"], "其他"));
}

// A static frequency at the top of the range ties with the chosen words; the list keeps
// every word of that score, so none of the 2000 chosen words is cut off behind it.
TEST_F(JianpinMergeTest, TopStaticFrequencyCountsAmongTheKeptWords) {
    std::string list = "满分";
    WordSet chosen;
    // Keeps the order of the shipped list for building the expected value, so the check does not
    // rest on how WordSet orders its words.
    std::vector<std::string> chosen_order;
    for (int i = 0; i < 2000; ++i) {
        const std::string w = numbered("c", 10000 + i);
        list += "\t" + w;
        chosen.insert(w);
        chosen_order.push_back(w);
    }
    list += "\t其他";
    write_store(user_dir_, {});
    write_store(shipped_dir_, {{"jianpin", {{"ab", list}}}});
    // 4294967295 is the largest 32-bit value. 满分 was not chosen but scores as high as the chosen
    // words, and as the first in the shipped list it stays ahead of them. The result has 2001
    // words, and 其他 is cut.
    write_new_frequencies({{"满分", u32(4294967295U)}, {"其他", u32(100)}});
    Table out = merge({{"ab", {"新词"}}}, {{"ab", chosen}});
    std::string expected = "满分";
    for (const std::string& w : chosen_order) expected += "\t" + w;
    EXPECT_EQ(out["ab"], expected);
}

// Writing only the carried abbreviations would leave a non-empty index that is never
// rebuilt; an empty one is rebuilt from the new pinyin table.
TEST_F(JianpinMergeTest, NoShippedIndexLeavesItEmpty) {
    for (bool table_exists : {false, true}) {
        SCOPED_TRACE(table_exists ? "empty shipped index" : "no shipped index");
        // Clears the stores of the previous round, which would otherwise leave their tables in the
        // next one. new_dir_ has to be made again because SetUp runs once for both rounds.
        remove_closed_folder(dir_);
        fs::create_directories(new_dir_);
        write_store(user_dir_, {});
        write_store(shipped_dir_, table_exists ? StoreContent{{"jianpin", {}}} : StoreContent{{"pinyin", {}}});
        write_new_frequencies({{"泥豪", u32(3)}});
        // merge also checks that the jianpin table exists, so this asks for a table that is
        // present and has no entries, even though 泥豪 was both added and chosen.
        EXPECT_TRUE(merge({{"nh", {"泥豪"}}}, {{"nh", {"泥豪"}}}).empty());
    }
}

// ---------------------------------------------------------------- sentences

TEST_F(CarryOverTest, SentencesTypedInWubiStayBehind) {
    // Of the five sentences, qr, wqvb and vbg must stay behind. wqvb joins the first two letters
    // of 你 and 好, and vbg is the code of 好 itself. The same 好 under hao is typed in pinyin and is
    // kept, so the key decides and not the word.
    write_store(user_dir_, {{"sentence",
                             {{"woaini", "我爱你"}, {"qr", "我的"}, {"wqvb", "你好"}, {"vbg", "好"}, {"hao", "好"}}}});
    write_store(shipped_dir_, {{"wubi86", WUBI_SHIPPED}, {"wubi98", {{"wqiy", "你"}}}});
    ::testing::internal::CaptureStderr();
    with_stores([](const lmdb::Txn& user, const lmdb::Txn& shipped, const lmdb::Env& target) {
        auto t86 = load_char_code_table(shipped, "wubi86");
        auto t98 = load_char_code_table(shipped, "wubi98");
        ASSERT_TRUE(carry_over_sentences(user, target, *t86, *t98).has_value());
    });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[dict] 换新词库：五笔码拼起来的学句没带过来 3 条\n");
    EXPECT_EQ(result()["sentence"], (Table{{"hao", "好"}, {"woaini", "我爱你"}}));
}

// A user store without learned sentences is a normal case: the call succeeds and must not leave an
// empty table in the new store.
TEST_F(CarryOverTest, NoSentenceTableCreatesNone) {
    write_store(user_dir_, {{"pinyin", {}}});
    write_store(shipped_dir_, {});
    with_stores([](const lmdb::Txn& user, const lmdb::Txn&, const lmdb::Env& target) {
        ASSERT_TRUE(carry_over_sentences(user, target, {}, {}).has_value());
    });
    EXPECT_FALSE(result().contains("sentence"));
}

// ---------------------------------------------------------------- injected failures

TEST_F(CarryOverTest, FailedPutEndsTheTableUncommitted) {
    write_store(user_dir_, {{"pinyin", {{"nihao", "你好"}}}, {"user_frequency", usage_keys({"nihao:你好"})}});
    write_store(shipped_dir_, {{"pinyin", {{"nihao", "你好"}, {"zhongguo", "中国"}}}});
    // Makes a write to the new pinyin table fail. The error has to name the table, and the table
    // must be missing afterwards, not empty or partly filled: in LMDB a table created in a
    // transaction that is never committed does not come into being.
    set_upgrade_fault_hook_for_tests(
        [](UpgradePoint p, std::string_view table) { return p == UpgradePoint::TablePut && table == "pinyin"; });
    with_stores([](const lmdb::Txn& user, const lmdb::Txn& shipped, const lmdb::Env& target) {
        auto used = read_used_words(user);
        AbbreviationAdditions additions;
        auto added = merge_code_table(user, shipped, target, "pinyin", *used, &additions, nullptr);
        ASSERT_FALSE(added.has_value());
        EXPECT_NE(added.error().find("pinyin"), std::string::npos);
    });
    EXPECT_FALSE(result().contains("pinyin"));
}

}  // namespace
}  // namespace zelm::upgrade_testing
