/*
 * Keeps one store for the whole process, and parses and escapes text for the subcommands.
 * open_usage_store fills the holder and usage_store dereferences it, so a successful open must
 * come first.
 */
#include "sync_support.h"

#include <charconv>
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
    // Assigned only after a successful open, so a failure leaves the holder as it was.
    opened() = std::make_unique<DictStorage>(std::move(*store));
    return {};
}

DictStorage& usage_store() { return *opened(); }

Result<std::optional<unsigned>> timeout_option(const Context& ctx) {
    const std::string* secs = ctx.option("timeout");
    if (secs == nullptr) return std::optional<unsigned>{};
    unsigned value = 0;
    auto [end, ec] = std::from_chars(secs->data(), secs->data() + secs->size(), value);
    // The end check refuses trailing text: 90s parses as 90 but stops at the s. 0 and 86401 fail
    // the range.
    if (ec != std::errc() || end != secs->data() + secs->size() || value == 0 || value > 86400) {
        return fail("--timeout takes whole seconds from 1 to 86400");
    }
    return value;
}

std::string printable_field(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            // Doubled so that a backslash followed by t in the text stays distinct from an escaped
            // TAB.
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
