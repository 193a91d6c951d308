// Stands in for the key handling until it is part of the server: every key and candidate
// request is left untaken, the composition is drawn as empty. Removed together with the
// arrival of keys.cpp, key_handling.cpp and page_rows.cpp, which define these functions.
#include "request_handlers.h"
#include "server_state.h"

namespace zelm {

EngineOutput process_key_event(ServerState& state, std::uint32_t) {
    EngineOutput out;
    out.ascii_mode = state.ascii_mode.load();
    return out;
}

EngineOutput on_select_candidate(ServerState&, std::size_t) { return {}; }
EngineOutput on_highlight_candidate(ServerState&, std::size_t) { return {}; }
EngineOutput on_change_page(ServerState&, bool) { return {}; }
EngineOutput redraw_composition(ServerState&) { return {}; }

}  // namespace zelm
