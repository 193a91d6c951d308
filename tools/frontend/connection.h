#pragma once
// A connection to the server pipe, and the tap of the candidate-window recorder that
// shows what the server sent to the candidate window. Both are usable in-process by tests
// of the server as well as by zelm-frontend.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pipe.h"
#include "protocol.h"

namespace zelm::frontend {

inline constexpr std::string_view SERVER_PIPE = "ZelmIME";

// Replies and tap messages longer than this are refused as cut.
inline constexpr std::size_t MAX_REPLY_BYTES = 1 << 20;
// How long a call looks for its reply before it sleeps, counted from the send. A request
// answered at once takes the server a few microseconds, less than waking a sleeping thread
// costs. One the engine answers takes its time: a Wubi key some 40-60 µs, a pinyin one
// 100-400 µs, and the wake-up saved is still a good part of that; the look covers most of
// them, and the channel's back-off and the pipe's rule for two processors or fewer keep it
// from a machine where it would take a processor from the server. Other requests (they
// read files or end the server) sleep at once.
inline constexpr int QUICK_REPLY_LOOK_US = 50;
inline constexpr int ENGINE_REPLY_LOOK_US = 300;
// The look for the reply to a request of kind `msg`, in microseconds.
int reply_look_us(std::uint32_t msg);

struct CallResult {
    enum class Outcome {
        Reply,     // `reply` holds the checked reply
        Closed,    // the server ended the connection (expected for ReplyForm::None)
        TimedOut,  // no reply within the time-out
        Error,     // a reply that breaks the grammar, or a pipe failure; see `error`
    };
    Outcome outcome = Outcome::Error;
    Reply reply;
    std::string error;
};

class ServerConnection {
public:
    ServerConnection() = default;

    // `timeout_ms` bounds the connect and every later reply.
    static platform::PipeResult<ServerConnection> connect(std::string_view pipe_name = SERVER_PIPE,
                                                          int timeout_ms = 3000);

    // The server's process id, as the pipe reports it.
    long server_pid() const { return channel_.peer().pid; }
    bool is_open() const { return channel_.is_open(); }
    void close() { channel_.close(); }

    // Sends the request and reads its reply whole, in the form the request gets. For a
    // request answered by none, waits for the server to end the connection.
    CallResult call(const Request& request) { return call(request, reply_form(request)); }
    CallResult call(const Request& request, ReplyForm form) { return call_frame(encode_request(request), form); }

    // A frame of the caller's own (raw bytes, a header cut short) and the reply of `form`.
    CallResult call_frame(std::string_view frame, ReplyForm form);
    // The two halves, for tests that send frames of their own.
    platform::PipeResult<void> send_raw(std::string_view frame);
    CallResult read_reply(ReplyForm form);

private:
    explicit ServerConnection(platform::PipeChannel channel) : channel_(std::move(channel)) {}
    platform::PipeChannel channel_;
};

// "zelm-candidate-<server pid>.tap"
std::string tap_name(long server_pid);

class WindowTap {
public:
    WindowTap() = default;
    static platform::PipeResult<WindowTap> connect(long server_pid, int timeout_ms = 3000);

    // Every window message that the recorder got since this tap's last query (all of them
    // at the first), in order. The recorder first takes every message still waiting in
    // its pipe, so nothing the server sent before the query is missed.
    platform::PipeResult<std::vector<std::string>> query();

    bool is_open() const { return channel_.is_open(); }
    void close() { channel_.close(); }

private:
    explicit WindowTap(platform::PipeChannel channel) : channel_(std::move(channel)) {}
    platform::PipeChannel channel_;
};

}  // namespace zelm::frontend
