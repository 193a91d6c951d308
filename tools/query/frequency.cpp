// zelm-query frequency: each input word with its static frequency in the store given by
// --store DIR (nothing after the TAB when the store has none).
// zelm-query frequency-install: installs the built-in word-frequency list into that store
// once, as the server's frequency-upgrade thread does; prints what happened.
#include <cstdio>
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

int install(Context&) {
    auto result = install_frequency_source(*opened_store());
    if (!result) {
        std::fprintf(stderr, "zelm-query: %s\n", result.error().c_str());
        return 1;
    }
    std::printf("%s\n", *result ? "installed" : "already installed");
    return 0;
}

const bool registered_install = register_subcommand({
    .name = "frequency-install",
    .help = "no input: installs the built-in word-frequency list into the store once (--store DIR)",
    .options = {},
    .prepare = prepare,
    .answer = nullptr,
    .run = install,
});

}  // namespace
}  // namespace zelm::query
