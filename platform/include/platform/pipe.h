#pragma once
// Message pipes between the processes of one user, as Windows named pipes in message
// mode: each send is one whole message, each receive takes one whole message.
//
// A pipe is known by a plain name (no folder separators). Here it is an AF_UNIX
// SOCK_SEQPACKET socket <runtime folder>/<name> (mode 0600, close-on-exec, never raising
// SIGPIPE); on Windows the named pipe \\.\pipe\<user's SID>\<name> in message mode,
// rejecting remote clients, with a descriptor that admits only this user, SYSTEM and the
// application packages (at low integrity). Both ends check the other one: a peer that runs
// as another user is dropped.
//
// A channel may be used by one sender and one receiver thread at a time; a listener by one
// thread.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace zelm::platform {

enum class PipeFailure {
    Missing,     // nothing serves that name
    Closed,      // the other end has closed the pipe
    TimedOut,    // the time-out passed first
    WouldBlock,  // non-blocking: the pipe, or the listener's queue of waiting clients, is full
    Refused,     // the other end runs as another user
    Error,       // anything else; the text says what
};

struct PipeError {
    PipeFailure kind = PipeFailure::Error;
    std::string text;
};

template <class T>
using PipeResult = std::expected<T, PipeError>;

// Wait without a limit.
inline constexpr int WAIT_FOREVER = -1;

// The process at the other end, as it was when the pipe was opened. On Windows uid is
// not a number of the system's own; both ends compare the token users instead, and uid
// holds 0.
struct PipePeer {
    long pid = -1;
    std::uint32_t uid = 0;
};

struct ReceivedMessage {
    std::string bytes;            // the message, cut to the asked maximum
    std::size_t full_length = 0;  // the length of the message as it was sent
    bool cut() const { return full_length > bytes.size(); }
};

struct ConnectOptions;

class PipeChannel {
public:
    PipeChannel();
    PipeChannel(PipeChannel&& other) noexcept;
    PipeChannel& operator=(PipeChannel&& other) noexcept;
    PipeChannel(const PipeChannel&) = delete;
    PipeChannel& operator=(const PipeChannel&) = delete;
    ~PipeChannel();

    // Sends one message; it arrives whole or not at all. An empty message is a message.
    PipeResult<void> send(std::string_view bytes);
    // Receives one message. One longer than `max_bytes` comes back cut to that length with
    // its full length; the rest of it is dropped (the next receive gets the next message).
    PipeResult<ReceivedMessage> receive(std::size_t max_bytes);
    // Waits until a receive would not wait (a message or the end of the pipe is there),
    // without taking anything.
    PipeResult<void> wait_readable(int timeout_ms);

    // The longest a later send or receive waits, in milliseconds (WAIT_FOREVER at first).
    void set_timeout(int timeout_ms);
    // Non-blocking mode: a send into a full pipe and a receive with nothing there fail at
    // once with WouldBlock, whatever the time-out.
    void set_nonblocking(bool on);
    // For a channel whose messages are answered at once (a request and its reply): a
    // blocking receive within `poll_us` microseconds of this channel's last send first looks
    // for the message again and again until that time is up, handing the processor to any
    // other ready thread between looks, and only then sleeps for the rest of its time-out.
    // A thread put to sleep and woken again costs more than the answer takes to come; a
    // receive long after the last send (an idle connection) sleeps at once. Only one
    // thread of a process looks at a time, and a channel whose looks find the processors
    // busy or the answer slower than the look sleeps at once for a while (more receives
    // after each such look, fewer after each that paid). 0 (the default): every receive
    // sleeps at once.
    void set_receive_poll(int poll_us);

    // The other end; none (pid -1) for a closed channel.
    PipePeer peer() const;
    bool is_open() const;
    void close();

    struct State;

private:
    friend class PipeListener;
    friend PipeResult<PipeChannel> connect_pipe(std::string_view name, ConnectOptions options);
    explicit PipeChannel(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

struct ConnectOptions {
    // How long to wait while the server's queue of waiting clients is full.
    int timeout_ms = WAIT_FOREVER;
    // Fail at once with WouldBlock when that queue is full; the channel starts non-blocking.
    bool nonblocking = false;
};

PipeResult<PipeChannel> connect_pipe(std::string_view name, ConnectOptions options = {});

class PipeListener {
public:
    PipeListener();
    PipeListener(PipeListener&& other) noexcept;
    PipeListener& operator=(PipeListener&& other) noexcept;
    PipeListener(const PipeListener&) = delete;
    PipeListener& operator=(const PipeListener&) = delete;
    // Stops serving the name.
    ~PipeListener();

    // Serves `name`. What a process that has ended left under the name is replaced; a name
    // that a running process still serves is not taken over. `backlog`: how many clients
    // may wait for accept (on Windows, how many pipe instances wait for clients).
    static PipeResult<PipeListener> listen(std::string_view name, int backlog = 64);

    // The next client. One that runs as another user is disconnected and reported as
    // Refused; the listener goes on serving.
    PipeResult<PipeChannel> accept(int timeout_ms = WAIT_FOREVER);

    // Waits until a client waits to be accepted, without accepting it. It may run on one
    // thread while another accepts.
    PipeResult<void> wait_for_client(int timeout_ms);

    bool is_open() const;
    void close();

    struct State;

private:
    explicit PipeListener(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace zelm::platform
