// zelm-query jianpin [--limit N]: each input typed initials ("zg"): the words that the
// abbreviation index of the store given by --store DIR offers, in the lookup's order.
// Read-only: a store whose index was never built (the engine builds it in the
// background) answers nothing.
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>

#include "dict/jianpin.h"
#include "dict/storage.h"
#include "query.h"

namespace zelm::query {
namespace {

// The engine's prefix path asks for this many.
constexpr std::size_t DEFAULT_LIMIT = 500;

std::unique_ptr<DictStorage>& opened_store() {
    static std::unique_ptr<DictStorage> store;
    return store;
}
std::size_t limit = DEFAULT_LIMIT;

Result<void> prepare(Context& ctx) {
    if (!ctx.store) return fail("needs --store DIR");
    if (const std::string* text = ctx.option("limit")) {
        auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), limit);
        if (ec != std::errc() || end != text->data() + text->size()) return fail("--limit needs a whole number");
    }
    auto store = open_storage(*ctx.store);
    if (!store) return fail(store.error());
    opened_store() = std::make_unique<DictStorage>(std::move(*store));
    if (!jianpin_index_exists(*opened_store())) std::fprintf(stderr, "zelm-query: the store has no abbreviation index yet\n");
    return {};
}

std::vector<std::string> answer(Context&, const std::string& initials) {
    std::vector<std::string> out;
    for (const auto& m : lookup_jianpin(*opened_store(), initials, limit)) out.push_back(m.text);
    return out;
}

const bool registered = register_subcommand({
    .name = "jianpin",
    .help = "each input typed initials: the abbreviation matches from the store (--store DIR), at most --limit (default 500)",
    .options = {"limit"},
    .prepare = prepare,
    .answer = answer,
    .run = nullptr,
});

}  // namespace
}  // namespace zelm::query
