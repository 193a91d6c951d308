// zelm-query tombstone-list: every usage deletion of the store (--store DIR) in key order,
// as "KEY<TAB>DELETED_AT<TAB>sent|unsent"; "error: TEXT" and exit 1 when the store cannot
// be read.
#include <cstdio>

#include "dict/usage.h"
#include "sync_support.h"

namespace zelm::query {
namespace {

int list(Context&) {
    auto all = list_usage_tombstones(usage_store());
    if (!all) {
        std::printf("error: %s\n", printable_field(all.error()).c_str());
        return 1;
    }
    for (const auto& t : *all) {
        std::printf("%s\t%llu\t%s\n", printable_field(t.key).c_str(), static_cast<unsigned long long>(t.deleted_at),
                    t.pushed ? "sent" : "unsent");
    }
    return 0;
}

const bool registered = register_subcommand({
    .name = "tombstone-list",
    .help = "no input: every usage deletion, KEY TAB DELETED_AT TAB sent|unsent, in key order (--store DIR)",
    .options = {},
    .prepare = open_usage_store,
    .answer = nullptr,
    .run = list,
});

}  // namespace
}  // namespace zelm::query
