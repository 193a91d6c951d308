#pragma once
// An engine over a small world for the candidate rows: the composition tests' readings and
// pinyin words (with their abbreviation index), a few codes of both Wubi tables, a cloud
// dictionary, learned sentences and next-word lists. A test writes its config.json, opens
// the engine with it and types whole inputs; rows come back as "label:text text(comment)".
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "compose/compose_fixture.h"
#include "dict/cloud_record.h"
#include "dict/context.h"
#include "dict/encoding.h"
#include "dict/jianpin.h"
#include "dict/reading_frequency.h"
#include "engine/engine.h"
#include "pinyin/custom_fuzzy.h"
#include "pinyin/reading.h"
#include "support/engine_fixture.h"
#include "util/utf8.h"

namespace zelm::testing {

struct CodeWords {
    std::string code;
    std::vector<std::string> words;
};

// Full codes of the characters that word codes are made from (你 wqiy, 仇 wqqq, 好 vbg, 们
// wun, 人 wwww), the words 你好 (wqvb) and 你们 (wqwu, only in Wubi 98), and short codes.
inline const std::vector<CodeWords> FIXTURE_WUBI86 = {
    {"a", {"工"}},      {"aa", {"式"}},   {"aaaa", {"工"}}, {"aad", {"式"}},  {"g", {"一"}},
    {"ggll", {"一"}},   {"w", {"人"}},    {"wwww", {"人"}}, {"wq", {"你"}},   {"wqiy", {"你"}},
    {"wqqq", {"仇"}},   {"vb", {"好"}},   {"vbg", {"好"}},  {"wqvb", {"你好"}}, {"wun", {"们"}},
};
inline const std::vector<CodeWords> FIXTURE_WUBI98 = {
    {"a", {"工"}},      {"wq", {"你"}},   {"wqiy", {"你"}}, {"wqqq", {"仇"}}, {"vb", {"好"}},   {"vbg", {"好"}},
    {"wqvb", {"你好", "您好"}}, {"wun", {"们"}}, {"wqwu", {"你们"}},
};
// Besides the composition tests' words: a fuzzy spelling and a word both it and the
// input reach, two double-pinyin spellings of one key pair (xl: xiang, xuang) that share a
// word.
inline const std::vector<PinyinEntry> FIXTURE_PINYIN_EXTRA = {
    {"lihao", {"利好"}},
    {"nili", {"利好"}},
    {"xiang", {"相", "想法", "想"}},
    {"xuang", {"想", "炫"}},
};
inline const std::vector<FreqEntry> FIXTURE_FREQ_EXTRA = {
    {"工", 5000}, {"式", 800}, {"利好", 100}, {"想", 3000}, {"相", 2000}, {"想法", 9000}, {"炫", 10},
};

inline void fill_candidates_store(const std::filesystem::path& folder) {
    auto opened = open_storage(folder);
    ASSERT_TRUE(opened) << opened.error();
    const DictStorage& s = *opened;
    {
        auto txn = s.env.begin_write();
        ASSERT_TRUE(txn) << txn.error();
        for (const auto& e : FIXTURE_WUBI86) ASSERT_TRUE(txn->put(s.wubi86, e.code, join_word_list(e.words)));
        for (const auto& e : FIXTURE_WUBI98) ASSERT_TRUE(txn->put(s.wubi98, e.code, join_word_list(e.words)));
        for (const auto* list : {&COMPOSE_PINYIN, &FIXTURE_PINYIN_EXTRA}) {
            for (const auto& e : *list) ASSERT_TRUE(txn->put(s.pinyin, e.key, join_word_list(e.words)));
        }
        for (const auto* list : {&COMPOSE_FREQ, &FIXTURE_FREQ_EXTRA}) {
            for (const auto& f : *list) ASSERT_TRUE(txn->put(s.freq_db, f.word, encode_u32(f.count)));
        }
        // An enabled and a disabled cloud dictionary.
        ASSERT_TRUE(txn->put(s.cloud_meta, "c1",
                             serialize_cloud_dict_meta({"c1", "cat", "sub", "云一", "1", 2, true, "2024-01-01"})));
        ASSERT_TRUE(txn->put(s.cloud_meta, "c2",
                             serialize_cloud_dict_meta({"c2", "cat", "sub", "云二", "1", 1, false, "2024-01-01"})));
        ASSERT_TRUE(txn->put(s.cloud_pinyin, "nihao",
                             write_cloud_entry_list({{"你好", 7, "c1"}, {"尼豪", 5, "c1"}, {"泥嚎", 9, "c2"}})));
        ASSERT_TRUE(txn->commit());
    }
    auto written = write_jianpin_index(s);
    ASSERT_TRUE(written) << written.error();
}

// Each row as "label:text text", a candidate with a comment as text(comment).
inline std::vector<std::string> show(const std::vector<CandidateRow>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) {
        std::string line = row.label + ":";
        for (std::size_t i = 0; i < row.candidates.size(); ++i) {
            if (i > 0) line += ' ';
            line += row.candidates[i].text;
            if (row.candidates[i].comment) line += "(" + *row.candidates[i].comment + ")";
        }
        out.push_back(std::move(line));
    }
    return out;
}

// An input typed from a fresh composition and the rows it must give.
struct RowsCase {
    const char* what;
    std::string input;
    std::vector<std::string> rows;
};

class CandidatesTest : public EngineTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(install_compose_readings());
        EngineTest::SetUp();
    }
    void TearDown() override {
        EngineTest::TearDown();
        set_custom_fuzzy_rules({});
        set_char_frequency_store(nullptr);
    }

    // Fills the store, writes config.json and opens the engine configured by it.
    Engine& start(const std::string& config_json = "{}") {
        fill_candidates_store(store_folder());
        configure(config_json);
        Engine& e = open();
        reload_engine_config(e);
        return e;
    }

    // A fresh input typed key by key: the rows of the last key.
    std::vector<CandidateRow> type(std::string_view input) {
        reset_input(*engine_);
        std::vector<CandidateRow> rows;
        if (input.empty()) rows = get_candidates(*engine_);
        for (char32_t c : utf8::to_u32(input)) rows = push_input_char(*engine_, c);
        return rows;
    }
    std::vector<std::string> shown(std::string_view input) { return show(type(input)); }
    void check(const std::vector<RowsCase>& cases) {
        for (const auto& c : cases) EXPECT_EQ(shown(c.input), c.rows) << c.what << " [" << c.input << "]";
    }

    // Writes into the open engine's store.
    template <class F>
    void write_store(F&& fill) {
        auto txn = engine_->store->env.begin_write();
        ASSERT_TRUE(txn) << txn.error();
        fill(*engine_->store, *txn);
        ASSERT_TRUE(txn->commit());
    }
    void learn(std::string_view code, std::string_view word, std::uint32_t count, std::uint64_t last_used = 0) {
        std::lock_guard lock(engine_->frequency_cache.mutex);
        engine_->frequency_cache.cache.put(code, word, FrequencyEntry{count, last_used},
                                           FrequencyCache::Mark::Keep);
    }
};

}  // namespace zelm::testing
