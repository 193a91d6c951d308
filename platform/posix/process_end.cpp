// Ending the stale copies of a program: the stand-in for taskkill /F /IM, held to this
// user's processes and to one exact program file.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "proc_file.h"

namespace zelm::platform {
namespace {

// Real and effective uid from /proc/<pid>/status.
bool runs_as(long pid, uid_t uid) {
    const auto status = posix::read_proc_file(pid, "status");
    if (!status) return false;
    std::istringstream in(*status);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Uid:", 0) != 0) continue;
        std::istringstream fields(line.substr(4));
        unsigned long real = 0, effective = 0;
        if (!(fields >> real >> effective)) return false;
        return real == uid && effective == uid;
    }
    return false;
}

bool runs_program(long pid, const std::string& program) {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    return !ec && exe.native() == program;
}

}  // namespace

bool process_running(ProcessId pid) {
    if (pid.value <= 0) return false;
    if (::kill(static_cast<pid_t>(pid.value), 0) != 0 && errno != EPERM) return false;
    // A process that has ended stays listed until its parent collects it; one that is
    // gone by the time its file is read has ended too.
    const auto read = posix::read_proc_file(pid.value, "stat");
    if (!read) return ::kill(static_cast<pid_t>(pid.value), 0) == 0 || errno == EPERM;
    const std::string& stat = *read;
    auto close_paren = stat.rfind(')');
    if (close_paren == std::string::npos || close_paren + 2 >= stat.size()) return true;
    char state = stat[close_paren + 2];
    return state != 'Z' && state != 'X';
}

Result<std::size_t> end_processes_by_path(const std::filesystem::path& program) {
    std::error_code ec;
    auto canonical = std::filesystem::canonical(program, ec);
    if (ec) return fail("找不到程序 " + program.string() + ": " + ec.message());
    const std::string wanted = canonical.native();
    const long self = static_cast<long>(::getpid());
    const uid_t uid = ::geteuid();

    std::vector<int> ended;
    std::filesystem::directory_iterator it("/proc", ec);
    if (ec) return fail("无法列出进程: " + ec.message());
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().native();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        long pid = std::stol(name);
        if (pid == self || !runs_program(pid, wanted) || !runs_as(pid, uid)) continue;
        // Hold the process by a descriptor and look again, so the signal cannot reach a
        // newcomer that took over the number in between.
        int pidfd = static_cast<int>(::pidfd_open(static_cast<pid_t>(pid), 0));
        if (pidfd < 0) continue;
        if (!runs_program(pid, wanted) || !runs_as(pid, uid) ||
            ::pidfd_send_signal(pidfd, SIGKILL, nullptr, 0) != 0) {
            ::close(pidfd);
            continue;
        }
        ended.push_back(pidfd);
    }

    // A process descriptor becomes readable when the process has ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::vector<pollfd> waiting;
    for (int fd : ended) waiting.push_back(pollfd{fd, POLLIN, 0});
    while (!waiting.empty()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        int rc = ::poll(waiting.data(), waiting.size(), static_cast<int>(left.count()));
        if (rc < 0 && errno != EINTR) break;
        std::erase_if(waiting, [](const pollfd& p) { return p.revents != 0; });
        for (auto& p : waiting) p.revents = 0;
    }
    for (int fd : ended) ::close(fd);
    return ended.size();
}

}  // namespace zelm::platform
