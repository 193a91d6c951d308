#pragma once
// One accessor per setting, so no caller outside the configuration touches
// CONFIG_MANAGER itself.
//
//   read_<key>  the setting as the loaded configuration holds it; none before the
//               configuration manager is initialised.
//   get_<key>   the same, with the built-in default in place of none. The defaults are the
//               file defaults, except get_shuangpin_scheme (0),
//               get_prefix_match_show_remaining / _wubi (true) and get_prefix_match_enabled
//               (false).
//   set_<key>   one-setting update: rereads config.json, sets the value and writes the
//               file only when the setting's JSON form changed. Gives the result of that
//               write (also logged), or a failure when no configuration is loaded or the
//               value is refused (a double-pinyin scheme outside 0 to 7). The counts, sizes
//               and the transparency that the preferences window sets are first held to
//               their ranges (config/setting_limits.h); the whole-record setters of auto_row
//               and word_length_sort store what they are given, since a priority length of 0
//               is how the word-length rule is switched off.
//               The two mixed-mode setters also set their AtomicConfig cell and log the
//               choice, with or without a configuration loaded.
//
// Each accessor holds CONFIG_MANAGER only while it copies its one value, so any thread may
// call it, the candidate engine's lock held or not.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/engine_config.h"
#include "util/result.h"

namespace zelm {

// input_mode: read_input_mode gives the stored number when it is 0 to 5 and 1 (Wubi 98)
// for anything else; read_input_mode_raw gives it as stored.
std::optional<InputMode> read_input_mode();
InputMode get_input_mode();
std::optional<std::int32_t> read_input_mode_raw();
Result<void> set_input_mode(std::uint8_t mode);

std::optional<InputState> read_state();
InputState get_state();
Result<void> set_state(InputState value);

std::optional<ToggleMethod> read_toggle_method();
ToggleMethod get_toggle_method();
Result<void> set_toggle_method(ToggleMethod value);

std::optional<FullHalfMethod> read_full_half_method();
FullHalfMethod get_full_half_method();
Result<void> set_full_half_method(FullHalfMethod value);

std::optional<PunctuationMode> read_punctuation_mode();
PunctuationMode get_punctuation_mode();
Result<void> set_punctuation_mode(PunctuationMode value);

std::optional<std::vector<std::string>> read_enabled_modes();
std::vector<std::string> get_enabled_modes();
Result<void> set_enabled_modes(std::vector<std::string> value);

std::optional<bool> read_show_code();
bool get_show_code();
Result<void> set_show_code(bool value);

std::optional<bool> read_fuzzy_enabled();
bool get_fuzzy_enabled();
Result<void> set_fuzzy_enabled(bool value);

std::optional<bool> read_auto_learn();
bool get_auto_learn();
Result<void> set_auto_learn(bool value);

std::optional<bool> read_clipboard_history_enabled();
bool get_clipboard_history_enabled();
Result<void> set_clipboard_history_enabled(bool value);

std::optional<std::uint64_t> read_clipboard_max_count();
std::uint64_t get_clipboard_max_count();
Result<void> set_clipboard_max_count(std::uint64_t value);

std::optional<MixedModePrimary> read_mixed_mode_primary();
MixedModePrimary get_mixed_mode_primary();
Result<void> set_mixed_mode_primary(MixedModePrimary value);

std::optional<WubiVersion> read_mixed_mode_wubi_version();
WubiVersion get_mixed_mode_wubi_version();
Result<void> set_mixed_mode_wubi_version(WubiVersion value);

std::optional<std::vector<std::string>> read_enabled_fuzzy_rules();
std::vector<std::string> get_enabled_fuzzy_rules();
Result<void> set_enabled_fuzzy_rules(std::vector<std::string> value);

std::optional<std::string> read_toggle_custom_key();
std::string get_toggle_custom_key();
Result<void> set_toggle_custom_key(std::string value);

std::optional<std::string> read_full_half_custom_key();
std::string get_full_half_custom_key();
Result<void> set_full_half_custom_key(std::string value);

std::optional<std::string> read_preferences_hotkey();
std::string get_preferences_hotkey();
Result<void> set_preferences_hotkey(std::string value);

std::optional<std::string> read_custom_shuangpin_config();
std::string get_custom_shuangpin_config();
Result<void> set_custom_shuangpin_config(std::string value);

std::optional<bool> read_preheat_enabled();
bool get_preheat_enabled();
Result<void> set_preheat_enabled(bool value);

std::optional<FrequencyConfig> read_frequency_config();
FrequencyConfig get_frequency_config();
Result<void> set_frequency_config(FrequencyConfig value);

std::optional<AutoRowConfig> read_auto_row();
AutoRowConfig get_auto_row();
Result<void> set_auto_row(AutoRowConfig value);

std::optional<WubiModeRowConfig> read_wubi_mode_row();
WubiModeRowConfig get_wubi_mode_row();
Result<void> set_wubi_mode_row(WubiModeRowConfig value);

std::optional<PinyinModeRowConfig> read_pinyin_mode_row();
PinyinModeRowConfig get_pinyin_mode_row();
Result<void> set_pinyin_mode_row(PinyinModeRowConfig value);

std::optional<MixedModeRowConfig> read_mixed_mode_row();
MixedModeRowConfig get_mixed_mode_row();
Result<void> set_mixed_mode_row(MixedModeRowConfig value);

std::optional<WordLengthSortConfig> read_word_length_sort();
WordLengthSortConfig get_word_length_sort();
Result<void> set_word_length_sort(WordLengthSortConfig value);

std::optional<bool> read_output_traditional();
bool get_output_traditional();
Result<void> set_output_traditional(bool value);

std::optional<std::string> read_activate_chinese_mode();
std::string get_activate_chinese_mode();
Result<void> set_activate_chinese_mode(std::string value);

std::optional<LabelDisplayConfig> read_label_display();
LabelDisplayConfig get_label_display();
Result<void> set_label_display(LabelDisplayConfig value);

std::optional<PagingConfig> read_paging();
PagingConfig get_paging();
Result<void> set_paging(PagingConfig value);

std::optional<WubiInputConfig> read_wubi_input();
WubiInputConfig get_wubi_input();
Result<void> set_wubi_input(WubiInputConfig value);

std::optional<AutoEnglishConfig> read_auto_english();
AutoEnglishConfig get_auto_english();
Result<void> set_auto_english(AutoEnglishConfig value);

std::optional<SortingConfig> read_sorting();
SortingConfig get_sorting();
Result<void> set_sorting(SortingConfig value);

std::optional<std::int32_t> read_theme();
std::int32_t get_theme();
Result<void> set_theme(std::int32_t value);

std::optional<double> read_transparency();
double get_transparency();
Result<void> set_transparency(double value);

std::optional<double> read_font_size();
double get_font_size();
Result<void> set_font_size(double value);

std::optional<std::int32_t> read_candidate_count();
std::int32_t get_candidate_count();
Result<void> set_candidate_count(std::int32_t value);

std::optional<std::int32_t> read_candidate_row_count();
std::int32_t get_candidate_row_count();
Result<void> set_candidate_row_count(std::int32_t value);

std::optional<bool> read_auto_split_rows();
bool get_auto_split_rows();
Result<void> set_auto_split_rows(bool value);

std::optional<std::int32_t> read_shuangpin_scheme();
std::int32_t get_shuangpin_scheme();
Result<void> set_shuangpin_scheme(std::int32_t value);

std::optional<bool> read_name_mode();
bool get_name_mode();
Result<void> set_name_mode(bool value);

std::optional<bool> read_show_tone();
bool get_show_tone();
Result<void> set_show_tone(bool value);

std::optional<bool> read_prefix_match_enabled();
bool get_prefix_match_enabled();
Result<void> set_prefix_match_enabled(bool value);

std::optional<bool> read_prefix_match_show_remaining();
bool get_prefix_match_show_remaining();
Result<void> set_prefix_match_show_remaining(bool value);

std::optional<bool> read_prefix_match_show_remaining_wubi();
bool get_prefix_match_show_remaining_wubi();
Result<void> set_prefix_match_show_remaining_wubi(bool value);

std::optional<std::vector<CustomFuzzyRule>> read_custom_fuzzy_rules();
std::vector<CustomFuzzyRule> get_custom_fuzzy_rules();
// Named apart from set_custom_fuzzy_rules, which installs rules into the fuzzy-rule table.
Result<void> set_custom_fuzzy_rules_config(std::vector<CustomFuzzyRule> value);

std::optional<std::string> read_custom_bg_color();
std::string get_custom_bg_color();
Result<void> set_custom_bg_color(std::string value);

std::optional<std::string> read_custom_text_color();
std::string get_custom_text_color();
Result<void> set_custom_text_color(std::string value);

std::optional<std::string> read_custom_input_color();
std::string get_custom_input_color();
Result<void> set_custom_input_color(std::string value);

std::optional<std::string> read_custom_border_color();
std::string get_custom_border_color();
Result<void> set_custom_border_color(std::string value);

std::optional<std::string> read_custom_highlight_color();
std::string get_custom_highlight_color();
Result<void> set_custom_highlight_color(std::string value);

std::optional<bool> read_auto_sync();
bool get_auto_sync();
Result<void> set_auto_sync(bool value);

std::optional<std::int32_t> read_sync_interval_minutes();
std::int32_t get_sync_interval_minutes();
Result<void> set_sync_interval_minutes(std::int32_t value);

std::optional<bool> read_auto_check_update();
bool get_auto_check_update();
Result<void> set_auto_check_update(bool value);

std::optional<bool> read_frequency_enabled();
bool get_frequency_enabled();
Result<void> set_frequency_enabled(bool value);

std::optional<std::uint32_t> read_max_total_rows();
std::uint32_t get_max_total_rows();
Result<void> set_max_total_rows(std::uint32_t value);

std::optional<bool> read_show_candidate_label();
bool get_show_candidate_label();
Result<void> set_show_candidate_label(bool value);

std::optional<bool> read_show_input_mode();
bool get_show_input_mode();
Result<void> set_show_input_mode(bool value);

std::optional<bool> read_show_fuzzy_type();
bool get_show_fuzzy_type();
Result<void> set_show_fuzzy_type(bool value);

std::optional<bool> read_show_name_mode_icon();
bool get_show_name_mode_icon();
Result<void> set_show_name_mode_icon(bool value);

std::optional<bool> read_show_row_number();
bool get_show_row_number();
Result<void> set_show_row_number(bool value);

std::optional<bool> read_show_prefix_label();
bool get_show_prefix_label();
Result<void> set_show_prefix_label(bool value);

std::optional<bool> read_arrow_keys_paging();
bool get_arrow_keys_paging();
Result<void> set_arrow_keys_paging(bool value);

std::optional<bool> read_page_keys_paging();
bool get_page_keys_paging();
Result<void> set_page_keys_paging(bool value);

std::optional<bool> read_minus_equal_paging();
bool get_minus_equal_paging();
Result<void> set_minus_equal_paging(bool value);

}  // namespace zelm
