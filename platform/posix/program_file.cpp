// The sealed program here: written through an O_EXCL, O_NOFOLLOW descriptor, reopened
// read-only after the writer is closed (an executable still open for writing cannot be
// started: ETXTBSY), and started from that descriptor with fexecve. The read descriptor is
// not close-on-exec: the checker opens the file through /proc/self/fd/N, and a program run
// by an interpreter is handed to it as /dev/fd/N, which must still be open after the exec.
#include "platform/program_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "child_start.h"
#include "../common/process_arguments.h"
#include "platform/os_error.h"

namespace zelm::platform {
namespace {

Result<void> write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

int open_retrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Reads a whole small message from a pipe: the child's errno when its exec failed.
bool read_exec_error(int fd, int& err) {
    ssize_t n;
    do {
        n = ::read(fd, &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof err);
}

}  // namespace

Result<ProgramFile> ProgramFile::create(const std::filesystem::path& file) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) return fail(os_error_text(errno));
    // O_EXCL with O_CREAT refuses whatever stands at the name, a link included.
    const int fd = open_retrying(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0) return fail(os_error_text(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(os_error_text(err));
    }
    return ProgramFile(file, fd, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
}

void ProgramFile::close() noexcept {
    if (write_handle_ >= 0) ::close(static_cast<int>(write_handle_));
    if (read_handle_ >= 0) ::close(static_cast<int>(read_handle_));
    write_handle_ = -1;
    read_handle_ = -1;
}

Result<void> ProgramFile::write(std::string_view bytes) {
    if (write_handle_ < 0) return fail(os_error_text(EBADF));
    return write_all(static_cast<int>(write_handle_), bytes);
}

Result<void> ProgramFile::seal() {
    if (write_handle_ < 0) return fail(os_error_text(EBADF));
    const int wfd = static_cast<int>(std::exchange(write_handle_, -1));
    if (::fsync(wfd) != 0) {
        const int err = errno;
        ::close(wfd);
        return fail(os_error_text(err));
    }
    if (::close(wfd) != 0) return fail(os_error_text(errno));
    const int rfd = open_retrying(path_.c_str(), O_RDONLY | O_NOFOLLOW);
    if (rfd < 0) return fail(os_error_text(errno));
    struct stat st {};
    if (::fstat(rfd, &st) != 0 || static_cast<std::uint64_t>(st.st_dev) != identity_a_ ||
        static_cast<std::uint64_t>(st.st_ino) != identity_b_ || !S_ISREG(st.st_mode)) {
        ::close(rfd);
        return fail("写入后的文件已被替换");
    }
    read_handle_ = rfd;
    return {};
}

Result<void> ProgramFile::read_all(const std::function<void(std::string_view)>& sink) const {
    if (read_handle_ < 0) return fail(os_error_text(EBADF));
    char buf[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(static_cast<int>(read_handle_), buf, sizeof buf, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        if (n == 0) return {};
        sink(std::string_view(buf, static_cast<std::size_t>(n)));
        at += n;
    }
}

std::string ProgramFile::path_for_children() const { return "/proc/self/fd/" + std::to_string(read_handle_); }

Result<ProcessId> ProgramFile::spawn(const std::vector<std::string>& args, const SpawnOptions& options) const {
    if (read_handle_ < 0) return fail(os_error_text(EBADF));
    if (auto refused = process_rules::refused_start(path_, args, options)) return fail(*refused);
    const int fd = static_cast<int>(read_handle_);
    posix::ChildStart start(path_, args, options);
    char* const* argv = start.argv();
    char* const* envp = start.envp();
    // The child reports a failed exec through this pipe; its closing on a good exec says
    // the program runs.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return fail(os_error_text(errno));
    const bool null_input = options.standard_input == ChildStandardInput::Null;
    const bool null_error = options.standard_error == ChildStandardError::Null;
    const ChildStandardError error_to = options.standard_error;
    const char* error_file = options.standard_error_file.c_str();
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int err = errno;
        ::close(report[0]);
        ::close(report[1]);
        return fail(os_error_text(err));
    }
    if (pid == 0) {
        // Only calls that are safe between fork and exec from here on.
        if (null_input || null_error) {
            const int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                if (null_input) ::dup2(null, 0);
                if (null_error) ::dup2(null, 2);
                if (null > 2) ::close(null);
            }
        }
        if (error_to == ChildStandardError::Closed) ::close(2);
        if (error_to == ChildStandardError::File) {
            const int file = ::open(error_file, O_WRONLY | O_APPEND | O_CREAT, 0600);
            if (file >= 0 && file != 2) {
                ::dup2(file, 2);
                ::close(file);
            }
        }
        ::fexecve(fd, argv, envp);
        int err = errno;
        ssize_t ignored = ::write(report[1], &err, sizeof err);
        (void)ignored;
        ::_exit(127);
    }
    ::close(report[1]);
    int err = 0;
    const bool failed = read_exec_error(report[0], err);
    ::close(report[0]);
    if (failed) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return fail(os_error_text(err));
    }
    return ProcessId{static_cast<long>(pid)};
}

}  // namespace zelm::platform
