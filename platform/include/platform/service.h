#pragma once
// A program that the system's service manager starts, tells what to do and hears from.
//
// Windows: StartServiceCtrlDispatcherW connects the process to the manager and runs the
// service's main on a thread of its own; the main registers its control handler
// (RegisterServiceCtrlHandlerExW) and reports its state (SetServiceStatus).
//
// Here a stand-in: the program counts as started by the manager when its command line is
// "--service" (followed by the service's own arguments), and only one process of the
// service runs at a time: an exclusive flock on a lock file, held for the life of the
// process, turns a second start away with the manager's code for it (1056). Each report is
// printed on standard output as "report running|stopped|… WIN32 SPECIFIC", which is what a
// test or the starting program reads of it. The main runs on the calling thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace zelm::platform {

// The numbers of a status report, as the service manager has them.
inline constexpr std::uint32_t SERVICE_TYPE_OWN_PROCESS = 0x10;
enum class ServiceState : std::uint32_t {
    Stopped = 1,
    StartPending = 2,
    StopPending = 3,
    Running = 4,
    ContinuePending = 5,
    PausePending = 6,
    Paused = 7,
};
inline constexpr std::uint32_t SERVICE_CONTROL_INTERROGATE = 4;
inline constexpr std::uint32_t SERVICE_ERROR_NONE = 0;
inline constexpr std::uint32_t SERVICE_ERROR_CALL_NOT_IMPLEMENTED = 120;
inline constexpr std::uint32_t SERVICE_ERROR_ALREADY_RUNNING = 1056;
inline constexpr std::uint32_t SERVICE_ERROR_NOT_CONNECTED = 1063;
// The win32 exit code that says "see the service-specific code".
inline constexpr std::uint32_t SERVICE_ERROR_SERVICE_SPECIFIC = 1066;

struct ServiceStatus {
    std::uint32_t service_type = SERVICE_TYPE_OWN_PROCESS;
    ServiceState current_state = ServiceState::Stopped;
    std::uint32_t controls_accepted = 0;
    std::uint32_t win32_exit_code = 0;
    std::uint32_t service_specific_exit_code = 0;
    std::uint32_t checkpoint = 0;
    std::uint32_t wait_hint = 0;
};

// The lower-case name of a state as the stand-in prints it ("running", "stopped", ...).
std::string_view service_state_name(ServiceState state);

// Answers the manager's controls: control code, event type, event data, the context
// given at registration; returns the manager's error code (0 for none).
using ServiceControlHandler = std::uint32_t (*)(std::uint32_t control, std::uint32_t event_type, void* event_data,
                                                void* context);
// The service's main, given the arguments of the start request (the service's name first).
using ServiceMain = std::function<void(const std::vector<std::string>& args)>;

class ServiceHost {
public:
    // `program_args`: the program's command line after its name (only the stand-in reads
    // it). `instance_lock`: the stand-in's lock file (empty: none); its folder is made
    // owner-only when missing. One host per process.
    ServiceHost(std::vector<std::string> program_args, std::filesystem::path instance_lock);
    ~ServiceHost();
    ServiceHost(const ServiceHost&) = delete;
    ServiceHost& operator=(const ServiceHost&) = delete;

    // Connects to the manager and runs `main` as the service `name`; returns once the
    // service has ended. The failure text ends in the manager's code as "(os error N)":
    // 1063 when the process was not started as a service, 1056 (stand-in) when the service
    // is running already.
    Result<void> run_dispatcher(std::string_view name, ServiceMain main);

    // From the service's main, before anything else: registers the handler of controls.
    Result<void> register_control_handler(std::string_view name, ServiceControlHandler handler, void* context);

    // Tells the manager the service's state (after register_control_handler).
    Result<void> report(const ServiceStatus& status);

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace zelm::platform
