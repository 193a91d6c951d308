// zelm-query usage-delete: each input a usage key (code ":" word) whose learned record is
// removed from the store (--store DIR), leaving an unsent deletion for the sync: "ok" or
// "error: TEXT".
#include "dict/encoding.h"
#include "dict/usage.h"
#include "sync_support.h"

namespace zelm::query {
namespace {

std::vector<std::string> answer(Context&, const std::string& input) {
    auto key = split_usage_key(input);
    if (!key) return {"error: 不是用法键（编码:词）"};
    DictStorage& store = usage_store();
    if (!store.env.can_store_key(input)) return {"error: 键太长，存不进词库"};
    auto txn = store.env.begin_write();
    if (!txn) return {"error: " + printable_field(txn.error())};
    if (auto deleted = delete_usage_record(store, *txn, key->code, key->word); !deleted) {
        return {"error: " + printable_field(deleted.error())};
    }
    if (auto committed = txn->commit(); !committed) return {"error: " + printable_field(committed.error())};
    return {"ok"};
}

const bool registered = register_subcommand({
    .name = "usage-delete",
    .help = "each input a usage key code:word: removes its learned record, leaving an unsent deletion (--store DIR)",
    .options = {},
    .prepare = open_usage_store,
    .answer = answer,
    .run = nullptr,
});

}  // namespace
}  // namespace zelm::query
