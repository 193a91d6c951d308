/*
 * Asks Windows to start things on the caller's behalf: a service by running sc.exe and waiting for
 * its exit code, a program by handing its path to explorer.exe. Both tools are named by full path
 * under folders that the system reports. The path of the running executable is found here too.
 */
#include "platform/service_control.h"

#include <windows.h>

#include "platform/process.h"
#include "wide.h"

namespace zelm::platform {
namespace {

std::optional<std::filesystem::path> system_folder() {
    wchar_t folder[MAX_PATH];
    const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, not a length, and the buffer then holds no
    // usable path.
    if (n == 0 || n >= MAX_PATH) return std::nullopt;
    return std::filesystem::path(std::wstring(folder, n));
}

std::optional<std::filesystem::path> windows_folder() {
    wchar_t folder[MAX_PATH];
    const UINT n = ::GetWindowsDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::nullopt;
    return std::filesystem::path(std::wstring(folder, n));
}

}  // namespace

Result<int> start_service(std::string_view name) {
    // sc.exe of the system folder itself, never one that PATH could put first; it runs
    // without a console window of its own.
    const auto folder = system_folder();
    if (!folder) return fail("找不到系统目录: " + win32::error_text(::GetLastError()));
    SpawnOptions options;
    options.standard_error = ChildStandardError::Null;
    auto started = spawn_process(*folder / L"sc.exe", {"start", std::string(name)}, options);
    if (!started) return fail(started.error());
    // A nonzero exit code of sc.exe is still a successful Result, so callers must check the number
    // too.
    return wait_process(*started);
}

void start_program_through_shell(const std::filesystem::path& program) {
    const auto folder = windows_folder();
    if (!folder) return;
    (void)spawn_detached(*folder / L"explorer.exe", {win32::path_text(program)});
}

std::optional<std::filesystem::path> own_program_file() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::nullopt;
        // A full buffer means the path was cut, so only a smaller n is accepted. The size doubles
        // from 260 to 520 and on to 33280, where the search gives up.
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer);
        }
        if (buffer.size() >= 32768) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace zelm::platform
