/*
 * Holds the fixed text tables behind the configuration record and the lookups over them.
 * Enumerations travel as numbers in memory and as names in the file, and the tables here tie the
 * two together by position alone. The default functions feed the member initialisers in the
 * header, so building an EngineConfig runs them. All tables are constants with static storage,
 * which lets the accessors hand out spans that never dangle.
 */
#include "config/engine_config.h"

#include <array>

namespace zelm {
namespace {

// In each name table the index is the enumerator's number: variant_name(ToggleMethod::Custom)
// reads entry 1. Reordering entries compiles, yet changes what saved names mean.
constexpr std::array<std::string_view, 3> TOGGLE_METHOD_NAMES = {"Shift", "Custom", "Disabled"};
constexpr std::array<std::string_view, 3> FULL_HALF_METHOD_NAMES = {"OptionDot", "Custom", "Disabled"};
constexpr std::array<std::string_view, 3> PUNCTUATION_MODE_NAMES = {"Chinese", "English", "Smart"};
constexpr std::array<std::string_view, 2> MIXED_MODE_PRIMARY_NAMES = {"Wubi", "Pinyin"};
constexpr std::array<std::string_view, 2> WUBI_VERSION_NAMES = {"Wubi86", "Wubi98"};
constexpr std::array<std::string_view, 3> FREQUENCY_ORDER_NAMES = {"Count", "Recent", "Fixed"};
constexpr std::array<std::string_view, 3> SORT_MODE_NAMES = {"CharCountFirst", "FrequencyFirst", "Mixed"};
constexpr std::array<std::string_view, 4> FUZZY_TYPE_NAMES = {"Invalid", "Initial", "Final", "Full"};

// Must follow the member order of EngineConfig. The array size is fixed, so one key too many fails
// to compile, but one too few leaves an empty entry at the end that an empty key would match.
constexpr std::array<std::string_view, ENGINE_CONFIG_KEY_COUNT> KEYS = {
    "input_mode",
    "state",
    "toggle_method",
    "full_half_method",
    "punctuation_mode",
    "enabled_modes",
    "show_code",
    "fuzzy_enabled",
    "auto_learn",
    "clipboard_history_enabled",
    "clipboard_max_count",
    "mixed_mode_primary",
    "mixed_mode_wubi_version",
    "enabled_fuzzy_rules",
    "toggle_custom_key",
    "full_half_custom_key",
    "preferences_hotkey",
    "custom_shuangpin_config",
    "preheat_enabled",
    "frequency",
    "auto_row",
    "wubi_mode_row",
    "pinyin_mode_row",
    "mixed_mode_row",
    "word_length_sort",
    "output_traditional",
    "activate_chinese_mode",
    "label_display",
    "paging",
    "wubi_input",
    "auto_english",
    "sorting",
    "theme",
    "transparency",
    "font_size",
    "candidate_count",
    "candidate_row_count",
    "auto_split_rows",
    "shuangpin_scheme",
    "name_mode",
    "show_tone",
    "prefix_match_enabled",
    "prefix_match_show_remaining",
    "prefix_match_show_remaining_wubi",
    "custom_fuzzy_rules",
    "custom_bg_color",
    "custom_text_color",
    "custom_input_color",
    "custom_border_color",
    "custom_highlight_color",
    "auto_sync",
    "sync_interval_minutes",
    "auto_check_update",
};

constexpr std::string_view SHIFT_SYMBOLS = "~!@#$%^&*()_+{}|:\"<>?";
static_assert(SHIFT_SYMBOLS.size() == 21);

}  // namespace

template <> std::span<const std::string_view> variant_names<ToggleMethod>() { return TOGGLE_METHOD_NAMES; }
template <> std::span<const std::string_view> variant_names<FullHalfMethod>() { return FULL_HALF_METHOD_NAMES; }
template <> std::span<const std::string_view> variant_names<PunctuationMode>() { return PUNCTUATION_MODE_NAMES; }
template <> std::span<const std::string_view> variant_names<MixedModePrimary>() { return MIXED_MODE_PRIMARY_NAMES; }
template <> std::span<const std::string_view> variant_names<WubiVersion>() { return WUBI_VERSION_NAMES; }
template <> std::span<const std::string_view> variant_names<FrequencyOrder>() { return FREQUENCY_ORDER_NAMES; }
template <> std::span<const std::string_view> variant_names<SortMode>() { return SORT_MODE_NAMES; }
template <> std::span<const std::string_view> variant_names<FuzzyType>() { return FUZZY_TYPE_NAMES; }

std::string default_shift_symbols() { return std::string(SHIFT_SYMBOLS); }

AutoEnglishConfig default_auto_english() { return AutoEnglishConfig{}; }

// A symbol must pass both the built-in set and the user's list. With shift_symbols "!?", '?' gives
// true and ':' false; a letter added to that list still gives false.
bool is_shift_symbol(const AutoEnglishConfig& config, char32_t c) {
    if (!config.shift_symbol) return false;
    // Every built-in symbol is ASCII, so anything wider can be turned away before looking
    // at texts; this runs on every typed symbol and allocates nothing.
    if (c >= 0x80) return false;
    // Lossless only because of the range check above: U+0121 would otherwise narrow to 0x21 and
    // pass for '!'.
    char ch = static_cast<char>(c);
    if (SHIFT_SYMBOLS.find(ch) == std::string_view::npos) return false;
    return config.shift_symbols.find(ch) != std::string::npos;
}

std::vector<std::string> default_enabled_fuzzy_rules() {
    return {"zh↔z", "ch↔c", "sh↔s", "n↔l", "an↔ang", "en↔eng", "in↔ing",
            "o↔u", "ou↔uo", "iu↔ui", "ian↔iang", "uan↔uang", "r↔l", "f↔h"};
}

std::vector<std::string> default_enabled_modes() { return {"mixed"}; }

std::string default_activate_chinese_mode() { return "always"; }

// Every value comes from the member initialisers, nested records included, so a default is changed
// there or in the functions they call.
EngineConfig default_engine_config() { return EngineConfig{}; }

// Linear scan, first match wins: "state" gives 1, "auto_check_update" 52, while "State" and the
// nested path "frequency.decay" give 53. Check the result against the key count before indexing
// with it.
std::size_t engine_config_field_index(std::string_view key) {
    for (std::size_t i = 0; i < KEYS.size(); ++i) {
        if (KEYS[i] == key) return i;
    }
    return KEYS.size();
}

std::span<const std::string_view> engine_config_keys() { return KEYS; }

}  // namespace zelm
