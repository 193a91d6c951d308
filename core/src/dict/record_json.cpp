#include "dict/record_json.h"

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
        std::size_t least = count;
        while (least > 0 && optional(least - 1)) --least;
        if (v.size() < least || v.size() > count) {
            const std::string wanted =
                least == count ? std::to_string(count) : std::to_string(least) + " 到 " + std::to_string(count);
            return fail(std::string(record) + " 的数组形式应有 " + wanted + " 个元素，实有 " +
                        std::to_string(v.size()) + " 个");
        }
        for (const json::Value& item : v) out.push_back(&item);
        out.resize(count, nullptr);
        return out;
    }
    return fail(std::string(record) + " 应是 JSON 对象或数组，实为 " + std::string(json::type_name(v)));
}

}  // namespace

Result<std::vector<const json::Value*>> fields(const json::Value& v, std::string_view record,
                                               std::span<const std::string_view> names) {
    return pick_fields(
        v, record, names.size(), [&](std::size_t i) { return names[i]; }, [](std::size_t) { return false; });
}

Result<std::vector<const json::Value*>> fields(const json::Value& v, std::string_view record,
                                               std::span<const FieldName> names) {
    return pick_fields(
        v, record, names.size(), [&](std::size_t i) { return names[i].name; },
        [&](std::size_t i) { return names[i].optional; });
}

Result<json::Value> parse(std::string_view bytes, std::string_view record) {
    auto v = json::parse_strict(bytes);
    if (!v) return fail(std::string(record) + " 不是有效的 JSON: " + v.error());
    return v;
}

}  // namespace zelm::record_json
