// zelm-query charfreq-import: a character-frequency text file loaded into the static
// frequencies of the store of the data folder as zelm-prefs finds it.
#include <string>
#include <vector>

#include "answer_text.h"
#include "prefs_data/char_frequency.h"
#include "query.h"

namespace zelm::query {
namespace {

const bool registered = register_subcommand({
    .name = "charfreq-import",
    .help = "each input the path of a character TAB count text file, scaled and stored in zelm.lmdb in the "
            "data folder found by the APPDATA rule: \"ok\" or \"failed\", then the page's text",
    .options = {},
    .prepare = nullptr,
    .answer = [](Context&, const std::string& path) { return outcome_answer(import_char_frequency(path)); },
    .run = nullptr,
});

}  // namespace
}  // namespace zelm::query
