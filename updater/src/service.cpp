/*
 * Control passes from updater_main through the host's dispatcher to updater_service_main, which
 * puts run_once between a Running and a Stopped report. The outcome comes back by return value
 * and, across the dispatcher's callback, through a captured local. A failure before the update
 * folder is there leaves no status record; a later one is also written as the failed record.
 */
#include "service.h"

#include "platform/console.h"
#include "platform/paths.h"
#include "platform/private_folder.h"
#include "status_file.h"
#include "util/utf8.h"

namespace zelm::updater {

std::u16string service_name_wide() { return utf8::to_utf16(SERVICE_NAME); }

std::uint32_t handle_service_control(std::uint32_t control, std::uint32_t, void*, void*) {
    return control == platform::SERVICE_CONTROL_INTERROGATE ? platform::SERVICE_ERROR_NONE
                                                            : platform::SERVICE_ERROR_CALL_NOT_IMPLEMENTED;
}

namespace {

platform::ServiceStatus status_report(platform::ServiceState state, RunOutcome outcome) {
    platform::ServiceStatus s;
    s.service_type = platform::SERVICE_TYPE_OWN_PROCESS;
    s.current_state = state;
    s.controls_accepted = 0;
    // The service manager reads the specific code only when the general one is SERVICE_SPECIFIC,
    // so both are set together.
    if (outcome == RunOutcome::Failed) {
        s.win32_exit_code = platform::SERVICE_ERROR_SERVICE_SPECIFIC;
        s.service_specific_exit_code = FAILED_RUN_CODE;
    }
    return s;
}

// Everything between the two reports; the run's outcome.
RunOutcome run_once(const ServiceRun& run) {
    std::filesystem::path install_dir;
    if (run.install_dir) {
        install_dir = *run.install_dir;
    } else {
        auto self = platform::running_program_path();
        // An empty install folder would make "update" relative to the working directory.
        if (!self || !self->has_parent_path()) return RunOutcome::Failed;
        install_dir = self->parent_path();
    }
    UpdateContext ctx = new_update_context(install_dir);
    // Nothing is written where the folder cannot be had; a reader keeps the last record.
    if (!platform::create_private_folder(ctx.update_dir)) return RunOutcome::Failed;

    // Folds a settings error and a failed run into one result, so both reach the same record
    // below.
    Result<void> outcome = [&]() -> Result<void> {
        auto settings = run.settings();
        if (!settings) return fail(settings.error());
        return run_update(ctx, *settings);
    }();
    if (outcome) return RunOutcome::Succeeded;
    write_status(ctx, phase_text(UpdatePhase::Failed), outcome.error(), 0, 0);
    return RunOutcome::Failed;
}

}  // namespace

RunOutcome updater_service_main(platform::ServiceHost& host, const std::vector<std::string>&, const ServiceRun& run) {
    // Without the handler neither report is sent and the run never begins.
    if (!host.register_control_handler(SERVICE_NAME, handle_service_control, nullptr)) return RunOutcome::Failed;
    // A report that cannot be sent changes nothing of the run.
    (void)host.report(status_report(platform::ServiceState::Running, RunOutcome::Succeeded));
    const RunOutcome outcome = run_once(run);
    (void)host.report(status_report(platform::ServiceState::Stopped, outcome));
    return outcome;
}

int updater_main(platform::ServiceHost& host, const ServiceRun& run) {
    // Starts as Failed: a dispatcher that succeeds without calling back gives 2, not 0.
    RunOutcome outcome = RunOutcome::Failed;
    auto dispatched = host.run_dispatcher(SERVICE_NAME, [&](const std::vector<std::string>& args) {
        outcome = updater_service_main(host, args, run);
    });
    if (!dispatched) {
        platform::write_stderr_line("Error: " + dispatched.error());
        return 1;
    }
    return outcome == RunOutcome::Succeeded ? 0 : 2;
}

}  // namespace zelm::updater
