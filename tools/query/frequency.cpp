// zelm-query frequency: each input word with its static frequency in the store given by
// --store DIR (nothing after the TAB when the store has none).
#include <memory>
#include <string>

#include "dict/frequency.h"
#include "dict/storage.h"
#include "query.h"

namespace zelm::query {
namespace {

std::unique_ptr<DictStorage>& opened_store() {
    static std::unique_ptr<DictStorage> store;
    return store;
}

Result<void> prepare(Context& ctx) {
    if (!ctx.store) return fail("needs --store DIR");
    auto store = open_storage(*ctx.store);
    if (!store) return fail(store.error());
    opened_store() = std::make_unique<DictStorage>(std::move(*store));
    return {};
}

std::vector<std::string> answer(Context&, const std::string& word) {
    auto freq = get_frequency(*opened_store(), word);
    if (!freq) return {};
    return {std::to_string(*freq)};
}

const bool registered = register_subcommand({
    .name = "frequency",
    .help = "each input a word: its static frequency in the store (--store DIR)",
    .options = {},
    .prepare = prepare,
    .answer = answer,
    .run = nullptr,
});

}  // namespace
}  // namespace zelm::query
