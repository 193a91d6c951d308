// The fault line on Windows: an unhandled-exception filter for faults (access violations,
// division by zero, illegal instructions, stack overflow, ...), and the C runtime's SIGABRT
// handler for abort (std::terminate ends there). The line goes out with one WriteFile on
// the standard error handle, from a fixed buffer.
#include "platform/crash.h"

#include "../common/line_buffer.h"
#include "wide.h"

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zelm::platform {
namespace {

char line_prefix[401];
std::size_t line_prefix_len = 0;
LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;
void (*previous_abort)(int) = SIG_DFL;

// The line with its line feed, in one WriteFile on the standard error handle.
void write_out(LineBuffer& line) {
    line.finish();
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(err, line.text, static_cast<DWORD>(line.len), &written, nullptr);
}

const char* exception_name(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "EXCEPTION_ACCESS_VIOLATION";
    case EXCEPTION_IN_PAGE_ERROR: return "EXCEPTION_IN_PAGE_ERROR";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "EXCEPTION_ILLEGAL_INSTRUCTION";
    case EXCEPTION_PRIV_INSTRUCTION: return "EXCEPTION_PRIV_INSTRUCTION";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "EXCEPTION_INT_DIVIDE_BY_ZERO";
    case EXCEPTION_INT_OVERFLOW: return "EXCEPTION_INT_OVERFLOW";
    case EXCEPTION_STACK_OVERFLOW: return "EXCEPTION_STACK_OVERFLOW";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "EXCEPTION_DATATYPE_MISALIGNMENT";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "EXCEPTION_ARRAY_BOUNDS_EXCEEDED";
    case EXCEPTION_BREAKPOINT: return "EXCEPTION_BREAKPOINT";
    default: return nullptr;
    }
}

LONG WINAPI on_fault(EXCEPTION_POINTERS* info) {
    LineBuffer line;
    line.add(line_prefix, line_prefix_len);
    line.add("异常 ");
    const EXCEPTION_RECORD* record = info != nullptr ? info->ExceptionRecord : nullptr;
    const DWORD code = record != nullptr ? record->ExceptionCode : 0;
    if (const char* name = exception_name(code)) {
        line.add(name);
    } else {
        line.add_hex(code);
    }
    if (record != nullptr) {
        line.add("，地址 ");
        line.add_hex(reinterpret_cast<std::uintptr_t>(record->ExceptionAddress));
    }
    write_out(line);
    // Die as before: with the filter that was there, or the system's own handling.
    return previous_filter != nullptr ? previous_filter(info) : EXCEPTION_CONTINUE_SEARCH;
}

void on_abort(int sig) {
    LineBuffer line;
    line.add(line_prefix, line_prefix_len);
    line.add("信号 SIGABRT");
    write_out(line);
    std::signal(SIGABRT, previous_abort == SIG_ERR ? SIG_DFL : previous_abort);
    std::raise(sig);
}

}  // namespace

void install_fault_line(std::string_view prefix) {
    line_prefix_len = prefix.size() < sizeof line_prefix - 1 ? prefix.size() : sizeof line_prefix - 1;
    std::memcpy(line_prefix, prefix.data(), line_prefix_len);
    previous_filter = ::SetUnhandledExceptionFilter(on_fault);
    if (previous_filter == on_fault) previous_filter = nullptr;  // installed twice
    auto old = std::signal(SIGABRT, on_abort);
    if (old != on_abort) previous_abort = old;
}

void skip_fault_line_on_abort() { std::signal(SIGABRT, previous_abort == SIG_ERR ? SIG_DFL : previous_abort); }

void exit_now(int code) {
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(code));
    // TerminateProcess on the own process does not return; this only satisfies [[noreturn]].
    for (;;) ::Sleep(INFINITE);
}

}  // namespace zelm::platform
