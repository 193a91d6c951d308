// Which commits are learned: the learning filter over the fixture tables, case by case,
// and the word types it tells apart.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/learning_fixture.h"

namespace zelm {
namespace {

using testing::LearningTest;

// Checks which word type a word gets and whether a commit of a code and word is learned. Both
// questions are asked through tables of cases: a row is one test, its name becomes the test's
// suffix, and its last field is the expected answer. Word types need nothing but the word, while
// the filter rows each fill the fixture's tables and open an engine with the row's own
// configuration. A last test keeps one engine open and changes the configuration between two
// calls, which the tables cannot express.
struct TypeCase {
    // Used as the test's suffix, so it must be unique within its table and hold only letters,
    // digits and underscores.
    const char* name;
    std::string word;
    WordType type;
};

class WordTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(WordTypes, ByCharacterCountAndBlock) { EXPECT_EQ(classify_word_type(GetParam().word), GetParam().type); }

// Length is counted in characters, not bytes: 𠀀 takes four bytes in UTF-8 and is still SingleChar.
// Four characters make an Idiom only if all of them lie in the basic CJK block, whose ends U+4E00
// (一) and U+9FFF (鿿) are both covered. One character from outside, such as 㐀 (U+3400) or U+F900,
// turns the word into MultiChar, which is also the answer for the empty word.
INSTANTIATE_TEST_SUITE_P(
    Cases, WordTypes,
    ::testing::Values(TypeCase{"empty", "", WordType::MultiChar}, TypeCase{"one", "中", WordType::SingleChar},
                      TypeCase{"one_latin", "a", WordType::SingleChar},
                      TypeCase{"one_beyond_bmp", "𠀀", WordType::SingleChar},
                      TypeCase{"two", "中国", WordType::TwoChar}, TypeCase{"three", "中国人", WordType::MultiChar},
                      TypeCase{"idiom", "一心一意", WordType::Idiom},
                      TypeCase{"idiom_block_edges", "一龥一鿿", WordType::Idiom},
                      TypeCase{"four_with_extension_a", "㐀心一意", WordType::MultiChar},
                      TypeCase{"four_with_compatibility", "一心一\uF900", WordType::MultiChar},
                      TypeCase{"four_latin", "abcd", WordType::MultiChar},
                      TypeCase{"five", "中华人民国", WordType::MultiChar}),
    [](const auto& info) { return std::string(info.param.name); });

struct FilterCase {
    const char* name;
    std::optional<std::string> config;  // none: no configuration loaded
    // Limits on the code count its bytes: "中国" as a code is six bytes, so a maximum of 4 rejects
    // it although it has two characters.
    std::string code;
    std::string word;
    bool learned;
};

// LearningTest is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class Filter : public LearningTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(Filter, DecidesWhetherACommitIsLearned) {
    const auto& c = GetParam();
    // The rows with a source switched off depend on these tables: whether a code lists the word
    // there decides which source the commit counts for.
    fill_tables();
    Engine& e = open_configured(c.config);
    EXPECT_EQ(learning_filter(e, c.code, c.word), c.learned);
}

// Each of these four turns off a single source and leaves the other three on, so a rejected commit
// shows that it was put down to that source.
const char* const WUBI_OFF = R"({"frequency": {"learn_sources": {"wubi": false, "pinyin": true, "fuzzy": true, "phrase": true}}})";
const char* const PINYIN_OFF = R"({"frequency": {"learn_sources": {"wubi": true, "pinyin": false, "fuzzy": true, "phrase": true}}})";
const char* const FUZZY_OFF = R"({"frequency": {"learn_sources": {"wubi": true, "pinyin": true, "fuzzy": false, "phrase": true}}})";
const char* const PHRASE_OFF = R"({"frequency": {"learn_sources": {"wubi": true, "pinyin": true, "fuzzy": true, "phrase": false}}})";

// Gives a configuration with one word type off and the other three on. The argument must be one of
// the four keys: for any other, find returns npos and replace throws std::out_of_range.
std::string word_types(const char* off) {
    std::string types = R"({"single_char": true, "two_char": true, "multi_char": true, "idiom": true})";
    // The quotes belong to the search text, so a key matches only as a whole; "idiom" turns
    // "idiom": true into "idiom": false and leaves the rest as it was.
    const std::string key = std::string("\"") + off + "\": true";
    types.replace(types.find(key), key.size(), std::string("\"") + off + "\": false");
    return R"({"frequency": {"learn_word_types": )" + types + "}}";
}

// Rows come in pairs around a rule, one that it stops and one that just gets past it. With phrases
// off, 你好 passes under wqvb, where the wubi table lists it, but not under wqvc, where it counts as
// a phrase. When adding a rule, keep both sides, since a filter that rejects everything would
// satisfy the false rows alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, Filter,
    ::testing::Values(
        // Every source on: nothing is looked up and every word passes.
        FilterCase{"no_configuration_learns", std::nullopt, "wqvb", "你好", true},
        FilterCase{"all_sources_wubi_word", "{}", "wqvb", "你好", true},
        FilterCase{"all_sources_unknown_word", "{}", "zzzz", "某词", true},
        // One source off: the store tells the source.
        FilterCase{"wubi_off_wubi_word", WUBI_OFF, "wqvb", "你好", false},
        FilterCase{"wubi_off_wubi98_word", WUBI_OFF, "wqiy", "你", false},
        FilterCase{"wubi_off_pinyin_word", WUBI_OFF, "nihao", "你好", true},
        FilterCase{"wubi_off_phrase", WUBI_OFF, "abc", "某词", true},
        FilterCase{"wubi_off_completion_is_no_exact_listing", WUBI_OFF, "khl", "中国", true},
        FilterCase{"wubi_off_five_letters_are_no_wubi_code", WUBI_OFF, "wqvbx", "你好", true},
        FilterCase{"pinyin_off_pinyin_word", PINYIN_OFF, "nihao", "你好", false},
        FilterCase{"pinyin_off_reading_character", PINYIN_OFF, "hao", "好", false},
        FilterCase{"pinyin_off_wubi_code_that_is_also_pinyin", PINYIN_OFF, "ni", "你", true},
        FilterCase{"pinyin_off_wubi_word", PINYIN_OFF, "wqvb", "你好", true},
        FilterCase{"fuzzy_off_is_never_the_class", FUZZY_OFF, "abc", "某词", true},
        FilterCase{"phrase_off_phrase", PHRASE_OFF, "abc", "某词", false},
        FilterCase{"phrase_off_wubi_word", PHRASE_OFF, "wqvb", "你好", true},
        FilterCase{"phrase_off_wubi_word_under_another_code", PHRASE_OFF, "wqvc", "你好", false},
        // Word types.
        FilterCase{"single_char_off_one", word_types("single_char"), "khk", "中", false},
        FilterCase{"single_char_off_two", word_types("single_char"), "khlg", "中国", true},
        FilterCase{"two_char_off_two", word_types("two_char"), "khlg", "中国", false},
        FilterCase{"idiom_off_idiom", word_types("idiom"), "ngng", "一心一意", false},
        FilterCase{"idiom_off_extension_a_idiom_is_multi", word_types("idiom"), "ngng", "㐀心一意", true},
        FilterCase{"multi_char_off_extension_a_idiom", word_types("multi_char"), "ngng", "㐀心一意", false},
        FilterCase{"multi_char_off_three", word_types("multi_char"), "klww", "中国人", false},
        FilterCase{"multi_char_off_idiom", word_types("multi_char"), "ngng", "一心一意", true},
        // Code length, in bytes.
        FilterCase{"min_length_shorter", R"({"frequency": {"code_length_rules": {"min_code_length": 2}}})", "k", "中", false},
        FilterCase{"min_length_equal", R"({"frequency": {"code_length_rules": {"min_code_length": 2}}})", "kh", "中", true},
        FilterCase{"max_length_longer", R"({"frequency": {"code_length_rules": {"max_code_length": 3}}})", "khlg", "中国", false},
        FilterCase{"max_length_equal", R"({"frequency": {"code_length_rules": {"max_code_length": 4}}})", "khlg", "中国", true},
        FilterCase{"bytes_not_characters", R"({"frequency": {"code_length_rules": {"max_code_length": 4}}})", "中国", "中国", false},
        FilterCase{"rules_without_limits", R"({"frequency": {"code_length_rules": {}}})", "khlgabcdef", "中国", true},
        // Blocked words match exactly.
        FilterCase{"blocked", R"({"frequency": {"special_rules": {"pinned_words": [], "blocked_words": ["中国"]}}})", "khlg", "中国", false},
        FilterCase{"blocked_is_exact", R"({"frequency": {"special_rules": {"pinned_words": [], "blocked_words": ["中国"]}}})", "khlg", "中国人", true},
        // Learning off.
        FilterCase{"fixed_order", R"({"frequency": {"order": "Fixed"}})", "khlg", "中国", false},
        FilterCase{"auto_learn_off", R"({"auto_learn": false})", "khlg", "中国", false},
        FilterCase{"frequency_switch_off", R"({"frequency": {"enabled": false}})", "khlg", "中国", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LearningTest, FilterFollowsTheSwitchReadAtTheCommit) {
    // learning_on is set by the last reload; the frequency switch is read again at each
    // commit, so a configuration loaded without a reload of the engine already counts.
    fill_tables();
    Engine& e = open_configured("{}");
    // The baseline: the same code and word pass here, so the later refusal can come only from the
    // changed configuration.
    EXPECT_TRUE(learning_filter(e, "khlg", "中国"));
    // Replaces the loaded configuration but leaves the engine's own learning_on untouched.
    configure(R"({"frequency": {"enabled": false}})");
    EXPECT_FALSE(learning_filter(e, "khlg", "中国"));
    // Without this check the refusal above could just as well come from a learning_on that had
    // already been lowered.
    EXPECT_TRUE(e.learning_on) << "not reloaded yet";
}

}  // namespace
}  // namespace zelm
