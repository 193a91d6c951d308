#pragma once
// A whole file mapped read-only into memory: the system reads a page only when something
// looks at it, so a large file of which little is used (a font collection of twenty
// megabytes, of which a window draws a few hundred glyphs) costs neither the read nor the
// memory of a copy. Meant for files nothing rewrites in place while the program runs:
// here a file replaced by a rename leaves the mapping as it was; on Windows the file cannot
// be replaced or deleted while it is mapped (as with the fonts the system itself maps).
#include <cstddef>
#include <filesystem>

#include "platform/result.h"

namespace zelm::platform {

class MappedFile {
public:
    MappedFile() = default;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    // Fails with a text naming the file when it cannot be opened or mapped, or is empty.
    static Result<MappedFile> open(const std::filesystem::path& file);

    const std::byte* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    MappedFile(const std::byte* data, std::size_t size) : data_(data), size_(size) {}
    void unmap() noexcept;

    const std::byte* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace zelm::platform
