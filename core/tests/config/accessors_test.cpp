// The per-setting accessors: defaults before the configuration is loaded, the input-mode
// mapping, and setters that write through the one-setting update.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/accessors.h"
#include "config/config_json.h"
#include "config/manager.h"
#include "config_test_util.h"
#include "platform/files.h"

namespace zelm {
namespace {

namespace fs = std::filesystem;
using zelm::testing::slurp;
using zelm::testing::spit;

// The accessors take no configuration argument, so they work on state shared by the whole process.
// The fixture resets that state before and after each test and gives each test a folder of its
// own, so that no result depends on the test that ran before.
class AccessorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        config::reset_for_tests();
        dir_ = zelm::testing::make_temp_folder("accessors");
        file_ = dir_ / "config.json";
    }
    void TearDown() override {
        config::reset_for_tests();
        fs::remove_all(dir_);
    }
    // Puts the text in config.json first and then runs init on the folder, so init starts from
    // this file. Whatever init writes to stderr is captured and dropped; a test that wants to
    // check those messages has to capture them itself.
    void init_with(const std::string& text) {
        spit(file_, text);
        ::testing::internal::CaptureStderr();
        config::init(dir_);
        ::testing::internal::GetCapturedStderr();
    }
    fs::path dir_;
    fs::path file_;
};

TEST_F(AccessorsTest, BeforeInitGetGivesDefaultsAndReadGivesNone) {
    EXPECT_EQ(get_input_mode(), InputMode::Mixed);
    EXPECT_EQ(get_full_half_method(), FullHalfMethod::OptionDot);
    EXPECT_EQ(get_punctuation_mode(), PunctuationMode::Chinese);
    EXPECT_EQ(get_enabled_modes(), std::vector<std::string>{"mixed"});
    EXPECT_TRUE(get_show_code());
    EXPECT_EQ(get_mixed_mode_primary(), MixedModePrimary::Wubi);
    EXPECT_EQ(get_frequency_config(), FrequencyConfig{});
    EXPECT_EQ(get_wubi_mode_row(), WubiModeRowConfig{});
    EXPECT_EQ(get_pinyin_mode_row(), PinyinModeRowConfig{});
    EXPECT_EQ(get_mixed_mode_row(), MixedModeRowConfig{});
    EXPECT_FALSE(get_output_traditional());
    EXPECT_EQ(get_activate_chinese_mode(), "always");
    EXPECT_FALSE(get_show_candidate_label());
    EXPECT_TRUE(get_show_input_mode());
    EXPECT_TRUE(get_show_fuzzy_type());
    EXPECT_FALSE(get_show_name_mode_icon());
    EXPECT_FALSE(get_show_row_number());
    EXPECT_TRUE(get_show_prefix_label());
    EXPECT_TRUE(get_arrow_keys_paging());
    EXPECT_TRUE(get_page_keys_paging());
    EXPECT_TRUE(get_minus_equal_paging());
    EXPECT_EQ(get_wubi_input(), WubiInputConfig{});
    EXPECT_EQ(get_auto_english(), default_auto_english());
    EXPECT_EQ(get_theme(), 0);
    EXPECT_EQ(get_transparency(), 1.0);
    EXPECT_EQ(get_font_size(), 13.0);
    EXPECT_EQ(get_candidate_count(), 5);
    EXPECT_EQ(get_candidate_row_count(), 4);
    EXPECT_TRUE(get_auto_split_rows());
    EXPECT_EQ(get_custom_bg_color(), "");
    EXPECT_EQ(get_custom_text_color(), "");
    EXPECT_EQ(get_custom_border_color(), "");
    EXPECT_EQ(get_custom_highlight_color(), "");
    EXPECT_FALSE(get_auto_sync());
    EXPECT_EQ(get_sync_interval_minutes(), 30);
    EXPECT_TRUE(get_auto_check_update());
    // The three that differ from the file defaults.
    EXPECT_EQ(get_shuangpin_scheme(), 0);
    EXPECT_TRUE(get_prefix_match_show_remaining());
    EXPECT_TRUE(get_prefix_match_show_remaining_wubi());

    // The read_ functions return an optional value, and EXPECT_FALSE here tests that it is absent.
    // A stored false or 0 would count as present and fail these lines, so a caller can tell "not
    // loaded yet" from a real setting.
    EXPECT_FALSE(read_input_mode());
    EXPECT_FALSE(read_input_mode_raw());
    EXPECT_FALSE(read_fuzzy_enabled());
    EXPECT_FALSE(read_auto_learn());
    EXPECT_FALSE(read_mixed_mode_wubi_version());
    EXPECT_FALSE(read_enabled_fuzzy_rules());
    EXPECT_FALSE(read_preheat_enabled());
    EXPECT_FALSE(read_frequency_enabled());
    EXPECT_FALSE(read_max_total_rows());
    EXPECT_FALSE(read_word_length_sort());
    EXPECT_FALSE(read_name_mode());
    EXPECT_FALSE(read_show_tone());
    EXPECT_FALSE(read_shuangpin_scheme());
    EXPECT_FALSE(read_prefix_match_show_remaining());
    EXPECT_FALSE(read_custom_shuangpin_config());
}

TEST_F(AccessorsTest, AfterInitTheFileDefaultsApply) {
    // This test writes no config.json before init. The scheme goes from 0 before init to 3 after
    // it, and get_prefix_match_show_remaining from true to false.
    config::init(dir_);
    EXPECT_EQ(get_shuangpin_scheme(), 3);
    EXPECT_FALSE(get_prefix_match_show_remaining());
    EXPECT_EQ(read_input_mode(), InputMode::Mixed);
    EXPECT_EQ(read_enabled_fuzzy_rules(), default_enabled_fuzzy_rules());
    EXPECT_EQ(read_max_total_rows(), 4u);
    EXPECT_EQ(read_frequency_enabled(), true);
}

TEST_F(AccessorsTest, InputModeOutsideItsRangeReadsAsWubi98) {
    struct Case {
        int stored;
        InputMode mapped;
    };
    // 6 is the stored number for Wubi98; 7, -1 and the largest int stand for no mode and fall back
    // to it. The mapping does not touch the stored number: 7 reads as Wubi98 through
    // get_input_mode and still as 7 through read_input_mode_raw.
    for (const Case c : {Case{0, InputMode::Wubi86}, Case{3, InputMode::Pinyin}, Case{5, InputMode::Mixed},
                         Case{6, InputMode::Wubi98}, Case{7, InputMode::Wubi98}, Case{-1, InputMode::Wubi98},
                         Case{2147483647, InputMode::Wubi98}}) {
        config::reset_for_tests();
        init_with("{\"input_mode\": " + std::to_string(c.stored) + "}");
        EXPECT_EQ(get_input_mode(), c.mapped) << c.stored;
        EXPECT_EQ(read_input_mode_raw(), c.stored);
    }
}

TEST_F(AccessorsTest, SetInputModeWithTheStoredValueLeavesTheFile) {
    const std::string text = R"({"input_mode": 3})";
    init_with(text);
    // A fresh write would not leave this stamp of 42 seconds. Comparing the text alone would miss
    // a rewrite with the same bytes; the unchanged stamp rules that out too.
    ASSERT_TRUE(platform::set_modification_time_ns(file_, 42'000'000'000));
    ASSERT_TRUE(set_input_mode(3));
    EXPECT_EQ(slurp(file_), text);
    EXPECT_EQ(platform::modification_time_ns(file_).value(), 42'000'000'000);

    ASSERT_TRUE(set_input_mode(4));
    EXPECT_EQ(get_input_mode(), InputMode::Shuangpin);
    // The comma matters: the starting file held one key with nothing after it, so the comma shows
    // that the changed setting was written along with further keys.
    EXPECT_NE(slurp(file_).find("\"input_mode\": 4,"), std::string::npos);
}

TEST_F(AccessorsTest, NestedChangeThroughTheFileIsSeenAfterReload) {
    init_with("{}");
    EXPECT_FALSE(get_show_row_number());
    // The paging array is the positional form: true goes to the arrow keys, false to the page
    // keys, and the missing third value leaves minus and equal at their default, true.
    spit(file_, R"({"label_display": {"show_row_number": true}, "paging": [true, false]})");
    config::reload();
    EXPECT_TRUE(get_show_row_number());
    EXPECT_FALSE(get_page_keys_paging());
    EXPECT_TRUE(get_minus_equal_paging());
}

TEST_F(AccessorsTest, SettersWriteOneSettingAndKeepTheRest) {
    init_with(R"({"theme": 2})");
    ASSERT_TRUE(set_shuangpin_scheme(7));
    ASSERT_TRUE(set_custom_shuangpin_config("q=iu"));
    ASSERT_TRUE(set_mixed_mode_wubi_version(WubiVersion::Wubi98));
    ASSERT_TRUE(set_show_row_number(true));
    ASSERT_TRUE(set_max_total_rows(6));
    ASSERT_TRUE(set_frequency_enabled(false));
    ASSERT_TRUE(set_enabled_fuzzy_rules({"zh↔z"}));
    ASSERT_TRUE(set_custom_fuzzy_rules_config({{9, "l", "n", FuzzyType::Initial, true, true}}));

    // Parses the file instead of asking the getters, so the check covers what was written. A
    // setter that dropped an earlier change, lost theme 2 or touched a neighbouring setting would
    // make the two records differ.
    auto disk = deserialize_engine_config(slurp(file_));
    ASSERT_TRUE(disk);
    EngineConfig expected;
    expected.theme = 2;
    expected.shuangpin_scheme = 7;
    expected.custom_shuangpin_config = "q=iu";
    expected.mixed_mode_wubi_version = WubiVersion::Wubi98;
    expected.label_display.show_row_number = true;
    expected.auto_row.max_total_rows = 6;
    expected.frequency.enabled = false;
    expected.enabled_fuzzy_rules = {"zh↔z"};
    expected.custom_fuzzy_rules = {{9, "l", "n", FuzzyType::Initial, true, true}};
    EXPECT_EQ(*disk, expected);
    EXPECT_EQ(get_shuangpin_scheme(), 7);
    EXPECT_EQ(get_custom_shuangpin_config(), "q=iu");
}

TEST_F(AccessorsTest, SettersRefuseValuesWithoutAForm) {
    init_with("{}");
    // Taken after init, so the comparison below shows only what the refused setters did. Scheme 7
    // is accepted in the test above; 8 and -1 are refused and leave both the file and the loaded
    // value 3 alone.
    const std::string before = slurp(file_);
    EXPECT_FALSE(set_shuangpin_scheme(8));
    EXPECT_FALSE(set_shuangpin_scheme(-1));
    EXPECT_EQ(slurp(file_), before);
    EXPECT_EQ(get_shuangpin_scheme(), 3);
    // A float without a form is held to its range like any other out-of-range value.
    EXPECT_TRUE(set_transparency(std::nan("")));
    // The setter replaces the NaN itself: the result is 0.3, not the default 1.0 that the JSON
    // writer puts for a NaN that reaches it.
    EXPECT_EQ(get_transparency(), 0.3);
    EXPECT_TRUE(set_transparency(0.85));
    EXPECT_EQ(get_transparency(), 0.85);
}

}  // namespace
}  // namespace zelm
