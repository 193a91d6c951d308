/*
 * Maps a whole non-empty regular file read-only into memory: open builds an object from the
 * address and length that unmap later gives back to munmap.
 */
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zelm::platform {

void MappedFile::unmap() noexcept {
    if (data_ != nullptr) (void)::munmap(const_cast<std::byte*>(data_), size_);
    // Clearing both fields makes a second call do nothing.
    data_ = nullptr;
    size_ = 0;
}

Result<MappedFile> MappedFile::open(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail("无法读取 " + file.string() + ": " + std::strerror(errno));
    struct stat st{};
    // mmap refuses a length of zero, so an empty file is turned away here together with folders
    // and devices.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        ::close(fd);
        return fail("无法读取 " + file.string() + ": 不是非空的普通文件");
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // Saved at once, because close may overwrite errno.
    const int err = errno;
    // The mapping keeps the file; the descriptor is no longer needed.
    ::close(fd);
    if (data == MAP_FAILED) return fail("无法读取 " + file.string() + ": " + std::strerror(err));
    return MappedFile(static_cast<const std::byte*>(data), size);
}

}  // namespace zelm::platform
