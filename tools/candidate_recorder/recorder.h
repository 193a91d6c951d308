#pragma once
// The candidate-window recorder: it serves the pipe that the server writes its window
// messages to, the way the real candidate window does, and keeps every message instead of
// drawing it, so that tests and zelm-frontend can see what the window was told.
//
// For a pipe name N it serves <runtime folder>/N, taking connection after connection;
// appends each message as one line (a line feed inside written as "\n") to N.jsonl there;
// and serves the tap N.tap: any packet sent there is a query, answered with every message
// recorded since that tap connection's last query (all of them at its first), one per
// packet, then an empty packet. A query first takes every message still waiting in the
// window pipe, so that nothing the server sent before the query is missed. (An empty
// window message is kept in the file but not handed out by the tap.)
#include <cstddef>
#include <optional>
#include <string>

namespace zelm::recorder {

struct RecorderOptions {
    std::string pipe_name;
    // The process whose end ends the recorder (the number that ends the pipe name).
    std::optional<long> owner_pid;
    // End after recording this many messages.
    std::optional<std::size_t> exit_after;
    // Accept connections but never read them, like a window that hangs.
    bool stall = false;
};

// Reads the options from the command line and ZELM_CANDIDATE_EXIT_AFTER, ZELM_CANDIDATE_STALL.
std::optional<RecorderOptions> options_from(int argc, char** argv, std::string* why);

// Runs until the owner ends or the message count is reached; returns the exit code.
int run_recorder(const RecorderOptions& options, const std::string& arguments_text);

}  // namespace zelm::recorder
