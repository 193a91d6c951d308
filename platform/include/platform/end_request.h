#pragma once
// Requests from outside to end this process in order, the way a session ends its programs:
// here SIGTERM, SIGINT and SIGHUP (a logout, kill, Ctrl+C, a closed terminal); on Windows
// the end of the session (WM_QUERYENDSESSION and WM_ENDSESSION, to a hidden window of the
// process's own, since a program without windows gets no word of it) and the console's
// Ctrl+C, Ctrl+Break, close, logoff and shutdown events.
//
// A handler only notes the request and wakes whoever waits for it (one write to a pipe
// here, an event there): the work of ending runs on an ordinary thread, never inside a
// handler. On Windows the system ends the process as soon as a handler returns, so the
// handler holds the request for up to END_REQUEST_GRACE while the process ends itself.
#include <chrono>
#include <optional>
#include <string>

#include "platform/process.h"
#include "platform/result.h"

namespace zelm::platform {

inline constexpr std::chrono::seconds END_REQUEST_GRACE{20};

// Installs the handlers, once (later calls change nothing). From then on these requests no
// longer end the process by themselves. SIGINT and SIGHUP that the process was started
// with ignored (a background job, nohup) stay ignored.
Result<void> catch_end_requests();

// The request that came first ("SIGTERM", "WM_ENDSESSION", …); none while none came.
std::optional<std::string> end_request();

// Waits until a request comes and gives its name; none once `timeout_ms` has passed
// (a negative time waits without a limit), and none at once before catch_end_requests.
std::optional<std::string> wait_for_end_request(int timeout_ms);

// The requests that may be sent to another process.
enum class EndRequest {
    Terminate,  // SIGTERM
    Interrupt,  // SIGINT
    HangUp,     // SIGHUP
};
// Asks the process to end in order. On Windows each kind is what the session does at its
// end: WM_QUERYENDSESSION and WM_ENDSESSION to the process's top-level windows.
Result<void> send_end_request(ProcessId pid, EndRequest request);

}  // namespace zelm::platform
