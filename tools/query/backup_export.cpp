// zelm-query backup-export: the frequency backup of the sync page, saved from the store of
// the data folder as zelm-prefs finds it.
#include <string>
#include <vector>

#include "answer_text.h"
#include "prefs_data/frequency_backup.h"
#include "query.h"

namespace zelm::query {
namespace {

const bool registered = register_subcommand({
    .name = "backup-export",
    .help = "each input a file path: the learned usage counts of zelm.lmdb in the data folder found by "
            "the APPDATA rule written there as the frequency backup: \"ok\" or \"failed\", then the page's text",
    .options = {},
    .prepare = nullptr,
    .answer = [](Context&, const std::string& path) { return outcome_answer(export_user_frequency(path)); },
    .run = nullptr,
});

}  // namespace
}  // namespace zelm::query
