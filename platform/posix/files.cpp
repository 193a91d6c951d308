/*
 * File operations over POSIX calls that report failures as a Result with the system's reason.
 * Writing goes through write_all, and replace_file and rename_replace also sync the parent folder,
 * so that the new name as well as the content can outlast a power cut. OutputFile is the streaming
 * counterpart: create, any number of writes, then finish, which is the step that syncs and reports
 * late errors.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

namespace zelm::platform {
namespace {

// While set, hard_link_or_copy skips the link and takes its copy branch, as on a file system
// without hard links.
std::atomic<bool> hard_links_refused{false};

std::string errno_text(int err) { return std::strerror(err); }

// write may take only part of the data; the view shrinks by what was taken, and an interrupted
// call is repeated.
Result<void> write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno_text(errno));
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

// A rename is durable only once its folder is synced. The empty path, the parent of a bare file
// name, stands for the working folder. Failures are ignored: the rename has already happened by
// then.
void sync_folder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Gives something like ".4711.0.52.tmp": the process id keeps processes apart, the counter keeps
// calls and threads of one process apart, and the random part avoids leftovers of an earlier
// process with the same id.
std::string temp_suffix() {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937_64 rng{std::random_device{}()};
    return "." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1)) + "." +
           std::to_string(rng() % 1000000) + ".tmp";
}

}  // namespace

// Readers see either the old content or the new, never a part, because the temporary file lies
// beside the target and rename swaps it in atomically. The target becomes a new file: its mode
// comes from `access` and the umask, not from the old file, and a symbolic link there is itself
// replaced.
Result<void> replace_file(const std::filesystem::path& target, std::string_view content, FileAccess access) {
    std::filesystem::path tmp = target;
    tmp += temp_suffix();
    const mode_t mode = access == FileAccess::OwnerOnly ? 0600 : 0644;
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return fail("无法写入 " + target.string() + ": " + errno_text(errno));
    auto written = write_all(fd, content);
    // Synced before the rename; otherwise a crash could leave the new name on a file whose data
    // never reached the disk.
    if (written && ::fsync(fd) != 0) written = fail(errno_text(errno));
    // Always closes, but an earlier error is kept as the reason.
    if (::close(fd) != 0 && written) written = fail(errno_text(errno));
    if (!written) {
        ::unlink(tmp.c_str());
        return fail("无法写入 " + target.string() + ": " + written.error());
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return fail("无法替换 " + target.string() + ": " + errno_text(err));
    }
    sync_folder(target.parent_path());
    return {};
}

Result<void> append_to_file(const std::filesystem::path& file, std::string_view bytes) {
    int fd;
    do {
        // O_APPEND puts each write at the current end even with several writers. O_NOFOLLOW makes
        // the open fail when the last part of the path is a symbolic link.
        fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail("无法写入 " + file.string() + ": " + errno_text(errno));
    auto written = write_all(fd, bytes);
    ::close(fd);
    if (!written) return fail("无法写入 " + file.string() + ": " + written.error());
    return {};
}

Result<std::string> read_file(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail("无法读取 " + file.string() + ": " + errno_text(errno));
    std::string out;
    char buf[65536];
    for (;;) {
        // Reads until the end instead of trusting a size, so files that grow or report size 0 are
        // read as well.
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return fail("无法读取 " + file.string() + ": " + errno_text(err));
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

Result<std::uint64_t> file_size(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return fail(file.string() + ": " + errno_text(errno));
    return static_cast<std::uint64_t>(st.st_size);
}

Result<std::int64_t> modification_time_ns(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return fail(file.string() + ": " + errno_text(errno));
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

Result<void> set_modification_time_ns(const std::filesystem::path& file, std::int64_t ns) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(file.string() + ": " + errno_text(errno));
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is.
    times[0].tv_nsec = UTIME_OMIT;
    std::int64_t secs = ns / 1000000000LL;
    std::int64_t rem = ns % 1000000000LL;
    // Division rounds toward zero, but tv_nsec must lie in 0 to 999999999. For ns = -1, secs 0 and
    // rem -1 become -1 and 999999999.
    if (rem < 0) {
        rem += 1000000000LL;
        --secs;
    }
    times[1].tv_sec = static_cast<time_t>(secs);
    times[1].tv_nsec = static_cast<long>(rem);
    int rc = ::futimens(fd, times);
    int err = errno;
    ::close(fd);
    if (rc != 0) return fail(file.string() + ": " + errno_text(err));
    return {};
}

void refuse_hard_links_for_tests(bool refuse) { hard_links_refused.store(refuse); }

Result<std::uint64_t> hard_link_count(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return fail(file.string() + ": " + errno_text(errno));
    return static_cast<std::uint64_t>(st.st_nlink);
}

// Any failed link leads to the copy, not just a file system without links. An existing `to` is not
// overwritten: link refuses it, and copy_options::none makes the copy fail too. With a HardLink
// both names share one content, so writing in place through one changes the other.
Result<LinkKind> hard_link_or_copy(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!hard_links_refused.load() && ::link(from.c_str(), to.c_str()) == 0) return LinkKind::HardLink;
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, ec);
    if (ec) return fail("无法复制 " + from.string() + " 到 " + to.string() + ": " + ec.message());
    // The copy must be on disk before anyone relies on it in place of the original.
    int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return LinkKind::Copy;
}

Result<void> rename_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return fail("无法重命名 " + from.string() + " 为 " + to.string() + ": " + errno_text(errno));
    }
    // Only the destination's folder is synced, not the one the file left.
    sync_folder(to.parent_path());
    return {};
}

Result<void> remove_all(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec) return fail("无法删除 " + path.string() + ": " + ec.message());
    return {};
}

bool is_regular_file(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// lstat does not follow links, so a dangling symbolic link counts as existing, whereas
// is_regular_file looks at the link's target.
bool path_exists(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

Result<std::filesystem::path> resolved_path(const std::filesystem::path& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return fail(path.string() + ": " + errno_text(errno));
    return std::filesystem::path(buffer);
}

Result<void> create_folders(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail("无法创建文件夹 " + folder.string() + ": " + ec.message());
    // Checks the outcome itself, so that success means a folder, or a link to one, is really
    // there.
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return fail("无法创建文件夹 " + folder.string() + ": 已有同名的非文件夹");
    }
    return {};
}

Result<OutputFile> OutputFile::create(const std::filesystem::path& file) {
    int fd;
    do {
        // O_TRUNC empties an existing file at once; unlike replace_file, readers can see it half
        // written.
        fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail("无法创建 " + file.string() + ": " + errno_text(errno));
    return OutputFile(fd);
}

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

// Closes without syncing or reporting; call finish when the result matters.
OutputFile::~OutputFile() { close(); }

void OutputFile::close() noexcept {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

Result<void> OutputFile::write(std::string_view bytes) {
    if (handle_ < 0) return fail("文件已关闭");
    return write_all(static_cast<int>(handle_), bytes);
}

Result<void> OutputFile::finish() {
    if (handle_ < 0) return fail("文件已关闭");
    // The handle is given up first, so that the object is closed whatever fsync says and the
    // destructor cannot close the number again after it has been reused.
    const int fd = static_cast<int>(std::exchange(handle_, -1));
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(errno_text(err));
    }
    if (::close(fd) != 0) return fail(errno_text(errno));
    return {};
}

}  // namespace zelm::platform
