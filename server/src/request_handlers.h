#pragma once
// The key and candidate requests as the dispatcher calls them. Each answers with the
// EngineOutput that the reply and the candidate window are made from.
//
//   process_key_event        ProcessKeyEvent: the mode keys first, then Chinese or English mode
//   on_select_candidate      SelectCandidateOnCurrentPage
//   on_highlight_candidate   HighlightCandidateOnCurrentPage
//   on_change_page           ChangePage
//   redraw_composition       the current input's rows drawn again; takes no key
#include "key_handling.h"
#include "keys.h"
#include "page_rows.h"
