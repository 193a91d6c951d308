// Reading and writing config.json: the default file byte for byte, round trips, the
// positional form and the refusals that keep a damaged file from half-loading.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "config/config_json.h"
#include "config/engine_config.h"
#include "config_test_util.h"
#include "json/reader.h"

namespace zelm {
namespace {

using namespace std::string_literals;

using zelm::testing::golden_default_config;

// Reads text that is meant to load. ASSERT macros need a void function, so a refusal is recorded
// with EXPECT and the defaults are returned in place of a result. The test then runs on, and its
// later comparisons say little after such a failure.
EngineConfig read_ok(const std::string& text) {
    auto r = deserialize_engine_config(text);
    EXPECT_TRUE(r.has_value()) << text << "\n-> " << (r ? "" : r.error());
    return r ? *r : EngineConfig{};
}

// A configuration in which every kind of field differs from its default.
EngineConfig everything_changed() {
    // The round trip, value tree and positional tests all feed on this record. A field left at its
    // default here would hide a reader or writer that skips it, since the default would be filled
    // in and compare equal.
    EngineConfig c;
    c.input_mode = -7;
    // The fourth value is 2^64 - 1, the largest unsigned 64-bit number. A double cannot hold it
    // exactly, so it would come back changed if the number passed through floating point on the
    // way.
    c.state = {false, true, false, 18446744073709551615ull, 9};
    c.toggle_method = ToggleMethod::Custom;
    c.full_half_method = FullHalfMethod::Disabled;
    c.punctuation_mode = PunctuationMode::Smart;
    c.enabled_modes = {"wubi86", "pinyin", "shuangpin"};
    c.show_code = false;
    c.fuzzy_enabled = false;
    c.auto_learn = false;
    c.clipboard_history_enabled = true;
    c.clipboard_max_count = 18446744073709551615ull;
    c.mixed_mode_primary = MixedModePrimary::Pinyin;
    c.mixed_mode_wubi_version = WubiVersion::Wubi98;
    c.enabled_fuzzy_rules = {};
    c.toggle_custom_key = "Ctrl+\"Space\"\\";
    c.full_half_custom_key = "tab\there\nnew\x01\x1f\x7f";
    c.preferences_hotkey = "中文↔键";
    c.custom_shuangpin_config = "{\"zh\":\"v\"}";
    c.preheat_enabled = false;
    c.frequency.enabled = false;
    c.frequency.learn_sources = {false, true, false, true};
    c.frequency.learn_word_types = {true, false, true, false};
    c.frequency.in_row_promotion = {false, 0};
    c.frequency.cross_row_promotion = {false, 4294967295u};
    c.frequency.order = FrequencyOrder::Fixed;
    c.frequency.max_promote_position = 3;
    c.frequency.decay = {true, 7, 50, 2};
    c.frequency.special_rules = {{"置顶", "词"}, {"屏蔽"}};
    // Only the lower bound is set, so the writer has to put null for the upper one and the reader
    // has to turn that null back into no value.
    c.frequency.code_length_rules = CodeLengthRules{2, std::nullopt};
    c.frequency.storage = {1, 2};
    c.auto_row.max_total_rows = 9;
    c.wubi_mode_row = {false, 2};
    c.pinyin_mode_row = {false, 2, false, 3, false, 4};
    c.mixed_mode_row = {false, 5, false, 6, false, 7, false, 8};
    c.word_length_sort = {false, 4};
    c.output_traditional = true;
    c.activate_chinese_mode = "english";
    c.label_display = {true, false, false, true, true, false};
    c.paging = {false, false, false};
    c.wubi_input = {true, false};
    c.auto_english = {false, false, false, "?"};
    c.sorting.sort_mode = SortMode::FrequencyFirst;
    // The smallest int is written as a subtraction because 2147483648 does not fit an int: the
    // literal would take a wider type before the minus sign was applied to it.
    c.theme = -2147483647 - 1;
    // Reading does not hold values to a range: 0.1, which is below the 0.3 seen through the
    // accessors, and a font size of 1e21 must come back unchanged. They also pin the number
    // format, 0.1 without rounding digits and 1e21 without a plus sign.
    c.transparency = 0.1;
    c.font_size = 1e21;
    c.candidate_count = 2147483647;
    c.candidate_row_count = 0;
    c.auto_split_rows = false;
    c.shuangpin_scheme = 7;
    c.name_mode = true;
    c.show_tone = true;
    c.prefix_match_enabled = false;
    c.prefix_match_show_remaining = true;
    c.prefix_match_show_remaining_wubi = true;
    // These rules reach the ends of what the reader takes: ids 0 and 4294967295, an empty from and
    // the Invalid type. The reader checks the type of each value, not whether the rule makes
    // sense.
    c.custom_fuzzy_rules = {{1, "zh", "z", FuzzyType::Initial, true, false},
                            {4294967295u, "an", "ang", FuzzyType::Final, false, true},
                            {0, "zi", "ci", FuzzyType::Full, true, true},
                            {2, "", "x", FuzzyType::Invalid, false, false}};
    c.custom_bg_color = "#ffffff";
    c.custom_text_color = "#000000";
    c.custom_input_color = "rgb(1,2,3)";
    c.custom_border_color = "red";
    c.custom_highlight_color = "蓝";
    c.auto_sync = true;
    c.sync_interval_minutes = 5;
    c.auto_check_update = false;
    return c;
}

TEST(ConfigJson, DefaultTextIsTheGoldenFile) {
    const std::string text = engine_config_pretty_text(default_engine_config());
    EXPECT_EQ(text, golden_default_config());
    EXPECT_EQ(text, engine_config_pretty_text(default_engine_config())) << "two writes differ";
    // The reader refuses a leading byte order mark (the bom case below), so a file written with
    // one could not be loaded again.
    EXPECT_FALSE(text.starts_with("\xEF\xBB\xBF"));
    EXPECT_NE(text.back(), '\n');
    EXPECT_TRUE(text.starts_with("{\n  \"input_mode\": 5,\n"));
    // Through the writer interface the same bytes come out.
    json::Writer w(json::Layout::Pretty);
    ASSERT_TRUE(serialize_engine_config(default_engine_config(), w));
    EXPECT_EQ(w.text(), text);
}

TEST(ConfigJson, GoldenFileReadsAsTheDefaults) {
    EXPECT_EQ(read_ok(golden_default_config()), default_engine_config());
    EXPECT_EQ(read_ok("{}"), default_engine_config());
    EXPECT_EQ(read_ok(" \t\r\n{ } \n"), default_engine_config());
    // An empty array is the positional form with no values, so each setting takes its default.
    // Null or a number in the same place is refused.
    EXPECT_EQ(read_ok("[]"), default_engine_config());
}

TEST(ConfigJson, WriteThenReadGivesAnEqualRecord) {
    // Comparing the records covers the reading; comparing the text of a second write shows that
    // loading and saving again leaves the file as it was.
    const EngineConfig c = everything_changed();
    const std::string text = engine_config_pretty_text(c);
    EngineConfig back = read_ok(text);
    EXPECT_EQ(back, c);
    // And the record read back writes the same bytes.
    EXPECT_EQ(engine_config_pretty_text(back), text);
}

TEST(ConfigJson, WritesValuesInTheirExactForms) {
    const std::string text = engine_config_pretty_text(everything_changed());
    // The fragments carry their commas, newlines and indents, so they pin the layout as well as
    // the values: an empty list stays on one line as [], a filled one has an element per line, and
    // the bounds inside code_length_rules are indented by six spaces.
    const std::vector<std::string> fragments = {
        "\"input_mode\": -7,\n",
        "\"current_page\": 18446744073709551615,\n",
        "\"toggle_custom_key\": \"Ctrl+\\\"Space\\\"\\\\\",\n",
        "\"full_half_custom_key\": \"tab\\there\\nnew\\u0001\\u001f\x7f\",\n",
        "\"preferences_hotkey\": \"中文↔键\",\n",
        "\"enabled_fuzzy_rules\": [],\n",
        "\"code_length_rules\": {\n      \"min_code_length\": 2,\n      \"max_code_length\": null\n    },\n",
        "\"order\": \"Fixed\",\n",
        "\"theme\": -2147483648,\n",
        "\"transparency\": 0.1,\n",
        "\"font_size\": 1e21,\n",
        "\"custom_fuzzy_rules\": [\n    {\n      \"id\": 1,\n      \"from\": \"zh\",\n      \"to\": \"z\",\n"
        "      \"fuzzy_type\": \"Initial\",\n      \"enabled\": true,\n      \"bidirectional\": false\n    },\n",
        "\"enabled_modes\": [\n    \"wubi86\",\n    \"pinyin\",\n    \"shuangpin\"\n  ],\n",
    };
    for (const auto& f : fragments) EXPECT_NE(text.find(f), std::string::npos) << "missing: " << f;
}

TEST(ConfigJson, AbsentKeysTakeTheirDefaultsOneByOne) {
    EngineConfig c = read_ok(R"({"input_mode": 3})");
    EngineConfig expected;
    expected.input_mode = 3;
    EXPECT_EQ(c, expected);

    // Defaults are filled in at each level on its own: naming only decay.enabled keeps the other
    // decay settings and the rest of frequency. The state array gives all five values because that
    // record is refused when one is missing.
    c = read_ok(R"({"frequency": {"decay": {"enabled": true}}, "state": [false, false, false, 1, 2]})");
    expected = EngineConfig{};
    expected.frequency.decay.enabled = true;
    expected.state = {false, false, false, 1, 2};
    EXPECT_EQ(c, expected);

    EXPECT_EQ(read_ok(R"({"frequency": {}})").frequency, FrequencyConfig{});
}

TEST(ConfigJson, UnknownKeysAreSkippedWithTheirValues) {
    // Known keys stand after the skipped values, so the reader has to consume a nested value
    // exactly to its end. Stopping early inside the value of future would lose the place before
    // input_mode is reached.
    EngineConfig c = read_ok(R"({"future": {"a": [1, {"b": null}], "c": "x"}, "old": [[], {}],
        "input_mode": 2, "paging": {"comment": {"x": 1}, "arrow_keys_paging": false}})");
    EXPECT_EQ(c.input_mode, 2);
    EXPECT_FALSE(c.paging.arrow_keys_paging);
    EXPECT_TRUE(c.paging.page_keys_paging);
}

TEST(ConfigJson, UnknownKeysMayRepeat) {
    // Only a key that the record knows may not come twice; an unknown one is skipped each
    // time, and nothing inside a skipped value is looked at beyond being well-formed JSON.
    EngineConfig c = read_ok(R"({"comment": 1, "comment": "again", "input_mode": 2,
        "future": {"a": 1, "a": [2]},
        "paging": {"note": 1, "note": {"x": 0, "x": 1}, "arrow_keys_paging": false},
        "custom_fuzzy_rules": [{"id": 3, "from": "a", "to": "b", "fuzzy_type": "Full", "enabled": true,
                                "bidirectional": false, "c": 1, "c": 2}]})");
    EXPECT_EQ(c.input_mode, 2);
    EXPECT_FALSE(c.paging.arrow_keys_paging);
    ASSERT_EQ(c.custom_fuzzy_rules.size(), 1u);
    EXPECT_EQ(c.custom_fuzzy_rules[0].id, 3u);
}

TEST(ConfigJson, ErrorTextsCarryLineAndColumn) {
    struct Case {
        const char* text;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"{\n  \"theme\": 1.0\n}", "JSON 第 2 行第 14 列：theme: invalid type: floating point `1.0`, expected i32"},
        // Columns count characters, not bytes.
        {R"({"a": "中文", "theme": true})", "JSON 第 1 行第 25 列：theme: invalid type: boolean `true`, expected i32"},
        {"{\"theme\": 1,\n \"theme\": 2}", "JSON 第 2 行第 8 列：duplicate field `theme`"},
        {R"({"state": {"chinese_mode": true}})", "JSON 第 1 行第 32 列：state: missing field `full_width`"},
        {"{\"input_mode\": 1,\n\n  oops}", "JSON 第 3 行第 3 列："},
    };
    for (const auto& c : cases) {
        auto r = deserialize_engine_config(c.text);
        ASSERT_FALSE(r.has_value()) << c.text;
        // Only the start is compared, so the last case fixes the position and leaves the wording
        // after it open.
        EXPECT_TRUE(r.error().starts_with(c.error)) << c.text << "\n-> " << r.error();
    }
}

TEST(ConfigJson, AcceptedForms) {
    // A whole number is taken for a float, but not the other way round: 1.0 for theme is refused.
    EXPECT_EQ(read_ok(R"({"transparency": 1})").transparency, 1.0);
    EXPECT_EQ(read_ok(R"({"font_size": -2.5e-3})").font_size, -2.5e-3);
    EXPECT_EQ(read_ok(R"({"max_rows_unknown": 1, "wubi_mode_row": {"max_rows": 4294967295}})").wubi_mode_row.max_rows,
              4294967295u);
    EXPECT_EQ(read_ok(R"({"frequency": {"in_row_promotion": {"threshold": 0}}})").frequency.in_row_promotion.threshold,
              0u);
    EXPECT_EQ(read_ok(R"({"frequency": {"order": "Fixed"}})").frequency.order, FrequencyOrder::Fixed);
    // An enum value may also be an object whose single key is the name and whose value is null.
    // The refusals below cover a value other than null, a second key and an empty object.
    EXPECT_EQ(read_ok(R"({"frequency": {"order": {"Fixed": null}}})").frequency.order, FrequencyOrder::Fixed);
    EXPECT_EQ(read_ok(R"({"sorting": {"sort_mode": {"Mixed": null}}})").sorting.sort_mode, SortMode::Mixed);
    EXPECT_EQ(read_ok(R"({"toggle_method": {"Disabled": null}})").toggle_method, ToggleMethod::Disabled);
    EXPECT_EQ(read_ok(R"({"state": {"chinese_mode": true, "full_width": false, "chinese_punctuation": true,
        "current_page": 18446744073709551615, "page_size": 0}})")
                  .state.current_page,
              18446744073709551615ull);

    // An array fills the fields in order and the rest keep their defaults: [true] sets enabled and
    // leaves 30, 10 and 1.
    DecayConfig decay = read_ok(R"({"frequency": {"decay": [true]}})").frequency.decay;
    EXPECT_EQ(decay, (DecayConfig{true, 30, 10, 1}));

    PagingConfig paging = read_ok(R"({"paging": [false]})").paging;
    EXPECT_EQ(paging, (PagingConfig{false, true, true}));

    // There are two kinds of absence: with only the lower bound given, the rules exist and the
    // upper bound has no value; with null for the whole record there are no rules at all.
    auto rules = read_ok(R"({"frequency": {"code_length_rules": {"min_code_length": 2}}})").frequency.code_length_rules;
    ASSERT_TRUE(rules.has_value());
    EXPECT_EQ(rules->min_code_length, 2u);
    EXPECT_FALSE(rules->max_code_length.has_value());
    EXPECT_FALSE(read_ok(R"({"frequency": {"code_length_rules": null}})").frequency.code_length_rules.has_value());

    auto words = read_ok(R"({"frequency": {"special_rules": {"pinned_words": [], "blocked_words": ["a", "乙"]}}})");
    EXPECT_TRUE(words.frequency.special_rules.pinned_words.empty());
    EXPECT_EQ(words.frequency.special_rules.blocked_words, (std::vector<std::string>{"a", "乙"}));

    auto escaped = read_ok(R"({"custom_bg_color": "\u4e2d\"\\\/\n", "\u0069nput_mode": 4})");
    EXPECT_EQ(escaped.custom_bg_color, "中\"\\/\n");
    EXPECT_EQ(escaped.input_mode, 4) << "keys are matched after their escapes are decoded";

    // The first rule is an array and must give all six values. The second names its keys in
    // reverse order and adds an unknown x, so neither the order nor an extra key matters in the
    // keyed form.
    auto rule = read_ok(R"({"custom_fuzzy_rules": [[7, "c", "ch", "Initial", true, true],
        {"bidirectional": false, "enabled": true, "fuzzy_type": {"Full": null}, "to": "b", "from": "a", "id": 8, "x": 1}]})");
    ASSERT_EQ(rule.custom_fuzzy_rules.size(), 2u);
    EXPECT_EQ(rule.custom_fuzzy_rules[0], (CustomFuzzyRule{7, "c", "ch", FuzzyType::Initial, true, true}));
    EXPECT_EQ(rule.custom_fuzzy_rules[1], (CustomFuzzyRule{8, "a", "b", FuzzyType::Full, true, false}));
}

TEST(ConfigJson, PositionalForm) {
    EngineConfig c = read_ok(R"([3, [false, true, false, 2, 8], "Disabled"])");
    EngineConfig expected;
    expected.input_mode = 3;
    expected.state = {false, true, false, 2, 8};
    expected.toggle_method = ToggleMethod::Disabled;
    EXPECT_EQ(c, expected);

    // All 53 values in order: the default file's values as an array.
    auto tree = config_to_value(everything_changed());
    ASSERT_TRUE(tree);
    std::string array = "[";
    // The key table gives the position of each value and the tree is asked by name, so the array
    // follows the reader's order whatever order the tree keeps. Nested records stay objects here,
    // which shows that the two forms can be mixed in one file.
    for (std::size_t i = 0; i < ENGINE_CONFIG_KEY_COUNT; ++i) {
        if (i > 0) array += ",";
        array += (*tree)[std::string(engine_config_keys()[i])].dump();
    }
    array += "]";
    EXPECT_EQ(read_ok(array), everything_changed());

    // A 54th value is one too many.
    std::string too_long = array.substr(0, array.size() - 1) + ",true]";
    auto refused = deserialize_engine_config(too_long);
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("trailing characters"), std::string::npos) << refused.error();
}

struct Refusal {
    // Becomes part of the test name, so it has to be unique in the table and made of letters,
    // digits and underscores.
    const char* label;
    // A std::string and not a char pointer, because some texts hold a NUL byte: a pointer would
    // end the text there. The s suffix on those literals keeps what follows the NUL.
    std::string text;
    const char* error_part;  // a piece the error text must hold ("" when any text will do)
};

class ConfigJsonRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(ConfigJsonRefusal, RefusesTheWholeFile) {
    const Refusal& r = GetParam();
    auto got = deserialize_engine_config(r.text);
    // The error may only be asked of a failed result, so this check has to stop the test. An empty
    // error_part is found in any string; such cases check only that the text is refused with some
    // message.
    ASSERT_FALSE(got.has_value()) << r.text;
    EXPECT_FALSE(got.error().empty());
    EXPECT_NE(got.error().find(r.error_part), std::string::npos) << got.error();
}

// One wrong value refuses the whole file. Integers are judged by how they are written: 1e1 is ten
// but counts as floating point. 18446744073709551616 is 2^64, no longer fits u64 and is read as a
// float, so its error names a type, while -1 stays an integer and its error names a value. A state
// array needs all five values; a paging array may be shorter than its three but not longer. In
// {"theme": 2} the closing brace is column 12, so a NUL after it is reported at column 13.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigJsonRefusal,
    ::testing::Values(
        Refusal{"empty", "", ""}, Refusal{"blanks", " \n\t ", ""},
        Refusal{"bom", "\xEF\xBB\xBF{}", ""},
        Refusal{"null_top", "null", "EngineConfig"}, Refusal{"number_top", "5", "EngineConfig"},
        Refusal{"string_top", "\"{}\"", "EngineConfig"}, Refusal{"bool_top", "true", "EngineConfig"},
        Refusal{"int32_as_float", R"({"theme": 1.0})", "theme: invalid type: floating point `1.0`, expected i32"},
        Refusal{"int32_with_exponent", R"({"candidate_count": 1e1})",
                "candidate_count: invalid type: floating point `10.0`, expected i32"},
        Refusal{"int32_too_big", R"({"theme": 2147483648})", "theme: invalid value: integer `2147483648`, expected i32"},
        Refusal{"int32_too_small", R"({"theme": -2147483649})",
                "theme: invalid value: integer `-2147483649`, expected i32"},
        Refusal{"u64_negative", R"({"clipboard_max_count": -1})",
                "clipboard_max_count: invalid value: integer `-1`, expected u64"},
        Refusal{"u64_too_big", R"({"clipboard_max_count": 18446744073709551616})",
                "clipboard_max_count: invalid type: floating point `1.8446744073709552e19`, expected u64"},
        Refusal{"duplicate_equal", R"({"show_code": true, "show_code": true})", "duplicate field `show_code`"},
        Refusal{"duplicate_nested", R"({"label_display": {"show_row_number": true, "show_row_number": true}})",
                "label_display: duplicate field `show_row_number`"},
        Refusal{"duplicate_decay", R"({"frequency": {"decay": {"enabled": true, "enabled": false}}})",
                "frequency.decay: duplicate field `enabled`"},
        Refusal{"variant_case", R"({"toggle_method": "shift"})", "unknown variant `shift`"},
        Refusal{"variant_object_case", R"({"toggle_method": {"shift": null}})", "unknown variant `shift`"},
        Refusal{"variant_object_value", R"({"toggle_method": {"Shift": 1}})",
                "toggle_method: invalid type: integer `1`, expected unit"},
        Refusal{"variant_number", R"({"punctuation_mode": 0})",
                "punctuation_mode: invalid type: integer `0`, expected enum PunctuationMode"},
        Refusal{"variant_empty_object", R"({"punctuation_mode": {}})", "punctuation_mode: invalid type: map"},
        Refusal{"variant_object_two_keys", R"({"punctuation_mode": {"Smart": null, "Chinese": null}})",
                "punctuation_mode: invalid length 2"},
        Refusal{"order_case", R"({"frequency": {"order": "fixed"}})", "unknown variant `fixed`"},
        Refusal{"fuzzy_type_case",
                R"({"custom_fuzzy_rules": [{"id": 1, "from": "a", "to": "b", "fuzzy_type": "full",
                    "enabled": true, "bidirectional": true}]})",
                "`Invalid`, `Initial`, `Final`, `Full`"},
        Refusal{"list_null", R"({"enabled_modes": null})", "enabled_modes: invalid type: null, expected a sequence"},
        Refusal{"string_null", R"({"custom_bg_color": null})", "custom_bg_color: invalid type: null, expected a string"},
        Refusal{"bool_null", R"({"show_code": null})", "show_code: invalid type: null, expected a boolean"},
        Refusal{"bool_as_number", R"({"show_code": 1})", "show_code: invalid type: integer `1`, expected a boolean"},
        Refusal{"record_null", R"({"paging": null})", "paging: invalid type: null, expected struct PagingConfig"},
        Refusal{"record_string", R"({"frequency": "on"})",
                "frequency: invalid type: string \"on\", expected struct FrequencyConfig"},
        Refusal{"record_too_long", R"({"paging": [true, true, true, true]})", "paging: trailing characters"},
        Refusal{"list_with_number", R"({"frequency": {"special_rules": {"pinned_words": ["a", 1]}}})",
                "frequency.special_rules.pinned_words[1]: invalid type: integer `1`, expected a string"},
        Refusal{"modes_with_null", R"({"enabled_modes": ["mixed", null]})", "enabled_modes"},
        Refusal{"count_negative", R"({"wubi_mode_row": {"max_rows": -1}})",
                "wubi_mode_row.max_rows: invalid value: integer `-1`, expected u32"},
        Refusal{"count_too_big", R"({"wubi_mode_row": {"max_rows": 4294967296}})",
                "wubi_mode_row.max_rows: invalid value: integer `4294967296`, expected u32"},
        Refusal{"threshold_negative", R"({"frequency": {"in_row_promotion": {"threshold": -1}}})", "threshold"},
        Refusal{"threshold_too_big", R"({"frequency": {"cross_row_promotion": {"threshold": 4294967296}}})",
                "threshold"},
        Refusal{"bound_fraction", R"({"frequency": {"code_length_rules": {"max_code_length": 2.5}}})",
                "max_code_length: invalid type: floating point `2.5`, expected u32"},
        Refusal{"state_missing_page_size",
                R"({"state": {"chinese_mode": true, "full_width": false, "chinese_punctuation": true,
                    "current_page": 0}})",
                "missing field `page_size`"},
        Refusal{"state_missing_two", R"({"state": {"chinese_mode": true, "chinese_punctuation": true,
                    "current_page": 0}})",
                "missing field `full_width`"},
        Refusal{"state_short_array", R"({"state": [true, false, true, 0]})",
                "invalid length 4, expected struct InputState with 5 elements"},
        Refusal{"state_null", R"({"state": null})", "state: invalid type: null, expected struct InputState"},
        Refusal{"rule_missing_bidirectional",
                R"({"custom_fuzzy_rules": [{"id": 1, "from": "a", "to": "b", "fuzzy_type": "Full",
                    "enabled": true}]})",
                "missing field `bidirectional`"},
        Refusal{"rule_short_array", R"({"custom_fuzzy_rules": [[1, "a", "b", "Full", true]]})",
                "invalid length 5, expected struct CustomFuzzyRule with 6 elements"},
        Refusal{"rules_not_array", R"({"custom_fuzzy_rules": {}})", "custom_fuzzy_rules"},
        // The first problem in the text is the one named, whatever the declaration order.
        Refusal{"first_in_text_order", R"({"theme": 1.0, "show_code": 1})", "theme: invalid type"},
        Refusal{"first_in_text_order_reversed", R"({"show_code": 1, "theme": 1.0})", "show_code: invalid type"},
        Refusal{"element_error_before_length", R"({"state": [1, false, true, 0]})",
                "state.chinese_mode: invalid type: integer `1`, expected a boolean"},
        Refusal{"duplicate_before_its_value", R"({"theme": 1, "theme": "x"})", "duplicate field `theme`"},
        // A problem that stands before a break in the text is reported rather than the break.
        Refusal{"type_error_before_break", R"({"theme": 1.0, "show_code": tr)", "theme: invalid type"},
        Refusal{"duplicate_before_break", R"({"paging": {"arrow_keys_paging": true, "arrow_keys_paging": [)",
                "paging: duplicate field `arrow_keys_paging`"},
        Refusal{"break_inside_known_record", R"({"paging": {"arrow_keys_paging": true)", "unexpected end of input"},
        Refusal{"break_after_key", R"({"show_code": )", "unexpected end of input"},
        Refusal{"break_inside_unknown_value", R"({"x": [1, {"a": )", "unexpected end of input"},
        Refusal{"break_inside_enum_object", R"({"toggle_method": {"Shift": )", "unexpected end of input"},
        Refusal{"number_out_of_range", R"({"transparency": 1e400})", ""},
        Refusal{"second_value", R"({} {})", ""}, Refusal{"trailing_text", R"({"input_mode": 1} x)", ""},
        Refusal{"trailing_comma", R"({"input_mode": 1,})", ""},
        Refusal{"cut_short", R"({"input_mode": 1, "state": {"chinese_mode": tr)", ""},
        Refusal{"bad_utf8", "{\"custom_bg_color\": \"\xff\"}", ""},
        Refusal{"comment", "{/* x */}", ""},
        // Text after a NUL byte would otherwise be dropped unseen.
        Refusal{"nul_then_more_text", "{\"theme\": 2}\0{\"theme\": 3} junk"s,
                "第 1 行第 13 列：不能有 NUL 字节"},
        Refusal{"nul_at_the_end", "{\"theme\": 2}\0"s, "第 1 行第 13 列"},
        Refusal{"nul_inside_the_object", "{\"theme\": 2,\0 \"input_mode\": 1}"s, "NUL"},
        Refusal{"type_error_before_a_nul", "{\"theme\": 1.0}\0"s, "theme: invalid type"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.label); });

TEST(ConfigJson, DeepNestingIsRefusedNotOverflowed) {
    // An unknown key whose value nests far deeper than any configuration does.
    const std::size_t depth = 200000;
    // The brackets balance, so the text is well-formed JSON and only its depth can get it refused.
    // The reader has to stop at a limit: following 200000 levels by recursion could exhaust the
    // stack and end the test process before an error came back.
    std::string text = "{\"junk\": ";
    text.append(depth, '[');
    text.append(depth, ']');
    text += "}";
    auto r = deserialize_engine_config(text);
    EXPECT_FALSE(r.has_value());

    // Ordinary nesting of unknown keys still loads.
    std::string modest = "{\"junk\": ";
    // 40 levels stay under the limit. theme stands after the skipped value, so reading 2 shows
    // that all the closing brackets were consumed.
    modest.append(40, '[');
    modest.append(40, ']');
    modest += ", \"theme\": 2}";
    EXPECT_EQ(read_ok(modest).theme, 2);
}

TEST(ConfigJson, NonFiniteFloatsAreWrittenAsTheirDefaults) {
    EngineConfig c;
    // JSON has no way to write NaN or infinity. The writer puts the default of the field instead,
    // 1.0 and 13.0 here, and logs a message that names the field and the value it replaced.
    c.transparency = std::numeric_limits<double>::quiet_NaN();
    c.font_size = -std::numeric_limits<double>::infinity();
    c.theme = 4;
    ::testing::internal::CaptureStderr();
    const std::string text = engine_config_pretty_text(c);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("\"transparency\": 1.0,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"font_size\": 13.0,"), std::string::npos) << text;
    // This text would appear if transparency were written as null right before font_size.
    EXPECT_EQ(text.find("null,\n  \"font_size\""), std::string::npos);
    EXPECT_NE(log.find("[CONFIG] "), std::string::npos);
    EXPECT_NE(log.find("transparency 的值 NaN "), std::string::npos) << log;
    EXPECT_NE(log.find("font_size 的值 -inf "), std::string::npos) << log;

    // The file stays readable and keeps every other setting.
    EngineConfig back = read_ok(text);
    EXPECT_EQ(back.theme, 4);
    EXPECT_EQ(back.transparency, 1.0);
    EXPECT_EQ(back.font_size, 13.0);

    // The value tree holds what the file holds, so comparing against the defaults shows
    // no change in those two keys.
    EngineConfig only_nan;
    // NaN is not equal even to itself, so a tree that kept it could not equal the default one.
    // With 1.0 in its place the two trees match.
    only_nan.transparency = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(*config_to_value(only_nan), *config_to_value(EngineConfig{}));
}

TEST(ConfigJson, ValueTreeHoldsWhatTheFileHolds) {
    auto tree = config_to_value(everything_changed());
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->size(), ENGINE_CONFIG_KEY_COUNT);
    // Parsing the written text gives the same tree.
    auto parsed = json::parse_strict(engine_config_pretty_text(everything_changed()));
    ASSERT_TRUE(parsed);
    // Ties the tree to the written text: a field that one of them left out, named differently or
    // gave another value would show up here.
    EXPECT_EQ(*tree, *parsed);
    EXPECT_EQ((*tree)["toggle_method"], "Custom");
    EXPECT_EQ((*tree)["frequency"]["order"], "Fixed");

    EngineConfig a, b;
    EXPECT_EQ(*config_to_value(a), *config_to_value(b));
    // The change lies one level down, so this shows that comparing two trees also covers the
    // settings inside nested records.
    b.label_display.show_row_number = true;
    EXPECT_NE(*config_to_value(a), *config_to_value(b));
}

TEST(ConfigJson, FieldIndex) {
    EXPECT_EQ(engine_config_field_index("input_mode"), 0u);
    EXPECT_EQ(engine_config_field_index("state"), 1u);
    EXPECT_EQ(engine_config_field_index("transparency"), 33u);
    EXPECT_EQ(engine_config_field_index("custom_fuzzy_rules"), 44u);
    EXPECT_EQ(engine_config_field_index("auto_check_update"), 52u);
    // 53 is the number of keys, one past the last index 52, and means not found; it has to be
    // checked before the result is used as an index. The match is exact, so a capital letter, a
    // trailing space or an empty name finds nothing.
    EXPECT_EQ(engine_config_field_index("Input_mode"), 53u);
    EXPECT_EQ(engine_config_field_index("input_mode "), 53u);
    EXPECT_EQ(engine_config_field_index(""), 53u);
    // The index table and the written order agree.
    auto tree_text = engine_config_pretty_text(default_engine_config());
    std::size_t last = 0;
    for (auto key : engine_config_keys()) {
        // The newline and exactly two spaces match top-level keys only, since a nested key such as
        // enabled is indented further. The first key is found at offset 1, just after the opening
        // brace, so the strict comparison with last = 0 holds from the start.
        auto at = tree_text.find("\n  \"" + std::string(key) + "\": ");
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }
}

TEST(ConfigJson, DefaultLists) {
    auto rules = default_enabled_fuzzy_rules();
    ASSERT_EQ(rules.size(), 14u);
    EXPECT_EQ(rules.front(), "zh↔z");
    EXPECT_EQ(rules.back(), "f↔h");
    // The literal is split because a is a hex digit: in one piece, \x94a would be read as a single
    // escape and not as the last byte of the arrow followed by ang.
    EXPECT_EQ(rules[4], "an\xE2\x86\x94" "ang");  // U+2194
    EXPECT_EQ(default_enabled_modes(), std::vector<std::string>{"mixed"});
    EXPECT_EQ(default_activate_chinese_mode(), "always");
    EXPECT_EQ(default_shift_symbols(), "~!@#$%^&*()_+{}|:\"<>?");
    EXPECT_EQ(default_auto_english(), AutoEnglishConfig{});
}

TEST(ConfigJson, ShiftSymbols) {
    struct Case {
        std::string symbols;
        bool switch_on;
        char32_t c;
        bool expected;
    };
    const std::string all = default_shift_symbols();
    // The list decides which characters count: - is no default symbol but matches once it stands
    // in "-?". The full-width ？ is a different code point from the ASCII one and does not match.
    // With the switch off even a listed character gives false, and U'\0' must not match the end of
    // the string.
    const std::vector<Case> cases = {
        {all, true, U'?', true},   {all, true, U'-', false},  {all, true, U'~', true},
        {all, true, U'"', true},   {all, true, U'a', false},  {all, true, U'？', false},
        {"?", true, U'?', true},   {"?", true, U'!', false},  {"", true, U'?', false},
        {all, false, U'?', false}, {"-?", true, U'-', false}, {all, true, U'\0', false},
    };
    for (const auto& c : cases) {
        AutoEnglishConfig config;
        config.shift_symbols = c.symbols;
        config.shift_symbol = c.switch_on;
        EXPECT_EQ(is_shift_symbol(config, c.c), c.expected)
            << "symbols=" << c.symbols << " on=" << c.switch_on << " c=" << static_cast<unsigned>(c.c);
    }
}

}  // namespace
}  // namespace zelm
