/*
 * Reads one file under /proc for a process to its end and returns its bytes, or nothing when the
 * open or a read fails, so a process that vanishes midway yields no partial text.
 */
#include "proc_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace zelm::platform::posix {

std::optional<std::string> read_proc_file(long pid, const char* name) {
    const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buf[4096];
    // These files report no useful size beforehand, so the end is known by a read of 0.
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

}  // namespace zelm::platform::posix
