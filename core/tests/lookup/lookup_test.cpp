// Code and pinyin lookups over a small store that each test fills.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config/accessors.h"
#include "config/manager.h"
#include "dict/cloud_record.h"
#include "dict/jianpin.h"
#include "dict/lookup.h"
#include "dict/lookup_util.h"
#include "dict/preheat_cache.h"
#include "dict/reading_frequency.h"
#include "dict/usage_record.h"
#include "pinyin/reading.h"
#include "reading/reading_fixture.h"
#include "support/store_fixture.h"
#include "util/utf8.h"

namespace zelm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::FixtureStore;

const bool fixture_installed = testing::install_reading_fixture();

std::vector<std::string> texts(const std::vector<Candidate>& list) {
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c.text);
    return out;
}
std::vector<std::string> texts(const std::vector<PrefixMatch>& list) {
    std::vector<std::string> out;
    for (const auto& m : list) out.push_back(m.text);
    return out;
}

Candidate cand(std::string text, std::string code, std::uint32_t freq, CandidateSource source = CandidateSource::code_table()) {
    return make_candidate(text, code, freq, source);
}

// Every field, readable in a failure message.
std::string describe(const Candidate& c) {
    return c.text + " " + c.code + " " + c.comment.value_or("-") + " " + std::to_string(c.source.number()) +
           c.source.label + " " + std::to_string(c.frequency);
}
std::string describe(const PrefixMatch& m) {
    return m.text + " " + m.code + " " + m.remaining + " " + m.comment.value_or("-") + " #" + std::to_string(m.index) +
           " kind " + std::to_string(m.kind) + " " + std::to_string(m.frequency) + " used " + std::to_string(m.use_count);
}
template <class T>
std::vector<std::string> describe(const std::vector<T>& list) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(describe(item));
    return out;
}

class LookupTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fixture_installed); }
    void TearDown() override {
        set_char_frequency_store(nullptr);
        reset_preheat_cache(*preheat_cache());
        config::reset_for_tests();
    }
    void put_use(std::string_view code, std::string_view word, std::uint32_t count) {
        fx.put(s.user_frequency, std::string(code) + ":" + std::string(word),
               serialize_frequency_record(FrequencyRecord{count, 1700000000}));
    }
    // Loads a configuration with the given word-length rule.
    void set_length_rule(bool enabled, std::uint32_t priority) {
        auto dir = fx.folder() / "config";
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(config::init(dir));
        ASSERT_TRUE(set_word_length_sort(WordLengthSortConfig{enabled, priority}));
    }

    FixtureStore fx;
    DictStorage& s = fx.store();
};

// ---------------------------------------------------------------- the ordering

TEST(StorageCandidatesCmp, RulesInOrder) {
    const std::string typed = "a";
    struct Case {
        const char* what;
        Candidate a, b;
        bool a_first, b_first;
    } cases[] = {
        {"name characters first", cand("伟", "wf", 1, CandidateSource::name_char()), cand("工", "a", 9000), true, false},
        {"first-level character of the typed code", cand("工", "a", 1), cand("戈", "a", 9000), true, false},
        {"exact code-table words stay as they are", cand("戈", "a", 1), cand("式样", "a", 9000), false, false},
        {"exact before completion", cand("式样样", "a", 1), cand("茁", "aa", 9000), true, false},
        {"exact pinyin words are no code-table words", cand("戈", "a", 1, CandidateSource::pinyin()),
         cand("茁", "a", 5, CandidateSource::pinyin()), false, true},
        {"nearer the priority length", cand("茁", "aa", 1), cand("东东", "aa", 9000), true, false},
        {"same distance: fewer characters", cand("工", "ab", 1), cand("东东", "ab", 1), true, false},
        {"then frequency", cand("东东", "ab", 2), cand("西西", "ab", 1), true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(storage_candidates_cmp(c.a, c.b, typed, true, 1), c.a_first) << c.what;
        EXPECT_EQ(storage_candidates_cmp(c.b, c.a, typed, true, 1), c.b_first) << c.what;
    }
    // Without a typed code there are no exact ranks; without the length rule only the
    // frequency is left.
    EXPECT_FALSE(storage_candidates_cmp(cand("工", "a", 1), cand("戈", "a", 9), std::nullopt, true, 1));
    EXPECT_TRUE(storage_candidates_cmp(cand("东东东", "ab", 9), cand("茁", "ab", 1), std::nullopt, false, 1));
    // Priority length 2: two characters beat one and three.
    EXPECT_TRUE(storage_candidates_cmp(cand("东东", "ab", 1), cand("茁", "ab", 9), std::nullopt, true, 2));
    EXPECT_TRUE(storage_candidates_cmp(cand("茁", "ab", 1), cand("东东东", "ab", 9), std::nullopt, true, 2));
}

// The list sort works out each candidate's sort key once; it must give exactly the order
// of a stable sort that compares the candidates themselves, ties included.
TEST(StorageCandidatesCmp, ListSortIsTheStableSortOfTheComparison) {
    const std::vector<Candidate> mixed = {
        cand("伟", "wf", 1, CandidateSource::name_char()),
        cand("式样样", "a", 1),
        cand("茁", "aa", 30),
        cand("工", "a", 1),
        cand("东东", "ab", 30),
        cand("戈", "a", 9000),
        cand("戈", "a", 5, CandidateSource::pinyin()),
        cand("其他", "aa", 30),
        cand("节节节", "ab", 70),
        cand("茁", "ab", 30),
        cand("蓝", "a", 30, CandidateSource::labelled("模糊")),
        cand("伟伟", "wf", 1, CandidateSource::name_char()),
        cand("式", "a", 1000),
        cand("其他其他", "aab", 30),
        cand("东东", "aa", 30),
    };
    const WordLengthRule rules[] = {{true, 1}, {true, 2}, {true, 3}, {false, 1}, {true, 0}};
    const std::optional<std::string_view> typed_codes[] = {"a", "aa", std::nullopt};
    // Every rotation of the list, so that equal candidates meet in different orders.
    for (std::size_t shift = 0; shift < mixed.size(); ++shift) {
        std::vector<Candidate> input = mixed;
        std::rotate(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(shift), input.end());
        for (const auto& rule : rules) {
            for (const auto& typed : typed_codes) {
                std::vector<Candidate> expected = input;
                std::stable_sort(expected.begin(), expected.end(), [&](const Candidate& a, const Candidate& b) {
                    return storage_candidates_cmp(a, b, typed, rule.on, rule.priority_length);
                });
                std::vector<Candidate> sorted = input;
                sort_storage_candidates(sorted, typed, rule);
                EXPECT_EQ(describe(sorted), describe(expected))
                    << "rotation " << shift << ", rule " << rule.on << "/" << rule.priority_length << ", typed "
                    << typed.value_or("(none)");
            }
        }
    }
}

TEST_F(LookupTest, WordLengthRuleComesFromTheConfiguration) {
    EXPECT_TRUE(current_word_length_rule().on);
    EXPECT_EQ(current_word_length_rule().priority_length, 1u);
    set_length_rule(true, 0);
    EXPECT_FALSE(current_word_length_rule().on);
    ASSERT_TRUE(set_word_length_sort(WordLengthSortConfig{false, 3}));
    EXPECT_FALSE(current_word_length_rule().on);
    ASSERT_TRUE(set_word_length_sort(WordLengthSortConfig{true, 3}));
    EXPECT_TRUE(current_word_length_rule().on);
    EXPECT_EQ(current_word_length_rule().priority_length, 3u);
}

// ---------------------------------------------------------------- lookup_code

class LookupCodeTest : public LookupTest {
protected:
    void SetUp() override {
        LookupTest::SetUp();
        fx.put_words(s.wubi86, "a", {"戈", "工", "戈", "式样样", "式"});
        fx.put_words(s.wubi86, "aa", {"工", "东东", "茁", "蓝蓝", "其他"});
        fx.put_words(s.wubi86, "ab", {"节节节"});
        fx.put_words(s.wubi86, "b", {"子"});
        fx.put_freq("工", 100);
        fx.put_freq("式", 1000);
        fx.put_freq("茁", 30);
        fx.put_freq("节节节", 70);
    }
};

TEST_F(LookupCodeTest, FirstLevelThenTableOrderThenCompletionsByLength) {
    auto list = lookup_code(s, s.wubi86, "a", CandidateSource::code_table());
    EXPECT_THAT(texts(list), ElementsAre("工", "戈", "式样样", "式", "茁", "东东", "节节节"));
    // Codes and frequencies of exact words and completions.
    EXPECT_EQ(list[1], cand("戈", "a", 1));
    EXPECT_EQ(list[4], cand("茁", "aa", 30));
    EXPECT_EQ(list[5], cand("东东", "aa", 50));  // a completion without a frequency weighs 50
}

TEST_F(LookupCodeTest, WithoutTheLengthRuleCompletionsGoByFrequency) {
    set_length_rule(true, 0);
    auto list = lookup_code(s, s.wubi86, "a", CandidateSource::code_table());
    EXPECT_THAT(texts(list), ElementsAre("工", "戈", "式样样", "式", "节节节", "东东", "茁"));
    ASSERT_TRUE(set_word_length_sort(WordLengthSortConfig{false, 1}));
    EXPECT_THAT(texts(lookup_code(s, s.wubi86, "a", CandidateSource::code_table())),
                ElementsAre("工", "戈", "式样样", "式", "节节节", "东东", "茁"));
}

// The answers of short codes are kept between commits: a commit (here a word added, or a
// frequency changed), another word-length rule or another preheat stage each give an
// answer worked out anew.
TEST_F(LookupCodeTest, KeptAnswersOfShortCodesFollowCommitsAndSettings) {
    auto wubi = [&] { return texts(lookup_code(s, s.wubi86, "a", CandidateSource::code_table())); };
    auto pinyin = [&] { return texts(lookup_pinyin_with_tone(s, "a", false)); };
    auto jianpin = [&] { return texts(lookup_jianpin(s, "nh", 500)); };
    fx.put_words(s.pinyin, "nihao", {"你好"});
    ASSERT_TRUE(write_jianpin_index(s));
    const auto pinyin_before = pinyin();
    EXPECT_THAT(wubi(), ElementsAre("工", "戈", "式样样", "式", "茁", "东东", "节节节"));
    EXPECT_EQ(std::count(pinyin_before.begin(), pinyin_before.end(), "阿姨"), 0);
    EXPECT_THAT(jianpin(), ElementsAre("你好"));
    // Asked again with nothing changed: the same answers.
    EXPECT_THAT(wubi(), ElementsAre("工", "戈", "式样样", "式", "茁", "东东", "节节节"));
    EXPECT_EQ(pinyin(), pinyin_before);

    fx.put_words(s.wubi86, "ac", {"阿阿"});
    fx.put_words(s.pinyin, "a", {"阿姨"});
    fx.put_words(s.pinyin, "nihui", {"你会"});
    ASSERT_TRUE(write_jianpin_index(s));
    EXPECT_THAT(wubi(), ElementsAre("工", "戈", "式样样", "式", "茁", "东东", "阿阿", "节节节"));
    const auto pinyin_after = pinyin();
    EXPECT_EQ(std::count(pinyin_after.begin(), pinyin_after.end(), "阿姨"), 1);
    EXPECT_THAT(jianpin(), ElementsAre("你好", "你会"));

    fx.put_freq("阿阿", 60);
    EXPECT_THAT(wubi(), ElementsAre("工", "戈", "式样样", "式", "茁", "阿阿", "东东", "节节节"));
    // No commit: the rule decides.
    set_length_rule(true, 0);
    EXPECT_THAT(wubi(), ElementsAre("工", "戈", "式样样", "式", "节节节", "阿阿", "东东", "茁"));
    // No commit: from stage 2 on the preheat cache's frequencies count.
    preheat_cache()->static_freq.insert_or_assign("茁", 900);
    preheat_cache()->stage = PREHEAT_STAGE_STATIC_FREQ;
    EXPECT_THAT(wubi(), ElementsAre("工", "戈", "式样样", "式", "茁", "节节节", "阿阿", "东东"));
}

TEST_F(LookupCodeTest, VisitsAtMostFiftyKeys) {
    // 55 keys after "c"; the code "c" itself is no key: 50 completions.
    for (int i = 0; i < 55; ++i) {
        char key[4] = {'c', static_cast<char>('a' + i / 26), static_cast<char>('a' + i % 26), 0};
        fx.put_words(s.wubi86, key, {"词" + std::to_string(i)});
    }
    EXPECT_EQ(lookup_code(s, s.wubi86, "c", CandidateSource::code_table()).size(), 50u);
    // With the code itself a key, its step counts: 49 completions and its own word.
    fx.put_words(s.wubi86, "c", {"又"});
    auto list = lookup_code(s, s.wubi86, "c", CandidateSource::code_table());
    EXPECT_EQ(list.size(), 50u);
    for (const auto& c : list) EXPECT_NE(c.text, "词49");
}

TEST_F(LookupCodeTest, SymbolKeysShowOnlyOnceTypedInCodeTables) {
    fx.put_words(s.wubi86, "zz", {"※"});
    fx.put_words(s.wubi86, "zza", {"①"});
    fx.put_words(s.wubi86, "zb", {"子子"});
    EXPECT_THAT(texts(lookup_code(s, s.wubi86, "z", CandidateSource::code_table())), ElementsAre("子子"));
    EXPECT_THAT(texts(lookup_code(s, s.wubi86, "zz", CandidateSource::code_table())), ElementsAre("※", "①"));
    EXPECT_THAT(texts(lookup_code(s, s.wubi86, "z", CandidateSource::pinyin())), ElementsAre("※", "①", "子子"));
}

TEST_F(LookupCodeTest, UnknownCodeGivesNothing) {
    EXPECT_THAT(lookup_code(s, s.wubi86, "q", CandidateSource::code_table()), IsEmpty());
    EXPECT_THAT(lookup_code(s, s.wubi98, "a", CandidateSource::code_table()), IsEmpty());
}

// ---------------------------------------------------------------- lookup_code_with_use_counts

TEST_F(LookupCodeTest, PrefixMatchesTakeTheWholeExactKeyThenStop) {
    put_use("a", "茁", 4);  // counted under the typed code, not under the key "aa"
    put_use("aa", "东东", 9);
    auto list = lookup_code_with_use_counts(s, "a", s.wubi86, false, 2);
    EXPECT_THAT(texts(list), ElementsAre("戈", "工", "戈", "式样样", "式"));  // stored words, repeats and all
    auto more = lookup_code_with_use_counts(s, "a", s.wubi86, false, 8);
    ASSERT_EQ(more.size(), 8u);
    EXPECT_EQ(more[5].text, "工");
    EXPECT_EQ(more[5].code, "aa");
    EXPECT_EQ(more[5].remaining, "a");
    EXPECT_EQ(more[5].index, 5u);
    EXPECT_EQ(more[5].kind, PREFIX_KIND_WUBI);
    EXPECT_EQ(more[5].frequency, 100u);
    EXPECT_EQ(more[6].use_count, 0u);  // 东东 was used under aa, not under a
    EXPECT_EQ(more[7].text, "茁");
    EXPECT_EQ(more[7].use_count, 4u);
    EXPECT_EQ(more[0].frequency, 1u);
    EXPECT_THAT(lookup_code_with_use_counts(s, "", s.wubi86, false, 8), IsEmpty());
}

TEST_F(LookupCodeTest, PrefixMatchesHideSymbolKeysInWubiOnly) {
    fx.put_words(s.wubi86, "zza", {"①"});
    fx.put_words(s.wubi86, "zb", {"子子"});
    EXPECT_THAT(texts(lookup_code_with_use_counts(s, "z", s.wubi86, false, 10)), ElementsAre("子子"));
    EXPECT_THAT(texts(lookup_code_with_use_counts(s, "zz", s.wubi86, false, 10)), ElementsAre("①"));
}

// The preheat run's static frequencies count for the Wubi tables once stage 2 is reached
// (before that they may be half loaded); the pinyin table keeps reading the store.
TEST_F(LookupCodeTest, WubiTablesTakeStaticFrequenciesFromThePreheatCacheFromStageTwo) {
    fx.put_words(s.pinyin, "a", {"工", "茁"});
    auto cache = preheat_cache();
    cache->static_freq.insert_or_assign("工", 7);
    cache->static_freq.insert_or_assign("茁", 900);
    auto code_freq = [&](const std::vector<Candidate>& list, std::string_view text) {
        auto it = std::find_if(list.begin(), list.end(), [&](const Candidate& c) { return c.text == text; });
        return it == list.end() ? 0u : it->frequency;
    };
    auto match_freq = [&](const std::vector<PrefixMatch>& list, std::string_view text) {
        auto it = std::find_if(list.begin(), list.end(), [&](const PrefixMatch& m) { return m.text == text; });
        return it == list.end() ? 0u : it->frequency;
    };
    struct Case {
        std::uint32_t stage;
        std::uint32_t wubi_gong, wubi_zhuo;
    } cases[] = {
        {PREHEAT_STAGE_NONE, 100, 30},
        {PREHEAT_STAGE_USER_FREQ, 100, 30},
        {PREHEAT_STAGE_STATIC_FREQ, 7, 900},
        {PREHEAT_STAGE_WUBI_HOT, 7, 900},
    };
    for (const auto& c : cases) {
        cache->stage = c.stage;
        SCOPED_TRACE("stage " + std::to_string(c.stage));
        const auto exact = lookup_code(s, s.wubi86, "a", CandidateSource::code_table());
        EXPECT_EQ(code_freq(exact, "工"), c.wubi_gong);
        EXPECT_EQ(code_freq(exact, "茁"), c.wubi_zhuo);
        const auto prefix = lookup_code_with_use_counts(s, "a", s.wubi86, false, 20);
        EXPECT_EQ(match_freq(prefix, "工"), c.wubi_gong);
        EXPECT_EQ(match_freq(prefix, "茁"), c.wubi_zhuo);
        // 式 is not in the cache: the store answers for it.
        EXPECT_EQ(code_freq(exact, "式"), 1000u);
        const auto pinyin = lookup_code(s, s.pinyin, "a", CandidateSource::pinyin());
        EXPECT_EQ(code_freq(pinyin, "茁"), 30u);
    }
}

// A count the learned-frequency cache just changed reaches the preheat cache at once and
// the store only with the learn writer's next batch: the prefix matches take the newer one.
TEST_F(LookupCodeTest, PrefixUseCountsTakeThePreheatCountsBeforeTheStore) {
    put_use("a", "茁", 4);
    put_use("a", "工", 2);
    preheat_insert(preheat_cache()->user_freq, "a", "茁", 9);
    preheat_insert(preheat_cache()->user_freq, "a", "式", 0);
    put_use("a", "式", 6);
    std::map<std::string, std::uint32_t> used;
    for (const PrefixMatch& m : lookup_code_with_use_counts(s, "a", s.wubi86, false, 20)) used[m.text] = m.use_count;
    EXPECT_EQ(used["茁"], 9u);
    EXPECT_EQ(used["工"], 2u);  // not in the cache: the store
    EXPECT_EQ(used["式"], 0u);  // removed from the learned counts, still in the store
}

// ---------------------------------------------------------------- lookups that leave words out

// The pinyin lookups let the table walks drop the words they would throw away, before
// any of their frequencies or use counts are read. What is left must be exactly the full
// list with those words taken out: same order, codes, frequencies, numbering and limit.
TEST_F(LookupCodeTest, LeavingWordsOutEqualsFilteringTheFullList) {
    fx.put_words(s.wubi86, "ac", {"工", "子", "东东", "其他", "节节节"});
    fx.put_words(s.wubi86, "aca", {"又", "戈"});
    put_use("a", "子", 3);
    struct Drop {
        const char* what;
        lookup_detail::DropWord drop;
    } drops[] = {
        {"nothing", {}},
        {"single characters", [](std::string_view w, std::string_view) { return utf8::char_count(w) == 1; }},
        {"words of longer keys", [](std::string_view, std::string_view key) { return key != "a"; }},
        // 工 is met first under a: dropped there, its repeats under aa and ac stay out too.
        {"one word where it is first met", [](std::string_view w, std::string_view key) { return w == "工" && key == "a"; }},
        {"everything", [](std::string_view, std::string_view) { return true; }},
    };
    for (const auto& d : drops) {
        auto kept = [&](const std::string& text, const std::string& code) { return !d.drop || !d.drop(text, code); };
        for (auto source : {CandidateSource::code_table(), CandidateSource::pinyin()}) {
            std::vector<std::string> expected;
            for (const Candidate& c : lookup_code(s, s.wubi86, "a", source))
                if (kept(c.text, c.code)) expected.push_back(describe(c));
            EXPECT_EQ(describe(lookup_detail::lookup_code_except(s, s.wubi86, "a", source, d.drop)), expected)
                << d.what;
        }
        for (bool pinyin : {false, true}) {
            for (std::size_t limit : {0u, 2u, 7u, 9u, 50u}) {
                std::vector<std::string> expected;
                for (const PrefixMatch& m : lookup_code_with_use_counts(s, "a", s.wubi86, pinyin, limit))
                    if (kept(m.text, m.code)) expected.push_back(describe(m));
                EXPECT_EQ(describe(lookup_detail::lookup_code_with_use_counts_except(s, "a", s.wubi86, pinyin, limit,
                                                                                     d.drop)),
                          expected)
                    << d.what << ", pinyin " << pinyin << ", limit " << limit;
            }
        }
    }
}

// ---------------------------------------------------------------- pinyin

class PinyinLookupTest : public LookupTest {
protected:
    void SetUp() override {
        LookupTest::SetUp();
        fx.put_words(s.pinyin, "zai", {"在", "再", "仔", "载", "哉"});
        fx.put_words(s.pinyin, "zaijian", {"再见"});
        fx.put_words(s.pinyin, "zaiz", {"崽"});
        fx.put_freq("在", 5000);
        fx.put_freq("再", 3000);
        fx.put_freq("载", 5000);
        fx.put_freq("哉", 1500);
        fx.put_freq("再见", 800);
        fx.put_freq("崽", 40000);
        set_char_frequency_store(fx.shared());
    }
};

TEST_F(PinyinLookupTest, WordsForPinyinInStoredOrder) {
    fx.put_words(s.pinyin, "nihao", {"你好", "", "拟好"});
    fx.put_freq("拟好", 7);
    EXPECT_THAT(words_for_pinyin(s, "nihao"),
                ElementsAre(std::pair<std::string, std::uint32_t>{"你好", 1}, std::pair<std::string, std::uint32_t>{"拟好", 7}));
    EXPECT_THAT(words_for_pinyin(s, "nihaoma"), IsEmpty());
}

TEST_F(PinyinLookupTest, OneSyllableGivesReadingCharactersThenTableWords) {
    auto list = lookup_pinyin_with_tone(s, "zai", false);
    // 在 and 再 come from the reading; 仔 weighs its reading count 1200; 载 is not
    // listed under zai and weighs 5000/1000, 哉 1500/1000; the completion 崽 is left out.
    EXPECT_THAT(texts(list), ElementsAre("在", "再", "仔", "载", "哉", "再见"));
    EXPECT_EQ(list[0], make_candidate("在", "zai", 5000, CandidateSource::pinyin()));
    EXPECT_EQ(list[2].frequency, 1200u);
    EXPECT_EQ(list[3].frequency, 5u);
    EXPECT_EQ(list[4].frequency, 1u);
    EXPECT_EQ(list[5].code, "zaijian");
    for (const auto& c : list) EXPECT_FALSE(c.comment) << c.text;
}

TEST_F(PinyinLookupTest, ToneSwitchAddsReadingsWhereThereAreAny) {
    auto list = lookup_pinyin_with_tone(s, "zai", true);
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0].comment, std::optional<std::string>("zài"));
    EXPECT_EQ(list[2].comment, std::optional<std::string>("zǐ"));
    EXPECT_FALSE(list[3].comment);  // 载 has no reading
    EXPECT_EQ(list[5].comment, std::optional<std::string>("zài"));
}

TEST_F(PinyinLookupTest, SeveralSyllablesGiveTableWordsOnly) {
    fx.put_words(s.pinyin, "zaijianl", {"崽"});
    auto list = lookup_pinyin_with_tone(s, "zai jian", false);
    EXPECT_THAT(texts(list), ElementsAre("崽", "再见"));
    EXPECT_EQ(list[1].code, "zaijian");
    EXPECT_EQ(list[0].frequency, 40000u);  // no reading counts for zaijianl: unchanged
}

TEST_F(PinyinLookupTest, PrefixPutsUsedWordsFirstAndNumbersTheList) {
    put_use("zai", "再", 3);
    auto list = lookup_pinyin_prefix(s, "zai", 10);
    EXPECT_THAT(texts(list), ElementsAre("再", "在", "仔", "载", "哉", "再见"));
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].index, i);
    EXPECT_EQ(list[0].use_count, 3u);
    EXPECT_EQ(list[0].kind, PREFIX_KIND_PINYIN);
    EXPECT_EQ(list[5].remaining, "jian");
    EXPECT_THAT(texts(lookup_pinyin_prefix(s, "zai", 2)), ElementsAre("再", "在"));
    EXPECT_THAT(lookup_pinyin_prefix(s, "", 10), IsEmpty());
}

TEST_F(PinyinLookupTest, PrefixAsksTheTableForFiftyItems) {
    // 45 words under longer keys, the last of them used: it must still come first.
    for (int i = 0; i < 45; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "zaiji%c%c", 'a' + i / 26, 'a' + i % 26);
        fx.put_words(s.pinyin, key, {"再见" + std::to_string(i)});
    }
    put_use("zai", "再见44", 1);
    auto list = lookup_pinyin_prefix(s, "zai", 10);
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list[0].text, "再见44");
    EXPECT_EQ(list[9].index, 9u);
}

TEST_F(PinyinLookupTest, PrefixOfALetterTakesCharactersOfLongerReadings) {
    auto list = lookup_pinyin_prefix(s, "z", 10);
    ASSERT_FALSE(list.empty());
    bool saw_zhe = false;
    for (const auto& m : list) {
        if (m.text == "这") {
            saw_zhe = true;
            EXPECT_EQ(m.code, "zhe");
            EXPECT_EQ(m.remaining, "he");
        }
    }
    EXPECT_TRUE(saw_zhe);
    EXPECT_EQ(texts(list), texts(lookup_pinyin_prefix(s, "z", 10)));
}

TEST_F(PinyinLookupTest, CharactersOfLongerReadingsCountTheirUseUnderTheReading) {
    put_use("zhe", "这", 2);
    put_use("z", "中", 5);  // not the code 中 is offered under
    auto list = lookup_pinyin_prefix(s, "z", 10);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].text, "这");
    EXPECT_EQ(list[0].use_count, 2u);
    for (const auto& m : list) {
        if (m.text == "中") {
            EXPECT_EQ(m.use_count, 0u);
        }
    }
}

TEST_F(PinyinLookupTest, PrefixMatchesOverPinyinAreNeverExact) {
    auto list = lookup_code_with_use_counts(s, "zai", s.pinyin, true, 2);
    EXPECT_THAT(texts(list), ElementsAre("在", "再"));
    EXPECT_EQ(list[0].kind, PREFIX_KIND_PINYIN);
    EXPECT_EQ(list[0].frequency, 1200u);  // one character: its reading count under the key
}

// ---------------------------------------------------------------- cloud dictionaries

TEST_F(LookupTest, CloudWordsOfEnabledDictionariesOnly) {
    auto meta = [](std::string id, bool enabled) {
        return serialize_cloud_dict_meta(CloudDictMeta{id, "c", "s", "n", "1", 3, enabled, "2024"});
    };
    EXPECT_THAT(lookup_cloud_pinyin(s, "nihao"), IsEmpty());
    fx.put(s.cloud_meta, "d1", meta("d1", true));
    fx.put(s.cloud_meta, "d2", meta("d2", false));
    fx.put(s.cloud_meta, "d3", "{broken");
    fx.put(s.cloud_pinyin, "nihao",
           write_cloud_entry_list({{"你好", 300, "d1"}, {"拟好", 100, "d2"}, {"泥好", 5, "d9"}, {"你好", 20, "d1"}}));
    EXPECT_EQ(lookup_cloud_pinyin(s, "nihao"),
              (std::vector<Candidate>{make_candidate("你好", "nihao", 300, CandidateSource::pinyin()),
                                      make_candidate("你好", "nihao", 20, CandidateSource::pinyin())}));
    // Switching a dictionary off is seen at the next lookup.
    fx.put(s.cloud_meta, "d1", meta("d1", false));
    EXPECT_THAT(lookup_cloud_pinyin(s, "nihao"), IsEmpty());
    fx.put(s.cloud_meta, "d2", meta("d2", true));
    EXPECT_THAT(texts(lookup_cloud_pinyin(s, "nihao")), ElementsAre("拟好"));
    // A damaged entry list counts as no entries.
    fx.put(s.cloud_pinyin, "nihao", "[{\"word\":1}]");
    EXPECT_THAT(lookup_cloud_pinyin(s, "nihao"), IsEmpty());
}

}  // namespace
}  // namespace zelm

namespace zelm {
namespace {

// Frequencies read for many words at once, in key order through one cursor, answer each
// word as its own read would: out of order, repeated, absent, unreadable, longer than any
// key the store can hold.
TEST_F(LookupTest, FrequenciesOfManyWordsAnswerAsSingleReads) {
    fx.put_freq("一", 9000);
    fx.put_freq("一个", 700);
    fx.put_freq("以后", 30);
    fx.put(s.freq_db, "已", "\x01");  // too short to be a count
    std::vector<std::string> owned = {"以后", "一", "不在", "一个", "一", "已", std::string(600, 'a'), "一个"};
    for (int i = 0; i < 200; ++i) {
        owned.push_back("词" + std::to_string(i));
        if (i % 3 == 0) fx.put_freq(owned.back(), static_cast<std::uint32_t>(i + 1));
    }
    const std::vector<std::string_view> words(owned.begin(), owned.end());

    auto txn = s.env.begin_read();
    ASSERT_TRUE(txn);
    const auto batch = lookup_detail::static_frequencies_in(*txn, s, words);
    ASSERT_EQ(batch.size(), words.size());
    for (std::size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(batch[i], lookup_detail::static_frequency_in(*txn, s, words[i])) << i;
    EXPECT_EQ(batch[0], 30u);
    EXPECT_EQ(batch[4], 9000u);
    EXPECT_EQ(batch[2], std::nullopt);
    EXPECT_EQ(batch[5], std::nullopt);
    EXPECT_EQ(batch[6], std::nullopt);
    EXPECT_TRUE(lookup_detail::static_frequencies_in(*txn, s, {}).empty());

    // Over a Wubi table the preheat cache answers first once its static stage is reached.
    auto cache = preheat_cache();
    cache->static_freq.insert_or_assign("一", 5);
    cache->stage = PREHEAT_STAGE_STATIC_FREQ;
    const auto warm = lookup_detail::table_word_frequencies(*txn, s, cache.get(), words);
    EXPECT_EQ(warm[4], 5u);
    EXPECT_EQ(warm[0], 30u);
    EXPECT_EQ(lookup_detail::table_word_frequencies(*txn, s, nullptr, words), batch);
}

// The sort puts the items in place by walking the cycles of the permutation: every shape of
// permutation (sorted already, reversed, one long cycle, many short ones, ties kept in
// their order) gives what a stable sort of the items themselves gives, each item present
// once with its own text.
TEST(StableSortByKey, GivesTheOrderOfAStableSortOfTheItems) {
    struct Case {
        const char* name;
        std::vector<int> keys;
    };
    std::vector<int> many;
    for (int i = 0; i < 300; ++i) many.push_back((i * 37) % 11);
    const std::vector<Case> cases = {
        {"empty", {}},
        {"one", {5}},
        {"sorted", {1, 2, 3, 4, 5}},
        {"reversed", {5, 4, 3, 2, 1}},
        {"rotated by one: a single cycle", {2, 3, 4, 5, 1}},
        {"swapped pairs: short cycles", {2, 1, 4, 3, 6, 5}},
        {"ties keep their order", {3, 1, 3, 2, 1, 3, 2}},
        {"all equal", {7, 7, 7, 7}},
        {"many with ties", many},
    };
    for (const Case& c : cases) {
        std::vector<Candidate> items;
        for (std::size_t i = 0; i < c.keys.size(); ++i)
            items.push_back(make_candidate("词" + std::to_string(i), "k", static_cast<std::uint32_t>(c.keys[i]),
                                           CandidateSource::pinyin()));
        std::vector<Candidate> expected = items;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Candidate& a, const Candidate& b) { return a.frequency > b.frequency; });
        lookup_detail::stable_sort_by_key(
            items, [](const Candidate& x) { return x.frequency; }, [](std::uint32_t a, std::uint32_t b) { return a > b; });
        EXPECT_EQ(items, expected) << c.name;
    }
}

}  // namespace
}  // namespace zelm
