#include "dict/record_json.h"

#include <string>

namespace zelm::record_json {

Result<std::vector<const json::Value*>> fields(const json::Value& v, std::string_view record,
                                               std::span<const std::string_view> names) {
    std::vector<const json::Value*> out;
    out.reserve(names.size());
    if (v.is_object()) {
        for (std::string_view name : names) {
            auto it = v.find(std::string(name));
            if (it == v.end()) return fail(std::string(record) + " 缺少字段 " + std::string(name));
            out.push_back(&*it);
        }
        return out;
    }
    if (v.is_array()) {
        if (v.size() != names.size()) {
            return fail(std::string(record) + " 的数组形式应有 " + std::to_string(names.size()) + " 个元素，实有 " +
                        std::to_string(v.size()) + " 个");
        }
        for (const json::Value& item : v) out.push_back(&item);
        return out;
    }
    return fail(std::string(record) + " 应是 JSON 对象或数组，实为 " + std::string(json::type_name(v)));
}

Result<json::Value> parse(std::string_view bytes, std::string_view record) {
    auto v = json::parse_strict(bytes);
    if (!v) return fail(std::string(record) + " 不是有效的 JSON: " + v.error());
    return v;
}

}  // namespace zelm::record_json
