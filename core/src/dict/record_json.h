#pragma once
// What the stored JSON records have in common. A record is written as a compact object
// with its fields in a fixed order; it is read back from an object (keys in any order,
// unknown keys skipped, every field required) or from an array that holds exactly the
// fields in that order. Repeated keys, wrong JSON types and numbers outside a field's
// type (negative, fractional, too large) make the value unreadable.
#include <span>
#include <string_view>
#include <vector>

#include "json/reader.h"
#include "util/result.h"

namespace zelm::record_json {

// The JSON values of the named fields of one record, in the order of `names`.
Result<std::vector<const json::Value*>> fields(const json::Value& v, std::string_view record,
                                               std::span<const std::string_view> names);

// For records with fields that may be left out.
struct FieldName {
    std::string_view name;
    bool optional = false;
};

// As above; an optional field that the object leaves out gives nullptr. The array form
// may end early only where every field after its end is optional.
Result<std::vector<const json::Value*>> fields(const json::Value& v, std::string_view record,
                                               std::span<const FieldName> names);

// Parses stored bytes strictly; an empty value is an error too.
Result<json::Value> parse(std::string_view bytes, std::string_view record);

// Reads a whole JSON array of records with `read_one`; one bad element fails it all.
template <class T, class F>
Result<std::vector<T>> read_list(std::string_view bytes, std::string_view record, F&& read_one) {
    auto v = parse(bytes, record);
    if (!v) return fail(v.error());
    if (!v->is_array()) return fail(std::string(record) + " 列表不是 JSON 数组");
    std::vector<T> out;
    out.reserve(v->size());
    for (const json::Value& item : *v) {
        auto r = read_one(item);
        if (!r) return fail(r.error());
        out.push_back(std::move(*r));
    }
    return out;
}

}  // namespace zelm::record_json
