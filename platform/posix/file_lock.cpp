/*
 * Locks between processes through flock on a lock file, which is created when absent and left in
 * place afterwards. A FileLock owns the open descriptor, with -1 for none, and the lock lasts
 * until release or destruction. As flock belongs to the opened file, two FileLocks on one path
 * compete even inside one process.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zelm::platform {
namespace {

Result<int> open_lock_file(const std::filesystem::path& lock_file) {
    int fd;
    do {
        fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return fail("无法打开锁文件 " + lock_file.string() + ": " + std::strerror(errno));
    }
    return fd;
}

}  // namespace

// The source is left at -1, so that only one object unlocks and closes the descriptor.
FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
}

Result<FileLock> FileLock::shared_wait(const std::filesystem::path& lock_file) {
    auto fd = open_lock_file(lock_file);
    if (!fd) return fail(fd.error());
    int rc;
    // Blocks until no exclusive lock is held; a signal that interrupts the wait starts it again.
    do {
        rc = ::flock(*fd, LOCK_SH);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        std::string why = std::strerror(errno);
        ::close(*fd);
        return fail("无法锁定 " + lock_file.string() + ": " + why);
    }
    return FileLock(*fd);
}

Result<std::optional<FileLock>> FileLock::exclusive_try(const std::filesystem::path& lock_file) {
    auto fd = open_lock_file(lock_file);
    if (!fd) return fail(fd.error());
    int rc;
    do {
        rc = ::flock(*fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        int err = errno;
        ::close(*fd);
        // Held elsewhere is a normal answer: a successful result with an empty optional, unlike
        // the error for real failures.
        if (err == EWOULDBLOCK) return std::optional<FileLock>();
        return fail("无法锁定 " + lock_file.string() + ": " + std::strerror(err));
    }
    return std::optional<FileLock>(FileLock(*fd));
}

}  // namespace zelm::platform
