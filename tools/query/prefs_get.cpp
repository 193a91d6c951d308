// zelm-query prefs-get: the getters of the preferences window on the configuration of the
// data folder as zelm-prefs finds it, or, with --before-init yes, before any configuration
// is loaded (when each gives its default).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "answer_text.h"
#include "config/accessors.h"
#include "config/config_json.h"
#include "config/manager.h"
#include "prefs_data/settings.h"
#include "prefs_data/store_frame.h"
#include "query.h"

namespace zelm::query {
namespace {

// One row of the table behind prefs-get: an input is matched against the name, fill calls the
// getter, and key says which part of the filled configuration is printed.
struct Getter {
    std::string_view name;
    // A dotted path for a nested member, such as frequency.decay.
    std::string_view key;
    // Puts the getter's value where the key sits in a configuration.
    std::function<void(EngineConfig&)> fill;
};

// One argument serves as both text and code: frequency.enabled becomes the string
// "frequency.enabled" and the member c.frequency.enabled. The printed path therefore cannot drift
// from the member that was filled, and a getter whose type does not fit the member fails to
// compile.
#define ZELM_GETTER(fn, key) Getter{#fn, #key, [](EngineConfig& c) { c.key = fn(); }}

// Built at the first call and kept for the process. A new getter needs one line here, provided
// that its value can be assigned to the member; get_input_mode is spelled out because its value
// must first be cast to the integer that the configuration stores.
const std::vector<Getter>& getters() {
    static const std::vector<Getter> table = {
        // The getters that zelm-server has as well.
        ZELM_GETTER(get_auto_sync, auto_sync),
        ZELM_GETTER(get_font_size, font_size),
        ZELM_GETTER(get_show_code, show_code),
        Getter{"get_input_mode", "input_mode", [](EngineConfig& c) { c.input_mode = static_cast<std::int32_t>(get_input_mode()); }},
        ZELM_GETTER(get_transparency, transparency),
        ZELM_GETTER(get_enabled_modes, enabled_modes),
        ZELM_GETTER(get_auto_split_rows, auto_split_rows),
        ZELM_GETTER(get_candidate_count, candidate_count),
        ZELM_GETTER(get_custom_bg_color, custom_bg_color),
        ZELM_GETTER(get_full_half_method, full_half_method),
        ZELM_GETTER(get_punctuation_mode, punctuation_mode),
        ZELM_GETTER(get_shuangpin_scheme, shuangpin_scheme),
        ZELM_GETTER(get_auto_check_update, auto_check_update),
        ZELM_GETTER(get_custom_text_color, custom_text_color),
        ZELM_GETTER(get_wubi_input, wubi_input),
        ZELM_GETTER(get_mixed_mode_primary, mixed_mode_primary),
        ZELM_GETTER(get_output_traditional, output_traditional),
        ZELM_GETTER(get_auto_english, auto_english),
        ZELM_GETTER(get_candidate_row_count, candidate_row_count),
        ZELM_GETTER(get_custom_border_color, custom_border_color),
        ZELM_GETTER(get_wubi_mode_row, wubi_mode_row),
        ZELM_GETTER(get_activate_chinese_mode, activate_chinese_mode),
        ZELM_GETTER(get_mixed_mode_row, mixed_mode_row),
        ZELM_GETTER(get_sync_interval_minutes, sync_interval_minutes),
        ZELM_GETTER(get_custom_highlight_color, custom_highlight_color),
        ZELM_GETTER(get_pinyin_mode_row, pinyin_mode_row),
        ZELM_GETTER(get_prefix_match_show_remaining_wubi, prefix_match_show_remaining_wubi),
        ZELM_GETTER(get_prefix_match_show_remaining, prefix_match_show_remaining),
        ZELM_GETTER(get_theme, theme),
        // The getters of the preferences window only.
        ZELM_GETTER(get_frequency_enabled, frequency.enabled),
        ZELM_GETTER(get_frequency_order, frequency.order),
        ZELM_GETTER(get_learn_sources, frequency.learn_sources),
        ZELM_GETTER(get_learn_word_types, frequency.learn_word_types),
        ZELM_GETTER(get_in_row_promotion, frequency.in_row_promotion),
        ZELM_GETTER(get_cross_row_promotion, frequency.cross_row_promotion),
        ZELM_GETTER(get_decay, frequency.decay),
        ZELM_GETTER(get_fuzzy_enabled, fuzzy_enabled),
        ZELM_GETTER(get_enabled_fuzzy_rules, enabled_fuzzy_rules),
        ZELM_GETTER(get_preheat_enabled, preheat_enabled),
        ZELM_GETTER(get_name_mode, name_mode),
        ZELM_GETTER(get_prefix_match_enabled, prefix_match_enabled),
        ZELM_GETTER(get_mixed_mode_wubi_version, mixed_mode_wubi_version),
        ZELM_GETTER(get_max_total_rows, auto_row.max_total_rows),
        ZELM_GETTER(get_priority_length, word_length_sort.priority_length),
        ZELM_GETTER(get_word_length_sort_enabled, word_length_sort.enabled),
        ZELM_GETTER(get_label_display, label_display),
        ZELM_GETTER(get_paging, paging),
    };
    return table;
}

#undef ZELM_GETTER

// Prints a getter's value by way of a configuration, so that it gets the same JSON form as in
// config.json instead of a format per type. For get_font_size, fill sets c.font_size and the text
// of the key font_size is the answer. An unknown name is answered with an error line, and the
// inputs after it are still answered.
std::vector<std::string> answer_prefs_get(Context&, const std::string& name) {
    for (const auto& g : getters()) {
        if (g.name != name) continue;
        // A fresh default configuration for each input: only the one key is overwritten and only
        // that key is printed, so the defaults around it never reach the answer.
        EngineConfig c;
        g.fill(c);
        // A key for which no text comes back gives one empty field, not an error.
        return {engine_config_key_text(c, g.key).value_or("")};
    }
    return {error_line("没有名为 " + name + " 的读取项")};
}

const bool registered = register_subcommand({
    .name = "prefs-get",
    .help = "each input a getter of the preferences window (get_decay, get_paging, ...): its value as "
            "compact JSON, from config.json in the data folder found by the APPDATA rule, or with "
            "--before-init yes the value it gives before any configuration is loaded",
    .options = {"before-init"},
    .prepare = [](Context& ctx) -> Result<void> {
        // Leaving the option out means the same as "no": the configuration is loaded.
        const std::string* before = ctx.option("before-init");
        if (before && *before != "yes" && *before != "no") return fail("--before-init takes yes or no");
        // Returning before config::init is the whole effect of "yes": the getters then run in a
        // process that has no configuration.
        if (before && *before == "yes") return {};
        // The result of loading is the result of prepare, so a failure ends the command with exit
        // code 2 before any input is answered.
        return config::init(get_data_dir());
    },
    .answer = answer_prefs_get,
    .run = nullptr,
});

}  // namespace
}  // namespace zelm::query
