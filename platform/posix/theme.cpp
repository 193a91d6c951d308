#include "platform/theme.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    for (const char* folder : {"gtk-3.0", "gtk-4.0"}) {
        if (auto light = from_settings_file(config / folder / "settings.ini")) return light;
    }
    return std::nullopt;
}

}  // namespace zelm::platform
