// The rows for the current input. An empty input offers what usually follows the last
// committed words; the roads for a typed input (exact lookups by input mode, prefix
// matches, ranking by learned frequency) join here as they are built.
#include "dict/context.h"
#include "engine/engine.h"

namespace zelm {

std::vector<CandidateRow> get_candidates(Engine& engine) {
    std::vector<CandidateRow> rows;
    if (engine.input.empty()) {
        auto associations = lookup_associations(*engine.store, engine.previous_word, engine.last_word);
        if (!associations.empty()) rows.push_back(CandidateRow{"联想", std::move(associations)});
    }
    engine.kept_rows = KeptRows{engine.input, rows};
    return rows;
}

}  // namespace zelm
