/*
 * Maps a parsed JSON value to a list of pointers, one for each field a record names, and reads
 * typed values through that list. Both fields() overloads go through pick_fields, and Record calls
 * fields() once in its constructor, so its readers work by index whether the input was an object
 * or an array. The readers share one error text: once it is set, value() gives nullptr and later
 * reads leave their targets alone. The pointers lead into the caller's JSON value, which must
 * outlive them.
 */
#include "dict/record_json.h"

#include <cmath>
#include <limits>
#include <string>

namespace zelm::record_json {

namespace {

// `name_of(i)` and `optional(i)` describe field i of `count`.
template <class NameOf, class Optional>
Result<std::vector<const json::Value*>> pick_fields(const json::Value& v, std::string_view record, std::size_t count,
                                                    NameOf name_of, Optional optional) {
    std::vector<const json::Value*> out;
    out.reserve(count);
    if (v.is_object()) {
        for (std::size_t i = 0; i < count; ++i) {
            auto it = v.find(std::string(name_of(i)));
            if (it != v.end()) {
                // A key that is present with a JSON null still gives a pointer here, so null does
                // not count as left out.
                out.push_back(&*it);
            } else if (optional(i)) {
                out.push_back(nullptr);
            } else {
                return fail(std::string(record) + " 缺少字段 " + std::string(name_of(i)));
            }
        }
        return out;
    }
    if (v.is_array()) {
        // Only optional fields at the tail lower the minimum: of four fields with the second and
        // fourth optional, least stops at 3, so arrays of 3 or 4 elements pass.
        std::size_t least = count;
        while (least > 0 && optional(least - 1)) --least;
        if (v.size() < least || v.size() > count) {
            const std::string wanted =
                least == count ? std::to_string(count) : std::to_string(least) + " 到 " + std::to_string(count);
            return fail(std::string(record) + " 的数组形式应有 " + wanted + " 个元素，实有 " +
                        std::to_string(v.size()) + " 个");
        }
        for (const json::Value& item : v) out.push_back(&item);
        // Pads a short array with nullptr so that index i is valid for every named field.
        out.resize(count, nullptr);
        return out;
    }
    return fail(std::string(record) + " 应是 JSON 对象或数组，实为 " + std::string(json::type_name(v)));
}

}  // namespace

Result<std::vector<const json::Value*>> fields(const json::Value& v, std::string_view record,
                                               std::span<const std::string_view> names) {
    // With no field optional, least stays equal to count, so an array must have exactly that
    // length.
    return pick_fields(
        v, record, names.size(), [&](std::size_t i) { return names[i]; }, [](std::size_t) { return false; });
}

Result<std::vector<const json::Value*>> fields(const json::Value& v, std::string_view record,
                                               std::span<const FieldName> names) {
    return pick_fields(
        v, record, names.size(), [&](std::size_t i) { return names[i].name; },
        [&](std::size_t i) { return names[i].optional; });
}

Record::Record(const json::Value& v, std::string path, std::string_view record, std::span<const FieldName> names)
    : path_(std::move(path)) {
    names_.reserve(names.size());
    // Only views are kept, so the characters of the names must outlive the Record.
    for (const FieldName& n : names) names_.push_back(n.name);
    auto f = fields(v, record, names);
    if (!f) {
        error_ = path_.empty() ? f.error() : path_ + "：" + f.error();
        values_.assign(names.size(), nullptr);
        return;
    }
    values_ = std::move(*f);
}

std::string Record::path_of(std::size_t i) const {
    return path_.empty() ? std::string(names_[i]) : path_ + "." + std::string(names_[i]);
}

void Record::text(std::size_t i, std::string& out) {
    if (const json::Value* v = value(i)) take(json::get_string(*v, path_of(i)), out);
}

void Record::u16(std::size_t i, std::uint16_t& out) {
    if (const json::Value* v = value(i)) take(json::get_u16(*v, path_of(i)), out);
}

void Record::u32(std::size_t i, std::uint32_t& out) {
    if (const json::Value* v = value(i)) take(json::get_u32(*v, path_of(i)), out);
}

void Record::u64(std::size_t i, std::uint64_t& out) {
    if (const json::Value* v = value(i)) take(json::get_u64(*v, path_of(i)), out);
}

void Record::f32(std::size_t i, float& out) {
    const json::Value* v = value(i);
    if (v == nullptr) return;
    double d = 0;
    if (!take(json::get_f64(*v, path_of(i)), d)) return;
    // Converting a double beyond float's range is undefined, so the rounding is done here:
    // up to half a step (2^103) past the largest float rounds down to it, further is infinite.
    constexpr double largest = std::numeric_limits<float>::max();
    // The largest float is 2^128 - 2^104, so the limit is 2^128 - 2^103, which a double holds
    // exactly. The strict comparison sends that midpoint itself to infinity, as rounding ties to
    // even does; 1e39 is well past it. Infinities and NaN skip this branch, since the plain cast
    // is defined for them.
    const double magnitude = std::fabs(d);
    if (std::isfinite(d) && magnitude > largest) {
        const float rounded = magnitude < largest + std::ldexp(1.0, 103) ? std::numeric_limits<float>::max()
                                                                          : std::numeric_limits<float>::infinity();
        out = d < 0 ? -rounded : rounded;
        return;
    }
    out = static_cast<float>(d);
}

void Record::boolean(std::size_t i, bool& out) {
    if (const json::Value* v = value(i)) take(json::get_bool(*v, path_of(i)), out);
}

// Pointers that fields() takes from the returned value last only as long as the caller keeps it.
Result<json::Value> parse(std::string_view bytes, std::string_view record) {
    auto v = json::parse_strict(bytes);
    if (!v) return fail(std::string(record) + " 不是有效的 JSON: " + v.error());
    return v;
}

}  // namespace zelm::record_json
