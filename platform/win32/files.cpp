// Files through the wide-character API. A replaced file is written to a temporary file,
// flushed to disk, then moved over the target with MOVEFILE_WRITE_THROUGH: without both, a
// power loss right after the move can leave the target empty.
#include "platform/files.h"

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <utility>

#include "wide.h"

namespace zelm::platform {
namespace {

using win32::Handle;
using win32::path_text;

std::atomic<bool> hard_links_refused{false};

std::string last_error() { return win32::error_text(::GetLastError()); }

// Files are opened so that others may read, write, rename and delete them meanwhile: a
// reader must never stop a writer's replace.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Result<void> write_all(HANDLE h, std::string_view data) {
    while (!data.empty()) {
        const DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
        DWORD written = 0;
        if (!::WriteFile(h, data.data(), chunk, &written, nullptr)) return fail(last_error());
        data.remove_prefix(written);
    }
    return {};
}

std::wstring temp_suffix() {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937_64 rng{std::random_device{}()};
    return L"." + std::to_wstring(::GetCurrentProcessId()) + L"." + std::to_wstring(counter.fetch_add(1)) + L"." +
           std::to_wstring(rng() % 1000000) + L".tmp";
}

constexpr std::int64_t EPOCH_DIFFERENCE_100NS = 116444736000000000LL;  // 1601-01-01 to 1970-01-01

std::int64_t filetime_to_unix_ns(FILETIME ft) {
    const std::int64_t ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    return (ticks - EPOCH_DIFFERENCE_100NS) * 100;
}

FILETIME unix_ns_to_filetime(std::int64_t ns) {
    std::int64_t ticks = ns / 100;
    if (ns % 100 < 0) --ticks;  // round toward the past, as a file system with coarser times does
    const auto value = static_cast<std::uint64_t>(ticks + EPOCH_DIFFERENCE_100NS);
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return ft;
}

// MoveFileExW over an existing file. A reader that opened the target without delete
// sharing (most readers do) makes the replace fail for as long as it holds the file open,
// a few milliseconds as a rule; the replace is tried again for a while rather than
// failing, which would leave the old content in place until some later write.
constexpr auto REPLACE_RETRY_LIMIT = std::chrono::seconds(2);
constexpr auto REPLACE_RETRY_PAUSE = std::chrono::milliseconds(5);

bool move_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    const auto give_up = std::chrono::steady_clock::now() + REPLACE_RETRY_LIMIT;
    for (;;) {
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        const DWORD err = ::GetLastError();
        if ((err != ERROR_SHARING_VIOLATION && err != ERROR_ACCESS_DENIED && err != ERROR_LOCK_VIOLATION) ||
            std::chrono::steady_clock::now() >= give_up) {
            ::SetLastError(err);
            return false;
        }
        std::this_thread::sleep_for(REPLACE_RETRY_PAUSE);
    }
}

bool attributes(const std::filesystem::path& file, WIN32_FILE_ATTRIBUTE_DATA& data) {
    return ::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data) != 0;
}

}  // namespace

Result<void> replace_file(const std::filesystem::path& target, std::string_view content, FileAccess access) {
    std::filesystem::path tmp = target;
    tmp += temp_suffix();
    win32::OwnerOnlySecurity owner_only;
    SECURITY_ATTRIBUTES* security = nullptr;
    if (access == FileAccess::OwnerOnly) {
        security = owner_only.get();
        // Never fall back to the folder's defaults for a file meant for the owner alone.
        if (security == nullptr) return fail("无法写入 " + path_text(target) + ": 无法建立仅限本人的访问权限");
    }
    Handle h(::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return fail("无法写入 " + path_text(target) + ": " + last_error());
    auto written = write_all(h.get(), content);
    if (written && !::FlushFileBuffers(h.get())) written = fail(last_error());
    h.reset();
    if (!written) {
        ::DeleteFileW(tmp.c_str());
        return fail("无法写入 " + path_text(target) + ": " + written.error());
    }
    if (!move_replacing(tmp, target)) {
        const std::string why = last_error();
        ::DeleteFileW(tmp.c_str());
        return fail("无法替换 " + path_text(target) + ": " + why);
    }
    return {};
}

Result<void> append_to_file(const std::filesystem::path& file, std::string_view bytes) {
    win32::OwnerOnlySecurity owner_only;
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write lands at the end of the file, so
    // the appends of several processes never overwrite one another.
    Handle h(::CreateFileW(file.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, SHARE_ALL, owner_only.get(), OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return fail("无法写入 " + path_text(file) + ": " + last_error());
    auto written = write_all(h.get(), bytes);
    if (!written) return fail("无法写入 " + path_text(file) + ": " + written.error());
    return {};
}

Result<std::string> read_file(const std::filesystem::path& file) {
    Handle h(::CreateFileW(file.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr));
    if (!h.valid()) return fail("无法读取 " + path_text(file) + ": " + last_error());
    std::string out;
    char buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h.get(), buf, sizeof buf, &n, nullptr)) {
            return fail("无法读取 " + path_text(file) + ": " + last_error());
        }
        if (n == 0) break;
        out.append(buf, n);
    }
    return out;
}

Result<std::uint64_t> file_size(const std::filesystem::path& file) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!attributes(file, data)) return fail(path_text(file) + ": " + last_error());
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

Result<std::int64_t> modification_time_ns(const std::filesystem::path& file) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!attributes(file, data)) return fail(path_text(file) + ": " + last_error());
    return filetime_to_unix_ns(data.ftLastWriteTime);
}

Result<void> set_modification_time_ns(const std::filesystem::path& file, std::int64_t ns) {
    Handle h(::CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) return fail(path_text(file) + ": " + last_error());
    const FILETIME ft = unix_ns_to_filetime(ns);
    if (!::SetFileTime(h.get(), nullptr, nullptr, &ft)) return fail(path_text(file) + ": " + last_error());
    return {};
}

void refuse_hard_links_for_tests(bool refuse) { hard_links_refused.store(refuse); }

Result<std::uint64_t> hard_link_count(const std::filesystem::path& file) {
    Handle h(::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) return fail(path_text(file) + ": " + last_error());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h.get(), &info)) return fail(path_text(file) + ": " + last_error());
    return static_cast<std::uint64_t>(info.nNumberOfLinks);
}

Result<LinkKind> hard_link_or_copy(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!hard_links_refused.load() && ::CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) return LinkKind::HardLink;
    if (!::CopyFileW(from.c_str(), to.c_str(), TRUE)) {
        return fail("无法复制 " + path_text(from) + " 到 " + path_text(to) + ": " + last_error());
    }
    // The copy must be on disk before anyone relies on it in place of the original.
    Handle h(::CreateFileW(to.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr));
    if (h.valid()) ::FlushFileBuffers(h.get());
    return LinkKind::Copy;
}

Result<void> rename_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!move_replacing(from, to)) {
        return fail("无法重命名 " + path_text(from) + " 为 " + path_text(to) + ": " + last_error());
    }
    return {};
}

namespace {

// Deletes one file or link; a read-only file is made writable first, as removing a file
// on Linux asks nothing of the file itself.
DWORD delete_one_file(const std::wstring& path, DWORD attributes) {
    if (::DeleteFileW(path.c_str())) return ERROR_SUCCESS;
    DWORD err = ::GetLastError();
    if (err == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) &&
        ::DeleteFileW(path.c_str())) {
        return ERROR_SUCCESS;
    }
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return ERROR_SUCCESS;
    return err;
}

// Every entry of a folder is visited once and the folder itself goes last. A file that
// another handle keeps open with FILE_SHARE_DELETE is only marked for deletion and stays
// listed until that handle closes: the folder is then not empty and that is reported,
// where std::filesystem::remove_all would list it and delete it again for ever. The first
// failure is kept and the walk goes on, so that as much as can go goes.
DWORD remove_tree(const std::wstring& path, DWORD attributes) {
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A link (junction, symbolic link) goes itself; what it points at stays.
    if (!folder) return delete_one_file(path, attributes);
    DWORD first_error = ERROR_SUCCESS;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        WIN32_FIND_DATAW entry;
        HANDLE find = ::FindFirstFileExW((path + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                         nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (find == INVALID_HANDLE_VALUE) {
            const DWORD err = ::GetLastError();
            if (err != ERROR_FILE_NOT_FOUND && err != ERROR_NO_MORE_FILES) first_error = err;
        } else {
            do {
                const std::wstring_view name(entry.cFileName);
                if (name == L"." || name == L"..") continue;
                const DWORD err = remove_tree(path + L"\\" + entry.cFileName, entry.dwFileAttributes);
                if (first_error == ERROR_SUCCESS) first_error = err;
            } while (::FindNextFileW(find, &entry));
            ::FindClose(find);
        }
    }
    if (::RemoveDirectoryW(path.c_str())) return first_error;
    DWORD err = ::GetLastError();
    if (err == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) &&
        ::RemoveDirectoryW(path.c_str())) {
        return first_error;
    }
    return first_error != ERROR_SUCCESS ? first_error : err;
}

}  // namespace

Result<void> remove_all(const std::filesystem::path& path) {
    // No trailing separator, so that "<path>\\*" and the entries' paths are well formed.
    std::wstring text = path.wstring();
    while (text.size() > 1 && (text.back() == L'\\' || text.back() == L'/') && text[text.size() - 2] != L':') {
        text.pop_back();
    }
    const DWORD attributes = ::GetFileAttributesW(text.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return {};
        return fail("无法删除 " + path_text(path) + ": " + win32::error_text(err));
    }
    if (const DWORD err = remove_tree(text, attributes); err != ERROR_SUCCESS) {
        return fail("无法删除 " + path_text(path) + ": " + win32::error_text(err));
    }
    return {};
}

bool is_regular_file(const std::filesystem::path& path) {
    const DWORD a = ::GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool path_exists(const std::filesystem::path& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

Result<std::filesystem::path> resolved_path(const std::filesystem::path& path) {
    // Opened for nothing but its name; a folder needs the backup-semantics flag.
    Handle h(::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) return fail(path_text(path) + ": " + last_error());
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(h.get(), name.data(), static_cast<DWORD>(name.size()),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return fail(path_text(path) + ": " + last_error());
        if (n < name.size()) {
            name.resize(n);
            break;
        }
        name.resize(n + 1);
    }
    // The name comes in its long form: \\?\C:\... or \\?\UNC\server\share\...
    if (name.starts_with(L"\\\\?\\UNC\\")) {
        name = L"\\\\" + name.substr(8);
    } else if (name.starts_with(L"\\\\?\\")) {
        name = name.substr(4);
    }
    return std::filesystem::path(name);
}

Result<void> create_folders(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail("无法创建文件夹 " + path_text(folder) + ": " + ec.message());
    const DWORD a = ::GetFileAttributesW(folder.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return fail("无法创建文件夹 " + path_text(folder) + ": 已有同名的非文件夹");
    }
    return {};
}

Result<OutputFile> OutputFile::create(const std::filesystem::path& file) {
    HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return fail("无法创建 " + path_text(file) + ": " + last_error());
    return OutputFile(reinterpret_cast<std::intptr_t>(h));
}

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

OutputFile::~OutputFile() { close(); }

void OutputFile::close() noexcept {
    if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
}

Result<void> OutputFile::write(std::string_view bytes) {
    if (handle_ == -1) return fail("文件已关闭");
    return write_all(reinterpret_cast<HANDLE>(handle_), bytes);
}

Result<void> OutputFile::finish() {
    if (handle_ == -1) return fail("文件已关闭");
    HANDLE h = reinterpret_cast<HANDLE>(std::exchange(handle_, -1));
    if (!::FlushFileBuffers(h)) {
        const std::string why = last_error();
        ::CloseHandle(h);
        return fail(why);
    }
    if (!::CloseHandle(h)) return fail(last_error());
    return {};
}

}  // namespace zelm::platform
