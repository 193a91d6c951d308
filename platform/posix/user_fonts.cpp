/*
 * Keeps the user's fonts as a JSON object from value name to file path, tests font files with
 * FreeType and starts fc-cache on the font folder. Registering and unregistering each read the
 * whole object, change one value and write it all back under one mutex. Testing a font and
 * announcing a change leave the registry alone.
 */
#include "platform/user_fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace zelm::platform {
namespace {

std::filesystem::path registry_file() { return user_font_folder() / "registry.json"; }

// The registry's values; an unreadable file counts as none (it is rewritten whole).
nlohmann::json read_registry() {
    auto text = read_file(registry_file());
    if (!text) return nlohmann::json::object();
    // With exceptions off, malformed text gives a discarded value, which fails the object check
    // below.
    auto value = nlohmann::json::parse(*text, nullptr, false);
    if (!value.is_object()) return nlohmann::json::object();
    return value;
}

// Reads, changes and replaces registry.json under one lock, so that two installs of this
// process never lose each other's value.
std::mutex registry_mutex;

long write_registry(const nlohmann::json& values) {
    std::error_code ec;
    std::filesystem::create_directories(user_font_folder(), ec);
    if (ec) return ec.value();
    // Cleared so that an older errno is not reported; a failure that sets none becomes EIO,
    // because 0 means success to the callers.
    errno = 0;
    if (!replace_file(registry_file(), values.dump(2) + "\n")) return errno != 0 ? errno : EIO;
    return 0;
}

}  // namespace

std::filesystem::path user_font_folder() {
    if (auto local = local_appdata_folder()) return *local / "fonts";
    return std::filesystem::path(".");
}

std::optional<std::filesystem::path> system_font_folder() {
    const char* windir = std::getenv("WINDIR");
    if (windir == nullptr) return std::nullopt;
    return std::filesystem::path(windir) / "Fonts";
}

long register_user_font(std::string_view value_name, const std::filesystem::path& file) {
    std::lock_guard lock(registry_mutex);
    nlohmann::json values = read_registry();
    values[std::string(value_name)] = file.string();
    return write_registry(values);
}

bool unregister_user_font(std::string_view value_name) {
    std::lock_guard lock(registry_mutex);
    nlohmann::json values = read_registry();
    // An absent name counts as removed, and the file is not rewritten.
    if (!values.contains(std::string(value_name))) return true;
    values.erase(std::string(value_name));
    return write_registry(values) == 0;
}

bool load_font_file(const std::filesystem::path& file) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    FT_Face face = nullptr;
    // Opens only the file's first face, and closes it again below: the result tells whether
    // FreeType can read it.
    const bool loaded = FT_New_Face(library, file.c_str(), 0, &face) == 0;
    if (loaded) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return loaded;
}

void announce_font_change() {
    const auto fc_cache = find_program_on_path("fc-cache");
    if (!fc_cache) return;
    (void)spawn_detached(*fc_cache, {user_font_folder().string()});
}

}  // namespace zelm::platform
