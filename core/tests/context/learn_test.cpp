// What learning a committed word writes: static frequency, next-word lists, sentences.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "dict/context.h"
#include "support/store_fixture.h"

namespace zelm {
namespace {

using testing::FixtureStore;

// Learns words in committed write transactions and reads back what the store then holds. One
// learned word can touch its static frequency, the next-word list of the previous word, the list
// of the previous pair, and a sentence under its code. Lists are read, changed and written back
// whole, so the tests also seed them with older, damaged or full values and learn on top. Checks
// read the store after the commit.
class LearnTest : public ::testing::Test {
protected:
    // Declared ahead of s, whose initializer calls into it; swapping the two would use an
    // unconstructed object.
    FixtureStore fx;
    DictStorage& s = fx.store();

    // Runs `fn` in one write transaction and commits it, as the learn writer does.
    template <class F>
    void in_txn(F&& fn) {
        auto txn = s.env.begin_write();
        ASSERT_TRUE(txn) << txn.error();
        // An ASSERT that fails inside fn returns from fn alone, so the commit below is still
        // attempted.
        fn(*txn);
        auto c = txn->commit();
        ASSERT_TRUE(c) << c.error();
    }

    void learn(std::string_view word, std::optional<std::string> previous = std::nullopt,
               std::optional<std::pair<std::string, std::string>> pair = std::nullopt,
               std::optional<LearnedSentence> sentence = std::nullopt) {
        // The ASSERT needs a function returning void, which the lambda provides.
        in_txn([&](lmdb::WriteTxn& txn) {
            auto r = record_learned_word(s, txn, word, previous, pair, sentence);
            ASSERT_TRUE(r) << r.error();
        });
    }

    // A missing key gives an empty list, the same as a stored empty list; use fx.get to tell them
    // apart. A value that cannot be parsed fails the test as well as giving an empty list.
    std::vector<ContextEntry> context_of(const lmdb::Db& db, std::string_view key) {
        auto v = fx.get(db, key);
        if (!v) return {};
        auto list = read_context_list(*v);
        EXPECT_TRUE(list) << *v;
        return list ? *list : std::vector<ContextEntry>{};
    }
};

TEST_F(LearnTest, RaisesStaticFrequencyStoppingAtTheTop) {
    learn("世界");
    EXPECT_EQ(fx.freq("世界"), 1u);
    learn("世界");
    EXPECT_EQ(fx.freq("世界"), 2u);
    // One more would wrap to 0 and turn the most frequent word into the rarest.
    fx.put_freq("满了", std::numeric_limits<std::uint32_t>::max());
    learn("满了");
    EXPECT_EQ(fx.freq("满了"), std::numeric_limits<std::uint32_t>::max());
    // A damaged value is written over.
    fx.put(s.freq_db, "坏值", std::string("\x01\x02", 2));
    learn("坏值");
    EXPECT_EQ(fx.freq("坏值"), 1u);
}

TEST_F(LearnTest, NextWordListsCountRepeats) {
    learn("世界", std::string("你好"));
    EXPECT_EQ(context_of(s.context, "你好"), (std::vector<ContextEntry>{{"世界", 1}}));
    learn("世界", std::string("你好"));
    learn("朋友", std::string("你好"));
    // The repeat raises the existing entry instead of adding a second one, and the higher count
    // stands first.
    EXPECT_EQ(context_of(s.context, "你好"), (std::vector<ContextEntry>{{"世界", 2}, {"朋友", 1}}));
    // Pins the exact stored text: key order within each object, no blanks, and Chinese characters
    // written as they are rather than escaped.
    EXPECT_EQ(fx.get(s.context, "你好"), std::string(R"([{"word":"世界","count":2},{"word":"朋友","count":1}])"));
}

TEST_F(LearnTest, PairListsUseTheTabJoinedKey) {
    // A single call feeds both tables: the pair key 你, tab, 好 in context2 and the plain key 好 in
    // context.
    learn("吗", std::string("好"), std::pair<std::string, std::string>{"你", "好"});
    EXPECT_EQ(context_of(s.context2, "你\t好"), (std::vector<ContextEntry>{{"吗", 1}}));
    EXPECT_EQ(context_of(s.context, "好"), (std::vector<ContextEntry>{{"吗", 1}}));
}

TEST_F(LearnTest, FullListDropsItsWeakestEntry) {
    std::vector<ContextEntry> full;
    // Fifteen entries fill the list: w0 to w12 count 20 down to 8, and the last two count 3 each.
    for (int i = 0; i < 15; ++i) full.push_back({"w" + std::to_string(i), static_cast<std::uint32_t>(i < 13 ? 20 - i : 3)});
    // w13 and w14 share the lowest count; the later one goes.
    fx.put(s.context, "前", write_context_list(full));
    // The new word enters with count 1, below the 3 of the entry it displaces. Room has to be made
    // before it is added; trimming afterwards would drop the new word each time, and a full list
    // could never take one in.
    learn("新", std::string("前"));
    auto after = context_of(s.context, "前");
    ASSERT_EQ(after.size(), 15u);
    EXPECT_EQ(after[13], (ContextEntry{"w13", 3}));
    EXPECT_EQ(after[14], (ContextEntry{"新", 1}));
    for (const auto& e : after) EXPECT_NE(e.word, "w14");
}

TEST_F(LearnTest, OlderWordListFormIsReadAndRewrittenAsJson) {
    fx.put(s.context, "旧", "甲\t\t乙");
    auto v = read_context_value("甲\t\t乙");
    EXPECT_EQ(v.form, ContextForm::WordList);
    // The older form holds no counts, so each word is taken as seen once; the empty field between
    // the tabs is skipped.
    EXPECT_EQ(v.entries, (std::vector<ContextEntry>{{"甲", 1}, {"乙", 1}}));
    learn("乙", std::string("旧"));
    // 乙 goes from the assumed 1 to 2 and moves ahead of 甲.
    EXPECT_EQ(context_of(s.context, "旧"), (std::vector<ContextEntry>{{"乙", 2}, {"甲", 1}}));
}

TEST_F(LearnTest, OlderListWhoseFirstWordBeginsWithABracketIsKept) {
    fx.put(s.context, "旧", "[微笑]\t好");
    // The leading bracket alone does not make a value JSON. Taken for damage, this list would be
    // discarded and 微笑 lost at the next learning.
    EXPECT_EQ(read_context_value("[微笑]\t好").entries, (std::vector<ContextEntry>{{"[微笑]", 1}, {"好", 1}}));
    learn("好", std::string("旧"));
    EXPECT_EQ(context_of(s.context, "旧"), (std::vector<ContextEntry>{{"好", 2}, {"[微笑]", 1}}));
}

TEST_F(LearnTest, WordWithMalformedBytesIsCountedInItsStoredForm) {
    // Each of the three bad bytes becomes its own U+FFFD in the stored word.
    const std::string word = "a\xFF\xE4\xB8";  // a stray byte and a cut-off character
    learn(word, std::string("你"));
    learn(word, std::string("你"));
    learn(word, std::string("你"), std::pair<std::string, std::string>{"我", "你"});
    // The count of 3 shows that the incoming word is matched in its replaced form. Compared by raw
    // bytes, it would never equal the stored entry, and each learning would add another one.
    EXPECT_EQ(context_of(s.context, "你"), (std::vector<ContextEntry>{{"a\uFFFD\uFFFD\uFFFD", 3}}));
    EXPECT_EQ(context_of(s.context2, "我\t你"), (std::vector<ContextEntry>{{"a\uFFFD\uFFFD\uFFFD", 1}}));
}

TEST_F(LearnTest, DamagedJsonValueIsNeverReadAsWords) {
    // In these cases a value is taken for JSON when "[" comes first and, after optional spaces or
    // line breaks, "{", "[" or "]" follows. A tab does not count as such a blank, since it
    // separates words in the older form, so "[\t]" is a word list. Once taken for JSON, a value
    // that is cut off, lacks a count or has a negative one is unreadable.
    struct Case {
        std::string bytes;
        ContextForm form;
    } cases[] = {
        {R"([{"word":"好","count":2}])", ContextForm::Json},
        {R"([{"word":"好","count":2})", ContextForm::Unreadable},
        {R"([{"word":"好"}])", ContextForm::Unreadable},
        {R"([{"word":"好","count":-1}])", ContextForm::Unreadable},
        {"[{", ContextForm::Unreadable},
        {"[]", ContextForm::Json},
        {"好\t人", ContextForm::WordList},
        {"", ContextForm::WordList},
        {" [{\"word\":\"好\",\"count\":2}]", ContextForm::WordList},  // JSON never starts with a blank here
        {"[ \r\n{\"word\":\"好\",\"count\":2} ]", ContextForm::Json},
        {"[ ]", ContextForm::Json},
        {"[[\"好\",2]]", ContextForm::Json},
        // Older lists whose first word begins with "[" are word lists, not damage.
        {"[微笑]\t好", ContextForm::WordList},
        {"[\t]", ContextForm::WordList},
        {"[", ContextForm::WordList},
        {"[x", ContextForm::WordList},
    };
    for (const auto& c : cases) {
        auto v = read_context_value(c.bytes);
        EXPECT_EQ(v.form, c.form) << c.bytes;
        if (c.form == ContextForm::Unreadable) {
            EXPECT_TRUE(v.entries.empty()) << c.bytes;
        }
    }
    // Learning after a damaged list starts the list anew.
    fx.put(s.context, "坏", R"([{"word":"好","count":)");
    learn("人", std::string("坏"));
    // The half-written entry for 好 is not salvaged; 人 stands alone with count 1.
    EXPECT_EQ(context_of(s.context, "坏"), (std::vector<ContextEntry>{{"人", 1}}));
}

TEST_F(LearnTest, SentenceIsKeptUnderItsCodeAndCounted) {
    learn("的", std::nullopt, std::nullopt, LearnedSentence{"wsrmde", "我是人民的"});
    EXPECT_EQ(fx.get(s.sentence, "wsrmde"), std::string("我是人民的"));
    EXPECT_EQ(fx.freq("我是人民的"), 1u);
    // The same code again: the new sentence replaces the old one, while frequency is kept per
    // sentence text, so this one starts at 1.
    learn("的", std::nullopt, std::nullopt, LearnedSentence{"wsrmde", "我是人名的"});
    EXPECT_EQ(fx.get(s.sentence, "wsrmde"), std::string("我是人名的"));
    EXPECT_EQ(fx.freq("我是人名的"), 1u);
}

TEST_F(LearnTest, KeysTheStoreCannotHoldAreSkippedAndTheBatchStillCommits) {
    const std::string huge(s.env.max_key_size() + 1, 'x');
    // Each half fits as a key by itself, but the tab-joined pair does not: with a limit of 511,
    // 256 + 1 + 256 = 513.
    const std::string pair_half(s.env.max_key_size() / 2 + 1, 'y');
    // All records share one transaction, so an over-long key has to be skipped rather than
    // reported as an error that would cost the whole batch.
    in_txn([&](lmdb::WriteTxn& txn) {
        // An over-long word loses only its frequency entry: it still joins the previous
        // word's list, and the sentence committed with it is kept.
        EXPECT_TRUE(record_learned_word(s, txn, huge, std::string("前"), std::nullopt,
                                        LearnedSentence{"changju", huge + "句"}));
        // An over-long previous word or pair only loses its own list.
        EXPECT_TRUE(record_learned_word(s, txn, "词", huge,
                                        std::pair<std::string, std::string>{pair_half, pair_half}, std::nullopt));
        // An over-long sentence code loses the sentence; an empty word teaches nothing.
        EXPECT_TRUE(record_learned_word(s, txn, "句", std::nullopt, std::nullopt, LearnedSentence{huge, "长句子"}));
        EXPECT_TRUE(record_learned_word(s, txn, "", std::string("后"), std::nullopt, LearnedSentence{"kong", "空"}));
        // LMDB refuses a zero-length key, so an empty previous word has to be skipped and still
        // report success.
        EXPECT_TRUE(append_context_entry(s, txn, s.context, "", "词"));
        // An ordinary word at the end shows that the transaction is still usable after the skipped
        // keys.
        EXPECT_TRUE(record_learned_word(s, txn, "好", std::string("你"), std::nullopt, std::nullopt));
    });
    EXPECT_FALSE(fx.freq(huge));
    // The limit applies to keys only; inside a list value the over-long word is stored in full.
    EXPECT_EQ(context_of(s.context, "前"), (std::vector<ContextEntry>{{huge, 1}}));
    EXPECT_EQ(fx.get(s.sentence, "changju"), huge + "句");
    // The sentence was kept as a value, but its text is too long to be a frequency key.
    EXPECT_FALSE(fx.freq(huge + "句"));
    EXPECT_EQ(fx.freq("词"), 1u);
    // Losing the sentence does not cost the word learned with it its own count.
    EXPECT_EQ(fx.freq("句"), 1u);
    EXPECT_FALSE(fx.freq("长句子"));
    EXPECT_FALSE(fx.get(s.context, "后"));
    EXPECT_FALSE(fx.get(s.sentence, "kong"));
    EXPECT_EQ(context_of(s.context, "你"), (std::vector<ContextEntry>{{"好", 1}}));
}

}  // namespace
}  // namespace zelm
