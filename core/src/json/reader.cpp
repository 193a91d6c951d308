#include "json/reader.h"

#include <cstddef>
#include <iterator>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "json/sax_input.h"
#include "json/writer.h"
#include "util/utf8.h"

namespace zelm::json {
namespace {

// Start of the JSON string whose closing quotation mark is at `close`: inside a string
// every quotation mark is escaped, so the opening one is the nearest quotation mark before
// it that an even number of backslashes precedes.
std::size_t string_start(std::string_view text, std::size_t close) {
    for (std::size_t j = close; j-- > 0;) {
        if (text[j] != '"') continue;
        std::size_t backslashes = 0;
        while (backslashes < j && text[j - 1 - backslashes] == '\\') ++backslashes;
        if (backslashes % 2 == 0) return j;
    }
    return close;
}

class TreeBuilder {
public:
    TreeBuilder(std::string_view text, const char** high, std::size_t max_depth)
        : text_(text), high_(high), max_depth_(max_depth) {}

    bool null() { return put(Value(nullptr)); }
    bool boolean(bool b) { return put(Value(b)); }
    bool number_integer(Value::number_integer_t v) { return put(Value(v)); }
    bool number_unsigned(Value::number_unsigned_t v) { return put(Value(v)); }
    bool number_float(Value::number_float_t v, const std::string&) { return put(Value(v)); }
    bool string(Value::string_t& s) { return put(Value(std::move(s))); }
    bool binary(Value::binary_t&) {
        // The JSON text form has no binary values; nlohmann only reports them for CBOR
        // and its kin.
        error_ = error_at(text_, consumed() - 1, "不支持二进制值");
        return false;
    }

    bool start_object(std::size_t) { return open(Value::object()); }
    bool start_array(std::size_t) { return open(Value::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(Value::string_t& k) {
        Value& obj = *stack_.back();
        auto& members = obj.get_ref<Value::object_t&>();
        auto [it, inserted] = members.try_emplace(k, nullptr);
        if (!inserted) {
            std::string detail = "键 ";
            append_escaped_string(detail, k);
            detail += " 重复出现";
            std::size_t close_quote = consumed() - 1;
            error_ = error_at(text_, string_start(text_, close_quote), detail);
            return false;
        }
        pending_ = &it->second;
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
        // `position` counts the bytes read, the offending one included (at the end of the
        // input it counts one past the end).
        error_index_ = position == 0 ? 0 : position - 1;
        error_ = error_at(text_, error_index_, library_detail(ex.what()));
        return false;
    }

    Value take_root() { return std::move(root_); }
    const std::string& error() const { return error_; }
    // Where the lexer's own error stands (the end of the input when the input ran out).
    std::size_t error_index() const { return error_index_; }

private:
    std::size_t consumed() const { return static_cast<std::size_t>(*high_ - text_.data()); }

    // Where the next value goes: the member named by the last key, the end of the open
    // array, or the root.
    Value* slot() {
        if (stack_.empty()) return &root_;
        Value& top = *stack_.back();
        if (top.is_array()) {
            auto& elems = top.get_ref<Value::array_t&>();
            elems.emplace_back();
            return &elems.back();
        }
        Value* p = pending_;
        pending_ = nullptr;
        return p;
    }

    bool put(Value v) {
        *slot() = std::move(v);
        return true;
    }

    bool open(Value container) {
        if (stack_.size() >= max_depth_) {
            std::string detail = "嵌套超过 ";
            detail += std::to_string(max_depth_);
            detail += " 层";
            error_ = error_at(text_, consumed() - 1, detail);
            return false;
        }
        Value* p = slot();
        *p = std::move(container);
        stack_.push_back(p);
        return true;
    }

    bool close() {
        stack_.pop_back();
        return true;
    }

    std::string_view text_;
    const char** high_;
    std::size_t max_depth_;
    Value root_;
    std::vector<Value*> stack_;
    Value* pending_ = nullptr;
    std::string error_;
    std::size_t error_index_ = 0;
};

std::string range_error(std::string_view what, const Value& v, std::string_view type) {
    std::string out(what);
    out += "：";
    out += v.dump();  // a number: nothing to escape
    out += " 超出 ";
    out += type;
    out += " 的范围";
    return out;
}

std::string type_error(std::string_view what, const Value& v, std::string_view wanted) {
    std::string out(what);
    out += "：须为";
    out += wanted;
    out += "，实为 ";
    out += type_name(v);
    if (v.is_primitive()) {
        out += " ";
        out += utf8::cut_to_bytes(v.dump(-1, ' ', false, Value::error_handler_t::replace), 64);
    }
    return out;
}

// Reads an integer value into [lo, hi]; `label` names the type in error texts.
template <typename T>
Result<T> get_integer(const Value& v, std::string_view what, std::string_view label) {
    if (!v.is_number_integer()) {
        std::string wanted = " ";
        wanted += label;
        wanted += " 整数";
        return fail(type_error(what, v, wanted));
    }
    constexpr auto lo = std::numeric_limits<T>::min();
    constexpr auto hi = std::numeric_limits<T>::max();
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(hi)) return fail(range_error(what, v, label));
        return static_cast<T>(u);
    }
    auto i = v.get<std::int64_t>();
    if constexpr (std::numeric_limits<T>::is_signed) {
        if (i < static_cast<std::int64_t>(lo) || i > static_cast<std::int64_t>(hi)) {
            return fail(range_error(what, v, label));
        }
    } else {
        if (i < 0 || static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(hi)) {
            return fail(range_error(what, v, label));
        }
    }
    return static_cast<T>(i);
}

}  // namespace

Result<Value> parse_strict(std::string_view text, std::size_t max_depth) {
    // A byte-order mark is taken off by whoever reads the file; nlohmann would skip one
    // silently, which would let a second one through.
    if (text.starts_with("\xEF\xBB\xBF")) return fail(error_at(text, 0, "不接受字节顺序标记（BOM）"));
    const char* high = text.data();
    TreeBuilder builder(text, &high, max_depth);
    const std::size_t cut = nul_cut(text);
    try {
        CountingIterator first(text.data(), &high);
        CountingIterator last(text.data() + cut, &high);
        bool ok = Value::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json,
                                   /*strict=*/true, /*ignore_comments=*/false);
        // A text that reads well up to a NUL, or runs out right there, fails at the NUL.
        if (cut < text.size() && (ok || builder.error_index() >= cut)) return fail(error_at(text, cut, NUL_DETAIL));
        if (!ok) {
            if (!builder.error().empty()) return fail(builder.error());
            return fail(error_at(text, static_cast<std::size_t>(high - text.data()), "无法解析"));
        }
    } catch (const std::bad_alloc&) {
        return fail("JSON 过大，内存不足");
    } catch (const std::exception& e) {
        return fail(std::string("JSON 无法解析：") + library_detail(e.what()));
    }
    return builder.take_root();
}

std::string_view type_name(const Value& v) {
    switch (v.type()) {
        case Value::value_t::null: return "null";
        case Value::value_t::boolean: return "boolean";
        case Value::value_t::number_integer:
        case Value::value_t::number_unsigned: return "integer";
        case Value::value_t::number_float: return "float";
        case Value::value_t::string: return "string";
        case Value::value_t::array: return "array";
        case Value::value_t::object: return "object";
        case Value::value_t::binary: return "binary";
        case Value::value_t::discarded: return "discarded";
    }
    return "unknown";
}

Result<bool> get_bool(const Value& v, std::string_view what) {
    if (!v.is_boolean()) return fail(type_error(what, v, " true 或 false"));
    return v.get<bool>();
}

Result<std::int32_t> get_i32(const Value& v, std::string_view what) {
    return get_integer<std::int32_t>(v, what, "int32");
}

Result<std::int64_t> get_i64(const Value& v, std::string_view what) {
    return get_integer<std::int64_t>(v, what, "int64");
}

Result<std::uint16_t> get_u16(const Value& v, std::string_view what) {
    return get_integer<std::uint16_t>(v, what, "u16");
}

Result<std::uint32_t> get_u32(const Value& v, std::string_view what) {
    return get_integer<std::uint32_t>(v, what, "u32");
}

Result<std::uint64_t> get_u64(const Value& v, std::string_view what) {
    return get_integer<std::uint64_t>(v, what, "u64");
}

Result<double> get_f64(const Value& v, std::string_view what) {
    if (!v.is_number()) return fail(type_error(what, v, "数字"));
    return v.get<double>();
}

Result<std::string> get_string(const Value& v, std::string_view what) {
    if (!v.is_string()) return fail(type_error(what, v, "字符串"));
    return v.get<std::string>();
}

}  // namespace zelm::json
