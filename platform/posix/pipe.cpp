#include "platform/pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include "../common/answer_look.h"
#include "platform/runtime_folder.h"

namespace zelm::platform {

namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

struct PipeChannel::State {
    int fd = -1;
    PipePeer peer;
    int timeout_ms = WAIT_FOREVER;
    bool nonblocking = false;
    // The socket's own receive time-out (SO_RCVTIMEO) as last set; none at first.
    int socket_receive_timeout_ms = WAIT_FOREVER;
    // The look for an answer right after a send. The sender and the receiver may be two
    // threads.
    ReceiveLook look;
    // The receiving thread's landing place for messages under a large limit, as long as
    // the largest limit asked for so far. Only the pages a message is written to are ever
    // backed by memory.
    std::unique_ptr<char[]> landing;
    std::size_t landing_size = 0;
};

struct PipeListener::State {
    int fd = -1;
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
};

namespace {

std::unexpected<PipeError> pipe_fail(PipeFailure kind, std::string text) {
    return std::unexpected(PipeError{kind, std::move(text)});
}

std::unexpected<PipeError> errno_fail(const char* what, int err) {
    PipeFailure kind = PipeFailure::Error;
    if (err == EPIPE || err == ECONNRESET || err == ENOTCONN) kind = PipeFailure::Closed;
    if (err == EAGAIN || err == EWOULDBLOCK) kind = PipeFailure::WouldBlock;
    return pipe_fail(kind, std::string(what) + ": " + std::strerror(err));
}

void close_fd(int fd) {
    if (fd >= 0) ::close(fd);
}

// A pipe name must stay one file in the runtime folder.
bool plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

PipeResult<sockaddr_un> address_of(std::string_view name, std::string* path_out) {
    if (!plain_name(name)) return pipe_fail(PipeFailure::Error, "管道名无效: " + std::string(name));
    auto folder = runtime_folder();
    if (!folder) return pipe_fail(PipeFailure::Error, folder.error());
    std::string path = (*folder / std::string(name)).string();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        return pipe_fail(PipeFailure::Error, "管道路径过长: " + path);
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    *path_out = std::move(path);
    return addr;
}

PipeResult<PipePeer> peer_of(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return errno_fail("SO_PEERCRED", errno);
    if (cred.uid != ::geteuid()) {
        return pipe_fail(PipeFailure::Refused, "管道另一端属于另一个用户 (uid " + std::to_string(cred.uid) +
                                                   ", pid " + std::to_string(cred.pid) + ")");
    }
    return PipePeer{static_cast<long>(cred.pid), static_cast<std::uint32_t>(cred.uid)};
}

// With credentials passed, every message, even an empty one, carries a control message,
// and the end of the pipe carries none: that tells an empty message from the end, which a
// bare zero-length read cannot.
void pass_credentials(int fd) {
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &one, sizeof one);
}

// Milliseconds left until `deadline`; WAIT_FOREVER without one.
// `round_up`: a part of a millisecond left counts as a whole one.
int remaining_ms(bool has_deadline, Clock::time_point deadline, bool round_up = false) {
    if (!has_deadline) return WAIT_FOREVER;
    const auto until = deadline - Clock::now();
    auto left = round_up ? std::chrono::ceil<std::chrono::milliseconds>(until).count()
                         : std::chrono::duration_cast<std::chrono::milliseconds>(until).count();
    if (left <= 0) return 0;
    return left > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(left);
}

// Waits for `events` on `fd`: true when ready, false when the time ran out.
PipeResult<bool> wait_for(int fd, short events, int timeout_ms) {
    bool has_deadline = timeout_ms >= 0;
    auto deadline = Clock::now() + std::chrono::milliseconds(has_deadline ? timeout_ms : 0);
    for (;;) {
        pollfd p{fd, events, 0};
        int rc = ::poll(&p, 1, remaining_ms(has_deadline, deadline));
        if (rc > 0) return true;
        if (rc == 0) return false;
        if (errno != EINTR) return errno_fail("poll", errno);
    }
}

struct RawReceive {
    ssize_t n = 0;
    bool closed = false;
    bool cut = false;
};

// One recvmsg with MSG_TRUNC, so that n is the full length of the message even when the
// buffer is smaller.
PipeResult<RawReceive> raw_receive(int fd, char* buf, std::size_t size, int flags) {
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    for (;;) {
        iovec iov{buf, size};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        ssize_t n = ::recvmsg(fd, &msg, flags | MSG_TRUNC | MSG_CMSG_CLOEXEC);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_fail("recvmsg", errno);
        }
        RawReceive r;
        r.n = n;
        r.closed = n == 0 && msg.msg_controllen == 0;
        r.cut = (msg.msg_flags & MSG_TRUNC) != 0;
        return r;
    }
}

// Gives the socket the time-out of its blocking receives; false when it will not take it.
bool set_socket_receive_timeout(PipeChannel::State& state, int timeout_ms) {
    if (state.socket_receive_timeout_ms == timeout_ms) return true;
    timeval tv{};  // zero: no limit
    if (timeout_ms >= 0) {
        tv.tv_sec = timeout_ms / 1000;
        tv.tv_usec = (timeout_ms % 1000) * 1000;
        if (timeout_ms == 0) tv.tv_usec = 1;
    }
    if (::setsockopt(state.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return false;
    state.socket_receive_timeout_ms = timeout_ms;
    return true;
}

}  // namespace

PipeChannel::PipeChannel() = default;
PipeChannel::PipeChannel(std::unique_ptr<State> state) : state_(std::move(state)) {}
PipeChannel::PipeChannel(PipeChannel&& other) noexcept = default;
PipeChannel& PipeChannel::operator=(PipeChannel&& other) noexcept {
    if (this != &other) {
        close();
        state_ = std::move(other.state_);
    }
    return *this;
}
PipeChannel::~PipeChannel() { close(); }

void PipeChannel::close() {
    if (state_) {
        close_fd(state_->fd);
        state_.reset();
    }
}

bool PipeChannel::is_open() const { return state_ != nullptr; }
PipePeer PipeChannel::peer() const { return state_ ? state_->peer : PipePeer{}; }
void PipeChannel::set_timeout(int timeout_ms) {
    if (state_) state_->timeout_ms = timeout_ms;
}
void PipeChannel::set_nonblocking(bool on) {
    if (state_) state_->nonblocking = on;
}
void PipeChannel::set_receive_poll(int poll_us) {
    if (state_) state_->look.set_poll(poll_us);
}

PipeResult<void> PipeChannel::send(std::string_view bytes) {
    if (!state_) return pipe_fail(PipeFailure::Closed, "管道已关闭");
    const int fd = state_->fd;
    const bool has_deadline = state_->timeout_ms >= 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(has_deadline ? state_->timeout_ms : 0);
    for (;;) {
        int flags = MSG_NOSIGNAL;
        if (state_->nonblocking || has_deadline) flags |= MSG_DONTWAIT;
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), flags);
        if (n >= 0) {
            state_->look.note_send();
            return {};
        }
        int err = errno;
        if (err == EINTR) continue;
        if ((err == EAGAIN || err == EWOULDBLOCK) && !state_->nonblocking) {
            auto ready = wait_for(fd, POLLOUT, remaining_ms(has_deadline, deadline));
            if (!ready) return std::unexpected(ready.error());
            if (!*ready) return pipe_fail(PipeFailure::TimedOut, "管道发送超时");
            continue;
        }
        if (err == EAGAIN || err == EWOULDBLOCK) return pipe_fail(PipeFailure::WouldBlock, "管道已满");
        return errno_fail("send", err);
    }
}

PipeResult<void> PipeChannel::wait_readable(int timeout_ms) {
    if (!state_) return pipe_fail(PipeFailure::Closed, "管道已关闭");
    auto ready = wait_for(state_->fd, POLLIN, timeout_ms);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return pipe_fail(PipeFailure::TimedOut, "等待管道消息超时");
    return {};
}

PipeResult<ReceivedMessage> PipeChannel::receive(std::size_t max_bytes) {
    if (!state_) return pipe_fail(PipeFailure::Closed, "管道已关闭");
    const int fd = state_->fd;
    const bool has_deadline = state_->timeout_ms >= 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(has_deadline ? state_->timeout_ms : 0);
    // A blocking channel waits in the receive itself, with its time-out on the socket: one
    // call where a try that finds nothing, a poll and a second try took three. A reply is
    // usually awaited, so this is the common case of every request of a front end.
    bool wait_in_call = !state_->nonblocking && state_->timeout_ms != 0;
    // Right after a send, the tries of the look come first; each is the receive itself, so
    // one that finds the message costs nothing more.
    AnswerLook look(state_->look, wait_in_call, has_deadline ? std::optional(deadline) : std::nullopt);
    // Small limits get a buffer of their size at once. Under a large limit a message
    // lands in the channel's landing place and is copied out at its own length, so a
    // short message does not cost a large buffer, nor a second call to learn its length
    // first. Only a limit beyond any reply's size asks for the length first.
    constexpr std::size_t DIRECT_LIMIT = 64 * 1024;
    constexpr std::size_t LANDING_LIMIT = 1 << 20;
    const bool lands = max_bytes > DIRECT_LIMIT && max_bytes <= LANDING_LIMIT;
    const bool probe_first = max_bytes > LANDING_LIMIT;
    if (lands && state_->landing_size < max_bytes) {
        state_->landing.reset(new char[max_bytes]);  // left as it is: written only by the receive
        state_->landing_size = max_bytes;
    }
    for (bool first_wait = true;;) {
        const bool looking = look.open();
        bool waits = wait_in_call && !looking;
        if (waits) {
            // The whole time-out at first, as set on the channel, so that a channel that
            // keeps its time-out sets the socket's once; what is left of it after that. A
            // look that took time leaves part of a millisecond less, which is waited whole,
            // so that the socket's time-out stays as it is after a short look too.
            const int left = !first_wait        ? remaining_ms(has_deadline, deadline)
                             : look.spent()     ? remaining_ms(has_deadline, deadline, true)
                                                : state_->timeout_ms;
            if (has_deadline && left == 0) return pipe_fail(PipeFailure::TimedOut, "等待管道消息超时");
            first_wait = false;
            wait_in_call = waits = set_socket_receive_timeout(*state_, left);
        }
        const int flags = waits ? 0 : MSG_DONTWAIT;
        std::size_t size = max_bytes;
        PipeResult<RawReceive> got;
        ReceivedMessage out;
        if (probe_first) {
            char probe = 0;
            got = raw_receive(fd, &probe, 0, flags | MSG_PEEK);
            if (got && !got->closed) size = std::min(max_bytes, static_cast<std::size_t>(got->n));
        }
        if (got && !got->closed) {
            if (!lands) out.bytes.resize(size);
            char* into = lands ? state_->landing.get() : out.bytes.data();
            // After the probe the message is there; should another reader of this channel
            // have taken it meanwhile, this finds nothing and the loop waits again.
            got = raw_receive(fd, into, size, probe_first ? flags | MSG_DONTWAIT : flags);
        }
        if (!got) {
            if (got.error().kind != PipeFailure::WouldBlock) return std::unexpected(got.error());
            if (state_->nonblocking) return pipe_fail(PipeFailure::WouldBlock, "管道中没有消息");
            if (looking) {
                look.missed();
                continue;
            }
            // The socket's time-out ran out (the loop then ends at the deadline), or another
            // reader took the message: wait again for the rest of the time-out.
            if (wait_in_call) continue;
            auto ready = wait_for(fd, POLLIN, remaining_ms(has_deadline, deadline));
            if (!ready) return std::unexpected(ready.error());
            if (!*ready) return pipe_fail(PipeFailure::TimedOut, "等待管道消息超时");
            continue;
        }
        look.found();
        if (got->closed) return pipe_fail(PipeFailure::Closed, "管道另一端已关闭");
        out.full_length = static_cast<std::size_t>(got->n);
        if (lands) {
            out.bytes.assign(state_->landing.get(), std::min(size, out.full_length));
        } else {
            out.bytes.resize(std::min(size, out.full_length));
        }
        return out;
    }
}

PipeResult<PipeChannel> connect_pipe(std::string_view name, ConnectOptions options) {
    std::string path;
    auto addr = address_of(name, &path);
    if (!addr) return std::unexpected(addr.error());
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | (options.nonblocking ? SOCK_NONBLOCK : 0), 0);
    if (fd < 0) return errno_fail("socket", errno);
    pass_credentials(fd);
    // A connect waits while the server's queue is full; its limit is the send time-out.
    if (!options.nonblocking && options.timeout_ms >= 0) {
        timeval tv{options.timeout_ms / 1000, (options.timeout_ms % 1000) * 1000};
        if (tv.tv_sec == 0 && tv.tv_usec == 0) tv.tv_usec = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    }
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        int err = errno;
        close_fd(fd);
        if (err == ENOENT || err == ECONNREFUSED) return pipe_fail(PipeFailure::Missing, "管道无人服务: " + path);
        if (err == EAGAIN || err == EWOULDBLOCK || err == EINPROGRESS) {
            if (options.nonblocking) return pipe_fail(PipeFailure::WouldBlock, "管道等待队列已满: " + path);
            return pipe_fail(PipeFailure::TimedOut, "连接管道超时: " + path);
        }
        return errno_fail(("connect " + path).c_str(), err);
    }
    if (!options.nonblocking && options.timeout_ms >= 0) {
        timeval none{0, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
    }
    if (options.nonblocking) {
        int fl = ::fcntl(fd, F_GETFL);
        if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    }
    auto peer = peer_of(fd);
    if (!peer) {
        close_fd(fd);
        return std::unexpected(peer.error());
    }
    auto state = std::make_unique<PipeChannel::State>();
    state->fd = fd;
    state->peer = *peer;
    state->nonblocking = options.nonblocking;
    return PipeChannel(std::move(state));
}

PipeListener::PipeListener() = default;
PipeListener::PipeListener(std::unique_ptr<State> state) : state_(std::move(state)) {}
PipeListener::PipeListener(PipeListener&& other) noexcept = default;
PipeListener& PipeListener::operator=(PipeListener&& other) noexcept {
    if (this != &other) {
        close();
        state_ = std::move(other.state_);
    }
    return *this;
}
PipeListener::~PipeListener() { close(); }

bool PipeListener::is_open() const { return state_ != nullptr; }

void PipeListener::close() {
    if (!state_) return;
    // Remove the socket only while it is still ours: a later listener may have replaced it.
    struct stat st {};
    if (::lstat(state_->path.c_str(), &st) == 0 && st.st_dev == state_->dev && st.st_ino == state_->ino) {
        ::unlink(state_->path.c_str());
    }
    close_fd(state_->fd);
    state_.reset();
}

PipeResult<PipeListener> PipeListener::listen(std::string_view name, int backlog) {
    std::string path;
    auto addr = address_of(name, &path);
    if (!addr) return std::unexpected(addr.error());
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return errno_fail("socket", errno);
    pass_credentials(fd);
    auto try_bind = [&] { return ::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr); };
    if (try_bind() != 0) {
        int err = errno;
        if (err != EADDRINUSE) {
            close_fd(fd);
            return errno_fail(("bind " + path).c_str(), err);
        }
        // Something is there. Only a socket that nobody answers on any more is ours to
        // replace; a live server keeps its name and a file of another kind is left alone.
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
            close_fd(fd);
            return pipe_fail(PipeFailure::Error, "管道路径已被其他文件占用: " + path);
        }
        int probe = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        int rc = probe < 0 ? -1 : ::connect(probe, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr);
        int probe_err = errno;
        close_fd(probe);
        if (rc == 0 || (probe_err != ECONNREFUSED && probe_err != ENOENT)) {
            close_fd(fd);
            return pipe_fail(PipeFailure::Error, "管道已有进程在服务: " + path);
        }
        ::unlink(path.c_str());
        if (try_bind() != 0) {
            err = errno;
            close_fd(fd);
            return errno_fail(("bind " + path).c_str(), err);
        }
    }
    ::chmod(path.c_str(), 0600);
    if (::listen(fd, backlog < 0 ? 0 : backlog) != 0) {
        int err = errno;
        ::unlink(path.c_str());
        close_fd(fd);
        return errno_fail("listen", err);
    }
    auto state = std::make_unique<State>();
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        state->dev = st.st_dev;
        state->ino = st.st_ino;
    }
    state->fd = fd;
    state->path = std::move(path);
    return PipeListener(std::move(state));
}

PipeResult<void> PipeListener::wait_for_client(int timeout_ms) {
    if (!state_) return pipe_fail(PipeFailure::Closed, "管道监听已关闭");
    auto ready = wait_for(state_->fd, POLLIN, timeout_ms);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) return pipe_fail(PipeFailure::TimedOut, "等待管道连接超时");
    return {};
}

PipeResult<PipeChannel> PipeListener::accept(int timeout_ms) {
    if (!state_) return pipe_fail(PipeFailure::Closed, "管道监听已关闭");
    const bool has_deadline = timeout_ms >= 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(has_deadline ? timeout_ms : 0);
    for (;;) {
        // The listening socket does not block, so a client that gave up between the wait
        // and the accept only sends us back to waiting.
        int fd = ::accept4(state_->fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            int err = errno;
            if (err == EINTR || err == ECONNABORTED) continue;
            if (err != EAGAIN && err != EWOULDBLOCK) return errno_fail("accept", err);
            auto ready = wait_for(state_->fd, POLLIN, remaining_ms(has_deadline, deadline));
            if (!ready) return std::unexpected(ready.error());
            if (!*ready) return pipe_fail(PipeFailure::TimedOut, "等待管道连接超时");
            continue;
        }
        auto peer = peer_of(fd);
        if (!peer) {
            close_fd(fd);
            return std::unexpected(peer.error());
        }
        pass_credentials(fd);
        auto state = std::make_unique<PipeChannel::State>();
        state->fd = fd;
        state->peer = *peer;
        return PipeChannel(std::move(state));
    }
}

}  // namespace zelm::platform
