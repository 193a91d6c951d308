// Ending the copies of a program by its exact image path: a snapshot of the processes,
// each compared by its full image path (never by image name alone, which any program can
// take), and only those of this user in this session.
#include "wide.h"  // windows.h first: the snapshot header needs its types

#include <sddl.h>
#include <tlhelp32.h>

#include <chrono>
#include <vector>

#include "platform/process.h"

namespace zelm::platform {
namespace {

std::wstring image_path(HANDLE process) {
    std::wstring buf(32768, L'\0');
    DWORD size = static_cast<DWORD>(buf.size());
    if (!::QueryFullProcessImageNameW(process, 0, buf.data(), &size)) return {};
    buf.resize(size);
    return buf;
}

bool same_path(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

}  // namespace

Result<std::size_t> end_processes_by_path(const std::filesystem::path& program) {
    // The file itself must be there, as on every system: a path that names nothing is a
    // caller's mistake, not "no copy was running".
    std::error_code ec;
    const auto wanted = std::filesystem::canonical(program, ec);
    if (ec) return fail("找不到程序 " + win32::path_text(program) + ": " + ec.message());
    const std::wstring wanted_path = wanted.native();
    const std::wstring my_sid = win32::current_user_sid();
    DWORD my_session = 0;
    ::ProcessIdToSessionId(::GetCurrentProcessId(), &my_session);
    if (my_sid.empty()) return fail("无法读取当前用户");

    win32::Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.valid()) return fail("无法列出进程: " + win32::error_text(::GetLastError()));
    std::vector<win32::Handle> ended;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == ::GetCurrentProcessId() || entry.th32ProcessID == 0) continue;
        DWORD session = 0;
        if (!::ProcessIdToSessionId(entry.th32ProcessID, &session) || session != my_session) continue;
        win32::Handle h(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                                      entry.th32ProcessID));
        if (!h.valid()) continue;  // another user's, or gone
        if (!same_path(image_path(h.get()), wanted_path) || win32::process_user_sid(h.get()) != my_sid) continue;
        // The same exit code as kill_process gives, the number the POSIX side reports for SIGKILL.
        if (::TerminateProcess(h.get(), 137)) ended.push_back(std::move(h));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (auto& h : ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        ::WaitForSingleObject(h.get(), left.count() > 0 ? static_cast<DWORD>(left.count()) : 0);
    }
    return ended.size();
}

}  // namespace zelm::platform
