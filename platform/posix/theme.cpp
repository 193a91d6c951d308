#include "platform/theme.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

namespace zelm::platform {
namespace {

std::string_view trim_blanks(std::string_view s) {
    auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return out;
}

bool dark_theme_name(std::string_view name) {
    std::string l = lower(name);
    return l.find("-dark") != std::string::npos || l.find(":dark") != std::string::npos;
}

const char* env(const char* name) {
    const char* v = std::getenv(name);
    return (v != nullptr && *v != '\0') ? v : nullptr;
}

std::optional<bool> from_number(std::string_view text) {
    text = trim_blanks(text);
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    return std::stoull(std::string(text)) != 0;
}

// The [Settings] group of a GTK settings.ini: light, dark, or none when it names neither.
std::optional<bool> from_settings_file(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::optional<bool> prefer_dark;
    std::optional<std::string> theme_name;
    bool in_settings = false;
    std::string line;
    while (std::getline(in, line)) {
        std::string_view l = trim_blanks(line);
        if (l.empty() || l.front() == '#' || l.front() == ';') continue;
        if (l.front() == '[') {
            in_settings = l == "[Settings]";
            continue;
        }
        if (!in_settings) continue;
        auto eq = l.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = trim_blanks(l.substr(0, eq));
        std::string value = lower(trim_blanks(l.substr(eq + 1)));
        if (key == "gtk-application-prefer-dark-theme") {
            if (value == "1" || value == "true" || value == "yes") prefer_dark = true;
            if (value == "0" || value == "false" || value == "no") prefer_dark = false;
        } else if (key == "gtk-theme-name") {
            theme_name = value;
        }
    }
    if (prefer_dark == true) return false;
    if (theme_name) return !dark_theme_name(*theme_name);
    if (prefer_dark == false) return true;
    return std::nullopt;
}

// What a settings file looked like when it was read: a file written since has another
// time, size or identity.
struct FileMark {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtime_ns = 0;
    bool operator==(const FileMark&) const = default;
};

FileMark mark_of(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {};
    return FileMark{true, st.st_dev, st.st_ino, st.st_size,
                    static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::int64_t wall_clock_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A file's time moves in coarse steps: one written again within the same step, to the same
// size, would look unchanged. Its answer is kept only once the file was older than this
// when it was read; a younger one is read again at every call until it has settled.
constexpr std::int64_t SETTLED_NS = 2'000'000'000;

constexpr std::array<const char*, 2> GTK_FOLDERS = {"gtk-3.0", "gtk-4.0"};

// The answer of the settings files, kept while they stay as they were: the window asks on
// every update, and these files change only when the user picks another theme.
struct SettingsAnswer {
    std::filesystem::path config;
    std::array<FileMark, 2> marks;
    bool settled = false;
    std::optional<bool> light;
};

std::optional<bool> from_settings_files(const std::filesystem::path& config) {
    static std::mutex lock;
    static std::optional<SettingsAnswer> kept;
    std::array<FileMark, 2> marks;
    for (std::size_t i = 0; i < GTK_FOLDERS.size(); ++i) marks[i] = mark_of(config / GTK_FOLDERS[i] / "settings.ini");
    std::lock_guard guard(lock);
    if (kept && kept->settled && kept->config == config && kept->marks == marks) return kept->light;
    const std::int64_t read_at = wall_clock_ns();
    std::optional<bool> light;
    for (const char* folder : GTK_FOLDERS) {
        if ((light = from_settings_file(config / folder / "settings.ini"))) break;
    }
    bool settled = true;
    for (const FileMark& m : marks) settled = settled && (!m.exists || read_at - m.mtime_ns > SETTLED_NS);
    // Read after the marks were taken: a file replaced in between gets other marks at the
    // next call and is read again.
    kept = SettingsAnswer{config, marks, settled, light};
    return light;
}

}  // namespace

std::optional<bool> apps_use_light_theme() {
    if (const char* v = env("ZELM_APPS_USE_LIGHT_THEME")) return from_number(v);
    if (const char* v = env("GTK_THEME")) return !dark_theme_name(v);
    std::filesystem::path config;
    if (const char* v = env("XDG_CONFIG_HOME")) {
        config = v;
    } else if (const char* home = env("HOME")) {
        config = std::filesystem::path(home) / ".config";
    } else {
        return std::nullopt;
    }
    return from_settings_files(config);
}

}  // namespace zelm::platform
