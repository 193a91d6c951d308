#pragma once
// A scratch folder for one test, with the runtime folder and the data folders pointed into
// it, and the environment put back as it was afterwards. Paths stay short: socket paths
// must fit in sun_path.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/process.h"

namespace zelm::testing {

// Sets or (with none) removes an environment variable of this process. The Windows
// runtime's call also sets the process environment that the system's own calls read.
inline void set_env_variable(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    ::_putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
#endif
}

// Sets environment variables for a while; the destructor restores every one it touched.
class EnvOverride {
public:
    EnvOverride() = default;
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;
    ~EnvOverride() {
        for (auto& [name, old] : saved_) set_env_variable(name, old);
    }
    void set(const std::string& name, const std::optional<std::string>& value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        set_env_variable(name, value);
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& tag) {
        static int counter = 0;
        // The tag is UTF-8 (it may hold spaces and Chinese), on every system.
        const std::string name =
            "zt-" + tag + "-" + std::to_string(platform::current_process_id()) + "-" + std::to_string(counter++);
        path_ = std::filesystem::temp_directory_path() /
                std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size()));
        remove();
        std::filesystem::create_directories(path_);
        env_.set("ZELM_RUNTIME_DIR", utf8(runtime()));
        env_.set("APPDATA", utf8(path_ / "appdata"));
        env_.set("LOCALAPPDATA", utf8(path_ / "local"));
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() { remove(); }

    const std::filesystem::path& path() const { return path_; }
    // A path as the UTF-8 text the programs keep (path::string() would use the narrow code
    // page on Windows).
    static std::string utf8(const std::filesystem::path& p) {
        const std::u8string text = p.u8string();
        return std::string(text.begin(), text.end());
    }
    std::filesystem::path runtime() const { return path_ / "run"; }
    EnvOverride& env() { return env_; }

private:
    void remove() {
        std::error_code ec;
        // Tests narrow modes; open them again so that everything can go.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec)) {
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
            }
        }
        // The platform's removal: on Windows a file still open somewhere is left and the
        // call ends, where the library's removal would try it again for ever.
        (void)platform::remove_all(path_);
    }

    std::filesystem::path path_;
    EnvOverride env_;
};

}  // namespace zelm::testing
