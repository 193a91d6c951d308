// The folders of %APPDATA% and %LOCALAPPDATA% (the environment first, as the tests point
// them at folders of their own; else the known folders) and the program's own folder.
#include "platform/paths.h"

#include <shlobj.h>

#include <mutex>

#include "wide.h"

namespace zelm::platform {
namespace {

// The variable wins whenever env_wide yields a value; the system is asked only without one, and
// nullopt means neither gave a folder.
std::optional<std::filesystem::path> known_folder(const wchar_t* env_name, REFKNOWNFOLDERID id) {
    if (auto v = win32::env_wide(env_name)) return std::filesystem::path(*v);
    wchar_t* path = nullptr;
    std::optional<std::filesystem::path> out;
    // The shell allocates the string, so it is copied into out before the free below, which also
    // runs after a failure and accepts null.
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path != nullptr && *path != L'\0') {
        out = std::filesystem::path(path);
    }
    ::CoTaskMemFree(path);
    return out;
}

// Guards program_override, which is written and read through different functions.
std::mutex override_mutex;
std::optional<std::filesystem::path> program_override;

}  // namespace

std::optional<std::filesystem::path> appdata_folder() { return known_folder(L"APPDATA", FOLDERID_RoamingAppData); }

std::optional<std::filesystem::path> local_appdata_folder() {
    return known_folder(L"LOCALAPPDATA", FOLDERID_LocalAppData);
}

// Without an application data folder this is the working folder itself, with no "Zelm" below it.
std::filesystem::path data_folder() {
    if (auto p = appdata_folder()) return *p / "Zelm";
    return std::filesystem::path(".");
}

// Passing nullopt removes the override, and program_folder goes back to its other sources.
void set_program_folder_override(std::optional<std::filesystem::path> folder) {
    std::lock_guard lock(override_mutex);
    program_override = std::move(folder);
}

Result<std::filesystem::path> running_program_path() {
    // A long install path does not fit MAX_PATH: grow until the name fits.
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return fail("无法确定程序的路径: " + win32::error_text(::GetLastError()));
        // A cut-off name returns the full buffer size, so only a smaller n is complete. The buffer
        // doubles from 260 and gives up at 33280.
        if (n < buf.size()) {
            buf.resize(n);
            return std::filesystem::path(buf);
        }
        if (buf.size() >= 32768) return fail("无法确定程序的路径: 路径过长");
        buf.resize(buf.size() * 2);
    }
}

// The override comes first, then ZELM_PROGRAM_FOLDER, then the executable's folder, and "." if
// that fails.
std::filesystem::path program_folder() {
    {
        std::lock_guard lock(override_mutex);
        if (program_override) return *program_override;
    }
    if (auto p = win32::env_wide(L"ZELM_PROGRAM_FOLDER")) return std::filesystem::path(*p);
    auto self = running_program_path();
    if (!self) return std::filesystem::path(".");
    return self->parent_path();
}

std::filesystem::path program_file(std::string_view stem) {
    return program_folder() / std::filesystem::path(win32::to_wide(std::string(stem) + ".exe"));
}

}  // namespace zelm::platform
