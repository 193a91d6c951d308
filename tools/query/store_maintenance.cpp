// zelm-query store-maintenance: the maintenance buttons of the frequency page, on the store
// of the data folder as zelm-prefs finds it.
#include <string>
#include <utility>
#include <vector>

#include "answer_text.h"
#include "prefs_data/store_maintenance.h"
#include "query.h"

namespace zelm::query {
namespace {

// Answering is no dry run: a matched name carries out its operation, and the same name given twice
// carries it out twice.
std::vector<std::string> answer_store_maintenance(Context&, const std::string& input) {
    static const std::pair<const char*, StoreMaintenanceKind> KINDS[] = {
        {"ClearUserWords", StoreMaintenanceKind::ClearUserWords},
        {"ResetFrequencyCounts", StoreMaintenanceKind::ResetFrequencyCounts},
        {"ClearStaticFrequencies", StoreMaintenanceKind::ClearStaticFrequencies},
        {"ClearLearnedSentences", StoreMaintenanceKind::ClearLearnedSentences},
    };
    for (const auto& [name, kind] : KINDS) {
        // input is a std::string, so == compares the characters, case included: clearuserwords
        // matches nothing. The return ends the search, so one input runs at most one operation.
        if (input == name) return outcome_answer(run_store_maintenance(kind));
    }
    // Reached only when no name matched, so no operation has run; the input is echoed in the
    // error.
    return {error_line("没有名为 " + input + " 的维护项")};
}

const bool registered = register_subcommand({
    .name = "store-maintenance",
    .help = "each input ClearUserWords, ResetFrequencyCounts, ClearStaticFrequencies or "
            "ClearLearnedSentences, run on zelm.lmdb in the data folder found by the APPDATA rule: "
            "\"ok\" or \"failed\", then the text the frequency page shows",
    .options = {},
    .prepare = nullptr,
    .answer = answer_store_maintenance,
    .run = nullptr,
});

}  // namespace
}  // namespace zelm::query
