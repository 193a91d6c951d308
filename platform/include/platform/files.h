#pragma once
// File operations whose Windows and POSIX forms differ, or whose failure must never
// leave a damaged file behind.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace zelm::platform {

// Replaces the whole content of `target`: the bytes go to a temporary file in the same
// folder, which is flushed to disk and then renamed over the target. A failure leaves
// the old target untouched and removes the temporary file. Every call has a temporary
// name of its own, so threads and processes replacing one file never share one.
enum class FileAccess {
    Default,    // readable by others as the system's defaults allow
    OwnerOnly,  // only the owner may read or write it (0600 here)
};
Result<void> replace_file(const std::filesystem::path& target, std::string_view content,
                          FileAccess access = FileAccess::Default);

// Appends `bytes` to the end of `file` in one write (created owner-only when missing), so
// that appends of several processes never interleave. A link standing at `file` is refused,
// never followed: a log in a folder someone else could reach must not lead a privileged
// writer into another file.
Result<void> append_to_file(const std::filesystem::path& file, std::string_view bytes);

// Reads a whole file.
Result<std::string> read_file(const std::filesystem::path& file);

Result<std::uint64_t> file_size(const std::filesystem::path& file);

// Last modification time in nanoseconds since 1970-01-01 UTC.
Result<std::int64_t> modification_time_ns(const std::filesystem::path& file);
Result<void> set_modification_time_ns(const std::filesystem::path& file, std::int64_t ns);

enum class LinkKind { HardLink, Copy };
// Makes `to` a hard link of `from`; where the file system refuses links, copies it.
Result<LinkKind> hard_link_or_copy(const std::filesystem::path& from, const std::filesystem::path& to);
// Tests make every hard link fail so that the copy path runs.
void refuse_hard_links_for_tests(bool refuse);
// How many names (hard links) the file has.
Result<std::uint64_t> hard_link_count(const std::filesystem::path& file);

// Renames, replacing an existing target.
Result<void> rename_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a file or a folder with everything in it; a missing path is no failure.
Result<void> remove_all(const std::filesystem::path& path);

// True when `path` names a regular file (a link is followed); false for a folder, for
// anything else and when it cannot be looked at.
bool is_regular_file(const std::filesystem::path& path);
// True when `path` exists in any form (a dangling link counts).
bool path_exists(const std::filesystem::path& path);

// The absolute path of an existing file or folder with every link (and, on Windows, every
// junction) on its way resolved: where it really is.
Result<std::filesystem::path> resolved_path(const std::filesystem::path& path);

// Creates the folder and every missing parent; an existing folder is no failure.
Result<void> create_folders(const std::filesystem::path& folder);

// A file written front to back in pieces (a download as it arrives): created, or cut to
// nothing when it exists. finish() puts the bytes on disk and closes it, so that a rename
// that follows never publishes a file whose content is still only in memory. Closed
// without finish(), the file stays as far as it was written.
class OutputFile {
public:
    static Result<OutputFile> create(const std::filesystem::path& file);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Writes all of `bytes` (a short write is continued).
    Result<void> write(std::string_view bytes);
    Result<void> finish();

private:
    explicit OutputFile(std::intptr_t handle) : handle_(handle) {}
    void close() noexcept;
    std::intptr_t handle_ = -1;
};

}  // namespace zelm::platform
