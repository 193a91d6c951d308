/*
 * Writes one line to standard error when a fatal signal arrives, then lets the process die as it
 * would have without it. install_fault_line fills the static prefix and saves the earlier handlers
 * in `previous`; on_fault and skip_fault_line_on_abort put them back from there, so installing
 * comes first.
 */
#include "platform/crash.h"

#include "../common/line_buffer.h"

#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zelm::platform {
namespace {

constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t FAULT_COUNT = sizeof FAULT_SIGNALS / sizeof FAULT_SIGNALS[0];

// Static storage, filled ahead, so that the handler need not allocate in a process whose heap may
// be damaged.
char line_prefix[401];
std::size_t line_prefix_len = 0;
struct sigaction previous[FAULT_COUNT];

const char* signal_name(int sig) {
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "?";
    }
}

void on_fault(int sig, siginfo_t* info, void*) {
    LineBuffer line;
    line.add(line_prefix, line_prefix_len);
    line.add("信号 ");
    line.add(signal_name(sig));
    // SIGABRT carries no fault address, so its line ends after the name.
    if (sig != SIGABRT && info != nullptr) {
        line.add("，地址 ");
        line.add_hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
    }
    line.finish();
    const char* at = line.text;
    std::size_t left = line.len;
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, at, left);
        if (n <= 0) break;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    // Die as before: with the handler that was there (the default one, or a sanitizer's).
    for (std::size_t i = 0; i < FAULT_COUNT; ++i) {
        if (FAULT_SIGNALS[i] == sig) ::sigaction(sig, &previous[i], nullptr);
    }
    // A signal that was sent (abort, kill) is sent again; a fault strikes again when the
    // instruction is run again on return.
    if (info == nullptr || info->si_code <= 0) ::raise(sig);
}

}  // namespace

void install_fault_line(std::string_view prefix) {
    // Cuts the prefix to 400 bytes, one less than the array; a prefix of 500 bytes keeps its first
    // 400.
    line_prefix_len = prefix.size() < sizeof line_prefix - 1 ? prefix.size() : sizeof line_prefix - 1;
    std::memcpy(line_prefix, prefix.data(), line_prefix_len);
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < FAULT_COUNT; ++i) ::sigaction(FAULT_SIGNALS[i], &action, &previous[i]);
}

void skip_fault_line_on_abort() {
    for (std::size_t i = 0; i < FAULT_COUNT; ++i) {
        if (FAULT_SIGNALS[i] == SIGABRT) ::sigaction(SIGABRT, &previous[i], nullptr);
    }
}

// _exit runs no atexit handlers or static destructors and flushes no stdio buffers.
void exit_now(int code) { ::_exit(code); }

}  // namespace zelm::platform
