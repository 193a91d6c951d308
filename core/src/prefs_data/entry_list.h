#pragma once
// The two forms of a file that holds a list of entries (the frequency backup, the cloud
// dictionary): a bare JSON array of entries, or a `Wrapper`, an object whose required
// member `entries` holds that array (other members ignored; the array form with the one
// element `entries` is accepted too).
#include <string>
#include <string_view>
#include <vector>

#include "dict/record_json.h"
#include "json/reader.h"
#include "util/result.h"

namespace zelm {

// Every element of `list` read with `read_one`; one bad element fails it all.
template <class T, class F>
Result<std::vector<T>> read_entry_array(const json::Value& list, std::string_view record, F&& read_one) {
    if (!list.is_array()) return fail(std::string(record) + " 列表应是 JSON 数组，实为 " + std::string(json::type_name(list)));
    std::vector<T> out;
    out.reserve(list.size());
    for (const json::Value& item : list) {
        auto r = read_one(item);
        if (!r) return fail(r.error());
        out.push_back(std::move(*r));
    }
    return out;
}

// Reads `text` as a bare array of entries and, when that fails, as a Wrapper. When both
// fail, the error is the Wrapper attempt's.
template <class T, class F>
Result<std::vector<T>> read_entry_list(std::string_view text, std::string_view record, F&& read_one) {
    auto v = json::parse_strict(text);
    if (!v) return fail(v.error());
    if (auto bare = read_entry_array<T>(*v, record, read_one)) return bare;
    static constexpr std::string_view WRAPPER_FIELDS[] = {"entries"};
    auto f = record_json::fields(*v, "Wrapper", WRAPPER_FIELDS);
    if (!f) return fail(f.error());
    return read_entry_array<T>(*(*f)[0], record, read_one);
}

}  // namespace zelm
