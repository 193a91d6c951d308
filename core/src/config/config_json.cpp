#include "config/config_json.h"

#include <cmath>
#include <concepts>
#include <expected>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include "config/document.h"
#include "json/reader.h"
#include "json/sax_input.h"
#include "util/log.h"
#include "util/utf8.h"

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

// ---- reading ----------------------------------------------------------------------------------
//
// The readers walk the document in text order, so the first problem in the file is the one
// reported: a key a record knows given twice fails at once, before its value is read; a key
// it does not know is skipped with its value, repeated or not; the first value that fails
// ends the reading; a missing required field is noticed at the closing brace.

using config_document::Node;

// How a reading stops short: with an error text, or at the place where the text itself
// broke off (the syntax error is then the problem to report).
struct Stop {
    bool incomplete = false;
    std::string text;
};
using Step = std::expected<void, Stop>;

struct Reader {
    std::string_view source;

    std::unexpected<Stop> error(std::size_t at, std::string_view path, std::string_view detail) const {
        std::string text;
        if (!path.empty()) {
            text += path;
            text += ": ";
        }
        text += detail;
        return std::unexpected(Stop{false, json::error_at(source, at, text)});
    }
};

std::unexpected<Stop> incomplete() { return std::unexpected(Stop{true, {}}); }

std::string join_path(std::string_view path, std::string_view key) {
    if (path.empty()) return std::string(key);
    std::string out(path);
    out.push_back('.');
    out += key;
    return out;
}

// The value as an error text names it: "integer `5`", "string \"x\"", "map", ...
std::string describe(const Node& n) {
    switch (n.kind) {
        case Node::Kind::Null: return "null";
        case Node::Kind::Boolean: return n.boolean ? "boolean `true`" : "boolean `false`";
        case Node::Kind::Integer: return "integer `" + std::to_string(n.integer) + "`";
        case Node::Kind::Unsigned: return "integer `" + std::to_string(n.unsigned_value) + "`";
        case Node::Kind::Float: return "floating point `" + json::format_double(n.number) + "`";
        case Node::Kind::String: {
            // A long text is cut: the log line only has to show which value it was.
            std::string out = "string ";
            json::append_escaped_string(out, utf8::cut_to_bytes(n.text(), 64));
            if (n.text().size() > 64) out.insert(out.size() - 1, "…");
            return out;
        }
        case Node::Kind::Array: return "sequence";
        case Node::Kind::Object: return "map";
    }
    return "value";
}

std::unexpected<Stop> invalid_type(const Reader& rd, const Node& n, std::string_view path,
                                   std::string_view expected) {
    return rd.error(n.end, path, "invalid type: " + describe(n) + ", expected " + std::string(expected));
}

std::unexpected<Stop> invalid_value(const Reader& rd, const Node& n, std::string_view path,
                                    std::string_view expected) {
    return rd.error(n.end, path, "invalid value: " + describe(n) + ", expected " + std::string(expected));
}

// A whole number into [lo, hi] of T; `label` is the type's name in error texts ("i32", "u32",
// "u64"). Fractions and exponents are refused as a type, whole numbers out of range as a
// value.
template <class T>
std::expected<T, Stop> read_integer(const Reader& rd, const Node& n, std::string_view path, std::string_view label) {
    constexpr auto lo = std::numeric_limits<T>::min();
    constexpr auto hi = std::numeric_limits<T>::max();
    if (n.kind == Node::Kind::Unsigned) {
        if (n.unsigned_value > static_cast<std::uint64_t>(hi)) return invalid_value(rd, n, path, label);
        return static_cast<T>(n.unsigned_value);
    }
    if (n.kind == Node::Kind::Integer) {
        const std::int64_t v = n.integer;
        bool in_range;
        if constexpr (std::numeric_limits<T>::is_signed) {
            in_range = v >= static_cast<std::int64_t>(lo) && v <= static_cast<std::int64_t>(hi);
        } else {
            in_range = v >= 0 && static_cast<std::uint64_t>(v) <= static_cast<std::uint64_t>(hi);
        }
        if (!in_range) return invalid_value(rd, n, path, label);
        return static_cast<T>(v);
    }
    return invalid_type(rd, n, path, label);
}

template <class T>
Step read_value(const Reader& rd, const Node& n, T& out, const std::string& path);

template <class E>
Step read_enum(const Reader& rd, const Node& n, E& out, const std::string& path) {
    const std::string* name = nullptr;
    std::size_t name_end = n.end;
    const Node* unit = nullptr;
    if (n.kind == Node::Kind::String) {
        name = &n.text();
    } else if (n.kind == Node::Kind::Object && !n.members().empty()) {
        // The one-key object form {"Name": null}; the writer never produces it.
        name = &n.members().front().key;
        name_end = n.members().front().key_end;
        unit = &n.members().front().value;
    } else if (n.kind == Node::Kind::Object && !n.complete) {
        return incomplete();
    } else {
        return invalid_type(rd, n, path, enum_name<E>());
    }
    auto e = variant_from_name<E>(*name);
    if (!e) {
        std::string text = "unknown variant `" + *name + "`, expected one of ";
        bool first = true;
        for (auto v : variant_names<E>()) {
            if (!first) text += ", ";
            first = false;
            text += "`";
            text += v;
            text += "`";
        }
        return rd.error(name_end, path, text);
    }
    if (unit) {
        if (!unit->complete) return incomplete();
        if (unit->kind != Node::Kind::Null) return invalid_type(rd, *unit, path, "unit");
        if (n.members().size() > 1) {
            return rd.error(n.members()[1].key_end, path, "invalid length " + std::to_string(n.members().size()) +
                                                            ", expected a map with the variant name as its one key");
        }
        if (!n.complete) return incomplete();
    }
    out = *e;
    return {};
}

// The field names of R in declaration order.
template <class R>
const std::vector<std::string_view>& field_names() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> out;
        R r{};
        Record<R>::fields(r, [&](std::string_view key, auto&) { out.push_back(key); });
        return out;
    }();
    return names;
}

// The field's number in declaration order, or the field count for a key the record does not
// know. The keys of config.json itself go through engine_config_field_index.
template <class R>
std::size_t field_index(std::string_view key) {
    if constexpr (std::same_as<R, EngineConfig>) {
        return engine_config_field_index(key);
    } else {
        const auto& names = field_names<R>();
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == key) return i;
        }
        return names.size();
    }
}

template <class R>
Step read_field(const Reader& rd, const Node& n, R& out, std::size_t index, const std::string& path) {
    Step res{};
    std::size_t i = 0;
    Record<R>::fields(out, [&](std::string_view key, auto& field) {
        if (i++ == index) res = read_value(rd, n, field, join_path(path, key));
    });
    return res;
}

template <class R>
Step read_record(const Reader& rd, const Node& n, R& out, const std::string& path) {
    const std::size_t count = field_names<R>().size();
    if (n.kind == Node::Kind::Object) {
        std::vector<bool> seen(count, false);
        for (const auto& m : n.members()) {
            const std::size_t index = field_index<R>(m.key);
            if (index >= count) continue;
            if (seen[index]) return rd.error(m.key_end, path, "duplicate field `" + m.key + "`");
            seen[index] = true;
            if (auto r = read_field(rd, m.value, out, index, path); !r) return r;
        }
        if (!n.complete) return incomplete();
        if (Record<R>::required) {
            for (std::size_t i = 0; i < count; ++i) {
                if (!seen[i]) {
                    return rd.error(n.end, path, "missing field `" + std::string(field_names<R>()[i]) + "`");
                }
            }
        }
        return {};
    }
    if (n.kind == Node::Kind::Array) {
        const std::size_t present = n.elements().size();
        for (std::size_t i = 0; i < present && i < count; ++i) {
            if (auto r = read_field(rd, n.elements()[i], out, i, path); !r) return r;
        }
        if (present > count) return rd.error(n.elements()[count].end, path, "trailing characters");
        if (!n.complete) return incomplete();
        if (Record<R>::required && present < count) {
            return rd.error(n.end, path,
                            "invalid length " + std::to_string(present) + ", expected " +
                                std::string(Record<R>::name) + " with " + std::to_string(count) + " elements");
        }
        return {};
    }
    return invalid_type(rd, n, path, Record<R>::name);
}

template <class T>
Step take(std::expected<T, Stop> r, T& out) {
    if (!r) return std::unexpected(std::move(r.error()));
    out = std::move(*r);
    return {};
}

template <class T>
Step read_value(const Reader& rd, const Node& n, T& out, const std::string& path) {
    // A key whose value the text never gave: the break is the problem.
    if (!n.complete && n.kind != Node::Kind::Object && n.kind != Node::Kind::Array) return incomplete();
    if constexpr (std::same_as<T, bool>) {
        if (n.kind != Node::Kind::Boolean) return invalid_type(rd, n, path, "a boolean");
        out = n.boolean;
        return {};
    } else if constexpr (std::same_as<T, std::int32_t>) {
        return take(read_integer<std::int32_t>(rd, n, path, "i32"), out);
    } else if constexpr (std::same_as<T, std::uint32_t>) {
        return take(read_integer<std::uint32_t>(rd, n, path, "u32"), out);
    } else if constexpr (std::same_as<T, std::uint64_t>) {
        return take(read_integer<std::uint64_t>(rd, n, path, "u64"), out);
    } else if constexpr (std::same_as<T, double>) {
        // Any JSON number, whole ones included.
        if (n.kind == Node::Kind::Float) out = n.number;
        else if (n.kind == Node::Kind::Unsigned) out = static_cast<double>(n.unsigned_value);
        else if (n.kind == Node::Kind::Integer) out = static_cast<double>(n.integer);
        else return invalid_type(rd, n, path, "f64");
        return {};
    } else if constexpr (std::same_as<T, std::string>) {
        if (n.kind != Node::Kind::String) return invalid_type(rd, n, path, "a string");
        out = n.text();
        return {};
    } else if constexpr (std::is_enum_v<T>) {
        return read_enum(rd, n, out, path);
    } else if constexpr (IsOptional<T>::value) {
        if (n.kind == Node::Kind::Null) {
            out.reset();
            return {};
        }
        typename T::value_type inner{};
        if (auto r = read_value(rd, n, inner, path); !r) return r;
        out = std::move(inner);
        return {};
    } else if constexpr (IsVector<T>::value) {
        if (n.kind != Node::Kind::Array) {
            if (!n.complete) return incomplete();
            return invalid_type(rd, n, path, "a sequence");
        }
        T items;
        items.reserve(n.elements().size());
        for (std::size_t i = 0; i < n.elements().size(); ++i) {
            typename T::value_type item{};
            if (auto r = read_value(rd, n.elements()[i], item, path + "[" + std::to_string(i) + "]"); !r) return r;
            items.push_back(std::move(item));
        }
        if (!n.complete) return incomplete();
        out = std::move(items);
        return {};
    } else {
        static_assert(IsRecord<T>);
        return read_record(rd, n, out, path);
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
                // format_double would show the value as "null", which says nothing of what it was.
                const char* shown = std::isnan(field) ? "NaN" : (field > 0 ? "inf" : "-inf");
                log_line("[CONFIG] ", "配置项 " + std::string(key) + " 的值 " + shown + " 不是有限数，写入默认值 " +
                                          json::format_double(d));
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

// Writes the field at `path` inside `r`; false when no field has that path.
template <class R>
bool write_field_at(json::Writer& w, const R& r, std::string_view path) {
    const auto dot = path.find('.');
    const std::string_view head = path.substr(0, dot);
    const std::string_view rest = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
    bool found = false;
    Record<R>::fields(r, [&](std::string_view key, const auto& field) {
        if (found || key != head) return;
        using F = std::decay_t<decltype(field)>;
        if (dot == std::string_view::npos) {
            write_value(w, field);
            found = true;
        } else if constexpr (IsRecord<F>) {
            found = write_field_at(w, field, rest);
        }
    });
    return found;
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
    // The document keeps nesting within its depth limit, so a file nested a million levels
    // deep is refused instead of overflowing the stack at every start.
    const config_document::Document doc = config_document::parse(bytes);
    if (!doc.root) return fail(doc.syntax_error);
    const Reader rd{bytes};
    const Node& root = *doc.root;
    EngineConfig config = default_engine_config();
    Step r{};
    if (root.kind == Node::Kind::Object || root.kind == Node::Kind::Array) {
        r = read_record(rd, root, config, "");
    } else if (root.complete) {
        r = invalid_type(rd, root, "", Record<EngineConfig>::name);
    } else {
        r = incomplete();
    }
    if (!r) {
        // A problem found before the place where the text broke off comes first; reaching
        // that place means the break is the first problem.
        if (!r.error().incomplete) return fail(std::move(r.error().text));
        return fail(doc.syntax_error);
    }
    // Text after the value (or a break inside a value that was skipped).
    if (!doc.syntax_error.empty()) return fail(doc.syntax_error);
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

std::optional<std::string> engine_config_key_text(const EngineConfig& config, std::string_view path) {
    json::Writer writer(json::Layout::Compact);
    if (!write_field_at(writer, config, path)) return std::nullopt;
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
