// zelm-query wubi-codes: each input word with its Wubi word codes, from the character
// codes of a table file (--table FILE, lines "code<TAB>word") or of the store's Wubi
// code table (--store DIR; --edition 98 for the Wubi 98 table, 86 by default).
#include "dict/encoding.h"
#include "dict/storage.h"
#include "platform/files.h"
#include "query.h"
#include "util/text.h"
#include "wubi/word_code.h"

namespace zelm::query {
namespace {

CharCodeTable& table() {
    static CharCodeTable t;
    return t;
}

Result<void> load_table_file(const std::string& file) {
    auto text = platform::read_file(file);
    if (!text) return fail(text.error());
    for (std::string_view line : split(*text, '\n')) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto parts = split(line, '\t');
        if (parts.size() < 2) continue;
        for (std::size_t i = 1; i < parts.size(); ++i) add_char_code(table(), parts[0], parts[i]);
    }
    return {};
}

Result<void> load_store_table(const std::filesystem::path& folder, int edition) {
    auto store = open_storage(folder);
    if (!store) return fail(store.error());
    auto txn = store->env.begin_read();
    if (!txn) return fail(txn.error());
    return txn->for_each(store->wubi_table(edition), [](const lmdb::Entry& e) {
        for (std::string_view word : split_word_list(e.value)) add_char_code(table(), e.key, word);
    });
}

Result<void> prepare(Context& ctx) {
    if (const std::string* file = ctx.option("table")) return load_table_file(*file);
    if (!ctx.store) return fail("needs --table FILE or --store DIR");
    int edition = 86;
    if (const std::string* e = ctx.option("edition")) {
        if (*e != "86" && *e != "98") return fail("--edition is 86 or 98");
        edition = std::stoi(*e);
    }
    return load_store_table(*ctx.store, edition);
}

const bool registered = register_subcommand({
    .name = "wubi-codes",
    .help = "each input a word: its Wubi word codes (characters' codes from --table FILE or the store)",
    .options = {"table", "edition"},
    .prepare = prepare,
    .answer = [](Context&, const std::string& input) { return word_codes(input, table()); },
    .run = nullptr,
});

}  // namespace
}  // namespace zelm::query
