// LockFileEx on the whole lock file. The handle is kept as a C runtime descriptor so that
// FileLock looks the same on every system; it is never inherited by started programs.
#include "platform/file_lock.h"

#include <io.h>

#include "wide.h"

namespace zelm::platform {
namespace {

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// A missing lock file is created, and full sharing lets holders and waiters open it together, so
// contention shows up in LockFileEx rather than as a failed open.
Result<HANDLE> open_lock_file(const std::filesystem::path& lock_file) {
    HANDLE h = ::CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return fail("无法打开锁文件 " + win32::path_text(lock_file) + ": " + win32::error_text(::GetLastError()));
    }
    return h;
}

// Takes over h, which already carries the lock: the descriptor owns it on success, and it is
// closed here on failure, so callers must not close it again.
Result<int> as_descriptor(HANDLE h, const std::filesystem::path& lock_file) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
    if (fd < 0) {
        ::CloseHandle(h);
        return fail("无法锁定 " + win32::path_text(lock_file) + ": 描述符用尽");
    }
    return fd;
}

// The whole file, however long it grows.
constexpr DWORD ALL_LOW = 0xFFFFFFFF;
constexpr DWORD ALL_HIGH = 0xFFFFFFFF;

}  // namespace

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    // Without this check a self-move would drop the lock and leave fd_ at -1.
    if (this != &other) {
        release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() {
    // A moved-from or already released lock has -1 here and is left alone.
    if (fd_ >= 0) {
        // Offset zero and the lengths used for locking, since an unlock must name exactly the
        // locked range. It precedes the close because Windows may free a closed handle's locks
        // only later.
        OVERLAPPED at{};
        ::UnlockFileEx(handle_of(fd_), 0, ALL_LOW, ALL_HIGH, &at);
        ::_close(fd_);  // closes the handle too
        fd_ = -1;
    }
}

Result<FileLock> FileLock::shared_wait(const std::filesystem::path& lock_file) {
    auto h = open_lock_file(lock_file);
    if (!h) return fail(h.error());
    OVERLAPPED at{};
    // With no flags this asks for a shared lock and blocks while another handle holds the
    // exclusive one.
    if (!::LockFileEx(*h, 0, 0, ALL_LOW, ALL_HIGH, &at)) {
        const std::string why = win32::error_text(::GetLastError());
        ::CloseHandle(*h);
        return fail("无法锁定 " + win32::path_text(lock_file) + ": " + why);
    }
    auto fd = as_descriptor(*h, lock_file);
    if (!fd) return fail(fd.error());
    return FileLock(*fd);
}

Result<std::optional<FileLock>> FileLock::exclusive_try(const std::filesystem::path& lock_file) {
    auto h = open_lock_file(lock_file);
    if (!h) return fail(h.error());
    OVERLAPPED at{};
    if (!::LockFileEx(*h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, ALL_LOW, ALL_HIGH, &at)) {
        const DWORD err = ::GetLastError();
        ::CloseHandle(*h);
        // Another handle holds a lock, shared or exclusive: this is a success with an empty
        // optional, not an error.
        if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return std::optional<FileLock>();
        return fail("无法锁定 " + win32::path_text(lock_file) + ": " + win32::error_text(err));
    }
    auto fd = as_descriptor(*h, lock_file);
    if (!fd) return fail(fd.error());
    return std::optional<FileLock>(FileLock(*fd));
}

}  // namespace zelm::platform
