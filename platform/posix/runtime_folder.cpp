/*
 * Picks one folder, creates it when absent, and returns its path only after an open descriptor has
 * shown a real directory owned by the effective user with mode 0700. An existing folder goes
 * through the same checks as a new one.
 */
#include "platform/runtime_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zelm::platform {
namespace {

// An empty variable counts as unset. With neither set, temp folder /tmp and effective uid 1000
// give /tmp/zelm-1000, so users sharing /tmp get separate names.
std::filesystem::path chosen_folder() {
    if (const char* dir = std::getenv("ZELM_RUNTIME_DIR"); dir != nullptr && *dir != '\0') return dir;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg != '\0') {
        return std::filesystem::path(xdg) / "zelm";
    }
    std::error_code ec;
    std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    return tmp / ("zelm-" + std::to_string(::geteuid()));
}

}  // namespace

Result<std::filesystem::path> runtime_folder() {
    std::filesystem::path folder = chosen_folder();
    const std::string shown = folder.string();
    if (folder.has_parent_path()) {
        std::error_code ec;
        // The error is dropped here because a parent still missing makes the mkdir below fail.
        std::filesystem::create_directories(folder.parent_path(), ec);
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail("无法创建运行时文件夹 " + shown + ": " + std::strerror(errno));
    }
    // Look at the folder through a descriptor that refuses to follow a link, so the checks
    // and the chmod below are about the very folder we will use.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        struct stat link {};
        // Linux can report ENOTDIR for a link opened with these flags, so lstat must tell links
        // apart before the ENOTDIR branch.
        if (err == ELOOP || (::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode))) return fail("运行时文件夹 " + shown + " 是符号链接，拒绝使用");
        if (err == ENOTDIR) return fail("运行时文件夹 " + shown + " 不是文件夹");
        return fail("无法打开运行时文件夹 " + shown + ": " + std::strerror(err));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return fail("无法读取运行时文件夹 " + shown + ": " + std::strerror(err));
    }
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        return fail("运行时文件夹 " + shown + " 属于另一个用户，拒绝使用");
    }
    // The mask includes the setuid, setgid and sticky bits, so 01700 is also reset to 0700.
    if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        int err = errno;
        ::close(fd);
        return fail("无法收紧运行时文件夹 " + shown + " 的权限: " + std::strerror(err));
    }
    ::close(fd);
    return folder;
}

}  // namespace zelm::platform
