#pragma once
// The script that zelm-frontend runs: one action per line, each sent to the server as
// the frames the real front end would send, each answered by one output line.
//
// Actions: start [NAME], end [ID], echo [ID], type TEXT, key|press|release KEY (see
// keys.h), select N, highlight N, page next|back, focus in|out, pos P, tray N, status,
// menu, commit, clear, shutdown, raw HEX, sleep MS. Blank lines and lines starting with
// "#" are skipped. Keys, echo and end go to the session of the last start unless given one.
//
// Output line: the action as written, then TAB-separated fields where they apply, in this
// order: value=N, commit=T (every commit of the action, joined), preedit=T, ascii=0|1,
// item=N|FLAG|TEXT per menu item, hint=T per status message the window got, window=...
// (hidden, or the rows of the last update), closed, timeout, error=WHY. Value, preedit and
// ascii come from the reply to the last key press (else the last reply). "\", TAB and LF
// in texts are written as "\\", "\t" and "\n". The window fields come when the recorder's
// tap answers: after each action the server is asked QueryStatus, so that it has finished
// updating the window, and then the tap is asked.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "connection.h"
#include "util/result.h"
#include "window_state.h"

namespace zelm::frontend {

struct ScriptOptions {
    int timeout_ms = 3000;
    std::string pipe_name = std::string(SERVER_PIPE);
};

// One frame to send and the reply it gets.
struct Step {
    std::string frame;
    ReplyForm form = ReplyForm::Value;
    bool key_press = false;  // a ProcessKeyEvent without the release bit
};

struct ActionPlan {
    std::vector<Step> steps;
    int sleep_ms = 0;
    bool starts_session = false;  // its reply value becomes the session of later keys
};

// The frames of one action. `session` goes to the key, echo and end requests that name none.
Result<ActionPlan> plan_action(std::string_view line, std::uint32_t session);

// Writes a text for an output field: "\", TAB and LF as "\\", "\t" and "\n".
std::string escape_field(std::string_view text);

class ScriptRunner {
public:
    explicit ScriptRunner(ScriptOptions options) : options_(std::move(options)) {}

    // Runs one line; its output line without the line end (empty for a blank or comment line).
    std::string run_line(std::string_view line);

    // True once an action ended in an error or a time-out.
    bool failed() const { return failed_; }
    std::uint32_t session() const { return session_; }

    // The fields of one output line.
    struct Fields;

private:
    void note_end(Fields& f, const CallResult& r, std::string_view what);
    Result<void> ensure_connected();
    void drop_connection();
    // Asks the tap; appends the hints of this action to `hints`. False when no tap answered.
    bool refresh_window(std::vector<std::string>& hints);

    ScriptOptions options_;
    ServerConnection server_;
    WindowTap tap_;
    long tap_pid_ = -1;  // the server whose recorder the tap talks to
    WindowState window_;
    std::uint32_t session_ = 0;
    bool failed_ = false;
};

// Runs every line of `script`; returns the exit code: 1 after an error or a time-out, else 0.
int run_script(std::istream& script, std::ostream& out, const ScriptOptions& options);

struct BenchResult {
    std::size_t keys = 0;
    std::uint64_t p50_us = 0;
    std::uint64_t p99_us = 0;
    std::uint64_t max_us = 0;
};

// Types each input followed by Space, `rounds` times over, in a session of its own, and
// times the round trip of every key request (presses and releases).
Result<BenchResult> run_bench(const std::vector<std::string>& inputs, int rounds, const ScriptOptions& options);

}  // namespace zelm::frontend
