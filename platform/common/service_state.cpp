/*
 * Gives each service state a fixed lower-case name.
 */
#include "platform/service.h"

namespace zelm::platform {

std::string_view service_state_name(ServiceState state) {
    switch (state) {
        case ServiceState::Stopped: return "stopped";
        case ServiceState::StartPending: return "start_pending";
        case ServiceState::StopPending: return "stop_pending";
        case ServiceState::Running: return "running";
        case ServiceState::ContinuePending: return "continue_pending";
        case ServiceState::PausePending: return "pause_pending";
        case ServiceState::Paused: return "paused";
    }
    // Reached by a value that matches no case. With no default label above, compilers can warn
    // when a new state is left out.
    return "unknown";
}

}  // namespace zelm::platform
