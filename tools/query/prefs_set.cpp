// zelm-query prefs-set: runs preferences setters on the configuration of the data folder
// as zelm-prefs finds it, one per input ("set_candidate_row_count [0]"), and shows the key
// the setter wrote as the configuration in memory holds it afterwards.
#include <string>
#include <string_view>
#include <vector>

#include "answer_text.h"
#include "config/accessors.h"
#include "config/config_json.h"
#include "config/config_read.h"
#include "config/manager.h"
#include "json/tree.h"
#include "prefs_data/settings.h"
#include "prefs_data/store_frame.h"
#include "prefs_setting_args.h"
#include "query.h"

namespace zelm::query {
namespace {

// One row of the table behind prefs-set. The name selects it, apply checks the arguments and calls
// the setter, and shown is the key read back once apply has succeeded.
struct Setter {
    std::string_view name;
    std::string_view shown;  // the key shown afterwards: the written one, or the record of the members
    // Gets the whole argument array, not single values. Arguments that do not fit come back as a
    // failure, in the same way as an error from the setter itself.
    std::function<Result<void>(const json::Value& args)> apply;
};

// `value` read as the value of the key at `path` by the configuration's own reader, inside
// an otherwise default configuration.
Result<EngineConfig> read_as_key(std::string_view path, const json::Value& value) {
    // Builds a small JSON document around the value, so that a record given on the command line
    // passes the same checks as one in config.json. With the path frequency.decay and a value V
    // the text becomes {"frequency":{"decay":V}}.
    std::string text;
    // Counts the dots passed so far, which is one less than the number of objects opened: 0 for
    // wubi_input, 1 for frequency.decay.
    std::size_t depth = 0;
    // Has no end condition of its own: the break after the last part of the path leaves the loop
    // before depth is raised again.
    for (std::size_t start = 0;; ++depth) {
        const auto dot = path.find('.', start);
        text += "{";
        // Without a further dot the length is npos, and substr then takes the rest of the path.
        json::append_escaped_string(text, path.substr(start, dot == std::string_view::npos ? dot : dot - start));
        text += ":";
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    text += json::to_text(value);
    // One closing brace for each object opened: for frequency.decay depth is 1, so two are added.
    text.append(depth + 1, '}');
    return deserialize_engine_config(text);
}

// A setter whose arguments are read as its parameters.
#define ZELM_SETTER(fn, key) Setter{#fn, #key, [](const json::Value& a) { return call_setter(&fn, a); }}
// A setter of a whole record whose arguments are the record's fields in order.
#define ZELM_RECORD_SETTER(fn, key, count)                                                  \
    Setter{#fn, #key, [](const json::Value& a) -> Result<void> {                            \
               if (!a.is_array() || a.size() != (count))                                    \
                   return fail("须给 " + std::to_string(count) + " 个参数的 JSON 数组");   \
               auto c = read_as_key(#key, a);                                               \
               if (!c) return fail(c.error());                                              \
               return fn(std::move(c->key));                                                \
           }}
// A setter that takes one record: its one argument is the record's value.
#define ZELM_VALUE_SETTER(fn, key)                                                          \
    Setter{#fn, #key, [](const json::Value& a) -> Result<void> {                            \
               if (!a.is_array() || a.size() != 1) return fail("须给 1 个参数的 JSON 数组"); \
               auto c = read_as_key(#key, a[0]);                                            \
               if (!c) return fail(c.error());                                              \
               return fn(std::move(c->key));                                                \
           }}

// The first macro argument is both the function called and the name typed; the second is the key
// shown. The two need not resemble each other: set_fuzzy_rule_enabled changes one rule but shows
// the whole enabled_fuzzy_rules, and set_shift_symbols shows auto_english. For the record setters
// and the value setter, the key also names the member that is read and passed on, so it must have
// the type that the function takes.
const std::vector<Setter>& setters() {
    // The number in a record setter is the exact length of the argument array and has to follow
    // the record when fields are added. set_wubi_input with two elements is read as
    // {"wubi_input":[…]}, and the record that results is passed on whole; one or three elements
    // are refused before anything is read.
    static const std::vector<Setter> table = {
        ZELM_SETTER(set_input_mode, input_mode),
        ZELM_SETTER(set_output_traditional, output_traditional),
        ZELM_SETTER(set_full_half_method, full_half_method),
        ZELM_SETTER(set_punctuation_mode, punctuation_mode),
        ZELM_SETTER(set_enabled_modes, enabled_modes),
        ZELM_SETTER(set_show_code, show_code),
        ZELM_SETTER(set_fuzzy_enabled, fuzzy_enabled),
        ZELM_SETTER(set_auto_learn, auto_learn),
        ZELM_SETTER(set_mixed_mode_primary, mixed_mode_primary),
        ZELM_SETTER(set_mixed_mode_wubi_version, mixed_mode_wubi_version),
        ZELM_SETTER(set_fuzzy_rule_enabled, enabled_fuzzy_rules),
        ZELM_SETTER(set_preheat_enabled, preheat_enabled),
        ZELM_SETTER(set_activate_chinese_mode, activate_chinese_mode),
        ZELM_SETTER(set_theme, theme),
        ZELM_SETTER(set_transparency, transparency),
        ZELM_SETTER(set_font_size, font_size),
        ZELM_SETTER(set_candidate_count, candidate_count),
        ZELM_SETTER(set_candidate_row_count, candidate_row_count),
        ZELM_SETTER(set_auto_split_rows, auto_split_rows),
        ZELM_SETTER(set_shuangpin_scheme, shuangpin_scheme),
        ZELM_SETTER(set_name_mode, name_mode),
        ZELM_SETTER(set_prefix_match_enabled, prefix_match_enabled),
        ZELM_SETTER(set_prefix_match_show_remaining, prefix_match_show_remaining),
        ZELM_SETTER(set_prefix_match_show_remaining_wubi, prefix_match_show_remaining_wubi),
        ZELM_SETTER(set_custom_bg_color, custom_bg_color),
        ZELM_SETTER(set_custom_text_color, custom_text_color),
        ZELM_SETTER(set_custom_border_color, custom_border_color),
        ZELM_SETTER(set_custom_highlight_color, custom_highlight_color),
        ZELM_SETTER(set_auto_sync, auto_sync),
        ZELM_SETTER(set_sync_interval_minutes, sync_interval_minutes),
        ZELM_SETTER(set_auto_check_update, auto_check_update),
        ZELM_SETTER(set_frequency_enabled, frequency.enabled),
        ZELM_SETTER(set_frequency_order, frequency.order),
        ZELM_SETTER(set_learn_sources, frequency.learn_sources),
        ZELM_SETTER(set_learn_word_types, frequency.learn_word_types),
        ZELM_SETTER(set_in_row_promotion, frequency.in_row_promotion),
        ZELM_SETTER(set_cross_row_promotion, frequency.cross_row_promotion),
        ZELM_SETTER(set_decay, frequency.decay),
        ZELM_SETTER(set_decay_enabled, frequency.decay.enabled),
        ZELM_SETTER(set_max_total_rows, auto_row.max_total_rows),
        ZELM_RECORD_SETTER(set_wubi_mode_row, wubi_mode_row, 2),
        ZELM_RECORD_SETTER(set_pinyin_mode_row, pinyin_mode_row, 6),
        ZELM_RECORD_SETTER(set_mixed_mode_row, mixed_mode_row, 8),
        ZELM_SETTER(set_priority_length, word_length_sort.priority_length),
        ZELM_SETTER(set_word_length_sort_enabled, word_length_sort.enabled),
        ZELM_SETTER(set_show_candidate_label, label_display.show_candidate_label),
        ZELM_SETTER(set_show_input_mode, label_display.show_input_mode),
        ZELM_SETTER(set_show_fuzzy_type, label_display.show_fuzzy_type),
        ZELM_SETTER(set_show_name_mode_icon, label_display.show_name_mode_icon),
        ZELM_SETTER(set_show_row_number, label_display.show_row_number),
        ZELM_SETTER(set_show_prefix_label, label_display.show_prefix_label),
        ZELM_SETTER(set_arrow_keys_paging, paging.arrow_keys_paging),
        ZELM_SETTER(set_page_keys_paging, paging.page_keys_paging),
        ZELM_SETTER(set_minus_equal_paging, paging.minus_equal_paging),
        ZELM_RECORD_SETTER(set_wubi_input, wubi_input, 2),
        ZELM_VALUE_SETTER(set_shift_symbols, auto_english),
    };
    return table;
}

#undef ZELM_SETTER
#undef ZELM_RECORD_SETTER
#undef ZELM_VALUE_SETTER

// Runs in a fixed order: find the setter, parse the arguments, apply, read back. Each step that
// fails answers with an error line and skips the rest, so a value is shown only after the setter
// has reported success.
std::vector<std::string> answer_prefs_set(Context&, const std::string& input) {
    // Only the first blank separates; later ones belong to the JSON. In "set_candidate_row_count
    // [0]" it is at index 23, so the name is the 23 characters before it and the arguments begin
    // at 24.
    const auto space = input.find(' ');
    const std::string name = input.substr(0, space);
    // Points into the static table, which does not change once built, so it stays valid to the end
    // of the function.
    const Setter* setter = nullptr;
    for (const auto& s : setters()) {
        if (s.name == name) setter = &s;
    }
    if (setter == nullptr) return {error_line("没有名为 " + name + " 的设置")};
    // A name with no blank after it hands the parser an empty text, which is not JSON, and so ends
    // in an error line. A setter without arguments would have to be given [].
    auto args = json::parse_strict(space == std::string::npos ? std::string_view{} : std::string_view(input).substr(space + 1));
    if (!args) return {error_line(args.error())};
    if (auto done = setter->apply(*args); !done) return {error_line(done.error())};
    // Copies the configuration out, so the text is made from the copy after config_read has
    // returned. Reading it back, instead of repeating the arguments, shows what the setter really
    // stored, including any value it adjusted.
    auto held = config_read([](const EngineConfig& c) { return c; });
    if (!held) return {error_line("配置尚未初始化")};
    // For a setter of one member of a record, such as set_show_row_number, shown is that member's
    // own path, so the answer is the single value and not the record.
    return {engine_config_key_text(*held, setter->shown).value_or("")};
}

// The configuration is loaded once in prepare and shared by all inputs of the run, so a setter
// works on what the earlier ones left and the order of the inputs matters.
const bool registered = register_subcommand({
    .name = "prefs-set",
    .help = "each input a setter of the preferences window, a blank and its arguments as a JSON array "
            "(set_candidate_row_count [0], set_fuzzy_rule_enabled [\"zh↔z\", false]; enumerations by name, "
            "floats also \"NaN\", \"inf\", \"-inf\"), run on config.json in the data folder found by the "
            "APPDATA rule: the key it wrote afterwards (for a setter of several members, their record) "
            "as compact JSON, or \"error: ...\"",
    .options = {},
    .prepare = [](Context&) -> Result<void> { return config::init(get_data_dir()); },
    .answer = answer_prefs_set,
    .run = nullptr,
});

}  // namespace
}  // namespace zelm::query
