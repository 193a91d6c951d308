#pragma once
// The key and candidate requests as the dispatcher calls them. Each answers with the
// EngineOutput that the reply and the candidate window are made from.
#include <cstddef>
#include <cstdint>

#include "engine_output.h"

namespace zelm {

struct ServerState;

// One ProcessKeyEvent: the mode keys first, then the key in Chinese or English mode.
EngineOutput process_key_event(ServerState& state, std::uint32_t key_event);
// SelectCandidateOnCurrentPage: commits the index-th candidate of the active row's page.
EngineOutput on_select_candidate(ServerState& state, std::size_t index);
// HighlightCandidateOnCurrentPage: moves the highlight and shows the rows again.
EngineOutput on_highlight_candidate(ServerState& state, std::size_t index);
// ChangePage: the previous page when `back`, else the next.
EngineOutput on_change_page(ServerState& state, bool back);
// The current input's rows drawn again; takes no key.
EngineOutput redraw_composition(ServerState& state);

}  // namespace zelm
