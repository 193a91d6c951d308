/*
 * Keeps descriptor 2 usable for messages: finds out whether it leads anywhere, fills closed
 * standard descriptors and can point it at a log file. The answer is noted in an atomic that
 * standard_error_usable prefers to a fresh look.
 */
#include "platform/console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace zelm::platform {
namespace {

// -1: not noted yet; 0: not usable; 1: usable.
std::atomic<int> noted_usable{-1};

// A closed descriptor fails fstat; /dev/null is recognised by its device number, so another node
// for the same device counts as well.
bool stderr_leads_somewhere() {
    struct stat err {};
    if (::fstat(STDERR_FILENO, &err) != 0) return false;
    struct stat null {};
    if (S_ISCHR(err.st_mode) && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
        err.st_rdev == null.st_rdev) {
        return false;
    }
    return true;
}

}  // namespace

// Line and line break go out from one buffer, so that a write taken whole cannot be split by other
// writers.
void write_stderr_line(std::string_view line) {
    std::string buf;
    buf.reserve(line.size() + 1);
    buf.append(line);
    buf.push_back('\n');
    std::string_view rest = buf;
    while (!rest.empty()) {
        ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        rest.remove_prefix(static_cast<size_t>(n));
    }
}

void prepare_standard_streams() {
    // Noted before the loop, which may put /dev/null on a closed descriptor 2.
    noted_usable.store(stderr_leads_somewhere() ? 1 : 0);
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int null = ::open("/dev/null", O_RDWR);
        if (null < 0) continue;
        // open takes the lowest free number, so it usually lands on fd itself; closing it then
        // would undo the work.
        if (null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

bool standard_error_usable() {
    int noted = noted_usable.load();
    if (noted >= 0) return noted == 1;
    return stderr_leads_somewhere();
}

Result<void> redirect_standard_error(const std::filesystem::path& file) {
    int fd;
    do {
        fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail("无法打开日志文件 " + file.string() + ": " + std::strerror(errno));
    if (fd == STDERR_FILENO) {
        // Descriptor 2 was closed and the open took its number: unlike a dup2 copy it is
        // still close-on-exec, and started programs must inherit it.
        ::fcntl(fd, F_SETFD, 0);
    } else {
        int rc;
        do {
            rc = ::dup2(fd, STDERR_FILENO);
        } while (rc < 0 && errno == EINTR);
        // Kept because close may change errno.
        int err = errno;
        ::close(fd);
        if (rc < 0) return fail("无法重定向标准错误到 " + file.string() + ": " + std::strerror(err));
    }
    return {};
}

}  // namespace zelm::platform
