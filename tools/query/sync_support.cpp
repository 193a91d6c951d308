#include "sync_support.h"

#include <memory>

namespace zelm::query {
namespace {

std::unique_ptr<DictStorage>& opened() {
    static std::unique_ptr<DictStorage> store;
    return store;
}

}  // namespace

Result<void> open_usage_store(Context& ctx) {
    if (!ctx.store) return fail("needs --store DIR");
    auto store = open_storage(*ctx.store);
    if (!store) return fail(store.error());
    opened() = std::make_unique<DictStorage>(std::move(*store));
    return {};
}

DictStorage& usage_store() { return *opened(); }

std::string printable_field(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

}  // namespace zelm::query
