#pragma once
// A program received from elsewhere (a downloaded installer), written once and then
// sealed: the write side is closed and the file opened again for reading only, and from
// then on it is read (to check it) and started through that one descriptor, so what passed
// the checks is exactly what runs. Here the descriptor is inherited by started programs
// (a checker opens the file through it) and the program is started from it with fexecve;
// on Windows the handle denies writing and deleting to everyone until it is closed, and
// the program is started by its path.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "platform/result.h"

namespace zelm::platform {

class ProgramFile {
public:
    // Makes `file` anew, for this user alone and executable: a file or link already of that
    // name is removed first, and a link planted meanwhile is never followed.
    static Result<ProgramFile> create(const std::filesystem::path& file);

    ProgramFile(ProgramFile&& other) noexcept;
    ProgramFile& operator=(ProgramFile&& other) noexcept;
    ProgramFile(const ProgramFile&) = delete;
    ProgramFile& operator=(const ProgramFile&) = delete;
    // Closes what is open; the file stays.
    ~ProgramFile();

    // Before seal(): appends all of `bytes`.
    Result<void> write(std::string_view bytes);
    // Puts the content on disk, closes the write side and opens the same file again for
    // reading only (a file put in its place meanwhile is refused). Nothing writes after it.
    Result<void> seal();

    // After seal(): the whole content, front to back, in pieces.
    Result<void> read_all(const std::function<void(std::string_view)>& sink) const;
    // After seal(): the name by which a started program opens this very file
    // ("/proc/self/fd/N" here, N inherited; the path on Windows).
    std::string path_for_children() const;
    // After seal(): starts the file itself with `args` (after the program name) and
    // `options`; wait for it with poll_process or wait_process.
    Result<ProcessId> spawn(const std::vector<std::string>& args, const SpawnOptions& options) const;

    const std::filesystem::path& path() const { return path_; }

private:
    ProgramFile(std::filesystem::path path, std::intptr_t write_handle, std::uint64_t identity_a,
                std::uint64_t identity_b);
    void close() noexcept;

    std::filesystem::path path_;
    std::intptr_t write_handle_ = -1;
    std::intptr_t read_handle_ = -1;
    // What identifies the file written (device and inode; volume and file index), so that
    // the reopened one can be checked to be the same.
    std::uint64_t identity_a_ = 0;
    std::uint64_t identity_b_ = 0;
};

}  // namespace zelm::platform
