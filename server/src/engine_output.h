#pragma once
// What one key or composition request produces: the text to commit, the composition shown
// inline, whether the key was taken, and what the candidate window should show. The pipe's
// reply is made from it first; the window is updated from it after the reply.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "display_row.h"
#include "records/candidate.h"

namespace zelm {

struct EngineOutput {
    std::vector<DisplayRow> rows;     // the rows of the current page as the window shows them
    std::optional<std::string> commit;   // text to insert into the application now
    std::optional<std::string> preedit;  // the composition shown inline
    // The candidates on the first row's current page; only their number is used (key-debug line).
    std::optional<std::vector<Candidate>> page_candidates;
    std::optional<std::string> hint;  // a one-line hint for the candidate window
    // Short status hints the key raised ("英", "全", "五笔86", "已造词", ...), in order. Like
    // every window message they go out only after the reply: the front end never waits on
    // the window. They are shown before the window's update or hide for this output.
    std::vector<std::string> status_hints;
    std::size_t active_row = 0;
    bool eaten = false;          // the key was taken: the reply value
    bool ascii_mode = false;     // English mode is on (status line)
    bool keep_window = false;    // leave the window as it is; also reported as composing
    bool rare_font_hint = false; // candidates no installed font can draw were dropped
};

}  // namespace zelm
