#pragma once
// CandidateWindowLink: the server's side of the candidate window. The window is a program
// of its own, zelm-candidate, in the program folder; the server starts it with the name of
// a pipe that the program then serves, connects to that pipe and writes one WindowMessage
// per write.
//
//   update  show rows under the caret; an update identical to the last one shown is not
//           written again
//   hide    hide the window; nothing is written while it is hidden
//   move    show the last update again at the current caret position
//   status  show a short hint near the caret; the window stays as it was
//
// The link never holds up its caller: the connect and every write fail at once instead of
// waiting (a window that stops reading loses messages, never the typing), and a failure
// never reaches the caller. Only the window program that this link started last is
// written to; whoever else serves the pipe's name is left alone. A program that had been
// connected and went away is started again, at most once per 5 s, and so again after a
// start that failed (the program ended without serving its pipe), at a later send.
//
// The link is not locked inside: the server holds its window lock around every call.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display_row.h"
#include "platform/clock.h"
#include "platform/pipe.h"

namespace zelm {

struct WindowPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// The arguments of the last update, kept to show it again at a new position.
struct LastUpdate {
    std::string input;
    std::vector<DisplayRow> rows;
    std::uint64_t active_row = 0;
    bool rare_font_hint = false;
    std::optional<std::string> hint;
};

struct WindowLinkOptions {
    // Empty: "zelm-candidate-" and this process's id.
    std::string pipe_name;
    // Empty: zelm-candidate in the program folder.
    std::filesystem::path program;
    // Where the caret is; unset: (0, 0).
    std::function<WindowPoint()> position;
    // Where the link's log lines go; unset: the server log, tagged "[zelm-server] ".
    std::function<void(std::string_view)> log;
};

// A program that was connected and is gone is started again only this long after the
// last start.
inline constexpr std::chrono::seconds RELAUNCH_INTERVAL{5};

// The status hint's colour (white) and its place relative to the caret.
inline constexpr std::uint32_t STATUS_HINT_COLOR = 0xFFFFFF;
inline constexpr std::int32_t STATUS_HINT_DX = 8;
inline constexpr std::int32_t STATUS_HINT_DY = 25;

class CandidateWindowLink {
public:
    // start_candidate_window_link: the link with nothing sent and no connection, after the
    // window program has been started (this waits for the start, not for the program).
    static std::unique_ptr<CandidateWindowLink> start(WindowLinkOptions options = {});

    CandidateWindowLink(const CandidateWindowLink&) = delete;
    CandidateWindowLink& operator=(const CandidateWindowLink&) = delete;
    ~CandidateWindowLink();

    void update(std::string_view input, const std::vector<DisplayRow>& rows, std::uint64_t active_row,
                bool rare_font_hint, const std::optional<std::string>& hint);
    void hide();
    void move();
    void show_status_hint(std::string_view text);

    // Connects when needed and writes the bytes as one message; true when written.
    bool send(std::string_view bytes);

    const std::string& pipe_name() const;
    bool connected() const { return connection_.is_open(); }
    // The JSON of the update last written; none while the window counts as hidden.
    const std::optional<std::string>& last_sent() const { return last_sent_; }
    const std::optional<LastUpdate>& last_update() const { return last_update_; }
    // The process id of the window program started last; -1 before any start succeeded.
    long window_pid() const;

    struct Launcher;

private:
    explicit CandidateWindowLink(std::shared_ptr<Launcher> launcher, std::function<WindowPoint()> position);
    void render(const LastUpdate& update);
    bool connect();
    void connect_failed(const std::string& why);

    std::shared_ptr<Launcher> launcher_;  // shared with relaunch threads
    std::function<WindowPoint()> position_;
    platform::PipeChannel connection_;
    std::optional<std::string> last_sent_;
    std::optional<LastUpdate> last_update_;
    platform::MonotonicClock::time_point last_relaunch_;
    bool connect_failure_logged_ = false;
    bool stranger_logged_ = false;
    bool helper_seen_ = false;     // connected since the last start
    bool ever_connected_ = false;  // connected at least once in the link's life
};

// The JSON of an update as the window gets it now: the rows with their tabs, the caret
// position, and the look and candidate count that the configuration holds.
std::string encode_update(const LastUpdate& update, WindowPoint at);

// Starts the window program with the pipe name as its only argument, after ending every
// copy of this very program file that this user runs (stale windows of an earlier server).
// A missing program is logged and not started.
void launch_candidate_helper(CandidateWindowLink::Launcher& launcher);

}  // namespace zelm
