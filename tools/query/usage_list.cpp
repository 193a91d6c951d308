// zelm-query usage-list: every learned record of the store (--store DIR) in key order, as
// "KEY<TAB>COUNT<TAB>LAST_USED".
#include <cstdio>

#include "dict/encoding.h"
#include "dict/usage.h"
#include "sync_support.h"

namespace zelm::query {
namespace {

int list(Context&) {
    for (const auto& e : list_user_frequencies(usage_store())) {
        std::printf("%s\t%u\t%llu\n", printable_field(make_usage_key(e.code, e.word)).c_str(), e.use_count,
                    static_cast<unsigned long long>(e.last_used));
    }
    return 0;
}

const bool registered = register_subcommand({
    .name = "usage-list",
    .help = "no input: every learned record, KEY TAB COUNT TAB LAST_USED, in key order (--store DIR)",
    .options = {},
    .prepare = open_usage_store,
    .answer = nullptr,
    .run = list,
});

}  // namespace
}  // namespace zelm::query
