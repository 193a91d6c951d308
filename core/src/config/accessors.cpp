/*
 * Gives typed access to the fields of EngineConfig. A read_ function copies a field out through
 * config_read and is empty when there is no configuration to read; the matching get_ puts a
 * fallback in place of that empty answer; the matching set_ changes the field inside
 * config::update and passes on its Result. The fallback usually comes from defaults(), though a
 * few getters use a fixed value. Some setters first bring the value within limits or refuse it,
 * and the two mixed-mode setters also store the choice in an atomic. Several accessors near the
 * end work on one member of a group that has accessors of its own.
 */
#include "config/accessors.h"

#include <cmath>
#include <utility>

#include "config/atomic_config.h"
#include "config/config_read.h"
#include "config/manager.h"
#include "config/setting_limits.h"
#include "util/log.h"

namespace zelm {
namespace {

// Built on the first call and kept until the process ends; if several threads arrive at once, one
// builds it and the others wait. The object is const and the getters return by value, so callers
// receive copies and cannot alter the defaults.
const EngineConfig& defaults() {
    static const EngineConfig d = default_engine_config();
    return d;
}

// A float that is not finite has no JSON form; refusing it here keeps it out of the file.
Result<void> check_finite(double value, const char* key) {
    // NaN and both infinities fail this test. The key opens the message, so a caller that is
    // refused can tell which setting was meant.
    if (!std::isfinite(value)) return fail(std::string(key) + " 须为有限数");
    return {};
}
// Fixes the key name for the message. The setter calls it after applying its limits, so the number
// tested is the one that would be stored.
Result<void> check_transparency(double value) { return check_finite(value, "transparency"); }
Result<void> check_font_size(double value) { return check_finite(value, "font_size"); }

// Both ends are allowed: 0 and 7 pass, -1 and 8 are refused. An outside number is turned down and
// not moved to the nearest end, so 8 never becomes scheme 7 unnoticed.
Result<void> check_shuangpin_scheme(std::int32_t value) {
    if (value < 0 || value > 7) return fail("双拼方案编号须在 0 到 7 之间");
    return {};
}

}  // namespace

// Turns the stored number into the enum and keeps two cases apart: no configuration gives an empty
// result, while a number that names no mode gives Wubi98.
std::optional<InputMode> read_input_mode() {
    auto raw = read_input_mode_raw();
    if (!raw) return std::nullopt;
    // The test has to come before the cast, which would accept an outside number and pass it on as
    // an InputMode. A stored 5 is cast; 6 and -1 both give Wubi98. A mode numbered above 5 would
    // need this bound raised, or it would be read as Wubi98.
    if (*raw < 0 || *raw > 5) return InputMode::Wubi98;
    return static_cast<InputMode>(*raw);
}

// Mixed is the answer only when there is no configuration. A stored 9 does not reach this
// fallback, because read_input_mode has already made it Wubi98. The value is fixed here and does
// not follow defaults().
InputMode get_input_mode() { return read_input_mode().value_or(InputMode::Mixed); }

// The number as it is held, without the range test: a stored 9 comes back as 9 here, where
// read_input_mode would report Wubi98.
std::optional<std::int32_t> read_input_mode_raw() {
    return config_read([](const EngineConfig& c) { return c.input_mode; });
}

// Coming from uint8_t the number cannot be negative, but 6 to 255 are stored as they are;
// read_input_mode deals with them when the mode is read back.
Result<void> set_input_mode(std::uint8_t mode) {
    return config::update([&](EngineConfig& c) { c.input_mode = static_cast<std::int32_t>(mode); });
}

// The lambda returns by value, so the caller gets a copy of its own. Changes to that copy reach
// the configuration only when it is handed to set_state; the other group, list and string readers
// work the same way.
std::optional<InputState> read_state() {
    return config_read([](const EngineConfig& c) { return c.state; });
}
InputState get_state() {
    // Returning *v without the move would copy the state a second time, since *v is the content of
    // the optional and not a local variable that the language moves by itself. Nothing uses v
    // afterwards.
    if (auto v = read_state()) return std::move(*v);
    return defaults().state;
}
Result<void> set_state(InputState value) {
    // The lambda holds a reference to the parameter, so it has to run before config::update
    // returns. It also has to run only once: the first run moves value away, and a second would
    // store whatever the move left behind. The same holds for the other setters that move.
    return config::update([&](EngineConfig& c) { c.state = std::move(value); });
}

std::optional<ToggleMethod> read_toggle_method() {
    return config_read([](const EngineConfig& c) { return c.toggle_method; });
}
// The argument of value_or is evaluated first, so defaults() is called, and built if this is its
// first use, even when the configuration supplies the method.
ToggleMethod get_toggle_method() { return read_toggle_method().value_or(defaults().toggle_method); }
Result<void> set_toggle_method(ToggleMethod value) {
    return config::update([&](EngineConfig& c) { c.toggle_method = value; });
}

std::optional<FullHalfMethod> read_full_half_method() {
    return config_read([](const EngineConfig& c) { return c.full_half_method; });
}
FullHalfMethod get_full_half_method() {
    return read_full_half_method().value_or(defaults().full_half_method);
}
Result<void> set_full_half_method(FullHalfMethod value) {
    return config::update([&](EngineConfig& c) { c.full_half_method = value; });
}

std::optional<PunctuationMode> read_punctuation_mode() {
    return config_read([](const EngineConfig& c) { return c.punctuation_mode; });
}
PunctuationMode get_punctuation_mode() {
    return read_punctuation_mode().value_or(defaults().punctuation_mode);
}
Result<void> set_punctuation_mode(PunctuationMode value) {
    return config::update([&](EngineConfig& c) { c.punctuation_mode = value; });
}

std::optional<std::vector<std::string>> read_enabled_modes() {
    return config_read([](const EngineConfig& c) { return c.enabled_modes; });
}
// A stored list that is empty is returned empty. The default list stands in only for a missing
// configuration, not for a user who has no mode enabled.
std::vector<std::string> get_enabled_modes() {
    if (auto v = read_enabled_modes()) return std::move(*v);
    return defaults().enabled_modes;
}
// Replaces the whole list. To add or remove one mode, start from the current list, change it and
// pass it back; names left out are dropped.
Result<void> set_enabled_modes(std::vector<std::string> value) {
    return config::update([&](EngineConfig& c) { c.enabled_modes = std::move(value); });
}

// With an optional of bool, testing the result itself asks whether a configuration was there, not
// whether the setting is on: a stored false still tests as true. Look at the content, or use the
// getter.
std::optional<bool> read_show_code() {
    return config_read([](const EngineConfig& c) { return c.show_code; });
}
bool get_show_code() { return read_show_code().value_or(defaults().show_code); }
Result<void> set_show_code(bool value) {
    return config::update([&](EngineConfig& c) { c.show_code = value; });
}

std::optional<bool> read_fuzzy_enabled() {
    return config_read([](const EngineConfig& c) { return c.fuzzy_enabled; });
}
bool get_fuzzy_enabled() { return read_fuzzy_enabled().value_or(defaults().fuzzy_enabled); }
// Writes the switch alone. The lists of enabled and custom rules are separate fields, so turning
// fuzzy matching off and on again brings back the same rules.
Result<void> set_fuzzy_enabled(bool value) {
    return config::update([&](EngineConfig& c) { c.fuzzy_enabled = value; });
}

std::optional<bool> read_auto_learn() {
    return config_read([](const EngineConfig& c) { return c.auto_learn; });
}
bool get_auto_learn() { return read_auto_learn().value_or(defaults().auto_learn); }
Result<void> set_auto_learn(bool value) {
    return config::update([&](EngineConfig& c) { c.auto_learn = value; });
}

std::optional<bool> read_clipboard_history_enabled() {
    return config_read([](const EngineConfig& c) { return c.clipboard_history_enabled; });
}
bool get_clipboard_history_enabled() {
    return read_clipboard_history_enabled().value_or(defaults().clipboard_history_enabled);
}
// The maximum count is a field of its own and keeps its value while the history is switched off.
Result<void> set_clipboard_history_enabled(bool value) {
    return config::update([&](EngineConfig& c) { c.clipboard_history_enabled = value; });
}

std::optional<std::uint64_t> read_clipboard_max_count() {
    return config_read([](const EngineConfig& c) { return c.clipboard_max_count; });
}
std::uint64_t get_clipboard_max_count() {
    return read_clipboard_max_count().value_or(defaults().clipboard_max_count);
}
Result<void> set_clipboard_max_count(std::uint64_t value) {
    return config::update([&](EngineConfig& c) { c.clipboard_max_count = value; });
}

std::optional<MixedModePrimary> read_mixed_mode_primary() {
    return config_read([](const EngineConfig& c) { return c.mixed_mode_primary; });
}
MixedModePrimary get_mixed_mode_primary() {
    return read_mixed_mode_primary().value_or(defaults().mixed_mode_primary);
}
Result<void> set_mixed_mode_primary(MixedModePrimary value) {
    // The result is kept instead of being returned at once, because the atomic must be set even
    // when the update fails. A failure therefore means that the choice was not kept in the
    // configuration, not that the running engine ignored it.
    auto saved = config::update([&](EngineConfig& c) { c.mixed_mode_primary = value; });
    // The engine of this process reads the cell on every key; it follows the choice at
    // once, with or without a configuration to keep it in.
    const auto number = static_cast<std::uint32_t>(value);
    ATOMIC_MIXED_MODE_PRIMARY.store(number);
    // Written whether or not the update succeeded, so this line in the log shows the choice that
    // was made and does not prove that it was saved.
    log_line("[CONFIG] ", "设置混合模式主输入法: " + std::string(variant_name(value)) + " (" + std::to_string(number) + ")");
    return saved;
}

std::optional<WubiVersion> read_mixed_mode_wubi_version() {
    return config_read([](const EngineConfig& c) { return c.mixed_mode_wubi_version; });
}
WubiVersion get_mixed_mode_wubi_version() {
    return read_mixed_mode_wubi_version().value_or(defaults().mixed_mode_wubi_version);
}
// Follows the same course as set_mixed_mode_primary: update the configuration, set the atomic
// whatever came of it, log, then return the result of the update. An early return on failure would
// leave the atomic at the old version.
Result<void> set_mixed_mode_wubi_version(WubiVersion value) {
    auto saved = config::update([&](EngineConfig& c) { c.mixed_mode_wubi_version = value; });
    const auto number = static_cast<std::uint32_t>(value);
    // The atomic holds the enum's number as uint32_t, so code that loads it has to convert it back
    // by the same numbering.
    ATOMIC_MIXED_MODE_WUBI_VERSION.store(number);
    log_line("[CONFIG] ", "设置混合模式五笔版本: " + std::string(variant_name(value)) + " (" + std::to_string(number) + ")");
    return saved;
}

std::optional<std::vector<std::string>> read_enabled_fuzzy_rules() {
    return config_read([](const EngineConfig& c) { return c.enabled_fuzzy_rules; });
}
std::vector<std::string> get_enabled_fuzzy_rules() {
    if (auto v = read_enabled_fuzzy_rules()) return std::move(*v);
    return defaults().enabled_fuzzy_rules;
}
// Replaces the list of rules that are switched on. The user's own rules are stored in
// custom_fuzzy_rules and are not touched.
Result<void> set_enabled_fuzzy_rules(std::vector<std::string> value) {
    return config::update([&](EngineConfig& c) { c.enabled_fuzzy_rules = std::move(value); });
}

std::optional<std::string> read_toggle_custom_key() {
    return config_read([](const EngineConfig& c) { return c.toggle_custom_key; });
}
// An empty key text in the configuration is returned as empty; the default key is used only when
// there is no configuration.
std::string get_toggle_custom_key() {
    if (auto v = read_toggle_custom_key()) return std::move(*v);
    return defaults().toggle_custom_key;
}
// The key is stored apart from toggle_method, so changing the method does not lose it, and setting
// a key does not select a method that uses it.
Result<void> set_toggle_custom_key(std::string value) {
    return config::update([&](EngineConfig& c) { c.toggle_custom_key = std::move(value); });
}

std::optional<std::string> read_full_half_custom_key() {
    return config_read([](const EngineConfig& c) { return c.full_half_custom_key; });
}
std::string get_full_half_custom_key() {
    if (auto v = read_full_half_custom_key()) return std::move(*v);
    return defaults().full_half_custom_key;
}
// As with the toggle key, only the key text changes; the method is set through
// set_full_half_method.
Result<void> set_full_half_custom_key(std::string value) {
    return config::update([&](EngineConfig& c) { c.full_half_custom_key = std::move(value); });
}

std::optional<std::string> read_preferences_hotkey() {
    return config_read([](const EngineConfig& c) { return c.preferences_hotkey; });
}
std::string get_preferences_hotkey() {
    if (auto v = read_preferences_hotkey()) return std::move(*v);
    return defaults().preferences_hotkey;
}
Result<void> set_preferences_hotkey(std::string value) {
    return config::update([&](EngineConfig& c) { c.preferences_hotkey = std::move(value); });
}

std::optional<std::string> read_custom_shuangpin_config() {
    return config_read([](const EngineConfig& c) { return c.custom_shuangpin_config; });
}
std::string get_custom_shuangpin_config() {
    if (auto v = read_custom_shuangpin_config()) return std::move(*v);
    return defaults().custom_shuangpin_config;
}
Result<void> set_custom_shuangpin_config(std::string value) {
    return config::update([&](EngineConfig& c) { c.custom_shuangpin_config = std::move(value); });
}

std::optional<bool> read_preheat_enabled() {
    return config_read([](const EngineConfig& c) { return c.preheat_enabled; });
}
bool get_preheat_enabled() { return read_preheat_enabled().value_or(defaults().preheat_enabled); }
Result<void> set_preheat_enabled(bool value) {
    return config::update([&](EngineConfig& c) { c.preheat_enabled = value; });
}

// Copies the whole frequency group. The accessors for frequency_enabled work on a member of this
// same field, so a change made through either way is seen through the other.
std::optional<FrequencyConfig> read_frequency_config() {
    return config_read([](const EngineConfig& c) { return c.frequency; });
}
FrequencyConfig get_frequency_config() {
    if (auto v = read_frequency_config()) return std::move(*v);
    return defaults().frequency;
}
// Overwrites the whole group, the enabled switch included. To change just the switch,
// set_frequency_enabled leaves the other members alone.
Result<void> set_frequency_config(FrequencyConfig value) {
    return config::update([&](EngineConfig& c) { c.frequency = std::move(value); });
}

std::optional<AutoRowConfig> read_auto_row() {
    return config_read([](const EngineConfig& c) { return c.auto_row; });
}
AutoRowConfig get_auto_row() {
    if (auto v = read_auto_row()) return std::move(*v);
    return defaults().auto_row;
}
// The group contains max_total_rows, so storing it also replaces a total set earlier through
// set_max_total_rows.
Result<void> set_auto_row(AutoRowConfig value) {
    return config::update([&](EngineConfig& c) { c.auto_row = std::move(value); });
}

std::optional<WubiModeRowConfig> read_wubi_mode_row() {
    return config_read([](const EngineConfig& c) { return c.wubi_mode_row; });
}
WubiModeRowConfig get_wubi_mode_row() {
    if (auto v = read_wubi_mode_row()) return std::move(*v);
    return defaults().wubi_mode_row;
}
// What is stored is the result of limits::rows, which may differ from what was passed in, and a
// successful Result does not say so. Call the getter afterwards to learn the values in force.
Result<void> set_wubi_mode_row(WubiModeRowConfig value) {
    return config::update([&](EngineConfig& c) { c.wubi_mode_row = limits::rows(value); });
}

std::optional<PinyinModeRowConfig> read_pinyin_mode_row() {
    return config_read([](const EngineConfig& c) { return c.pinyin_mode_row; });
}
PinyinModeRowConfig get_pinyin_mode_row() {
    if (auto v = read_pinyin_mode_row()) return std::move(*v);
    return defaults().pinyin_mode_row;
}
// Limits are applied when writing; the matching reader returns the field as it is held. The pinyin
// rows are a separate field, so the wubi rows keep their values.
Result<void> set_pinyin_mode_row(PinyinModeRowConfig value) {
    return config::update([&](EngineConfig& c) { c.pinyin_mode_row = limits::rows(value); });
}

std::optional<MixedModeRowConfig> read_mixed_mode_row() {
    return config_read([](const EngineConfig& c) { return c.mixed_mode_row; });
}
MixedModeRowConfig get_mixed_mode_row() {
    if (auto v = read_mixed_mode_row()) return std::move(*v);
    return defaults().mixed_mode_row;
}
// Mixed mode has rows of its own and does not take them from the wubi or pinyin settings, so a
// change there has to be made here as well if it is meant for mixed mode.
Result<void> set_mixed_mode_row(MixedModeRowConfig value) {
    return config::update([&](EngineConfig& c) { c.mixed_mode_row = limits::rows(value); });
}

std::optional<WordLengthSortConfig> read_word_length_sort() {
    return config_read([](const EngineConfig& c) { return c.word_length_sort; });
}
WordLengthSortConfig get_word_length_sort() {
    if (auto v = read_word_length_sort()) return std::move(*v);
    return defaults().word_length_sort;
}
Result<void> set_word_length_sort(WordLengthSortConfig value) {
    return config::update([&](EngineConfig& c) { c.word_length_sort = std::move(value); });
}

std::optional<bool> read_output_traditional() {
    return config_read([](const EngineConfig& c) { return c.output_traditional; });
}
bool get_output_traditional() { return read_output_traditional().value_or(defaults().output_traditional); }
Result<void> set_output_traditional(bool value) {
    return config::update([&](EngineConfig& c) { c.output_traditional = value; });
}

std::optional<std::string> read_activate_chinese_mode() {
    return config_read([](const EngineConfig& c) { return c.activate_chinese_mode; });
}
std::string get_activate_chinese_mode() {
    if (auto v = read_activate_chinese_mode()) return std::move(*v);
    return defaults().activate_chinese_mode;
}
// The setting is a text and not a flag, in spite of how its name reads, and it is stored here
// without a check of its content.
Result<void> set_activate_chinese_mode(std::string value) {
    return config::update([&](EngineConfig& c) { c.activate_chinese_mode = std::move(value); });
}

std::optional<LabelDisplayConfig> read_label_display() {
    return config_read([](const EngineConfig& c) { return c.label_display; });
}
LabelDisplayConfig get_label_display() {
    if (auto v = read_label_display()) return std::move(*v);
    return defaults().label_display;
}
// Replaces all label flags together, including those with setters of their own further down. A
// caller that fills in one flag of a fresh LabelDisplayConfig would overwrite the others with
// their initial values; start from get_label_display, or use the setter for the single flag.
Result<void> set_label_display(LabelDisplayConfig value) {
    return config::update([&](EngineConfig& c) { c.label_display = std::move(value); });
}

std::optional<PagingConfig> read_paging() {
    return config_read([](const EngineConfig& c) { return c.paging; });
}
PagingConfig get_paging() {
    if (auto v = read_paging()) return std::move(*v);
    return defaults().paging;
}
// Replaces the arrow key, page key and minus/equal switches in one update. Each also has its own
// setter, which leaves the other two as they were.
Result<void> set_paging(PagingConfig value) {
    return config::update([&](EngineConfig& c) { c.paging = std::move(value); });
}

std::optional<WubiInputConfig> read_wubi_input() {
    return config_read([](const EngineConfig& c) { return c.wubi_input; });
}
WubiInputConfig get_wubi_input() {
    if (auto v = read_wubi_input()) return std::move(*v);
    return defaults().wubi_input;
}
Result<void> set_wubi_input(WubiInputConfig value) {
    return config::update([&](EngineConfig& c) { c.wubi_input = std::move(value); });
}

std::optional<AutoEnglishConfig> read_auto_english() {
    return config_read([](const EngineConfig& c) { return c.auto_english; });
}
AutoEnglishConfig get_auto_english() {
    if (auto v = read_auto_english()) return std::move(*v);
    return defaults().auto_english;
}
Result<void> set_auto_english(AutoEnglishConfig value) {
    return config::update([&](EngineConfig& c) { c.auto_english = std::move(value); });
}

std::optional<SortingConfig> read_sorting() {
    return config_read([](const EngineConfig& c) { return c.sorting; });
}
SortingConfig get_sorting() {
    if (auto v = read_sorting()) return std::move(*v);
    return defaults().sorting;
}
Result<void> set_sorting(SortingConfig value) {
    return config::update([&](EngineConfig& c) { c.sorting = std::move(value); });
}

std::optional<std::int32_t> read_theme() {
    return config_read([](const EngineConfig& c) { return c.theme; });
}
std::int32_t get_theme() { return read_theme().value_or(defaults().theme); }
Result<void> set_theme(std::int32_t value) {
    return config::update([&](EngineConfig& c) { c.theme = value; });
}

std::optional<double> read_transparency() {
    return config_read([](const EngineConfig& c) { return c.transparency; });
}
double get_transparency() { return read_transparency().value_or(defaults().transparency); }
Result<void> set_transparency(double value) {
    // The order matters: the limits come first, so the check sees the number that would be stored,
    // and the check comes before the update, so a refused number leaves the configuration as it
    // was.
    value = limits::transparency(value);
    if (auto ok = check_transparency(value); !ok) return ok;
    return config::update([&](EngineConfig& c) { c.transparency = value; });
}

std::optional<double> read_font_size() {
    return config_read([](const EngineConfig& c) { return c.font_size; });
}
double get_font_size() { return read_font_size().value_or(defaults().font_size); }
Result<void> set_font_size(double value) {
    // The same two steps as for transparency, with the font size's own limits. Both results reach
    // the caller through one Result: a refusal by the check or a failure of the update.
    value = limits::font_size(value);
    if (auto ok = check_font_size(value); !ok) return ok;
    return config::update([&](EngineConfig& c) { c.font_size = value; });
}

std::optional<std::int32_t> read_candidate_count() {
    return config_read([](const EngineConfig& c) { return c.candidate_count; });
}
std::int32_t get_candidate_count() { return read_candidate_count().value_or(defaults().candidate_count); }
Result<void> set_candidate_count(std::int32_t value) {
    // The number is brought within its limits while the update runs, and no error reports that it
    // was changed. A window that shows the count should read it back after setting it.
    return config::update([&](EngineConfig& c) { c.candidate_count = limits::candidate_count(value); });
}

std::optional<std::int32_t> read_candidate_row_count() {
    return config_read([](const EngineConfig& c) { return c.candidate_row_count; });
}
std::int32_t get_candidate_row_count() {
    return read_candidate_row_count().value_or(defaults().candidate_row_count);
}
Result<void> set_candidate_row_count(std::int32_t value) {
    // Rows have their own limit function, separate from the one for the number of candidates, and
    // again the adjusted number is what gets stored.
    return config::update([&](EngineConfig& c) { c.candidate_row_count = limits::candidate_row_count(value); });
}

std::optional<bool> read_auto_split_rows() {
    return config_read([](const EngineConfig& c) { return c.auto_split_rows; });
}
bool get_auto_split_rows() { return read_auto_split_rows().value_or(defaults().auto_split_rows); }
Result<void> set_auto_split_rows(bool value) {
    return config::update([&](EngineConfig& c) { c.auto_split_rows = value; });
}

std::optional<std::int32_t> read_shuangpin_scheme() {
    return config_read([](const EngineConfig& c) { return c.shuangpin_scheme; });
}
// The fallback is the fixed number 0, the lowest that the setter accepts, and not the value in
// defaults(). A stored number is returned without a range check.
std::int32_t get_shuangpin_scheme() { return read_shuangpin_scheme().value_or(0); }
Result<void> set_shuangpin_scheme(std::int32_t value) {
    // Refused before config::update is called, so after a bad number such as 8 the earlier scheme
    // is still in place.
    if (auto ok = check_shuangpin_scheme(value); !ok) return ok;
    return config::update([&](EngineConfig& c) { c.shuangpin_scheme = value; });
}

std::optional<bool> read_name_mode() {
    return config_read([](const EngineConfig& c) { return c.name_mode; });
}
bool get_name_mode() { return read_name_mode().value_or(defaults().name_mode); }
Result<void> set_name_mode(bool value) {
    return config::update([&](EngineConfig& c) { c.name_mode = value; });
}

std::optional<bool> read_show_tone() {
    return config_read([](const EngineConfig& c) { return c.show_tone; });
}
bool get_show_tone() { return read_show_tone().value_or(defaults().show_tone); }
Result<void> set_show_tone(bool value) {
    return config::update([&](EngineConfig& c) { c.show_tone = value; });
}

// Use this one to tell switched off from not yet loaded: the getter answers false to both, while
// here the first is a stored false and the second is empty.
std::optional<bool> read_prefix_match_enabled() {
    return config_read([](const EngineConfig& c) { return c.prefix_match_enabled; });
}
// Off until a configuration is loaded, unlike the file's default: the preferences window
// must not show prefix matching as on before it knows.
bool get_prefix_match_enabled() { return read_prefix_match_enabled().value_or(false); }
Result<void> set_prefix_match_enabled(bool value) {
    return config::update([&](EngineConfig& c) { c.prefix_match_enabled = value; });
}

std::optional<bool> read_prefix_match_show_remaining() {
    return config_read([](const EngineConfig& c) { return c.prefix_match_show_remaining; });
}
// The fallback is a fixed true, so changing this field in the default configuration does not
// change the answer given before a configuration is available.
bool get_prefix_match_show_remaining() { return read_prefix_match_show_remaining().value_or(true); }
Result<void> set_prefix_match_show_remaining(bool value) {
    return config::update([&](EngineConfig& c) { c.prefix_match_show_remaining = value; });
}

std::optional<bool> read_prefix_match_show_remaining_wubi() {
    return config_read([](const EngineConfig& c) { return c.prefix_match_show_remaining_wubi; });
}
// Wubi has its own flag with its own fixed fallback. Setting the general flag does not change this
// one, so code that wants both the same has to set both.
bool get_prefix_match_show_remaining_wubi() { return read_prefix_match_show_remaining_wubi().value_or(true); }
Result<void> set_prefix_match_show_remaining_wubi(bool value) {
    return config::update([&](EngineConfig& c) { c.prefix_match_show_remaining_wubi = value; });
}

std::optional<std::vector<CustomFuzzyRule>> read_custom_fuzzy_rules() {
    return config_read([](const EngineConfig& c) { return c.custom_fuzzy_rules; });
}
std::vector<CustomFuzzyRule> get_custom_fuzzy_rules() {
    if (auto v = read_custom_fuzzy_rules()) return std::move(*v);
    return defaults().custom_fuzzy_rules;
}
// The list passed in takes the place of the stored one, so an empty list removes all custom rules.
// Which of the built-in names are enabled is kept in enabled_fuzzy_rules and stays as it is.
Result<void> set_custom_fuzzy_rules_config(std::vector<CustomFuzzyRule> value) {
    return config::update([&](EngineConfig& c) { c.custom_fuzzy_rules = std::move(value); });
}

std::optional<std::string> read_custom_bg_color() {
    return config_read([](const EngineConfig& c) { return c.custom_bg_color; });
}
// The default colour stands in only for a missing configuration. An empty text that was stored
// comes back empty, and the caller has to be ready for it.
std::string get_custom_bg_color() {
    if (auto v = read_custom_bg_color()) return std::move(*v);
    return defaults().custom_bg_color;
}
// The text is stored as given; no check of its form as a colour is made here.
Result<void> set_custom_bg_color(std::string value) {
    return config::update([&](EngineConfig& c) { c.custom_bg_color = std::move(value); });
}

std::optional<std::string> read_custom_text_color() {
    return config_read([](const EngineConfig& c) { return c.custom_text_color; });
}
std::string get_custom_text_color() {
    if (auto v = read_custom_text_color()) return std::move(*v);
    return defaults().custom_text_color;
}
Result<void> set_custom_text_color(std::string value) {
    return config::update([&](EngineConfig& c) { c.custom_text_color = std::move(value); });
}

std::optional<std::string> read_custom_input_color() {
    return config_read([](const EngineConfig& c) { return c.custom_input_color; });
}
std::string get_custom_input_color() {
    if (auto v = read_custom_input_color()) return std::move(*v);
    return defaults().custom_input_color;
}
Result<void> set_custom_input_color(std::string value) {
    return config::update([&](EngineConfig& c) { c.custom_input_color = std::move(value); });
}

std::optional<std::string> read_custom_border_color() {
    return config_read([](const EngineConfig& c) { return c.custom_border_color; });
}
std::string get_custom_border_color() {
    if (auto v = read_custom_border_color()) return std::move(*v);
    return defaults().custom_border_color;
}
Result<void> set_custom_border_color(std::string value) {
    return config::update([&](EngineConfig& c) { c.custom_border_color = std::move(value); });
}

std::optional<std::string> read_custom_highlight_color() {
    return config_read([](const EngineConfig& c) { return c.custom_highlight_color; });
}
std::string get_custom_highlight_color() {
    if (auto v = read_custom_highlight_color()) return std::move(*v);
    return defaults().custom_highlight_color;
}
// Each of the five custom colours is changed by an update of its own. Setting a full set takes
// five calls with five results, and if one fails the colours set before it stay changed.
Result<void> set_custom_highlight_color(std::string value) {
    return config::update([&](EngineConfig& c) { c.custom_highlight_color = std::move(value); });
}

std::optional<bool> read_auto_sync() {
    return config_read([](const EngineConfig& c) { return c.auto_sync; });
}
bool get_auto_sync() { return read_auto_sync().value_or(defaults().auto_sync); }
// Only the switch changes. The interval is kept separately, so turning syncing off and on again
// does not reset it.
Result<void> set_auto_sync(bool value) {
    return config::update([&](EngineConfig& c) { c.auto_sync = value; });
}

std::optional<std::int32_t> read_sync_interval_minutes() {
    return config_read([](const EngineConfig& c) { return c.sync_interval_minutes; });
}
std::int32_t get_sync_interval_minutes() {
    return read_sync_interval_minutes().value_or(defaults().sync_interval_minutes);
}
Result<void> set_sync_interval_minutes(std::int32_t value) {
    return config::update([&](EngineConfig& c) { c.sync_interval_minutes = value; });
}

std::optional<bool> read_auto_check_update() {
    return config_read([](const EngineConfig& c) { return c.auto_check_update; });
}
bool get_auto_check_update() { return read_auto_check_update().value_or(defaults().auto_check_update); }
Result<void> set_auto_check_update(bool value) {
    return config::update([&](EngineConfig& c) { c.auto_check_update = value; });
}

// Looks inside the frequency group and copies one flag, without copying the rest of the group as
// read_frequency_config does.
std::optional<bool> read_frequency_enabled() {
    return config_read([](const EngineConfig& c) { return c.frequency.enabled; });
}
bool get_frequency_enabled() { return read_frequency_enabled().value_or(defaults().frequency.enabled); }
// Changes the member in place within the update, so the caller does not have to read the group,
// alter it and write it back, which could undo a change made to another member in the meantime.
Result<void> set_frequency_enabled(bool value) {
    return config::update([&](EngineConfig& c) { c.frequency.enabled = value; });
}

std::optional<std::uint32_t> read_max_total_rows() {
    return config_read([](const EngineConfig& c) { return c.auto_row.max_total_rows; });
}
std::uint32_t get_max_total_rows() {
    return read_max_total_rows().value_or(defaults().auto_row.max_total_rows);
}
// The total is brought within its limits before it is stored, and the other members of auto_row
// are left alone. As with the candidate count, only reading it back shows whether the number was
// changed.
Result<void> set_max_total_rows(std::uint32_t value) {
    return config::update([&](EngineConfig& c) { c.auto_row.max_total_rows = limits::max_total_rows(value); });
}

std::optional<bool> read_show_candidate_label() {
    return config_read([](const EngineConfig& c) { return c.label_display.show_candidate_label; });
}
// The fallback is the same member of the default label group, so this getter and get_label_display
// agree when there is no configuration. The other label getters below keep to the same rule.
bool get_show_candidate_label() {
    return read_show_candidate_label().value_or(defaults().label_display.show_candidate_label);
}
// Touches one flag of label_display. The label setters that follow work in the same way and can be
// called in any order without undoing each other.
Result<void> set_show_candidate_label(bool value) {
    return config::update([&](EngineConfig& c) { c.label_display.show_candidate_label = value; });
}

std::optional<bool> read_show_input_mode() {
    return config_read([](const EngineConfig& c) { return c.label_display.show_input_mode; });
}
bool get_show_input_mode() {
    return read_show_input_mode().value_or(defaults().label_display.show_input_mode);
}
Result<void> set_show_input_mode(bool value) {
    return config::update([&](EngineConfig& c) { c.label_display.show_input_mode = value; });
}

std::optional<bool> read_show_fuzzy_type() {
    return config_read([](const EngineConfig& c) { return c.label_display.show_fuzzy_type; });
}
bool get_show_fuzzy_type() {
    return read_show_fuzzy_type().value_or(defaults().label_display.show_fuzzy_type);
}
Result<void> set_show_fuzzy_type(bool value) {
    return config::update([&](EngineConfig& c) { c.label_display.show_fuzzy_type = value; });
}

std::optional<bool> read_show_name_mode_icon() {
    return config_read([](const EngineConfig& c) { return c.label_display.show_name_mode_icon; });
}
bool get_show_name_mode_icon() {
    return read_show_name_mode_icon().value_or(defaults().label_display.show_name_mode_icon);
}
Result<void> set_show_name_mode_icon(bool value) {
    return config::update([&](EngineConfig& c) { c.label_display.show_name_mode_icon = value; });
}

std::optional<bool> read_show_row_number() {
    return config_read([](const EngineConfig& c) { return c.label_display.show_row_number; });
}
bool get_show_row_number() {
    return read_show_row_number().value_or(defaults().label_display.show_row_number);
}
Result<void> set_show_row_number(bool value) {
    return config::update([&](EngineConfig& c) { c.label_display.show_row_number = value; });
}

std::optional<bool> read_show_prefix_label() {
    return config_read([](const EngineConfig& c) { return c.label_display.show_prefix_label; });
}
bool get_show_prefix_label() {
    return read_show_prefix_label().value_or(defaults().label_display.show_prefix_label);
}
Result<void> set_show_prefix_label(bool value) {
    return config::update([&](EngineConfig& c) { c.label_display.show_prefix_label = value; });
}

std::optional<bool> read_arrow_keys_paging() {
    return config_read([](const EngineConfig& c) { return c.paging.arrow_keys_paging; });
}
bool get_arrow_keys_paging() {
    return read_arrow_keys_paging().value_or(defaults().paging.arrow_keys_paging);
}
// Arrow key paging is independent of the two other paging switches: turning it on does not turn
// them off, and all three may be on together.
Result<void> set_arrow_keys_paging(bool value) {
    return config::update([&](EngineConfig& c) { c.paging.arrow_keys_paging = value; });
}

std::optional<bool> read_page_keys_paging() {
    return config_read([](const EngineConfig& c) { return c.paging.page_keys_paging; });
}
bool get_page_keys_paging() { return read_page_keys_paging().value_or(defaults().paging.page_keys_paging); }
Result<void> set_page_keys_paging(bool value) {
    return config::update([&](EngineConfig& c) { c.paging.page_keys_paging = value; });
}

std::optional<bool> read_minus_equal_paging() {
    return config_read([](const EngineConfig& c) { return c.paging.minus_equal_paging; });
}
bool get_minus_equal_paging() {
    return read_minus_equal_paging().value_or(defaults().paging.minus_equal_paging);
}
// Writes into the same paging group that set_paging replaces as a whole, so a later call of
// set_paging decides this switch again.
Result<void> set_minus_equal_paging(bool value) {
    return config::update([&](EngineConfig& c) { c.paging.minus_equal_paging = value; });
}

}  // namespace zelm
