// The service side through the service control manager. Its entry points are plain
// functions without a context, so the one host of the process is reached through a
// process-wide pointer while the dispatcher runs.
#include "platform/service.h"

#include <mutex>

#include "platform/os_error.h"
#include "wide.h"

namespace zelm::platform {

struct ServiceHost::State {
    // The dispatcher's table points at these characters, so the string must stay unchanged while
    // run_dispatcher is inside its call.
    std::wstring name;
    ServiceMain main;
    ServiceControlHandler handler = nullptr;
    void* context = nullptr;
    // Null until register_control_handler succeeds, and report fails while it is. A service status
    // handle needs no closing.
    SERVICE_STATUS_HANDLE status_handle = nullptr;
};

namespace {

// Guards the pointer alone, not the State behind it: the trampolines go on using the State after
// the lock is released, so the host must outlive the dispatcher and its callbacks.
std::mutex active_mutex;
ServiceHost::State* active = nullptr;

ServiceHost::State* active_state() {
    std::lock_guard lock(active_mutex);
    return active;
}

// The handler's return value goes back to the service control manager as the answer to the
// control.
DWORD WINAPI control_trampoline(DWORD control, DWORD event_type, LPVOID event_data, LPVOID) {
    ServiceHost::State* state = active_state();
    if (state == nullptr || state->handler == nullptr) return ERROR_CALL_NOT_IMPLEMENTED;
    return state->handler(control, event_type, event_data, state->context);
}

// The system calls this on a thread of its own, with the service name as the first argument.
void WINAPI main_trampoline(DWORD argc, LPWSTR* argv) {
    ServiceHost::State* state = active_state();
    if (state == nullptr) return;
    std::vector<std::string> args;
    for (DWORD i = 0; i < argc; ++i) args.push_back(win32::to_utf8(argv[i]));
    state->main(args);
}

}  // namespace

ServiceHost::ServiceHost(std::vector<std::string>, std::filesystem::path) : state_(std::make_unique<State>()) {}

ServiceHost::~ServiceHost() {
    std::lock_guard lock(active_mutex);
    // A host created later may have taken the pointer over; only our own claim is cleared.
    if (active == state_.get()) active = nullptr;
}

// Blocks until the service has stopped. The pointer is set before the dispatcher starts, since
// main_trampoline would otherwise find no host and return without running main.
Result<void> ServiceHost::run_dispatcher(std::string_view name, ServiceMain main) {
    state_->name = win32::to_wide(name);
    state_->main = std::move(main);
    {
        std::lock_guard lock(active_mutex);
        active = state_.get();
    }
    SERVICE_TABLE_ENTRYW table[] = {{state_->name.data(), main_trampoline}, {nullptr, nullptr}};
    if (!::StartServiceCtrlDispatcherW(table)) return fail(os_error_text(static_cast<int>(::GetLastError())));
    return {};
}

Result<void> ServiceHost::register_control_handler(std::string_view name, ServiceControlHandler handler, void* context) {
    // Stored before registering, because a control can arrive as soon as the registration exists.
    state_->handler = handler;
    state_->context = context;
    const std::wstring wide = win32::to_wide(name);
    state_->status_handle = ::RegisterServiceCtrlHandlerExW(wide.c_str(), control_trampoline, nullptr);
    if (state_->status_handle == nullptr) return fail(os_error_text(static_cast<int>(::GetLastError())));
    return {};
}

Result<void> ServiceHost::report(const ServiceStatus& status) {
    if (state_->status_handle == nullptr) return fail(os_error_text(ERROR_INVALID_HANDLE));
    SERVICE_STATUS s{};
    s.dwServiceType = status.service_type;
    s.dwCurrentState = static_cast<DWORD>(status.current_state);
    s.dwControlsAccepted = status.controls_accepted;
    s.dwWin32ExitCode = status.win32_exit_code;
    // Windows reads this value only when dwWin32ExitCode is ERROR_SERVICE_SPECIFIC_ERROR.
    s.dwServiceSpecificExitCode = status.service_specific_exit_code;
    s.dwCheckPoint = status.checkpoint;
    s.dwWaitHint = status.wait_hint;
    if (!::SetServiceStatus(state_->status_handle, &s)) return fail(os_error_text(static_cast<int>(::GetLastError())));
    return {};
}

}  // namespace zelm::platform
