#pragma once
// What one get_candidates call reads once and hands down to its roads: the settings
// snapshot, the AtomicConfig cells and the configuration records, so that every part of
// the call sees the same values and none of them is read twice.
#include <string_view>

#include "config/engine_config.h"
#include "engine/candidate_rows.h"
#include "engine/engine.h"

namespace zelm {

struct CandidateCall {
    Engine& engine;
    const DictStorage& store;
    std::string_view input;  // the engine's input, unchanged during the call
    EngineSettings settings;
    bool prefix_enabled = true;
    bool show_remaining = false;  // the rest of a prefix match's code as its comment
    MixedModePrimary mixed_primary = MixedModePrimary::Wubi;
    WubiVersion mixed_version = WubiVersion::Wubi86;
    RankSettings rank;  // word_length also switches the prefix order's length key
    RowLimits row_limits;  // of the input mode, with the mixed mode's primary above
};

// Reads everything above now.
CandidateCall begin_candidate_call(Engine& engine);

// The Wubi version of a Wubi table row ("五笔86" / "五笔98").
std::string_view wubi_row_label(WubiVersion version);

}  // namespace zelm
