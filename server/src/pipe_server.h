#pragma once
// The server pipe "ZelmIME" that the text-service front end talks to: one connection per
// front-end instance, served by a thread of its own; one request at a time, each answered
// by exactly one reply (but the two that end the process).
//
// A request is one message of at most 4096 bytes (the rest of a longer one is dropped):
// a 12-byte header of three little-endian u32 (kind, w_param, l_param) and a UTF-16LE
// payload, of which the run up to the first NUL unit is the payload text. A message under
// 12 bytes ends the connection. Only the user's own processes get through the pipe (the
// platform checks the peer); at most MAX_LIVE_CONNECTIONS are served at once, and a
// client that does not read its replies loses its connection after REPLY_WRITE_TIMEOUT_MS.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pipe.h"

namespace zelm {

struct ServerState;

inline constexpr std::string_view SERVER_PIPE_NAME = "ZelmIME";
inline constexpr std::size_t MAX_MESSAGE_BYTES = 4096;
// The pipe's instance limit: connections beyond it are closed at once.
inline constexpr std::size_t MAX_LIVE_CONNECTIONS = 255;
// After answering a request that touches neither the engine nor a file, a connection's
// thread looks this long for the front end's next request before it sleeps: such requests
// come in runs (a focus change, a status query), and waking a sleeping thread costs more
// than answering one of them.
inline constexpr int NEXT_REQUEST_LOOK_US = 50;

enum class MessageType : std::uint32_t {
    Echo = 0x8001,
    StartSession = 0x8002,
    EndSession = 0x8003,
    ProcessKeyEvent = 0x8004,
    ShutdownServer = 0x8005,
    FocusIn = 0x8006,
    FocusOut = 0x8007,
    UpdateInputPos = 0x8008,
    StartMaintenance = 0x8009,
    EndMaintenance = 0x800A,
    CommitComposition = 0x800B,
    ClearComposition = 0x800C,
    TrayCommand = 0x800D,
    SelectCandidateOnCurrentPage = 0x800E,
    HighlightCandidateOnCurrentPage = 0x800F,
    ChangePage = 0x8010,
    QueryStatus = 0x8011,
    QueryMenu = 0x8012,
};

// The fixed tray commands that the dispatcher handles itself.
inline constexpr std::uint32_t TRAY_QUIT = 40001;
inline constexpr std::uint32_t TRAY_RELOAD_SETTINGS = 40002;

struct PipeMessage {
    std::uint32_t msg = 0;
    std::uint32_t w_param = 0;
    std::uint32_t l_param = 0;
    std::string payload_text;  // UTF-8; unpaired surrogates read as U+FFFD
};

// The request in `bytes`; none under 12 bytes. A trailing odd byte is ignored.
std::optional<PipeMessage> parse_message(std::string_view bytes);

// The NUL-separated pieces of a UTF-16LE payload, as UTF-8.
std::vector<std::string> split_payload(std::string_view payload_bytes);

// A client name as it goes into the log: blanks trimmed at both ends, control characters
// and backslashes escaped, so that a name can neither break the line nor fake another.
std::string loggable_client_name(std::string_view name);

// The caret position below which zelm-candidate places its windows; process-wide.
struct InputPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const InputPosition&) const = default;
};
// The position packed in UpdateInputPos's w_param.
InputPosition unpack_input_position(std::uint32_t packed);
InputPosition current_input_position();
// Stores the position; true when it differs from the one stored before.
bool set_input_position(InputPosition position);

// Serves the pipe on the calling thread for the life of the process.
void run_pipe_listener(std::shared_ptr<ServerState> state);

// Accepts connections on `listener` and serves each on a detached thread of its own,
// until `stop` is set (checked every 100 ms; never set in the server).
void accept_connections(platform::PipeListener& listener, const std::shared_ptr<ServerState>& state,
                        const std::atomic<bool>* stop = nullptr);

// Connections being served now.
std::size_t live_connections();

// The requests of one connection, in order, until it ends; `sessions` collects the
// session numbers it started.
void serve_client(platform::PipeChannel& channel, ServerState& state, std::vector<std::uint32_t>& sessions);

// serve_client, then the end of the connection's sessions and of the connection.
void client_thread(std::shared_ptr<ServerState> state, platform::PipeChannel channel);

}  // namespace zelm
