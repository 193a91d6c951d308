/*
 * Starts child processes with posix_spawn, collects their ends, and signals or measures them by
 * process number. Every start passes process_rules::refused_start before anything is spawned.
 * Starts without options hand on this process's environment; those with options take arguments and
 * environment from ChildStart. A child of spawn_process has to be collected through wait_process
 * or poll_process, whereas run_capturing_output waits for its own child and spawn_detached leaves
 * that to a background thread.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "child_start.h"
#include "platform/os_error.h"
#include "../common/process_arguments.h"

extern char** environ;

namespace zelm::platform {

namespace {

// argv points into the strings of owned, so the two must stay together and owned must not change
// once argv is filled. Moving the struct keeps the pointers good, as the vector hands over its
// buffer; a copy would still point into the original.
struct ArgVector {
    std::vector<std::string> owned;
    std::vector<char*> argv;
};

ArgVector make_argv(const std::filesystem::path& program, const std::vector<std::string>& args) {
    ArgVector v;
    v.owned.reserve(args.size() + 1);
    v.owned.push_back(program.string());
    v.owned.insert(v.owned.end(), args.begin(), args.end());
    // Pointers are taken once all strings are in place, since a vector that grows moves them. The
    // program's path is argument 0 and a null pointer ends the list, so two arguments make four
    // entries.
    for (auto& a : v.owned) v.argv.push_back(a.data());
    v.argv.push_back(nullptr);
    return v;
}

}  // namespace

Result<ProcessId> spawn_process(const std::filesystem::path& program, const std::vector<std::string>& args) {
    if (auto refused = process_rules::refused_start(program, args)) return fail(*refused);
    auto v = make_argv(program, args);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, v.argv.data(), environ);
    // posix_spawn returns its error number instead of setting errno, so the text is made from rc.
    if (rc != 0) return fail("无法启动 " + program.string() + ": " + std::strerror(rc));
    return ProcessId{static_cast<long>(pid)};
}

// The file actions of `options` for the child's standard input and error.
static void add_standard_streams(posix_spawn_file_actions_t* actions, const SpawnOptions& options) {
    // A stream that gets no action here is inherited from this process.
    if (options.standard_input == ChildStandardInput::Null) {
        ::posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
    }
    switch (options.standard_error) {
    case ChildStandardError::Inherit: break;
    case ChildStandardError::Null: ::posix_spawn_file_actions_addopen(actions, 2, "/dev/null", O_WRONLY, 0); break;
    // This leaves number 2 free in the child, so a file it opens later may be given that number.
    case ChildStandardError::Closed: ::posix_spawn_file_actions_addclose(actions, 2); break;
    // Appending keeps what earlier runs wrote. A new file gets mode 0600, less whatever the umask
    // takes away.
    case ChildStandardError::File:
        ::posix_spawn_file_actions_addopen(actions, 2, options.standard_error_file.c_str(),
                                           O_WRONLY | O_APPEND | O_CREAT, 0600);
        break;
    }
}

Result<ProcessId> spawn_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                                const SpawnOptions& options) {
    if (auto refused = process_rules::refused_start(program, args, options)) return fail(*refused);
    posix::ChildStart start(program, args, options);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    add_standard_streams(&actions, options);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, start.argv(), start.envp());
    ::posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return fail("无法启动 " + program.string() + ": " + std::strerror(rc));
    return ProcessId{static_cast<long>(pid)};
}

// Runs the program to its end and returns its exit code with at most max_output_bytes of its
// standard output. The call blocks until the output is closed and the child has ended; there is no
// time limit.
Result<CapturedRun> run_capturing_output(const std::filesystem::path& program, const std::vector<std::string>& args,
                                         const SpawnOptions& options, std::size_t max_output_bytes) {
    if (auto refused = process_rules::refused_start(program, args, options)) return fail(*refused);
    int out[2];
    // Close-on-exec also keeps the write end out of a child that another thread starts meanwhile,
    // which would otherwise hold the pipe open and delay the end of the read loop.
    if (::pipe2(out, O_CLOEXEC) != 0) return fail("无法启动 " + program.string() + ": " + os_error_text(errno));
    posix::ChildStart start(program, args, options);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    add_standard_streams(&actions, options);
    // The write end becomes the child's standard output (dup2 leaves the copy open across
    // the exec); both pipe ends themselves close there.
    ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, start.argv(), start.envp());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return fail("无法启动 " + program.string() + ": " + os_error_text(rc));
    }
    CapturedRun run;
    char buf[65536];
    // read returns 0 once every copy of the write end is closed. That is why ours was closed right
    // after the spawn, and why a grandchild that inherited the output can keep this loop going
    // after the child has ended.
    for (;;) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the end, or a read error: what came so far is what it said
        // Output beyond the limit is still read but dropped, so that the child does not block on a
        // full pipe. With a limit of 100 and 90 bytes held, room is 10, and a read of 30 bytes
        // adds 10.
        const auto room = max_output_bytes - std::min(max_output_bytes, run.standard_output.size());
        run.standard_output.append(buf, std::min(room, static_cast<std::size_t>(n)));
    }
    ::close(out[0]);
    // Waiting comes after reading: in the other order a child with more output than the pipe holds
    // would never end.
    auto code = wait_process(ProcessId{static_cast<long>(pid)});
    if (!code) return fail(code.error());
    run.exit_code = *code;
    return run;
}

// Returns the first match in PATH order. The name must be a single path component, so a search
// cannot lead outside the listed folders.
std::optional<std::filesystem::path> find_program_on_path(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    std::string_view rest(path);
    while (true) {
        // At the last entry colon is npos: substr then takes all that is left, and the loop ends
        // below.
        const auto colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        // Empty and relative entries depend on the current directory and are skipped: a PATH of
        // ":bin:/usr/bin" searches /usr/bin alone.
        if (!entry.empty() && entry.front() == '/') {
            std::filesystem::path candidate = std::filesystem::path(entry) / std::filesystem::path(name);
            struct stat st {};
            // Folders can pass the X_OK test too, hence the check for a regular file. stat follows
            // links, so a linked program counts.
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

// The child keeps our standard output and error; its input is /dev/null. The number returned
// should not go to wait_process or poll_process, because the thread below already collects this
// child and one of the two would find it gone.
Result<ProcessId> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args) {
    // posix_spawn does not search PATH, so a bare name would be looked for in the current
    // directory.
    if (!program.is_absolute()) return fail("无法启动 " + program.string() + ": 不是完整路径");
    if (auto refused = process_rules::refused_start(program, args)) return fail(*refused);
    auto v = make_argv(program, args);
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    ::posix_spawnattr_init(&attr);
    ::posix_spawn_file_actions_init(&actions);
    // Its own session: a terminal hang-up or a signal to our process group is not for it.
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, v.argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    if (rc != 0) return fail("无法启动 " + program.string() + ": " + std::strerror(rc));
    // Collect its end, whenever that comes, so it leaves no zombie behind.
    try {
        // pid is captured by value, as this function returns without waiting for the thread.
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the program runs all the same and is collected when we end.
    }
    return ProcessId{static_cast<long>(pid)};
}

// Blocks until the child ends. An exit with 3 gives 3, and an end by SIGKILL, signal 9, gives 128
// + 9 = 137, which a program exiting with 137 gives as well. Success collects the child, so its
// code can be had once.
Result<int> wait_process(ProcessId pid) {
    // waitpid reads 0 and below as "any child" or "any of a group": that would collect a
    // stranger's end and hand back its code as this one's.
    if (pid.value <= 0) return fail("无效的进程号");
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

// An empty optional inside a successful result means the child is still running. Once a code comes
// back the child is collected, and a further call for it fails.
Result<std::optional<int>> poll_process(ProcessId pid) {
    if (pid.value <= 0) return fail("无效的进程号");
    int status = 0;
    pid_t rc;
    do {
        rc = ::waitpid(static_cast<pid_t>(pid.value), &status, WNOHANG);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) return fail("waitpid: " + os_error_text(errno));
    if (rc == 0) return std::optional<int>();
    if (WIFEXITED(status)) return std::optional<int>(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::optional<int>(128 + WTERMSIG(status));
    return std::optional<int>(-1);
}

long current_process_id() { return static_cast<long>(::getpid()); }

Result<void> kill_process(ProcessId pid) {
    // kill reads 0 as our own process group and -1 as every process we may signal, so such numbers
    // must not reach it.
    if (pid.value <= 0) return fail("无效的进程号");
    if (::kill(static_cast<pid_t>(pid.value), SIGKILL) != 0) {
        return fail("无法结束进程 " + std::to_string(pid.value) + ": " + std::strerror(errno));
    }
    return {};
}

// SIGTERM can be handled or ignored, so success means the signal was sent, not that the process
// has ended. A child still has to be collected afterwards.
Result<void> stop_process(ProcessId pid) {
    if (pid.value <= 0) return fail("无效的进程号");
    if (::kill(static_cast<pid_t>(pid.value), SIGTERM) != 0) {
        return fail("无法结束进程 " + std::to_string(pid.value) + ": " + std::strerror(errno));
    }
    return {};
}

// Adds user and system time over the life of the process so far; a load figure needs the
// difference between two calls.
Result<double> process_cpu_seconds(ProcessId pid) {
    if (pid.value <= 0) return fail("无效的进程号");
    // /proc/PID/stat: the command sits in parentheses and may hold anything, so the fields
    // are counted from the last ")": state is field 3, utime 14 and stime 15.
    std::ifstream in("/proc/" + std::to_string(pid.value) + "/stat");
    std::string line;
    if (!in || !std::getline(in, line)) return fail("无法读取进程 " + std::to_string(pid.value) + " 的状态");
    const auto close = line.rfind(')');
    if (close == std::string::npos) return fail("进程状态无法解析");
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int index = 3; index <= 15 && (fields >> field); ++index) {
        if (index == 14) utime = std::stoull(field);
        if (index == 15) stime = std::stoull(field);
    }
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (ticks <= 0) return fail("sysconf(_SC_CLK_TCK) failed");
    // Both counters are in clock ticks: at 100 ticks a second, a utime of 250 and an stime of 50
    // make 3.0 seconds.
    return static_cast<double>(utime + stime) / static_cast<double>(ticks);
}

}  // namespace zelm::platform
