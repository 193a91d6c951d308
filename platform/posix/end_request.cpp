// End requests as signals. The handler keeps to what a signal handler may do: it stores
// the signal's number in a lock-free atomic and writes one byte to a pipe whose other end
// the waiting thread polls. The pipe is never drained, so once a request came every later
// wait returns at once.
#include "platform/end_request.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace zelm::platform {
namespace {

std::atomic<int> caught_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free atomics");
int wake_read = -1;
int wake_write = -1;

void on_end_signal(int signo) {
    const int saved = errno;
    int none = 0;
    caught_signal.compare_exchange_strong(none, signo);
    const char byte = 1;
    // The pipe does not block: when it is full its reader is woken already.
    [[maybe_unused]] const ssize_t written = ::write(wake_write, &byte, 1);
    errno = saved;
}

const char* signal_name(int signo) {
    switch (signo) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "signal";
    }
}

Result<void> install() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return fail(std::string("无法建立结束请求的管道: ") + std::strerror(errno));
    wake_read = fds[0];
    wake_write = fds[1];
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(signo, nullptr, &old) != 0) return fail(std::string("sigaction: ") + std::strerror(errno));
        // Started with it ignored on purpose (nohup, a job in the background of a shell).
        if (signo != SIGTERM && old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = on_end_signal;
        ::sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        if (::sigaction(signo, &sa, nullptr) != 0) return fail(std::string("sigaction: ") + std::strerror(errno));
    }
    return {};
}

}  // namespace

Result<void> catch_end_requests() {
    static std::once_flag once;
    static Result<void> installed;
    std::call_once(once, [] { installed = install(); });
    return installed;
}

std::optional<std::string> end_request() {
    const int signo = caught_signal.load();
    if (signo == 0) return std::nullopt;
    return std::string(signal_name(signo));
}

std::optional<std::string> wait_for_end_request(int timeout_ms) {
    if (wake_read < 0) return std::nullopt;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        if (auto request = end_request()) return request;
        int wait = -1;
        if (timeout_ms >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return std::nullopt;
            wait = left > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(left);
        }
        pollfd p{wake_read, POLLIN, 0};
        if (::poll(&p, 1, wait) < 0 && errno != EINTR) return std::nullopt;
    }
}

Result<void> send_end_request(ProcessId pid, EndRequest request) {
    if (pid.value <= 0) return fail("无效的进程号");
    const int signo = request == EndRequest::Interrupt ? SIGINT : request == EndRequest::HangUp ? SIGHUP : SIGTERM;
    if (::kill(static_cast<pid_t>(pid.value), signo) != 0) {
        return fail("无法通知进程 " + std::to_string(pid.value) + " 结束: " + std::strerror(errno));
    }
    return {};
}

}  // namespace zelm::platform
