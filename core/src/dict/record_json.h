#pragma once
// What the stored JSON records have in common. A record is written as a compact object
// with its fields in a fixed order; it is read back from an object (keys in any order,
// unknown keys skipped, every field required) or from an array that holds exactly the
// fields in that order. Repeated keys, wrong JSON types and numbers outside a field's
// type (negative, fractional, too large) make the value unreadable.
#include <optional>
#include <span>
#include <string>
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

// One record of a larger document read field by field. Each read stores into its target
// and stops at the first error, so a reader is a plain list of reads followed by one look
// at error(); a field left out keeps the target's default. Errors name the field by its
// place in the document ("latest.downloads.exe.size").
class Record {
public:
    // `path` is where the record stands ("" for the document itself).
    Record(const json::Value& v, std::string path, std::string_view record, std::span<const FieldName> names);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // The field's value; nullptr when it was left out (or after an error).
    const json::Value* value(std::size_t i) const { return ok() ? values_[i] : nullptr; }
    std::string path_of(std::size_t i) const;

    void text(std::size_t i, std::string& out);
    void u16(std::size_t i, std::uint16_t& out);
    void u32(std::size_t i, std::uint32_t& out);
    void u64(std::size_t i, std::uint64_t& out);
    // Any JSON number, whole ones too, to the nearest float (beyond its range: infinity).
    void f32(std::size_t i, float& out);
    void boolean(std::size_t i, bool& out);
    // A nested record read by `read_one(value, path)`, which answers Result<T>.
    template <class T, class F>
    void record(std::size_t i, T& out, F&& read_one) {
        if (const json::Value* v = value(i)) take(read_one(*v, path_of(i)), out);
    }
    // As record(), with null read as none.
    template <class T, class F>
    void nullable_record(std::size_t i, std::optional<T>& out, F&& read_one) {
        const json::Value* v = value(i);
        if (v == nullptr || v->is_null()) return;
        T item{};
        if (take(read_one(*v, path_of(i)), item)) out = std::move(item);
    }
    // A JSON array of records, each read by `read_one(value, path)`.
    template <class T, class F>
    void list(std::size_t i, std::vector<T>& out, F&& read_one) {
        const json::Value* v = value(i);
        if (v == nullptr) return;
        if (!v->is_array()) {
            error_ = path_of(i) + "：须为数组，实为 " + std::string(json::type_name(*v));
            return;
        }
        out.clear();
        out.reserve(v->size());
        for (std::size_t k = 0; k < v->size() && ok(); ++k) {
            T item{};
            if (take(read_one((*v)[k], path_of(i) + "[" + std::to_string(k) + "]"), item)) out.push_back(std::move(item));
        }
    }

private:
    template <class T>
    bool take(Result<T>&& r, T& out) {
        if (!r) {
            error_ = std::move(r.error());
            return false;
        }
        out = std::move(*r);
        return true;
    }

    std::string path_;
    std::vector<std::string_view> names_;
    std::vector<const json::Value*> values_;
    std::string error_;
};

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
