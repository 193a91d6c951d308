#include "config/config_json.h"

#include <cmath>
#include <concepts>
#include <optional>
#include <type_traits>
#include <vector>

#include "util/log.h"

namespace zelm {
namespace {

using json::Value;

// ---- record traits: name, whether every key is required, and the fields in order -------------
//
// One list of fields per record drives the reader, the writer and the value tree, so the
// three can never disagree on names or order.

template <class R>
struct Record;

#define ZELM_RECORD(TYPE, REQUIRED)                                \
    template <>                                                    \
    struct Record<TYPE> {                                          \
        static constexpr std::string_view name = "struct " #TYPE; \
        static constexpr bool required = REQUIRED;                 \
        template <class S, class V>                                \
        static void fields(S& r, V&& f)

ZELM_RECORD(LearnSources, false) {
    f("wubi", r.wubi);
    f("pinyin", r.pinyin);
    f("fuzzy", r.fuzzy);
    f("phrase", r.phrase);
}
};

ZELM_RECORD(LearnWordTypes, false) {
    f("single_char", r.single_char);
    f("two_char", r.two_char);
    f("multi_char", r.multi_char);
    f("idiom", r.idiom);
}
};

ZELM_RECORD(InRowPromotion, false) {
    f("enabled", r.enabled);
    f("threshold", r.threshold);
}
};

ZELM_RECORD(CrossRowPromotion, false) {
    f("enabled", r.enabled);
    f("threshold", r.threshold);
}
};

ZELM_RECORD(DecayConfig, false) {
    f("enabled", r.enabled);
    f("period_days", r.period_days);
    f("decay_percent", r.decay_percent);
    f("min_count", r.min_count);
}
};

ZELM_RECORD(SpecialRules, false) {
    f("pinned_words", r.pinned_words);
    f("blocked_words", r.blocked_words);
}
};

ZELM_RECORD(CodeLengthRules, false) {
    f("min_code_length", r.min_code_length);
    f("max_code_length", r.max_code_length);
}
};

ZELM_RECORD(StorageConfig, false) {
    f("dirty_threshold", r.dirty_threshold);
    f("flush_interval_secs", r.flush_interval_secs);
}
};

ZELM_RECORD(FrequencyConfig, false) {
    f("enabled", r.enabled);
    f("learn_sources", r.learn_sources);
    f("learn_word_types", r.learn_word_types);
    f("in_row_promotion", r.in_row_promotion);
    f("cross_row_promotion", r.cross_row_promotion);
    f("order", r.order);
    f("max_promote_position", r.max_promote_position);
    f("decay", r.decay);
    f("special_rules", r.special_rules);
    f("code_length_rules", r.code_length_rules);
    f("storage", r.storage);
}
};

ZELM_RECORD(InputState, true) {
    f("chinese_mode", r.chinese_mode);
    f("full_width", r.full_width);
    f("chinese_punctuation", r.chinese_punctuation);
    f("current_page", r.current_page);
    f("page_size", r.page_size);
}
};

ZELM_RECORD(PagingConfig, false) {
    f("arrow_keys_paging", r.arrow_keys_paging);
    f("page_keys_paging", r.page_keys_paging);
    f("minus_equal_paging", r.minus_equal_paging);
}
};

ZELM_RECORD(WubiInputConfig, false) {
    f("auto_commit_unique", r.auto_commit_unique);
    f("fifth_code_commit", r.fifth_code_commit);
}
};

ZELM_RECORD(AutoEnglishConfig, false) {
    f("punct_after_digit", r.punct_after_digit);
    f("shift_letter", r.shift_letter);
    f("shift_symbol", r.shift_symbol);
    f("shift_symbols", r.shift_symbols);
}
};

ZELM_RECORD(SortingConfig, false) { f("sort_mode", r.sort_mode); }
};

ZELM_RECORD(LabelDisplayConfig, false) {
    f("show_candidate_label", r.show_candidate_label);
    f("show_input_mode", r.show_input_mode);
    f("show_fuzzy_type", r.show_fuzzy_type);
    f("show_name_mode_icon", r.show_name_mode_icon);
    f("show_row_number", r.show_row_number);
    f("show_prefix_label", r.show_prefix_label);
}
};

ZELM_RECORD(WordLengthSortConfig, false) {
    f("enabled", r.enabled);
    f("priority_length", r.priority_length);
}
};

ZELM_RECORD(WubiModeRowConfig, false) {
    f("auto_expand", r.auto_expand);
    f("max_rows", r.max_rows);
}
};

ZELM_RECORD(PinyinModeRowConfig, false) {
    f("auto_expand", r.auto_expand);
    f("max_rows", r.max_rows);
    f("fuzzy_auto_expand", r.fuzzy_auto_expand);
    f("fuzzy_max_rows", r.fuzzy_max_rows);
    f("prefix_in_expand", r.prefix_in_expand);
    f("prefix_max_rows", r.prefix_max_rows);
}
};

ZELM_RECORD(MixedModeRowConfig, false) {
    f("wubi_auto_expand", r.wubi_auto_expand);
    f("wubi_max_rows", r.wubi_max_rows);
    f("pinyin_auto_expand", r.pinyin_auto_expand);
    f("pinyin_max_rows", r.pinyin_max_rows);
    f("fuzzy_auto_expand", r.fuzzy_auto_expand);
    f("fuzzy_max_rows", r.fuzzy_max_rows);
    f("prefix_in_expand", r.prefix_in_expand);
    f("prefix_max_rows", r.prefix_max_rows);
}
};

ZELM_RECORD(AutoRowConfig, false) { f("max_total_rows", r.max_total_rows); }
};

ZELM_RECORD(CustomFuzzyRule, true) {
    f("id", r.id);
    f("from", r.from);
    f("to", r.to);
    f("fuzzy_type", r.fuzzy_type);
    f("enabled", r.enabled);
    f("bidirectional", r.bidirectional);
}
};

ZELM_RECORD(EngineConfig, false) {
    f("input_mode", r.input_mode);
    f("state", r.state);
    f("toggle_method", r.toggle_method);
    f("full_half_method", r.full_half_method);
    f("punctuation_mode", r.punctuation_mode);
    f("enabled_modes", r.enabled_modes);
    f("show_code", r.show_code);
    f("fuzzy_enabled", r.fuzzy_enabled);
    f("auto_learn", r.auto_learn);
    f("clipboard_history_enabled", r.clipboard_history_enabled);
    f("clipboard_max_count", r.clipboard_max_count);
    f("mixed_mode_primary", r.mixed_mode_primary);
    f("mixed_mode_wubi_version", r.mixed_mode_wubi_version);
    f("enabled_fuzzy_rules", r.enabled_fuzzy_rules);
    f("toggle_custom_key", r.toggle_custom_key);
    f("full_half_custom_key", r.full_half_custom_key);
    f("preferences_hotkey", r.preferences_hotkey);
    f("custom_shuangpin_config", r.custom_shuangpin_config);
    f("preheat_enabled", r.preheat_enabled);
    f("frequency", r.frequency);
    f("auto_row", r.auto_row);
    f("wubi_mode_row", r.wubi_mode_row);
    f("pinyin_mode_row", r.pinyin_mode_row);
    f("mixed_mode_row", r.mixed_mode_row);
    f("word_length_sort", r.word_length_sort);
    f("output_traditional", r.output_traditional);
    f("activate_chinese_mode", r.activate_chinese_mode);
    f("label_display", r.label_display);
    f("paging", r.paging);
    f("wubi_input", r.wubi_input);
    f("auto_english", r.auto_english);
    f("sorting", r.sorting);
    f("theme", r.theme);
    f("transparency", r.transparency);
    f("font_size", r.font_size);
    f("candidate_count", r.candidate_count);
    f("candidate_row_count", r.candidate_row_count);
    f("auto_split_rows", r.auto_split_rows);
    f("shuangpin_scheme", r.shuangpin_scheme);
    f("name_mode", r.name_mode);
    f("show_tone", r.show_tone);
    f("prefix_match_enabled", r.prefix_match_enabled);
    f("prefix_match_show_remaining", r.prefix_match_show_remaining);
    f("prefix_match_show_remaining_wubi", r.prefix_match_show_remaining_wubi);
    f("custom_fuzzy_rules", r.custom_fuzzy_rules);
    f("custom_bg_color", r.custom_bg_color);
    f("custom_text_color", r.custom_text_color);
    f("custom_input_color", r.custom_input_color);
    f("custom_border_color", r.custom_border_color);
    f("custom_highlight_color", r.custom_highlight_color);
    f("auto_sync", r.auto_sync);
    f("sync_interval_minutes", r.sync_interval_minutes);
    f("auto_check_update", r.auto_check_update);
}
};

#undef ZELM_RECORD

template <class T>
concept IsRecord = requires { Record<T>::name; };

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class E>
constexpr std::string_view enum_name() {
    if constexpr (std::same_as<E, ToggleMethod>) return "enum ToggleMethod";
    else if constexpr (std::same_as<E, FullHalfMethod>) return "enum FullHalfMethod";
    else if constexpr (std::same_as<E, PunctuationMode>) return "enum PunctuationMode";
    else if constexpr (std::same_as<E, MixedModePrimary>) return "enum MixedModePrimary";
    else if constexpr (std::same_as<E, WubiVersion>) return "enum WubiVersion";
    else if constexpr (std::same_as<E, FrequencyOrder>) return "enum FrequencyOrder";
    else if constexpr (std::same_as<E, SortMode>) return "enum SortMode";
    else return "enum FuzzyType";
}

template <class R>
std::size_t field_count() {
    std::size_t n = 0;
    R r{};
    Record<R>::fields(r, [&](std::string_view, auto&) { ++n; });
    return n;
}

// ---- reading ----------------------------------------------------------------------------------

std::string join_path(std::string_view path, std::string_view key) {
    if (path.empty()) return std::string(key);
    std::string out(path);
    out.push_back('.');
    out += key;
    return out;
}

std::string at_path(std::string_view path, std::string_view text) {
    if (path.empty()) return std::string(text);
    std::string out(path);
    out += ": ";
    out += text;
    return out;
}

std::string invalid_type(std::string_view path, const Value& v, std::string_view expected) {
    std::string text = "invalid type: ";
    text += json::type_name(v);
    text += ", expected ";
    text += expected;
    return at_path(path, text);
}

template <class T>
Result<void> read_value(const Value& v, T& out, const std::string& path);

template <class E>
Result<void> read_enum(const Value& v, E& out, const std::string& path) {
    const std::string* name = nullptr;
    if (v.is_string()) {
        name = &v.get_ref<const std::string&>();
    } else if (v.is_object() && v.size() == 1) {
        // The unit-variant object form {"Name": null}; the writer never produces it.
        auto it = v.begin();
        if (!it.value().is_null()) return fail(invalid_type(path, it.value(), "unit variant"));
        name = &it.key();
    } else {
        return fail(invalid_type(path, v, enum_name<E>()));
    }
    if (auto e = variant_from_name<E>(*name)) {
        out = *e;
        return {};
    }
    std::string text = "unknown variant `" + *name + "`, expected one of ";
    bool first = true;
    for (auto n : variant_names<E>()) {
        if (!first) text += ", ";
        first = false;
        text += "`";
        text += n;
        text += "`";
    }
    return fail(at_path(path, text));
}

template <class R>
Result<void> read_record(const Value& v, R& out, const std::string& path) {
    const std::size_t count = field_count<R>();
    Result<void> res{};
    if (v.is_object()) {
        std::string_view missing;
        Record<R>::fields(out, [&](std::string_view key, auto& field) {
            if (!res) return;
            auto it = v.find(std::string(key));
            if (it == v.end()) {
                if (Record<R>::required && missing.empty()) missing = key;
                return;
            }
            res = read_value(*it, field, join_path(path, key));
        });
        if (!res) return res;
        if (!missing.empty()) return fail(at_path(path, "missing field `" + std::string(missing) + "`"));
        return {};
    }
    if (v.is_array()) {
        const auto& elems = v.get_ref<const Value::array_t&>();
        const bool short_required = Record<R>::required && elems.size() < count;
        if (elems.size() > count || short_required) {
            return fail(at_path(path, "invalid length " + std::to_string(elems.size()) + ", expected " +
                                          std::string(Record<R>::name) + " with " + std::to_string(count) +
                                          " elements"));
        }
        std::size_t i = 0;
        Record<R>::fields(out, [&](std::string_view key, auto& field) {
            if (res && i < elems.size()) res = read_value(elems[i], field, join_path(path, key));
            ++i;
        });
        return res;
    }
    return fail(invalid_type(path, v, Record<R>::name));
}

template <class T>
Result<void> assign(Result<T> r, T& out) {
    if (!r) return fail(r.error());
    out = std::move(*r);
    return {};
}

template <class T>
Result<void> read_value(const Value& v, T& out, const std::string& path) {
    if constexpr (std::same_as<T, bool>) {
        return assign(json::get_bool(v, path), out);
    } else if constexpr (std::same_as<T, std::int32_t>) {
        return assign(json::get_i32(v, path), out);
    } else if constexpr (std::same_as<T, std::uint32_t>) {
        return assign(json::get_u32(v, path), out);
    } else if constexpr (std::same_as<T, std::uint64_t>) {
        return assign(json::get_u64(v, path), out);
    } else if constexpr (std::same_as<T, double>) {
        return assign(json::get_f64(v, path), out);
    } else if constexpr (std::same_as<T, std::string>) {
        return assign(json::get_string(v, path), out);
    } else if constexpr (std::is_enum_v<T>) {
        return read_enum(v, out, path);
    } else if constexpr (IsOptional<T>::value) {
        if (v.is_null()) {
            out.reset();
            return {};
        }
        typename T::value_type inner{};
        if (auto r = read_value(v, inner, path); !r) return r;
        out = std::move(inner);
        return {};
    } else if constexpr (IsVector<T>::value) {
        if (!v.is_array()) return fail(invalid_type(path, v, "a sequence"));
        T items;
        items.reserve(v.size());
        std::size_t i = 0;
        for (const Value& e : v) {
            typename T::value_type item{};
            if (auto r = read_value(e, item, path + "[" + std::to_string(i) + "]"); !r) return r;
            items.push_back(std::move(item));
            ++i;
        }
        out = std::move(items);
        return {};
    } else {
        static_assert(IsRecord<T>);
        return read_record(v, out, path);
    }
}

// ---- writing ----------------------------------------------------------------------------------

// The default of a float64 key of record R: what is written in place of a value that has no
// JSON form.
template <class R>
double default_double(std::string_view key) {
    static const R defaults{};
    double out = 0.0;
    Record<R>::fields(defaults, [&](std::string_view k, const auto& field) {
        if constexpr (std::same_as<std::decay_t<decltype(field)>, double>) {
            if (k == key) out = field;
        }
    });
    return out;
}

template <class T>
void write_value(json::Writer& w, const T& v);

template <class R>
void write_record(json::Writer& w, const R& r) {
    w.begin_object();
    Record<R>::fields(r, [&](std::string_view key, const auto& field) {
        w.key(key);
        if constexpr (std::same_as<std::decay_t<decltype(field)>, double>) {
            if (!std::isfinite(field)) {
                double d = default_double<R>(key);
                log_line("[CONFIG] ", "配置项 " + std::string(key) + " 的值 " + json::format_double(field) +
                                          " 不是有限数，写入默认值 " + json::format_double(d));
                w.number(d);
                return;
            }
        }
        write_value(w, field);
    });
    w.end_object();
}

template <class T>
void write_value(json::Writer& w, const T& v) {
    if constexpr (std::same_as<T, bool>) {
        w.boolean(v);
    } else if constexpr (std::same_as<T, std::int32_t>) {
        w.integer(v);
    } else if constexpr (std::same_as<T, std::uint32_t> || std::same_as<T, std::uint64_t>) {
        w.unsigned_integer(v);
    } else if constexpr (std::same_as<T, double>) {
        w.number(v);
    } else if constexpr (std::same_as<T, std::string>) {
        w.string(v);
    } else if constexpr (std::is_enum_v<T>) {
        w.string(variant_name(v));
    } else if constexpr (IsOptional<T>::value) {
        if (v) write_value(w, *v);
        else w.null();
    } else if constexpr (IsVector<T>::value) {
        w.begin_array();
        for (const auto& e : v) write_value(w, e);
        w.end_array();
    } else {
        static_assert(IsRecord<T>);
        write_record(w, v);
    }
}

// ---- value tree -------------------------------------------------------------------------------

template <class T>
Value to_tree(const T& v);

template <class R>
Value record_tree(const R& r) {
    Value obj = Value::object();
    Record<R>::fields(r, [&](std::string_view key, const auto& field) {
        if constexpr (std::same_as<std::decay_t<decltype(field)>, double>) {
            // The tree holds what the file would hold.
            obj[std::string(key)] = std::isfinite(field) ? field : default_double<R>(key);
        } else {
            obj[std::string(key)] = to_tree(field);
        }
    });
    return obj;
}

template <class T>
Value to_tree(const T& v) {
    if constexpr (std::same_as<T, bool> || std::same_as<T, std::int32_t> || std::same_as<T, std::uint32_t> ||
                  std::same_as<T, std::uint64_t> || std::same_as<T, double> || std::same_as<T, std::string>) {
        return Value(v);
    } else if constexpr (std::is_enum_v<T>) {
        return Value(std::string(variant_name(v)));
    } else if constexpr (IsOptional<T>::value) {
        return v ? to_tree(*v) : Value(nullptr);
    } else if constexpr (IsVector<T>::value) {
        Value arr = Value::array();
        for (const auto& e : v) arr.push_back(to_tree(e));
        return arr;
    } else {
        static_assert(IsRecord<T>);
        return record_tree(v);
    }
}

}  // namespace

Result<EngineConfig> deserialize_engine_config(std::string_view bytes) {
    // The strict reader refuses duplicate keys, text after the value, ill-formed UTF-8 and
    // nesting past its depth limit, so a file nested a million levels deep is refused
    // instead of overflowing the stack at every start.
    auto tree = json::parse_strict(bytes);
    if (!tree) return fail(tree.error());
    EngineConfig config = default_engine_config();
    if (!tree->is_object() && !tree->is_array()) {
        return fail(invalid_type("", *tree, Record<EngineConfig>::name));
    }
    if (auto r = read_record(*tree, config, ""); !r) return fail(r.error());
    return config;
}

Result<void> serialize_engine_config(const EngineConfig& config, json::Writer& writer) {
    try {
        write_record(writer, config);
    } catch (const std::exception& e) {
        return fail(std::string("无法写出配置：") + e.what());
    }
    return {};
}

std::string engine_config_pretty_text(const EngineConfig& config) {
    json::Writer writer(json::Layout::Pretty);
    write_record(writer, config);
    return writer.take();
}

Result<json::Value> config_to_value(const EngineConfig& config) {
    try {
        return record_tree(config);
    } catch (const std::exception& e) {
        return fail(std::string("无法生成配置的值树：") + e.what());
    }
}

}  // namespace zelm
