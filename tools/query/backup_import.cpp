// zelm-query backup-import: a frequency backup merged into the store of the data folder as
// zelm-prefs finds it, taking only counts higher than the store's.
#include <string>
#include <vector>

#include "answer_text.h"
#include "prefs_data/frequency_backup.h"
#include "query.h"

namespace zelm::query {
namespace {

const bool registered = register_subcommand({
    .name = "backup-import",
    .help = "each input the path of a frequency backup, merged into zelm.lmdb in the data folder found by "
            "the APPDATA rule: \"ok\" or \"failed\", then the page's text",
    .options = {},
    .prepare = nullptr,
    .answer = [](Context&, const std::string& path) { return outcome_answer(import_frequency_backup(path)); },
    .run = nullptr,
});

}  // namespace
}  // namespace zelm::query
