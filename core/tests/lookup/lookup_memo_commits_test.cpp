// Kept lookup answers across commits: after a commit of every kind the store sees, the
// answers handed out with the memo are the answers worked out anew, and an answer is
// still handed out from the memo exactly when the commit wrote nothing it was read from.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/manager.h"
#include "dict/jianpin.h"
#include "dict/lookup.h"
#include "dict/lookup_memo.h"
#include "dict/lookup_util.h"
#include "dict/preheat_cache.h"
#include "dict/reading_frequency.h"
#include "engine/learn_writer.h"
#include "pinyin/reading.h"
#include "helper_program.h"
#include "platform/process.h"
#include "reading/reading_fixture.h"
#include "support/store_fixture.h"

namespace zelm {
// This file's own helpers, apart from those of the other files of its test program,
// which is compiled as one translation unit.
namespace lookup_memo_commits_test {
namespace {

namespace fs = std::filesystem;
using testing::FixtureStore;

const bool fixture_installed = testing::install_reading_fixture();
const fs::path store_probe = fs::path(ZELM_BINARY_DIR) / "core" / "zelm-store-probe" ZELM_EXE_SUFFIX;

std::string describe(const Candidate& c) {
    return c.text + " " + c.code + " " + c.comment.value_or("-") + " " + std::to_string(c.frequency);
}
std::string describe(const PrefixMatch& m) {
    return m.text + " " + m.code + " " + m.remaining + " #" + std::to_string(m.index) + " " +
           std::to_string(m.frequency) + " used " + std::to_string(m.use_count);
}
template <class T>
std::vector<std::string> describe(const std::vector<T>& list) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(describe(item));
    return out;
}

using testing::run_to_end;

class MemoCommitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fixture_installed);
        fx.put_words(s.wubi86, "a", {"工", "戈", "式"});
        fx.put_words(s.wubi86, "aa", {"工", "东东", "茁"});
        fx.put_words(s.wubi86, "ab", {"节节"});
        fx.put_words(s.pinyin, "zai", {"在", "再", "载"});
        fx.put_words(s.pinyin, "zaijian", {"再见"});
        fx.put_words(s.pinyin, "nihao", {"你好"});
        fx.put_words(s.pinyin, "nihui", {"你会"});
        for (const auto& [word, freq] : std::vector<std::pair<const char*, std::uint32_t>>{
                 {"工", 100}, {"式", 1000}, {"茁", 30}, {"节节", 70}, {"在", 5000}, {"再", 3000},
                 {"再见", 800}, {"你好", 60}, {"你会", 60}}) {
            fx.put_freq(word, freq);
        }
        ASSERT_TRUE(write_jianpin_index(s));
        set_char_frequency_store(fx.shared());
    }
    void TearDown() override {
        set_char_frequency_store(nullptr);
        reset_preheat_cache(*preheat_cache());
        config::reset_for_tests();
    }

    // Every memoised lookup, each answer written out in full.
    std::vector<std::vector<std::string>> answers() {
        return {describe(lookup_code(s, s.wubi86, "a", CandidateSource::code_table())),
                describe(lookup_code(s, s.wubi86, "aa", CandidateSource::code_table())),
                describe(lookup_pinyin_with_tone(s, "zai", false)),
                describe(lookup_pinyin_with_tone(s, "zai", true)),
                describe(lookup_jianpin(s, "nh", 500)),
                describe(lookup_jianpin(s, "n", 500)),
                describe(lookup_code_with_use_counts(s, "a", s.wubi86, false, 50)),
                describe(lookup_code_with_use_counts(s, "aa", s.wubi86, false, 2)),
                describe(lookup_pinyin_prefix(s, "zai", 50)),
                describe(lookup_pinyin_prefix(s, "z", 50))};
    }
    bool wubi_kept(std::uint64_t now) {
        const auto key = lookup_detail::memo_key("w86", current_word_length_rule(), "a");
        return s.lookup_memo->candidates(key, s.env, now) != nullptr;
    }
    bool pinyin_kept(std::uint64_t now) {
        const auto key = lookup_detail::memo_key("p", current_word_length_rule(), "zai");
        return s.lookup_memo->candidates(key, s.env, now) != nullptr;
    }
    void learn(LearnEvent event) {
        std::vector<LearnEvent> batch;
        batch.push_back(std::move(event));
        LearnWriterState state;
        commit_learn_batch(s, batch, state);
    }

    FixtureStore fx;
    DictStorage& s = fx.store();
};

TEST_F(MemoCommitsTest, AnswersAfterEveryKindOfCommitAreTheAnswersWorkedOutAnew) {
    struct Case {
        const char* what;
        std::function<void()> commit;
        bool wubi_kept;
        bool pinyin_kept;
    };
    const std::vector<Case> cases = {
        // A committed word raises its own static frequency (and the sentence's): only the
        // answers that offer it are worked out anew.
        {"a committed Wubi word with both contexts and a sentence",
         [&] {
             learn(LearnedWord{"工", "戈", std::pair<std::string, std::string>{"式", "戈"},
                               LearnedSentence{"aaaa", "工戈"}});
         },
         false, true},
        {"a committed pinyin word", [&] { learn(LearnedWord{"再见", "在", std::nullopt, std::nullopt}); }, true,
         false},
        {"a committed word no answer offers",
         [&] { learn(LearnedWord{"你好", "工", std::nullopt, LearnedSentence{"nihao", "你好"}}); }, true, true},
        {"a batch of use counts",
         [&] { learn(FrequencyBatch{{FrequencyBatchItem{"a", "工", 5, 1700000000, 0, true}}}); }, true, true},
        {"a forgotten use", [&] { learn(ForgetUsage{"a", "工"}); }, true, true},
        {"a word added to the Wubi table", [&] { fx.put_words(s.wubi86, "ac", {"阿阿"}); }, false, true},
        {"a word added to the pinyin table", [&] { fx.put_words(s.pinyin, "zaiyi", {"在意"}); }, true, false},
        {"the static frequency of a pinyin character", [&] { fx.put_freq("再", 9000); }, true, false},
        {"the static frequencies of a word each offers",
         [&] {
             fx.put_freq("在", 20);
             fx.put_freq("式", 20);
         },
         false, false},
        {"a first static frequency for a Wubi word offered without one", [&] { fx.put_freq("戈", 9000); }, false,
         true},
        {"the abbreviation index built again", [&] { ASSERT_TRUE(write_jianpin_index(s)); }, true, true},
        {"a second handle of this process on the store writes a user word",
         [&] {
             auto again = open_storage(fx.folder() / "zelm.lmdb");
             ASSERT_TRUE(again) << again.error();
             ASSERT_TRUE(again->env.same_as(s.env));
             auto txn = again->env.begin_write();
             ASSERT_TRUE(txn);
             ASSERT_TRUE(txn->put(again->user, "gong", "工"));
             ASSERT_TRUE(txn->commit());
         },
         true, true},
        {"another process writes a user word",
         [&] {
             ASSERT_EQ(run_to_end(store_probe, {"put", (fx.folder() / "zelm.lmdb").string(), "user", "shi", "式"}), 0);
         },
         false, false},
        {"another process changes the Wubi table",
         [&] {
             ASSERT_EQ(run_to_end(store_probe, {"put", (fx.folder() / "zelm.lmdb").string(), "wubi86", "a", "式\t工"}),
                       0);
         },
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answers();  // every answer kept
        const std::uint64_t before = *s.env.last_txn_id();
        c.commit();
        const std::uint64_t now = *s.env.last_txn_id();
        ASSERT_GT(now, before) << "the case must commit something";
        EXPECT_EQ(wubi_kept(now), c.wubi_kept);
        EXPECT_EQ(pinyin_kept(now), c.pinyin_kept);
        const auto with_memo = answers();
        s.lookup_memo->clear();
        EXPECT_EQ(with_memo, answers());
    }
}

// The walks of the prefix lookups are kept, their use counts never: a count the learned
// frequencies change in the preheat cache, with no commit at all, shows in the next answer,
// as does one the learn writer commits to the store.
TEST_F(MemoCommitsTest, PrefixAnswersTakeTheUseCountsOfNow) {
    auto used = [&](const std::vector<PrefixMatch>& list, std::string_view text) {
        for (const PrefixMatch& m : list) {
            if (m.text == text) return m.use_count;
        }
        return ~0u;
    };
    auto wubi = [&] { return lookup_code_with_use_counts(s, "a", s.wubi86, false, 50); };
    auto pinyin = [&] { return lookup_pinyin_prefix(s, "zai", 50); };
    EXPECT_EQ(used(wubi(), "茁"), 0u);
    EXPECT_EQ(used(pinyin(), "再见"), 0u);
    const std::uint64_t state = *s.env.last_txn_id();
    const auto walk_key = lookup_detail::memo_key("u86/50", WordLengthRule{false, 0}, "a");
    ASSERT_NE(s.lookup_memo->walk(walk_key, s.env, state), nullptr);

    preheat_insert(preheat_cache()->user_freq, "a", "茁", 7);
    preheat_insert(preheat_cache()->user_freq, "zai", "再见", 3);
    EXPECT_EQ(used(wubi(), "茁"), 7u);
    const auto zai = pinyin();
    EXPECT_EQ(used(zai, "再见"), 3u);
    EXPECT_EQ(zai.front().text, "再见");  // used words first
    EXPECT_EQ(*s.env.last_txn_id(), state);

    learn(FrequencyBatch{{FrequencyBatchItem{"a", "工", 4, 1700000000, 0, true}}});
    EXPECT_EQ(used(wubi(), "工"), 4u);
    EXPECT_NE(s.lookup_memo->walk(walk_key, s.env, *s.env.last_txn_id()), nullptr);
    const auto with_memo = std::vector<std::vector<std::string>>{describe(wubi()), describe(pinyin())};
    s.lookup_memo->clear();
    EXPECT_EQ(with_memo, (std::vector<std::vector<std::string>>{describe(wubi()), describe(pinyin())}));
}

// The changes the cases make do reach the answers, so that the comparison above is one
// between different store states and not between two copies of the first.
TEST_F(MemoCommitsTest, AChangeOfTheTablesReadShowsInTheNextAnswer) {
    const auto first = answers();
    fx.put_words(s.wubi86, "ac", {"阿阿"});
    fx.put_freq("再", 9000);
    fx.put_words(s.pinyin, "nihen", {"你很"});
    ASSERT_TRUE(write_jianpin_index(s));
    const auto second = answers();
    for (std::size_t i : {0u, 2u, 4u}) EXPECT_NE(first[i], second[i]) << i;
}

}  // namespace
}  // namespace lookup_memo_commits_test
}  // namespace zelm
