// Standard error through the standard-error handle; one WriteFile per line, so lines of
// several threads or processes never interleave.
#include "platform/console.h"

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <string>

#include "wide.h"

namespace zelm::platform {
namespace {

// -1: not noted yet; 0: not usable; 1: usable.
std::atomic<int> noted_usable{-1};

bool stderr_leads_somewhere() {
    HANDLE h = ::GetStdHandle(STD_ERROR_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
    // The null device leads nowhere either (as /dev/null on Linux): a character device
    // that is not a console.
    DWORD mode = 0;
    if (::GetFileType(h) == FILE_TYPE_CHAR && !::GetConsoleMode(h, &mode)) return false;
    return true;
}

}  // namespace

void write_stderr_line(std::string_view line) {
    std::string buf;
    buf.reserve(line.size() + 1);
    buf.append(line);
    buf.push_back('\n');
    HANDLE h = ::GetStdHandle(STD_ERROR_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
    std::string_view rest = buf;
    while (!rest.empty()) {
        DWORD n = 0;
        if (!::WriteFile(h, rest.data(), static_cast<DWORD>(rest.size()), &n, nullptr) || n == 0) return;
        rest.remove_prefix(n);
    }
}

void prepare_standard_streams() {
    noted_usable.store(stderr_leads_somewhere() ? 1 : 0);
    // A program started without standard handles gets the null device in their place, so
    // that nothing written to them fails and nothing opened later is taken for one.
    const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (DWORD id : which) {
        HANDLE h = ::GetStdHandle(id);
        if (h != nullptr && h != INVALID_HANDLE_VALUE) continue;
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE null = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                    OPEN_EXISTING, 0, nullptr);
        if (null != INVALID_HANDLE_VALUE) ::SetStdHandle(id, null);
    }
}

bool standard_error_usable() {
    const int noted = noted_usable.load();
    if (noted >= 0) return noted == 1;
    return stderr_leads_somewhere();
}

Result<void> redirect_standard_error(const std::filesystem::path& file) {
    win32::OwnerOnlySecurity owner_only;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (auto* sa = owner_only.get()) inherit.lpSecurityDescriptor = sa->lpSecurityDescriptor;
    // Inheritable: the programs started later write their standard error there too.
    HANDLE h = ::CreateFileW(file.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return fail("无法打开日志文件 " + win32::path_text(file) + ": " + win32::error_text(::GetLastError()));
    }
    if (!::SetStdHandle(STD_ERROR_HANDLE, h)) {
        const std::string why = win32::error_text(::GetLastError());
        ::CloseHandle(h);
        return fail("无法重定向标准错误到 " + win32::path_text(file) + ": " + why);
    }
    // The C runtime's descriptor 2 (stderr, std::cerr) follows it as well.
    HANDLE dup = nullptr;
    if (::DuplicateHandle(::GetCurrentProcess(), h, ::GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(dup), _O_APPEND | _O_BINARY);
        if (fd >= 0) {
            ::_dup2(fd, 2);
            ::_close(fd);
        } else {
            ::CloseHandle(dup);
        }
    }
    return {};
}

}  // namespace zelm::platform
