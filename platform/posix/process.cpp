#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace zelm::platform {

Result<ProcessId> spawn_process(const std::filesystem::path& program, const std::vector<std::string>& args) {
    std::vector<std::string> owned;
    owned.reserve(args.size() + 1);
    owned.push_back(program.string());
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return fail("无法启动 " + program.string() + ": " + std::strerror(rc));
    return ProcessId{static_cast<long>(pid)};
}

Result<int> wait_process(ProcessId pid) {
    int status = 0;
    pid_t rc;
    do {
        rc = ::waitpid(static_cast<pid_t>(pid.value), &status, 0);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) return fail(std::string("waitpid: ") + std::strerror(errno));
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

long current_process_id() { return static_cast<long>(::getpid()); }

Result<void> kill_process(ProcessId pid) {
    if (pid.value <= 0) return fail("无效的进程号");
    if (::kill(static_cast<pid_t>(pid.value), SIGKILL) != 0) {
        return fail("无法结束进程 " + std::to_string(pid.value) + ": " + std::strerror(errno));
    }
    return {};
}

}  // namespace zelm::platform
