// What both systems' sealed program files share: the handles move, and go with the object.
#include "platform/program_file.h"

#include <utility>

namespace zelm::platform {

ProgramFile::ProgramFile(std::filesystem::path path, std::intptr_t write_handle, std::uint64_t identity_a,
                         std::uint64_t identity_b)
    : path_(std::move(path)), write_handle_(write_handle), identity_a_(identity_a), identity_b_(identity_b) {}

// Leaves -1 in both of the source's handles, so each open handle has a single owner. The
// identities are plain numbers and are copied, so the source keeps them.
ProgramFile::ProgramFile(ProgramFile&& other) noexcept
    : path_(std::move(other.path_)),
      write_handle_(std::exchange(other.write_handle_, -1)),
      read_handle_(std::exchange(other.read_handle_, -1)),
      identity_a_(other.identity_a_),
      identity_b_(other.identity_b_) {}

ProgramFile& ProgramFile::operator=(ProgramFile&& other) noexcept {
    if (this != &other) {
        // Must come before the assignments: they overwrite the handles held so far, which could
        // then no longer be closed. The self check keeps an object assigned to itself from closing
        // its own handles.
        close();
        path_ = std::move(other.path_);
        write_handle_ = std::exchange(other.write_handle_, -1);
        read_handle_ = std::exchange(other.read_handle_, -1);
        identity_a_ = other.identity_a_;
        identity_b_ = other.identity_b_;
    }
    return *this;
}

ProgramFile::~ProgramFile() { close(); }

}  // namespace zelm::platform
