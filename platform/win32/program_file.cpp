// The sealed program on Windows: written through a handle that shares nothing, then opened
// again for reading with sharing that allows only reading, so nobody can change, replace or
// delete the file from its check until the handle is closed after the start. Started by its
// path (CreateProcessW has no start from a handle); the open handle keeps it as checked.
#include "platform/program_file.h"

#include <utility>

#include "platform/os_error.h"
#include "../common/process_arguments.h"
#include "process_start.h"
#include "wide.h"

namespace zelm::platform {
namespace {

Result<void> write_all(HANDLE h, std::string_view data) {
    while (!data.empty()) {
        const DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
        DWORD written = 0;
        if (!::WriteFile(h, data.data(), chunk, &written, nullptr)) {
            return fail(os_error_text(static_cast<int>(::GetLastError())));
        }
        data.remove_prefix(written);
    }
    return {};
}

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

bool identity(HANDLE h, std::uint64_t& volume, std::uint64_t& index) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) return false;
    volume = info.dwVolumeSerialNumber;
    index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

std::string last_error() { return os_error_text(static_cast<int>(::GetLastError())); }

}  // namespace

Result<ProgramFile> ProgramFile::create(const std::filesystem::path& file) {
    if (!::DeleteFileW(file.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) return fail(last_error());
    win32::OwnerOnlySecurity owner_only;
    // CREATE_NEW refuses whatever stands at the name, a link included.
    HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE | GENERIC_READ, 0, owner_only.get(), CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail(last_error());
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    if (!identity(h, volume, index)) {
        const std::string why = last_error();
        ::CloseHandle(h);
        return fail(why);
    }
    return ProgramFile(file, reinterpret_cast<std::intptr_t>(h), volume, index);
}

void ProgramFile::close() noexcept {
    if (write_handle_ != -1) ::CloseHandle(as_handle(write_handle_));
    if (read_handle_ != -1) ::CloseHandle(as_handle(read_handle_));
    write_handle_ = -1;
    read_handle_ = -1;
}

Result<void> ProgramFile::write(std::string_view bytes) {
    if (write_handle_ == -1) return fail(os_error_text(ERROR_INVALID_HANDLE));
    return write_all(as_handle(write_handle_), bytes);
}

Result<void> ProgramFile::seal() {
    if (write_handle_ == -1) return fail(os_error_text(ERROR_INVALID_HANDLE));
    HANDLE w = as_handle(std::exchange(write_handle_, -1));
    const bool flushed = ::FlushFileBuffers(w) != 0;
    const std::string why = flushed ? std::string() : last_error();
    ::CloseHandle(w);
    if (!flushed) return fail(why);
    // Readers only, from now until the handle is closed: no writer, no rename, no delete.
    HANDLE r = ::CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (r == INVALID_HANDLE_VALUE) return fail(last_error());
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    if (!identity(r, volume, index) || volume != identity_a_ || index != identity_b_) {
        ::CloseHandle(r);
        return fail("写入后的文件已被替换");
    }
    read_handle_ = reinterpret_cast<std::intptr_t>(r);
    return {};
}

Result<void> ProgramFile::read_all(const std::function<void(std::string_view)>& sink) const {
    if (read_handle_ == -1) return fail(os_error_text(ERROR_INVALID_HANDLE));
    HANDLE h = as_handle(read_handle_);
    char buf[65536];
    std::uint64_t at = 0;
    for (;;) {
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD n = 0;
        if (!::ReadFile(h, buf, sizeof buf, &n, &where)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) return {};
            return fail(last_error());
        }
        if (n == 0) return {};
        sink(std::string_view(buf, n));
        at += n;
    }
}

std::string ProgramFile::path_for_children() const { return win32::path_text(path_); }

Result<ProcessId> ProgramFile::spawn(const std::vector<std::string>& args, const SpawnOptions& options) const {
    if (read_handle_ == -1) return fail(os_error_text(ERROR_INVALID_HANDLE));
    if (auto refused = process_rules::refused_start(path_, args, options)) return fail(*refused);
    const std::string program = win32::path_text(path_);
    const std::string line = options.raw_last_argument ? windows_command_line(program, args, *options.raw_last_argument)
                                                       : windows_command_line(program, args);
    auto pid = win32::start_process(path_, line, options);
    if (!pid) {
        // The start's own text names the program; the run adds what it was doing.
        const auto colon = pid.error().rfind(": ");
        return fail(colon == std::string::npos ? pid.error() : pid.error().substr(colon + 2));
    }
    return pid;
}

}  // namespace zelm::platform
