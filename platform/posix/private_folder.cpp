/*
 * Creates a folder with access for its owner alone and, as a separate step, checks that a folder
 * really is private to this user. create_private_folder accepts a folder that is already there and
 * leaves its owner and mode to check_private_folder.
 */
#include "platform/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"

namespace zelm::platform {

Result<void> create_private_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    // The error is dropped because mkdir fails in turn when the parent is missing.
    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail("无法创建文件夹 " + folder.string() + ": " + os_error_text(errno));
    }
    // EEXIST also comes back for a plain file of that name, so the kind is looked at here.
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return fail("无法创建文件夹 " + folder.string() + ": " + os_error_text(errno));
    if (!S_ISDIR(st.st_mode)) return fail("无法创建文件夹 " + folder.string() + ": 已有同名的非文件夹");
    return {};
}

Result<void> check_private_folder(const std::filesystem::path& folder) {
    const std::string shown = folder.string();
    // Looked at through a descriptor that refuses a link, so the answer is about the folder
    // itself and not about where a link points.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        struct stat link {};
        // Together with O_DIRECTORY a link can be reported as ENOTDIR instead of ELOOP, so lstat
        // settles which it was.
        if (err == ELOOP || (::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode))) {
            return fail(shown + " 是符号链接");
        }
        return fail(shown + ": " + os_error_text(err));
    }
    struct stat st {};
    const int rc = ::fstat(fd, &st);
    const int err = errno;
    ::close(fd);
    if (rc != 0) return fail(shown + ": " + os_error_text(err));
    if (st.st_uid != ::geteuid()) return fail(shown + " 属于另一个用户");
    // Mode 0755 passes and 0775 does not: reading by others is allowed.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return fail(shown + " 可被其他用户写入");
    return {};
}

}  // namespace zelm::platform
