// zelm-query lookup-code-86, lookup-code-98, lookup-pinyin, lookup-pinyin-prefix: the
// candidate texts that the store given by --store DIR offers for each input, in the order
// the lookup gives them.
//   lookup-code-86 / lookup-code-98   each input a Wubi code (code-table lookup)
//   lookup-pinyin                     each input typed pinyin (characters of the reading,
//                                     then table words)
//   lookup-pinyin-prefix [--limit N]  each input typed pinyin: its prefix matches
#include <charconv>
#include <memory>
#include <string>

#include "dict/lookup.h"
#include "dict/reading_frequency.h"
#include "dict/storage.h"
#include "pinyin/reading.h"
#include "query.h"

namespace zelm::query {
namespace {

std::shared_ptr<DictStorage>& opened_store() {
    static std::shared_ptr<DictStorage> store;
    return store;
}

Result<void> open_store(Context& ctx) {
    if (!ctx.store) return fail("needs --store DIR");
    auto store = open_storage(*ctx.store);
    if (!store) return fail(store.error());
    opened_store() = std::make_shared<DictStorage>(std::move(*store));
    // As the engine does once it has its store: characters of a reading are weighed by
    // this store's static frequencies.
    set_char_frequency_store(opened_store());
    return {};
}

Result<std::size_t> limit_option(const Context& ctx, std::size_t fallback) {
    const std::string* text = ctx.option("limit");
    if (!text) return fallback;
    std::size_t value = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size()) return fail("--limit needs a whole number");
    return value;
}

template <class List>
std::vector<std::string> texts(const List& list) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const auto& item : list) out.push_back(item.text);
    return out;
}

std::vector<std::string> code_lookup(int edition, const std::string& code) {
    const DictStorage& s = *opened_store();
    return texts(lookup_code(s, s.wubi_table(edition), code, CandidateSource::code_table()));
}

constexpr std::size_t DEFAULT_PREFIX_LIMIT = 50;
std::size_t prefix_limit = DEFAULT_PREFIX_LIMIT;

const bool registered_86 = register_subcommand({
    .name = "lookup-code-86",
    .help = "each input a Wubi 86 code: its candidates from the store (--store DIR)",
    .options = {},
    .prepare = open_store,
    .answer = [](Context&, const std::string& code) { return code_lookup(86, code); },
    .run = nullptr,
});

const bool registered_98 = register_subcommand({
    .name = "lookup-code-98",
    .help = "each input a Wubi 98 code: its candidates from the store (--store DIR)",
    .options = {},
    .prepare = open_store,
    .answer = [](Context&, const std::string& code) { return code_lookup(98, code); },
    .run = nullptr,
});

const bool registered_pinyin = register_subcommand({
    .name = "lookup-pinyin",
    .help = "each input typed pinyin: its candidates from the store (--store DIR)",
    .options = {},
    .prepare = open_store,
    .answer = [](Context&, const std::string& input) {
        return texts(lookup_pinyin_with_tone(*opened_store(), input, false));
    },
    .run = nullptr,
});

const bool registered_prefix = register_subcommand({
    .name = "lookup-pinyin-prefix",
    .help = "each input typed pinyin: its prefix matches, at most --limit (default 50)",
    .options = {"limit"},
    .prepare =
        [](Context& ctx) -> Result<void> {
        auto limit = limit_option(ctx, DEFAULT_PREFIX_LIMIT);
        if (!limit) return fail(limit.error());
        prefix_limit = *limit;
        return open_store(ctx);
    },
    .answer = [](Context&, const std::string& input) {
        return texts(lookup_pinyin_prefix(*opened_store(), input, prefix_limit));
    },
    .run = nullptr,
});

}  // namespace
}  // namespace zelm::query
