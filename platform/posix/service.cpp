// The service manager's stand-in: "--service" on the command line for a start by the
// manager, a flock for its one-process-at-a-time rule, reports printed on standard output.
#include "platform/service.h"

#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/file_lock.h"
#include "platform/private_folder.h"

namespace zelm::platform {

struct ServiceHost::State {
    std::vector<std::string> program_args;
    std::filesystem::path instance_lock;
    std::optional<FileLock> lock;
    ServiceControlHandler handler = nullptr;
    void* context = nullptr;
    bool registered = false;
};

ServiceHost::ServiceHost(std::vector<std::string> program_args, std::filesystem::path instance_lock)
    : state_(std::make_unique<State>()) {
    state_->program_args = std::move(program_args);
    state_->instance_lock = std::move(instance_lock);
}

ServiceHost::~ServiceHost() = default;

Result<void> ServiceHost::run_dispatcher(std::string_view name, ServiceMain main) {
    if (state_->program_args.empty() || state_->program_args.front() != "--service") {
        return fail("服务进程无法连接到服务控制器 (os error 1063)");
    }
    // One process of the service at a time. Where the lock cannot be made at all the
    // service still runs, as under the real manager, whose own bookkeeping does not depend
    // on the service's folder; it then finds that folder unusable itself.
    if (!state_->instance_lock.empty() && create_private_folder(state_->instance_lock.parent_path())) {
        auto lock = FileLock::exclusive_try(state_->instance_lock);
        if (lock && !*lock) return fail("服务已在运行 (os error 1056)");
        if (lock) state_->lock = std::move(**lock);
    }
    std::vector<std::string> args{std::string(name)};
    args.insert(args.end(), state_->program_args.begin() + 1, state_->program_args.end());
    main(args);
    return {};
}

Result<void> ServiceHost::register_control_handler(std::string_view, ServiceControlHandler handler, void* context) {
    state_->handler = handler;
    state_->context = context;
    state_->registered = true;
    return {};
}

Result<void> ServiceHost::report(const ServiceStatus& status) {
    if (!state_->registered) return fail("服务状态句柄无效 (os error 6)");
    const std::string line = "report " + std::string(service_state_name(status.current_state)) + " " +
                             std::to_string(status.win32_exit_code) + " " +
                             std::to_string(status.service_specific_exit_code) + "\n";
    // One write, so that the line arrives whole whoever else writes there.
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t n = ::write(1, rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("无法报告服务状态");
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace zelm::platform
