/*
 * Works out the program's folders from environment variables, taking the first source that gives
 * an answer. The settings and data lookups end at a path under HOME, while the program's own
 * folder ends at the target of /proc/self/exe. An override set at run time comes before the other
 * sources of the program folder and is shared between threads under a mutex.
 */
#include "platform/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace zelm::platform {
namespace {

std::optional<std::filesystem::path> env_path(const char* name) {
    const char* v = std::getenv(name);
    // A variable set to the empty string counts as unset, so the next choice is tried.
    if (v == nullptr || *v == '\0') return std::nullopt;
    return std::filesystem::path(v);
}

std::optional<std::filesystem::path> home_relative(const char* rel) {
    auto home = env_path("HOME");
    if (!home) return std::nullopt;
    return *home / rel;
}

std::mutex override_mutex;
std::optional<std::filesystem::path> program_override;

}  // namespace

std::optional<std::filesystem::path> appdata_folder() {
    if (auto p = env_path("APPDATA")) return p;
    if (auto p = env_path("XDG_CONFIG_HOME")) return p;
    return home_relative(".config");
}

std::optional<std::filesystem::path> local_appdata_folder() {
    if (auto p = env_path("LOCALAPPDATA")) return p;
    if (auto p = env_path("XDG_DATA_HOME")) return p;
    return home_relative(".local/share");
}

std::filesystem::path data_folder() {
    // With HOME=/home/u and none of the other variables set, this gives /home/u/.config/Zelm.
    if (auto p = appdata_folder()) return *p / "Zelm";
    return std::filesystem::path(".");
}

void set_program_folder_override(std::optional<std::filesystem::path> folder) {
    std::lock_guard lock(override_mutex);
    program_override = std::move(folder);
}

std::filesystem::path program_folder() {
    {
        // The lock is held just while the override is copied.
        std::lock_guard lock(override_mutex);
        if (program_override) return *program_override;
    }
    if (auto p = env_path("ZELM_PROGRAM_FOLDER")) return *p;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::path(".");
    return exe.parent_path();
}

// Unlike program_folder, this ignores the override and the environment, and reports failure
// instead of falling back to ".".
Result<std::filesystem::path> running_program_path() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return fail("无法确定程序的路径: " + ec.message());
    return exe;
}

std::filesystem::path program_file(std::string_view stem) { return program_folder() / std::string(stem); }

}  // namespace zelm::platform
