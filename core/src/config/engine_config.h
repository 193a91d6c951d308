#pragma once
// EngineConfig: everything config.json holds, with its nested records, the enumerations
// stored by variant name, and the built-in defaults.
//
// Field order is significant: it is the key order of the written file and the element
// order of the positional (array) form, so members are declared exactly in that order and
// the record traits in config_json.cpp walk them in the same order.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelm {

// ---- enumerations (held as their number, stored as their variant name) -------------------

enum class ToggleMethod : std::uint32_t { Shift = 0, Custom = 1, Disabled = 2 };
enum class FullHalfMethod : std::uint32_t { OptionDot = 0, Custom = 1, Disabled = 2 };
enum class PunctuationMode : std::uint32_t { Chinese = 0, English = 1, Smart = 2 };
enum class MixedModePrimary : std::uint32_t { Wubi = 0, Pinyin = 1 };
enum class WubiVersion : std::uint32_t { Wubi86 = 0, Wubi98 = 1 };
enum class FrequencyOrder : std::uint32_t { Count = 0, Recent = 1, Fixed = 2 };
enum class SortMode : std::uint32_t { CharCountFirst = 0, FrequencyFirst = 1, Mixed = 2 };
enum class FuzzyType : std::uint32_t { Invalid = 0, Initial = 1, Final = 2, Full = 3 };

// The variant names in number order, as config.json stores them.
template <class E>
std::span<const std::string_view> variant_names();
template <> std::span<const std::string_view> variant_names<ToggleMethod>();
template <> std::span<const std::string_view> variant_names<FullHalfMethod>();
template <> std::span<const std::string_view> variant_names<PunctuationMode>();
template <> std::span<const std::string_view> variant_names<MixedModePrimary>();
template <> std::span<const std::string_view> variant_names<WubiVersion>();
template <> std::span<const std::string_view> variant_names<FrequencyOrder>();
template <> std::span<const std::string_view> variant_names<SortMode>();
template <> std::span<const std::string_view> variant_names<FuzzyType>();

template <class E>
std::string_view variant_name(E e) {
    auto names = variant_names<E>();
    auto i = static_cast<std::size_t>(e);
    return i < names.size() ? names[i] : std::string_view{};
}

template <class E>
std::optional<E> variant_from_name(std::string_view name) {
    auto names = variant_names<E>();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return static_cast<E>(i);
    }
    return std::nullopt;
}

// `input_mode` is a plain int32 in the file; these are the numbers it uses.
enum class InputMode : std::int32_t {
    Wubi86 = 0,
    Wubi98 = 1,
    Wubi86And98 = 2,
    Pinyin = 3,
    Shuangpin = 4,
    Mixed = 5,
};

// `shuangpin_scheme` is a plain int32 in the file too; its numbers (ShuangpinSchemeKind)
// belong to the double-pinyin schemes.

// ---- frequency learning ---------------------------------------------------------------------

struct LearnSources {
    bool wubi = true;
    bool pinyin = true;
    bool fuzzy = true;
    bool phrase = true;
    bool operator==(const LearnSources&) const = default;
};

struct LearnWordTypes {
    bool single_char = true;
    bool two_char = true;
    bool multi_char = true;
    bool idiom = true;
    bool operator==(const LearnWordTypes&) const = default;
};

struct InRowPromotion {
    bool enabled = true;
    std::uint32_t threshold = 1;
    bool operator==(const InRowPromotion&) const = default;
};

struct CrossRowPromotion {
    bool enabled = true;
    std::uint32_t threshold = 1;
    bool operator==(const CrossRowPromotion&) const = default;
};

struct DecayConfig {
    bool enabled = false;
    std::uint32_t period_days = 30;
    std::uint32_t decay_percent = 10;
    std::uint32_t min_count = 1;
    bool operator==(const DecayConfig&) const = default;
};

struct SpecialRules {
    std::vector<std::string> pinned_words;
    std::vector<std::string> blocked_words;
    bool operator==(const SpecialRules&) const = default;
};

struct CodeLengthRules {
    std::optional<std::uint32_t> min_code_length;
    std::optional<std::uint32_t> max_code_length;
    bool operator==(const CodeLengthRules&) const = default;
};

struct StorageConfig {
    std::uint32_t dirty_threshold = 100;
    std::uint32_t flush_interval_secs = 300;
    bool operator==(const StorageConfig&) const = default;
};

struct FrequencyConfig {
    bool enabled = true;
    LearnSources learn_sources;
    LearnWordTypes learn_word_types;
    InRowPromotion in_row_promotion;
    CrossRowPromotion cross_row_promotion;
    FrequencyOrder order = FrequencyOrder::Count;
    std::uint32_t max_promote_position = 1;
    DecayConfig decay;
    SpecialRules special_rules;
    std::optional<CodeLengthRules> code_length_rules;
    StorageConfig storage;
    bool operator==(const FrequencyConfig&) const = default;
};

// ---- input, display and row settings --------------------------------------------------------

// The only record whose keys are all required inside its object; its defaults apply only
// when the whole `state` key is missing.
struct InputState {
    bool chinese_mode = true;
    bool full_width = false;
    bool chinese_punctuation = true;
    std::uint64_t current_page = 0;
    std::uint64_t page_size = 6;
    bool operator==(const InputState&) const = default;
};

struct PagingConfig {
    bool arrow_keys_paging = true;
    bool page_keys_paging = true;
    bool minus_equal_paging = true;
    bool operator==(const PagingConfig&) const = default;
};

struct WubiInputConfig {
    bool auto_commit_unique = false;
    bool fifth_code_commit = true;
    bool operator==(const WubiInputConfig&) const = default;
};

// The 21 shifted ASCII symbols: ~!@#$%^&*()_+{}|:"<>?
std::string default_shift_symbols();

struct AutoEnglishConfig {
    bool punct_after_digit = true;
    bool shift_letter = true;
    bool shift_symbol = true;
    std::string shift_symbols = default_shift_symbols();
    bool operator==(const AutoEnglishConfig&) const = default;
};

AutoEnglishConfig default_auto_english();

// Whether typing `c` with Shift switches to English: only the 21 built-in symbols can
// count, and only those of them that the user kept in `shift_symbols`.
bool is_shift_symbol(const AutoEnglishConfig& config, char32_t c);

struct SortingConfig {
    SortMode sort_mode = SortMode::Mixed;
    bool operator==(const SortingConfig&) const = default;
};

struct LabelDisplayConfig {
    bool show_candidate_label = false;
    bool show_input_mode = true;
    bool show_fuzzy_type = true;
    bool show_name_mode_icon = false;
    bool show_row_number = false;
    bool show_prefix_label = true;
    bool operator==(const LabelDisplayConfig&) const = default;
};

struct WordLengthSortConfig {
    bool enabled = true;
    std::uint32_t priority_length = 1;
    bool operator==(const WordLengthSortConfig&) const = default;
};

struct WubiModeRowConfig {
    bool auto_expand = true;
    std::uint32_t max_rows = 1;
    bool operator==(const WubiModeRowConfig&) const = default;
};

struct PinyinModeRowConfig {
    bool auto_expand = true;
    std::uint32_t max_rows = 1;
    bool fuzzy_auto_expand = true;
    std::uint32_t fuzzy_max_rows = 1;
    bool prefix_in_expand = true;
    std::uint32_t prefix_max_rows = 1;
    bool operator==(const PinyinModeRowConfig&) const = default;
};

struct MixedModeRowConfig {
    bool wubi_auto_expand = true;
    std::uint32_t wubi_max_rows = 1;
    bool pinyin_auto_expand = true;
    std::uint32_t pinyin_max_rows = 1;
    bool fuzzy_auto_expand = true;
    std::uint32_t fuzzy_max_rows = 1;
    bool prefix_in_expand = true;
    std::uint32_t prefix_max_rows = 1;
    bool operator==(const MixedModeRowConfig&) const = default;
};

struct AutoRowConfig {
    std::uint32_t max_total_rows = 4;
    bool operator==(const AutoRowConfig&) const = default;
};

// One user fuzzy-sound rule; all six keys are required in the file.
struct CustomFuzzyRule {
    std::uint32_t id = 0;
    std::string from;
    std::string to;
    FuzzyType fuzzy_type = FuzzyType::Invalid;
    bool enabled = false;
    bool bidirectional = false;
    bool operator==(const CustomFuzzyRule&) const = default;
};

// ---- the whole file ---------------------------------------------------------------------------

std::vector<std::string> default_enabled_fuzzy_rules();
std::vector<std::string> default_enabled_modes();
std::string default_activate_chinese_mode();

inline constexpr std::size_t ENGINE_CONFIG_KEY_COUNT = 53;

struct EngineConfig {
    std::int32_t input_mode = 5;
    InputState state;
    ToggleMethod toggle_method = ToggleMethod::Shift;
    FullHalfMethod full_half_method = FullHalfMethod::OptionDot;
    PunctuationMode punctuation_mode = PunctuationMode::Chinese;
    std::vector<std::string> enabled_modes = default_enabled_modes();
    bool show_code = true;
    bool fuzzy_enabled = true;
    bool auto_learn = true;
    bool clipboard_history_enabled = false;
    std::uint64_t clipboard_max_count = 50;
    MixedModePrimary mixed_mode_primary = MixedModePrimary::Wubi;
    WubiVersion mixed_mode_wubi_version = WubiVersion::Wubi86;
    std::vector<std::string> enabled_fuzzy_rules = default_enabled_fuzzy_rules();
    std::string toggle_custom_key;
    std::string full_half_custom_key;
    std::string preferences_hotkey;
    std::string custom_shuangpin_config;
    bool preheat_enabled = true;
    FrequencyConfig frequency;
    AutoRowConfig auto_row;
    WubiModeRowConfig wubi_mode_row;
    PinyinModeRowConfig pinyin_mode_row;
    MixedModeRowConfig mixed_mode_row;
    WordLengthSortConfig word_length_sort;
    bool output_traditional = false;
    std::string activate_chinese_mode = default_activate_chinese_mode();
    LabelDisplayConfig label_display;
    PagingConfig paging;
    WubiInputConfig wubi_input;
    AutoEnglishConfig auto_english;
    SortingConfig sorting;
    std::int32_t theme = 0;
    double transparency = 1.0;
    double font_size = 13.0;
    std::int32_t candidate_count = 5;
    std::int32_t candidate_row_count = 4;
    bool auto_split_rows = true;
    std::int32_t shuangpin_scheme = 3;
    bool name_mode = false;
    bool show_tone = false;
    bool prefix_match_enabled = true;
    bool prefix_match_show_remaining = false;
    bool prefix_match_show_remaining_wubi = false;
    std::vector<CustomFuzzyRule> custom_fuzzy_rules;
    std::string custom_bg_color;
    std::string custom_text_color;
    std::string custom_input_color;
    std::string custom_border_color;
    std::string custom_highlight_color;
    bool auto_sync = false;
    std::int32_t sync_interval_minutes = 30;
    bool auto_check_update = true;

    // Plain member-wise equality; two NaNs compare unequal, which is what a caller that
    // asks "did anything change" wants to hear.
    bool operator==(const EngineConfig&) const = default;
};

EngineConfig default_engine_config();

// The key's row in the table of config.json (0 to 52), or 53 for a text that names no key.
// Exact and case-sensitive.
std::size_t engine_config_field_index(std::string_view key);

// The 53 keys in declaration order.
std::span<const std::string_view> engine_config_keys();

}  // namespace zelm
