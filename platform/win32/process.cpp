// Programs started with CreateProcessW: never through a shell, each argument quoted by the
// rules the started program splits its command line with. The process handle is kept until
// the process is waited for, so a number reused by a later process is never mistaken for it.
#include "platform/process.h"

#include <algorithm>
#include <cwchar>
#include <map>
#include <mutex>
#include <string_view>

#include "platform/command_line.h"
#include "platform/os_error.h"
#include "process_start.h"
#include "../common/process_arguments.h"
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
    if (auto refused = process_rules::refused_start(program, args)) return fail(*refused);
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

namespace win32 {

std::wstring environment_block(const std::vector<EnvironmentVariable>& additions) {
    if (additions.empty()) return {};
    std::vector<std::string> current;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* p = block; *p != L'\0'; p += std::wcslen(p) + 1) current.push_back(to_utf8(p));
        ::FreeEnvironmentStringsW(block);
    }
    std::wstring out;
    for (const auto& entry : merged_environment(current, additions, EnvironmentNames::IgnoreCase)) {
        out += to_wide(entry);
        out.push_back(L'\0');
    }
    out.push_back(L'\0');
    return out;
}

Result<ProcessId> start_process(const std::filesystem::path& program, const std::string& line,
                                const SpawnOptions& options, HANDLE output) {
    // The child's standard handles are given explicitly when any of them is to differ from
    // ours: each an inheritable copy made for the start and closed after it.
    const bool own_handles = output != nullptr || options.standard_error != ChildStandardError::Inherit ||
                             options.standard_input != ChildStandardInput::Inherit;
    auto inheritable_copy = [](HANDLE h) {
        HANDLE copy = nullptr;
        if (h == nullptr || h == INVALID_HANDLE_VALUE) return Handle();
        if (!::DuplicateHandle(::GetCurrentProcess(), h, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
            return Handle();
        }
        return Handle(copy);
    };
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    auto null_device = [&](DWORD access) {
        return Handle(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    };
    Handle in, out, err;
    if (own_handles) {
        in = options.standard_input == ChildStandardInput::Null ? null_device(GENERIC_READ)
                                                                 : inheritable_copy(::GetStdHandle(STD_INPUT_HANDLE));
        if (output == nullptr) out = inheritable_copy(::GetStdHandle(STD_OUTPUT_HANDLE));
        switch (options.standard_error) {
        case ChildStandardError::Inherit: err = inheritable_copy(::GetStdHandle(STD_ERROR_HANDLE)); break;
        case ChildStandardError::Null: err = null_device(GENERIC_WRITE); break;
        case ChildStandardError::Closed: break;  // no handle at all
        case ChildStandardError::File: {
            // Created owner-only when missing; appended to, as O_APPEND does.
            OwnerOnlySecurity owner_only;
            SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
            if (owner_only.get() != nullptr) sa.lpSecurityDescriptor = owner_only.get()->lpSecurityDescriptor;
            err = Handle(::CreateFileW(options.standard_error_file.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!err.valid()) {
                return fail("无法打开 " + path_text(options.standard_error_file) + ": " + error_text(::GetLastError()));
            }
            break;
        }
        }
    }
    std::wstring wide_line = to_wide(line);
    std::wstring environment = environment_block(options.environment);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (own_handles) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in.valid() ? in.get() : nullptr;
        startup.hStdOutput = output != nullptr ? output : (out.valid() ? out.get() : nullptr);
        startup.hStdError = err.valid() ? err.get() : nullptr;
    }
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | (options.no_console_window ? CREATE_NO_WINDOW : 0);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(program.c_str(), wide_line.data(), nullptr, nullptr, TRUE, flags,
                          environment.empty() ? nullptr : environment.data(), nullptr, &startup, &info)) {
        const DWORD code = ::GetLastError();
        return fail("无法启动 " + path_text(program) + ": " + os_error_text(static_cast<int>(code)));
    }
    ::CloseHandle(info.hThread);
    const long pid = static_cast<long>(info.dwProcessId);
    std::lock_guard lock(handles_mutex);
    started_handles()[pid] = info.hProcess;
    return ProcessId{pid};
}

}  // namespace win32

Result<ProcessId> spawn_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                                const SpawnOptions& options) {
    if (auto refused = process_rules::refused_start(program, args, options)) return fail(*refused);
    const std::string program_text = win32::path_text(program);
    const std::string line = options.raw_last_argument
                                 ? windows_command_line(program_text, args, *options.raw_last_argument)
                                 : windows_command_line(program_text, args);
    return win32::start_process(program, line, options);
}

Result<CapturedRun> run_capturing_output(const std::filesystem::path& program, const std::vector<std::string>& args,
                                         const SpawnOptions& options, std::size_t max_output_bytes) {
    if (auto refused = process_rules::refused_start(program, args, options)) return fail(*refused);
    // The write end is inheritable for the child; ours, the read end, is not.
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) {
        return fail("无法启动 " + win32::path_text(program) + ": " + os_error_text(static_cast<int>(::GetLastError())));
    }
    win32::Handle reader(read_end);
    win32::Handle writer(write_end);
    ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    const std::string program_text = win32::path_text(program);
    const std::string line = options.raw_last_argument
                                 ? windows_command_line(program_text, args, *options.raw_last_argument)
                                 : windows_command_line(program_text, args);
    auto pid = win32::start_process(program, line, options, write_end);
    // Our copy of the write end goes, so the read ends when the child's does.
    writer.reset();
    if (!pid) return fail(pid.error());
    CapturedRun run;
    char buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(read_end, buf, sizeof buf, &n, nullptr) || n == 0) break;
        const auto room = max_output_bytes - std::min(max_output_bytes, run.standard_output.size());
        run.standard_output.append(buf, std::min<std::size_t>(room, n));
    }
    auto code = wait_process(*pid);
    if (!code) return fail(code.error());
    run.exit_code = *code;
    return run;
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

Result<std::optional<int>> poll_process(ProcessId pid) {
    HANDLE h = nullptr;
    {
        std::lock_guard lock(handles_mutex);
        auto it = started_handles().find(pid.value);
        if (it == started_handles().end()) return fail("等待进程 " + std::to_string(pid.value) + ": 不是本进程启动的");
        h = it->second;
    }
    const DWORD waited = ::WaitForSingleObject(h, 0);
    if (waited == WAIT_TIMEOUT) return std::optional<int>();
    if (waited != WAIT_OBJECT_0) {
        return fail("等待进程 " + std::to_string(pid.value) + ": " + os_error_text(static_cast<int>(::GetLastError())));
    }
    DWORD code = 0;
    const bool read = ::GetExitCodeProcess(h, &code) != 0;
    const DWORD err = ::GetLastError();
    {
        std::lock_guard lock(handles_mutex);
        started_handles().erase(pid.value);
    }
    ::CloseHandle(h);
    if (!read) return fail("等待进程 " + std::to_string(pid.value) + ": " + os_error_text(static_cast<int>(err)));
    return std::optional<int>(static_cast<int>(code));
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
