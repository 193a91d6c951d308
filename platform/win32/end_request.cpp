// End requests on Windows. A program without windows gets no word of the session's end:
// the system only asks top-level windows (WM_QUERYENDSESSION, then WM_ENDSESSION) and ends
// the process once they have answered. So a hidden top-level window of our own, on a
// thread with its message loop, takes those messages; a console control handler takes the
// console's events. Both note the request, set an event the waiting thread waits on, and
// then hold the system back while that thread ends the process in order.
#include "platform/end_request.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "wide.h"

namespace zelm::platform {
namespace {

constexpr wchar_t WINDOW_CLASS[] = L"ZelmEndOfSession";

HANDLE wake = nullptr;  // manual reset: once set, every later wait returns at once
std::atomic<const char*> first_request{nullptr};

void note(const char* name) {
    const char* none = nullptr;
    first_request.compare_exchange_strong(none, name);
    ::SetEvent(wake);
}

// The system ends the process when the handler returns: the process ends itself first.
void hold_while_ending() {
    ::Sleep(static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(END_REQUEST_GRACE).count()));
}

BOOL WINAPI on_console_event(DWORD type) {
    switch (type) {
    case CTRL_C_EVENT: note("CTRL_C_EVENT"); break;
    case CTRL_BREAK_EVENT: note("CTRL_BREAK_EVENT"); break;
    case CTRL_CLOSE_EVENT: note("CTRL_CLOSE_EVENT"); break;
    case CTRL_LOGOFF_EVENT: note("CTRL_LOGOFF_EVENT"); break;
    case CTRL_SHUTDOWN_EVENT: note("CTRL_SHUTDOWN_EVENT"); break;
    default: return FALSE;
    }
    hold_while_ending();
    return TRUE;
}

LRESULT CALLBACK session_window_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_QUERYENDSESSION) return TRUE;
    if (message == WM_ENDSESSION) {
        if (w != FALSE) {
            note("WM_ENDSESSION");
            hold_while_ending();
        }
        return 0;
    }
    return ::DefWindowProcW(window, message, w, l);
}

// The hidden window's thread: it lives as long as the process.
void session_window_thread(HANDLE ready, bool* made) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = session_window_proc;
    wc.hInstance = instance;
    wc.lpszClassName = WINDOW_CLASS;
    ::RegisterClassExW(&wc);
    // Top-level (a message-only window hears no broadcast) and never shown.
    HWND window = ::CreateWindowExW(0, WINDOW_CLASS, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    *made = window != nullptr;
    ::SetEvent(ready);
    if (window == nullptr) return;
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

Result<void> install() {
    wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (wake == nullptr) return fail("无法建立结束请求的事件: " + win32::error_text(::GetLastError()));
    if (!::SetConsoleCtrlHandler(on_console_event, TRUE)) {
        return fail("无法接收控制台的结束请求: " + win32::error_text(::GetLastError()));
    }
    win32::Handle ready(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!ready.valid()) return fail("无法建立结束请求的事件: " + win32::error_text(::GetLastError()));
    bool made = false;
    try {
        std::thread(session_window_thread, ready.get(), &made).detach();
    } catch (const std::system_error& e) {
        return fail(std::string("无法启动会话结束窗口的线程: ") + e.what());
    }
    ::WaitForSingleObject(ready.get(), INFINITE);
    if (!made) return fail("无法建立接收会话结束的窗口");
    return {};
}

BOOL CALLBACK collect_window(HWND window, LPARAM found) {
    auto* f = reinterpret_cast<std::pair<DWORD, std::vector<HWND>>*>(found);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    if (pid == f->first) f->second.push_back(window);
    return TRUE;
}

}  // namespace

Result<void> catch_end_requests() {
    static std::once_flag once;
    static Result<void> installed;
    std::call_once(once, [] { installed = install(); });
    return installed;
}

std::optional<std::string> end_request() {
    const char* name = first_request.load();
    if (name == nullptr) return std::nullopt;
    return std::string(name);
}

std::optional<std::string> wait_for_end_request(int timeout_ms) {
    if (wake == nullptr) return std::nullopt;
    if (::WaitForSingleObject(wake, timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms)) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    return end_request();
}

Result<void> send_end_request(ProcessId pid, EndRequest) {
    if (pid.value <= 0) return fail("无效的进程号");
    std::pair<DWORD, std::vector<HWND>> found{static_cast<DWORD>(pid.value), {}};
    ::EnumWindows(collect_window, reinterpret_cast<LPARAM>(&found));
    if (found.second.empty()) return fail("进程 " + std::to_string(pid.value) + " 没有接收会话结束的窗口");
    for (HWND window : found.second) {
        DWORD_PTR answer = 0;
        ::SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
        // Posted: the window holds its answer until its process has ended.
        ::PostMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    }
    return {};
}

}  // namespace zelm::platform
