// Programs started with CreateProcessW: never through a shell, each argument quoted by the
// rules the started program splits its command line with. The process handle is kept until
// the process is waited for, so a number reused by a later process is never mistaken for it.
#include "platform/process.h"

#include <cwchar>
#include <map>
#include <mutex>
#include <string_view>

#include "platform/command_line.h"
#include "wide.h"

namespace zelm::platform {
namespace {

std::mutex handles_mutex;
std::map<long, HANDLE>& started_handles() {
    static std::map<long, HANDLE> handles;
    return handles;
}

// What a process ended by kill_process reports: the same number the POSIX side gives for
// a process ended by SIGKILL (128 + 9).
constexpr UINT KILLED_EXIT_CODE = 137;

Result<PROCESS_INFORMATION> create(const std::filesystem::path& program, const std::vector<std::string>& args,
                                   bool detached) {
    std::wstring line = win32::to_wide(windows_command_line(win32::path_text(program), args));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // A child that shares our console inherits our standard handles with it; a detached one
    // gets no console and no handle of ours. No console at all (DETACHED_PROCESS), not a
    // hidden one of its own (CREATE_NO_WINDOW): a hidden console is served by a console
    // host process of its own, which wine does not always end when the child has ended.
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | (detached ? (DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP) : 0);
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, detached ? FALSE : TRUE, flags, nullptr,
                          nullptr, &startup, &info)) {
        return fail("无法启动 " + win32::path_text(program) + ": " + win32::error_text(::GetLastError()));
    }
    return info;
}

}  // namespace

Result<ProcessId> spawn_process(const std::filesystem::path& program, const std::vector<std::string>& args) {
    auto info = create(program, args, false);
    if (!info) return fail(info.error());
    ::CloseHandle(info->hThread);
    const long pid = static_cast<long>(info->dwProcessId);
    std::lock_guard lock(handles_mutex);
    started_handles()[pid] = info->hProcess;
    return ProcessId{pid};
}

Result<ProcessId> spawn_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                                const SpawnOptions& options) {
    if (options.standard_error == ChildStandardError::Inherit) return spawn_process(program, args);
    // The child's standard handles are given explicitly: ours for input and output, the
    // chosen one for errors. Only inheritable handles pass, so each is a copy made for the
    // start and closed after it.
    auto inheritable_copy = [](HANDLE h) {
        HANDLE copy = nullptr;
        if (h == nullptr || h == INVALID_HANDLE_VALUE) return win32::Handle();
        if (!::DuplicateHandle(::GetCurrentProcess(), h, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
            return win32::Handle();
        }
        return win32::Handle(copy);
    };
    win32::Handle in = inheritable_copy(::GetStdHandle(STD_INPUT_HANDLE));
    win32::Handle out = inheritable_copy(::GetStdHandle(STD_OUTPUT_HANDLE));
    win32::Handle err;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    switch (options.standard_error) {
    case ChildStandardError::Inherit: break;
    case ChildStandardError::Null:
        err = win32::Handle(::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        break;
    case ChildStandardError::Closed: break;  // no handle at all
    case ChildStandardError::File: {
        // Created owner-only when missing; appended to, as O_APPEND does.
        win32::OwnerOnlySecurity owner_only;
        SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        if (owner_only.get() != nullptr) sa.lpSecurityDescriptor = owner_only.get()->lpSecurityDescriptor;
        err = win32::Handle(::CreateFileW(options.standard_error_file.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa, OPEN_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!err.valid()) {
            return fail("无法打开 " + win32::path_text(options.standard_error_file) + ": " +
                        win32::error_text(::GetLastError()));
        }
        break;
    }
    }
    std::wstring line = win32::to_wide(windows_command_line(win32::path_text(program), args));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.valid() ? in.get() : nullptr;
    startup.hStdOutput = out.valid() ? out.get() : nullptr;
    startup.hStdError = err.valid() ? err.get() : nullptr;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, nullptr,
                          nullptr, &startup, &info)) {
        return fail("无法启动 " + win32::path_text(program) + ": " + win32::error_text(::GetLastError()));
    }
    ::CloseHandle(info.hThread);
    const long pid = static_cast<long>(info.dwProcessId);
    std::lock_guard lock(handles_mutex);
    started_handles()[pid] = info.hProcess;
    return ProcessId{pid};
}

std::optional<std::filesystem::path> find_program_on_path(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\:") != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    auto path = win32::env_wide(L"PATH");
    if (!path) return std::nullopt;
    const std::wstring wide_name = win32::to_wide(name);
    auto ends_with = [](const std::wstring& text, const wchar_t* suffix) {
        const std::size_t n = std::wcslen(suffix);
        return text.size() > n && ::_wcsicmp(text.c_str() + text.size() - n, suffix) == 0;
    };
    // Only programs proper: a .bat or .cmd file would run through cmd.exe, which reads its
    // arguments by rules of its own.
    std::vector<std::wstring> names;
    if (ends_with(wide_name, L".exe") || ends_with(wide_name, L".com")) {
        names.push_back(wide_name);
    } else {
        names.push_back(wide_name + L".exe");
        names.push_back(wide_name + L".com");
    }
    std::wstring_view rest(*path);
    while (true) {
        const auto semicolon = rest.find(L';');
        std::wstring entry(rest.substr(0, semicolon));
        // A quoted entry ("C:\Program Files\x") is the folder inside the quotes.
        if (entry.size() >= 2 && entry.front() == L'"' && entry.back() == L'"') entry = entry.substr(1, entry.size() - 2);
        const std::filesystem::path folder(entry);
        if (!entry.empty() && folder.is_absolute()) {
            for (const auto& candidate_name : names) {
                const std::filesystem::path candidate = folder / candidate_name;
                const DWORD attributes = ::GetFileAttributesW(candidate.c_str());
                if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return candidate;
            }
        }
        if (semicolon == std::wstring_view::npos) break;
        rest.remove_prefix(semicolon + 1);
    }
    return std::nullopt;
}

Result<ProcessId> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args) {
    if (!program.is_absolute()) return fail("无法启动 " + win32::path_text(program) + ": 不是完整路径");
    auto info = create(program, args, true);
    if (!info) return fail(info.error());
    // Nothing to collect on Windows: closing the handles lets the system forget it when it ends.
    ::CloseHandle(info->hThread);
    ::CloseHandle(info->hProcess);
    return ProcessId{static_cast<long>(info->dwProcessId)};
}

Result<int> wait_process(ProcessId pid) {
    HANDLE h = nullptr;
    {
        std::lock_guard lock(handles_mutex);
        auto it = started_handles().find(pid.value);
        if (it == started_handles().end()) return fail("等待进程 " + std::to_string(pid.value) + ": 不是本进程启动的");
        h = it->second;
        started_handles().erase(it);
    }
    win32::Handle owned(h);
    if (::WaitForSingleObject(h, INFINITE) != WAIT_OBJECT_0) {
        return fail("等待进程 " + std::to_string(pid.value) + ": " + win32::error_text(::GetLastError()));
    }
    DWORD code = 0;
    if (!::GetExitCodeProcess(h, &code)) {
        return fail("等待进程 " + std::to_string(pid.value) + ": " + win32::error_text(::GetLastError()));
    }
    return static_cast<int>(code);
}

long current_process_id() { return static_cast<long>(::GetCurrentProcessId()); }

Result<void> kill_process(ProcessId pid) {
    if (pid.value <= 0) return fail("无效的进程号");
    HANDLE h = nullptr;
    {
        std::lock_guard lock(handles_mutex);
        auto it = started_handles().find(pid.value);
        if (it != started_handles().end()) h = it->second;
    }
    win32::Handle opened;
    if (h == nullptr) {
        opened = win32::Handle(::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid.value)));
        h = opened.get();
    }
    if (h == nullptr || h == INVALID_HANDLE_VALUE || !::TerminateProcess(h, KILLED_EXIT_CODE)) {
        return fail("无法结束进程 " + std::to_string(pid.value) + ": " + win32::error_text(::GetLastError()));
    }
    return {};
}

bool process_running(ProcessId pid) {
    if (pid.value <= 0) return false;
    {
        std::lock_guard lock(handles_mutex);
        auto it = started_handles().find(pid.value);
        if (it != started_handles().end()) return ::WaitForSingleObject(it->second, 0) == WAIT_TIMEOUT;
    }
    // A process number is free for the next process once the last handle on the ended one
    // is closed, and wine hands numbers out again at once: a process looked at again and
    // again (the recorder watching its owner) is held by one handle kept from the first
    // look, so that the number keeps meaning that process and its end is seen.
    static std::map<long, HANDLE> watched;
    std::lock_guard lock(handles_mutex);
    auto it = watched.find(pid.value);
    if (it == watched.end()) {
        HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid.value));
        if (h == nullptr) return false;
        it = watched.emplace(pid.value, h).first;
    }
    return ::WaitForSingleObject(it->second, 0) == WAIT_TIMEOUT;
}

Result<void> stop_process(ProcessId pid) { return kill_process(pid); }

Result<double> process_cpu_seconds(ProcessId pid) {
    if (pid.value <= 0) return fail("无效的进程号");
    win32::Handle h(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid.value)));
    if (h.get() == nullptr) return fail("无法打开进程 " + std::to_string(pid.value) + ": " + win32::error_text(::GetLastError()));
    FILETIME created{}, ended{}, kernel{}, user{};
    if (!::GetProcessTimes(h.get(), &created, &ended, &kernel, &user)) {
        return fail("GetProcessTimes: " + win32::error_text(::GetLastError()));
    }
    auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    // FILETIME counts 100-nanosecond steps.
    return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
}

}  // namespace zelm::platform
