// zelm-query usage-forget: the delete button on a learned usage record of the frequency
// page, on the store of the data folder as zelm-prefs finds it.
#include <string>
#include <vector>

#include "answer_text.h"
#include "dict/encoding.h"
#include "prefs_data/store_maintenance.h"
#include "query.h"

namespace zelm::query {
namespace {

std::vector<std::string> answer_usage_forget(Context&, const std::string& input) {
    auto key = split_usage_key(input);
    if (!key) return {error_line("用法键须为 编码:词")};
    return outcome_answer(delete_user_frequency_entry(key->code, key->word));
}

const bool registered = register_subcommand({
    .name = "usage-forget",
    .help = "each input a usage key code:word (split at the first colon), forgotten in zelm.lmdb in the "
            "data folder found by the APPDATA rule with a tombstone for the sync: \"ok\" or \"failed\", "
            "then the page's text",
    .options = {},
    .prepare = nullptr,
    .answer = answer_usage_forget,
    .run = nullptr,
});

}  // namespace
}  // namespace zelm::query
