// Named pipes in message mode, with overlapped I/O throughout so that every wait has a
// limit and can be given up (a blocking ReadFile or ConnectNamedPipe could not be).
//
// The server side keeps a few instances waiting for clients, each with a connect under
// way; accept hands out the first one connected and puts a fresh instance in its place.
// Both ends check the other end's process: it must run as this user.
#include "platform/pipe.h"

#include "pipe_security.h"

#include <sddl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "../common/answer_look.h"

namespace zelm::platform {

namespace win32 {

std::optional<std::wstring> pipe_path(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 128 ||
        name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
        return std::nullopt;
    }
    const std::wstring sid = current_user_sid();
    if (sid.empty()) return std::nullopt;
    const std::wstring scope = meeting_scope();
    return L"\\\\.\\pipe\\" + sid + (scope.empty() ? L"" : L"\\" + scope) + L"\\" + to_wide(name);
}

std::wstring pipe_security_sddl(const std::wstring& user_sid) {
    return L"D:P(A;;FA;;;" + user_sid + L")(A;;FA;;;SY)(A;;GRGW;;;AC)S:(ML;;NW;;;LW)";
}

bool process_of_current_user(DWORD pid) {
    static const std::wstring mine = current_user_sid();
    if (mine.empty() || pid == 0) return false;
    Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process.valid()) return false;
    // An ended process whose object someone still holds: its number may already name
    // another process by the time we would answer.
    DWORD code = 0;
    if (!::GetExitCodeProcess(process.get(), &code) || code != STILL_ACTIVE) return false;
    return process_user_sid(process.get()) == mine;
}

}  // namespace win32

namespace {

using Clock = std::chrono::steady_clock;

// Instances that wait for clients at one time. WaitForMultipleObjects takes at most 64
// handles; a client that finds them all taken waits for the next one (WaitNamedPipeW).
constexpr int MAX_WAITING_INSTANCES = 16;
// The pipe's buffer quota each way. Larger messages still pass whole: their write waits
// until the reader has taken enough.
constexpr DWORD BUFFER_BYTES = 64 * 1024;

std::unexpected<PipeError> pipe_fail(PipeFailure kind, std::string text) {
    return std::unexpected(PipeError{kind, std::move(text)});
}

bool ends_pipe(DWORD err) {
    return err == ERROR_BROKEN_PIPE || err == ERROR_NO_DATA || err == ERROR_PIPE_NOT_CONNECTED;
}

std::unexpected<PipeError> error_fail(const char* what, DWORD err) {
    if (ends_pipe(err)) return pipe_fail(PipeFailure::Closed, "管道另一端已关闭");
    return pipe_fail(PipeFailure::Error, std::string(what) + ": " + win32::error_text(err));
}

// Milliseconds left until `deadline`; WAIT_FOREVER without one.
int remaining_ms(bool has_deadline, Clock::time_point deadline) {
    if (!has_deadline) return WAIT_FOREVER;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(left);
}

DWORD wait_arg(int timeout_ms) { return timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms); }

win32::Handle manual_reset_event() { return win32::Handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr)); }

struct IoDone {
    DWORD bytes = 0;
    bool more = false;  // a read that took only the start of a longer message
};

// One read or write, waited for at most `wait_ms` (0: not at all). One that is not done by
// then is cancelled and reported as `late`; either way it is over when this returns, so the
// buffer is free again. A cancelled write has put nothing into the pipe.
PipeResult<IoDone> run_io(HANDLE pipe, HANDLE event, bool writing, void* buf, DWORD size, int wait_ms,
                          PipeFailure late) {
    OVERLAPPED ov{};
    ov.hEvent = event;
    BOOL ok = writing ? ::WriteFile(pipe, buf, size, nullptr, &ov) : ::ReadFile(pipe, buf, size, nullptr, &ov);
    DWORD err = ok ? ERROR_SUCCESS : ::GetLastError();
    if (!ok && err != ERROR_IO_PENDING && err != ERROR_MORE_DATA) return error_fail(writing ? "WriteFile" : "ReadFile", err);
    if (!ok && err == ERROR_IO_PENDING && ::WaitForSingleObject(event, wait_arg(wait_ms)) != WAIT_OBJECT_0) {
        ::CancelIoEx(pipe, &ov);
    }
    DWORD n = 0;
    ok = ::GetOverlappedResult(pipe, &ov, &n, TRUE);
    err = ok ? ERROR_SUCCESS : ::GetLastError();
    if (ok) return IoDone{n, false};
    if (err == ERROR_MORE_DATA) return IoDone{n, true};
    if (err == ERROR_OPERATION_ABORTED) {
        if (late == PipeFailure::WouldBlock) {
            return pipe_fail(late, writing ? "管道已满" : "管道中没有消息");
        }
        return pipe_fail(late, writing ? "管道发送超时" : "等待管道消息超时");
    }
    return error_fail(writing ? "WriteFile" : "ReadFile", err);
}

// Security attributes for our pipes: the descriptor of pipe_security_sddl, not inheritable.
class PipeSecurity {
public:
    PipeSecurity() {
        const std::wstring sid = win32::current_user_sid();
        if (sid.empty()) return;
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(win32::pipe_security_sddl(sid).c_str(),
                                                                    SDDL_REVISION_1, &descriptor_, nullptr)) {
            descriptor_ = nullptr;
            return;
        }
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
    ~PipeSecurity() {
        if (descriptor_ != nullptr) ::LocalFree(descriptor_);
    }
    PipeSecurity(const PipeSecurity&) = delete;
    PipeSecurity& operator=(const PipeSecurity&) = delete;
    SECURITY_ATTRIBUTES* get() { return descriptor_ ? &attributes_ : nullptr; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace

struct PipeChannel::State {
    win32::Handle pipe;
    win32::Handle read_event = manual_reset_event();
    win32::Handle write_event = manual_reset_event();
    PipePeer peer;
    int timeout_ms = WAIT_FOREVER;
    bool nonblocking = false;
    // The look for an answer right after a send. The sender and the receiver may be two
    // threads.
    ReceiveLook look;
    // The read that looks for the next message. A pipe cannot say "an empty message
    // waits" without taking it, so waiting for a message means reading it: the read stays
    // under way until it completes (a time-out leaves it running rather than cancelling
    // it, so nothing is lost), and what it took waits here for the next receive.
    // wait_readable may run beside a receive on another thread; `read_mutex` keeps them
    // to one read at a time.
    std::mutex read_mutex;
    OVERLAPPED read_ov{};
    bool read_pending = false;
    std::string read_buf;
    bool taken = false;  // a message (or the pipe's end) was taken and waits for receive
    std::string taken_bytes;
    bool taken_more = false;  // only its start: the rest is still in the pipe
    std::optional<PipeError> taken_failure;

    ~State() {
        if (read_pending) {
            ::CancelIoEx(pipe.get(), &read_ov);
            DWORD n = 0;
            ::GetOverlappedResult(pipe.get(), &read_ov, &n, TRUE);
        }
    }
};

namespace {

// One instance of the server side: the pipe and the connect under way on it. The
// OVERLAPPED stays at one address while the connect runs; the event lives as long as the
// listener, so that a thread waiting on it never waits on a closed handle.
struct Slot {
    win32::Handle pipe;
    win32::Handle event = manual_reset_event();
    OVERLAPPED ov{};
    bool connected = false;  // the client came before ConnectNamedPipe asked
};

std::unique_ptr<PipeChannel::State> channel_state(win32::Handle pipe, long peer_pid) {
    auto state = std::make_unique<PipeChannel::State>();
    state->pipe = std::move(pipe);
    state->peer = PipePeer{peer_pid, 0};
    if (!state->read_event.valid() || !state->write_event.valid()) return nullptr;
    return state;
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

// A plain close: what was written and not yet read stays readable for the other end, which
// then sees the end of the pipe (DisconnectNamedPipe would throw it away).
void PipeChannel::close() { state_.reset(); }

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
    if (bytes.size() > 0x7fffffffu) return pipe_fail(PipeFailure::Error, "消息过长");
    const int wait = state_->nonblocking ? 0 : state_->timeout_ms;
    const auto late = state_->nonblocking ? PipeFailure::WouldBlock : PipeFailure::TimedOut;
    auto done = run_io(state_->pipe.get(), state_->write_event.get(), true, const_cast<char*>(bytes.data()),
                       static_cast<DWORD>(bytes.size()), wait, late);
    if (!done) return std::unexpected(done.error());
    state_->look.note_send();
    return {};
}

namespace {

// The first read of a message's bytes. A short message costs a short buffer; the rest of a
// longer one is read on demand by receive.
constexpr DWORD LOOK_READ = 64 * 1024;

// Takes the outcome of the read under way when it is done, without waiting. Lock held.
void harvest(PipeChannel::State& s) {
    if (!s.read_pending) return;
    DWORD n = 0;
    const BOOL ok = ::GetOverlappedResult(s.pipe.get(), &s.read_ov, &n, FALSE);
    const DWORD err = ok ? ERROR_SUCCESS : ::GetLastError();
    if (!ok && err == ERROR_IO_INCOMPLETE) return;
    s.read_pending = false;
    s.taken = true;
    if (ok || err == ERROR_MORE_DATA) {
        s.taken_bytes.assign(s.read_buf.data(), n);
        s.taken_more = !ok;
    } else {
        s.taken_failure = error_fail("ReadFile", err).error();
    }
}

// Starts the read for the next message unless one is under way or already taken. Lock held.
void start_read(PipeChannel::State& s) {
    if (s.taken || s.read_pending) return;
    s.read_buf.resize(LOOK_READ);
    s.read_ov = OVERLAPPED{};
    s.read_ov.hEvent = s.read_event.get();
    const BOOL ok = ::ReadFile(s.pipe.get(), s.read_buf.data(), LOOK_READ, nullptr, &s.read_ov);
    const DWORD err = ok ? ERROR_SUCCESS : ::GetLastError();
    if (ok || err == ERROR_IO_PENDING || err == ERROR_MORE_DATA) {
        s.read_pending = true;  // done or not, its outcome comes through harvest
        harvest(s);
        return;
    }
    s.taken = true;
    s.taken_failure = error_fail("ReadFile", err).error();
}

// Right after a send: watches the read under way for the answer (or the end of the pipe)
// without sleeping, while the look lasts or the receive's own wait (`wait_ms`) is not up.
// Whether the read is done is read from its OVERLAPPED, without a call into the system.
// Lock held. Returns the milliseconds spent.
int poll_after_send(PipeChannel::State& s, int wait_ms) {
    if (!s.read_pending) return 0;
    const auto start = Clock::now();
    std::optional<Clock::time_point> deadline;
    if (wait_ms >= 0) deadline = start + std::chrono::milliseconds(wait_ms);
    AnswerLook look(s.look, true, deadline);
    if (!look.open()) return 0;
    while (look.open()) {
        if (HasOverlappedIoCompleted(&s.read_ov)) {
            look.found();
            break;
        }
        look.missed();
    }
    harvest(s);
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

}  // namespace

PipeResult<void> PipeChannel::wait_readable(int timeout_ms) {
    if (!state_) return pipe_fail(PipeFailure::Closed, "管道已关闭");
    State& s = *state_;
    {
        std::lock_guard lock(s.read_mutex);
        harvest(s);
        start_read(s);
        if (s.taken) return {};  // a message, or the end of the pipe that receive reports
    }
    ::WaitForSingleObject(s.read_event.get(), wait_arg(timeout_ms));
    std::lock_guard lock(s.read_mutex);
    harvest(s);
    if (s.taken) return {};
    return pipe_fail(PipeFailure::TimedOut, "等待管道消息超时");
}

PipeResult<ReceivedMessage> PipeChannel::receive(std::size_t max_bytes) {
    if (!state_) return pipe_fail(PipeFailure::Closed, "管道已关闭");
    State& s = *state_;
    std::lock_guard lock(s.read_mutex);
    HANDLE pipe = s.pipe.get();
    HANDLE event = s.read_event.get();
    harvest(s);
    start_read(s);
    if (!s.taken) {
        int wait = s.nonblocking ? 0 : s.timeout_ms;
        if (wait != 0) {
            const int spent = poll_after_send(s, wait);
            if (wait > 0) wait = std::max(0, wait - spent);
        }
        if (!s.taken && wait != 0) ::WaitForSingleObject(event, wait_arg(wait));
        harvest(s);
        // The read stays under way: a message that comes later is not lost.
        if (!s.taken && s.nonblocking) return pipe_fail(PipeFailure::WouldBlock, "管道中没有消息");
        if (!s.taken) return pipe_fail(PipeFailure::TimedOut, "等待管道消息超时");
    }
    s.taken = false;
    if (s.taken_failure) {
        PipeError failure = std::move(*s.taken_failure);
        s.taken_failure.reset();
        return std::unexpected(std::move(failure));
    }
    ReceivedMessage out;
    out.bytes = std::move(s.taken_bytes);
    s.taken_bytes.clear();
    bool more = s.taken_more;
    // The rest of a longer message is in the pipe already: these reads do not wait.
    constexpr std::size_t LATER_READ = 1024 * 1024;
    while (more && out.bytes.size() < max_bytes) {
        const std::size_t had = out.bytes.size();
        const std::size_t want = std::min(max_bytes - had, LATER_READ);
        out.bytes.resize(had + want);
        auto got = run_io(pipe, event, false, out.bytes.data() + had, static_cast<DWORD>(want), WAIT_FOREVER,
                          PipeFailure::TimedOut);
        if (!got) return std::unexpected(got.error());
        out.bytes.resize(had + got->bytes);
        more = got->more;
    }
    out.full_length = out.bytes.size();
    // Past the limit: the rest is read and dropped, so the next receive gets the next message.
    char scratch[4096];
    while (more) {
        auto got = run_io(pipe, event, false, scratch, sizeof scratch, WAIT_FOREVER, PipeFailure::TimedOut);
        if (!got) return std::unexpected(got.error());
        out.full_length += got->bytes;
        more = got->more;
    }
    if (out.bytes.size() > max_bytes) out.bytes.resize(max_bytes);
    return out;
}

PipeResult<PipeChannel> connect_pipe(std::string_view name, ConnectOptions options) {
    auto path = win32::pipe_path(name);
    if (!path) return pipe_fail(PipeFailure::Error, "管道名无效: " + std::string(name));
    const std::string shown = win32::to_utf8(*path);
    const bool has_deadline = options.timeout_ms >= 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(has_deadline ? options.timeout_ms : 0);
    win32::Handle pipe;
    for (;;) {
        // Identification only: a server that is not who we think it is cannot act as us.
        pipe = win32::Handle(::CreateFileW(path->c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                           nullptr));
        if (pipe.valid()) break;
        const DWORD err = ::GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
            return pipe_fail(PipeFailure::Missing, "管道无人服务: " + shown);
        }
        if (err == ERROR_ACCESS_DENIED) return pipe_fail(PipeFailure::Refused, "管道拒绝访问: " + shown);
        if (err != ERROR_PIPE_BUSY) return error_fail(("连接管道 " + shown).c_str(), err);
        // Every instance is taken: wait for the server to offer the next one.
        if (options.nonblocking) return pipe_fail(PipeFailure::WouldBlock, "管道等待队列已满: " + shown);
        const int left = remaining_ms(has_deadline, deadline);
        if (left == 0) return pipe_fail(PipeFailure::TimedOut, "连接管道超时: " + shown);
        // A wait of 0 would mean the pipe's default time-out; a short slice keeps the
        // deadline ours.
        if (!::WaitNamedPipeW(path->c_str(), left < 0 ? 100 : static_cast<DWORD>(std::clamp(left, 1, 100)))) {
            const DWORD wait_err = ::GetLastError();
            if (wait_err == ERROR_FILE_NOT_FOUND) return pipe_fail(PipeFailure::Missing, "管道无人服务: " + shown);
        }
    }
    DWORD mode = PIPE_READMODE_MESSAGE;
    if (!::SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr)) {
        return error_fail("SetNamedPipeHandleState", ::GetLastError());
    }
    ULONG server_pid = 0;
    if (!::GetNamedPipeServerProcessId(pipe.get(), &server_pid)) {
        return error_fail("GetNamedPipeServerProcessId", ::GetLastError());
    }
    if (!win32::process_of_current_user(server_pid)) {
        return pipe_fail(PipeFailure::Refused,
                         "管道另一端属于另一个用户 (pid " + std::to_string(server_pid) + "): " + shown);
    }
    auto state = channel_state(std::move(pipe), static_cast<long>(server_pid));
    if (!state) return pipe_fail(PipeFailure::Error, "无法建立管道事件");
    state->nonblocking = options.nonblocking;
    return PipeChannel(std::move(state));
}

struct PipeListener::State {
    std::wstring path;
    PipeSecurity security;
    // accept takes this; wait_for_client only waits on the events, which never change.
    std::mutex mutex;
    std::vector<std::unique_ptr<Slot>> slots;
    std::vector<HANDLE> events;
};

namespace {

// Puts a fresh instance into `slot` and starts waiting for its client. On failure the slot
// stays empty (its event unset) and is tried again at the next accept.
DWORD renew(PipeListener::State& state, Slot& slot, bool first) {
    slot.pipe.reset();
    slot.connected = false;
    ::ResetEvent(slot.event.get());
    const DWORD open_mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    const DWORD pipe_mode = PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
    win32::Handle pipe(::CreateNamedPipeW(state.path.c_str(), open_mode, pipe_mode, PIPE_UNLIMITED_INSTANCES,
                                          BUFFER_BYTES, BUFFER_BYTES, 0, state.security.get()));
    if (!pipe.valid()) return ::GetLastError();
    slot.ov = OVERLAPPED{};
    slot.ov.hEvent = slot.event.get();
    if (::ConnectNamedPipe(pipe.get(), &slot.ov)) {
        ::SetEvent(slot.event.get());
    } else {
        const DWORD err = ::GetLastError();
        if (err == ERROR_PIPE_CONNECTED) {
            slot.connected = true;
            ::SetEvent(slot.event.get());
        } else if (err != ERROR_IO_PENDING) {
            return err;
        }
    }
    slot.pipe = std::move(pipe);
    return ERROR_SUCCESS;
}

}  // namespace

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
    // Closing an instance ends its connect; once the last one is gone the name is free.
    for (auto& slot : state_->slots) {
        if (slot->pipe.valid()) {
            ::CancelIoEx(slot->pipe.get(), &slot->ov);
            DWORD n = 0;
            ::GetOverlappedResult(slot->pipe.get(), &slot->ov, &n, TRUE);
        }
        slot->pipe.reset();
    }
    state_.reset();
}

PipeResult<PipeListener> PipeListener::listen(std::string_view name, int backlog) {
    auto path = win32::pipe_path(name);
    if (!path) return pipe_fail(PipeFailure::Error, "管道名无效: " + std::string(name));
    const std::string shown = win32::to_utf8(*path);
    auto state = std::make_unique<State>();
    state->path = *path;
    if (state->security.get() == nullptr) return pipe_fail(PipeFailure::Error, "无法建立管道的访问权限");
    // A name that a running process serves stays its own. FILE_FLAG_FIRST_PIPE_INSTANCE
    // says so on Windows; this look first also covers systems that ignore the flag. An
    // instance that is there (free or busy) means a live server: a pipe goes with the last
    // handle of the process that made it.
    if (::WaitNamedPipeW(path->c_str(), 1) || ::GetLastError() != ERROR_FILE_NOT_FOUND) {
        return pipe_fail(PipeFailure::Error, "管道已有进程在服务: " + shown);
    }
    const int count = std::clamp(backlog, 1, MAX_WAITING_INSTANCES);
    for (int i = 0; i < count; ++i) {
        auto slot = std::make_unique<Slot>();
        if (!slot->event.valid()) return pipe_fail(PipeFailure::Error, "无法建立管道事件");
        const DWORD err = renew(*state, *slot, i == 0);
        if (err != ERROR_SUCCESS) {
            PipeListener cleanup(std::move(state));  // closes the instances made so far
            if (i == 0 && err == ERROR_ACCESS_DENIED) return pipe_fail(PipeFailure::Error, "管道已有进程在服务: " + shown);
            return error_fail(("创建管道 " + shown).c_str(), err);
        }
        state->events.push_back(slot->event.get());
        state->slots.push_back(std::move(slot));
    }
    return PipeListener(std::move(state));
}

PipeResult<void> PipeListener::wait_for_client(int timeout_ms) {
    if (!state_) return pipe_fail(PipeFailure::Closed, "管道监听已关闭");
    const DWORD w = ::WaitForMultipleObjects(static_cast<DWORD>(state_->events.size()), state_->events.data(), FALSE,
                                             wait_arg(timeout_ms));
    if (w == WAIT_TIMEOUT) return pipe_fail(PipeFailure::TimedOut, "等待管道连接超时");
    if (w >= WAIT_OBJECT_0 + state_->events.size()) return error_fail("WaitForMultipleObjects", ::GetLastError());
    return {};
}

PipeResult<PipeChannel> PipeListener::accept(int timeout_ms) {
    if (!state_) return pipe_fail(PipeFailure::Closed, "管道监听已关闭");
    State& state = *state_;
    std::lock_guard lock(state.mutex);
    const bool has_deadline = timeout_ms >= 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(has_deadline ? timeout_ms : 0);
    for (;;) {
        // Instances that could not be made last time get another try.
        for (auto& slot : state.slots) {
            if (!slot->pipe.valid()) renew(state, *slot, false);
        }
        const int left = remaining_ms(has_deadline, deadline);
        int wait = left;
        // Without a limit, an empty slot still gets its retry every half second.
        if (left < 0 && std::any_of(state.slots.begin(), state.slots.end(), [](auto& s) { return !s->pipe.valid(); })) {
            wait = 500;
        }
        const DWORD w = ::WaitForMultipleObjects(static_cast<DWORD>(state.events.size()), state.events.data(), FALSE,
                                                 wait_arg(wait));
        if (w == WAIT_TIMEOUT) {
            if (left < 0) continue;
            return pipe_fail(PipeFailure::TimedOut, "等待管道连接超时");
        }
        if (w >= WAIT_OBJECT_0 + state.events.size()) return error_fail("WaitForMultipleObjects", ::GetLastError());
        Slot& slot = *state.slots[w - WAIT_OBJECT_0];
        DWORD n = 0;
        const bool connected = slot.connected || ::GetOverlappedResult(slot.pipe.get(), &slot.ov, &n, FALSE) ||
                               ::GetLastError() == ERROR_PIPE_CONNECTED;
        win32::Handle pipe = std::move(slot.pipe);
        renew(state, slot, false);
        // A client that came and went before we looked, or an instance that broke.
        if (!connected) continue;
        ULONG client_pid = 0;
        if (!::GetNamedPipeClientProcessId(pipe.get(), &client_pid) || !win32::process_of_current_user(client_pid)) {
            // Another user's client (or one gone already): closed unanswered.
            ::DisconnectNamedPipe(pipe.get());
            return pipe_fail(PipeFailure::Refused,
                             "管道另一端属于另一个用户 (pid " + std::to_string(client_pid) + ")");
        }
        auto channel = channel_state(std::move(pipe), static_cast<long>(client_pid));
        if (!channel) return pipe_fail(PipeFailure::Error, "无法建立管道事件");
        return PipeChannel(std::move(channel));
    }
}

}  // namespace zelm::platform
