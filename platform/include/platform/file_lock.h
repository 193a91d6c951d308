#pragma once
// Whole-file locks on a lock file (LockFileEx on Windows, flock here). A lock is held
// until release() or the object's end, or until the process ends; a started child
// process never inherits it.
#include <filesystem>
#include <optional>

#include "platform/result.h"

namespace zelm::platform {

class FileLock {
public:
    FileLock() = default;
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    // Opens (creating when needed) the lock file and waits for a shared lock.
    static Result<FileLock> shared_wait(const std::filesystem::path& lock_file);
    // Opens the lock file and takes an exclusive lock without waiting: none when
    // another holder has the file locked.
    static Result<std::optional<FileLock>> exclusive_try(const std::filesystem::path& lock_file);

    bool held() const { return fd_ >= 0; }
    void release();

private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace zelm::platform
