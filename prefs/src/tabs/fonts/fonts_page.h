#pragma once
// The 生僻字字体 page: the font catalogue of the update server, which of its fonts are
// installed, and the install of one for the current user (download into the user's font
// folder, checked against the catalogue's checksum, then registered, loaded and
// announced). The catalogue fetch and the install run on detached threads that meet the
// page in FontsShared.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "download/downloader.h"
#include "prefs_data/catalogue.h"

namespace zelm {

// The block the page and its two tasks share, behind its mutex.
struct FontsShared {
    std::mutex mutex;
    std::optional<std::string> error;
    std::optional<FontManifest> manifest;
    // The font being installed: set by the click that starts the install (so that a
    // second click is refused) and cleared by the install's end.
    std::optional<std::string> installing_id;
    std::shared_ptr<DownloadProgress> progress;
    bool catalogue_loading = false;
};

struct FontsPageState {
    std::shared_ptr<FontsShared> shared = std::make_shared<FontsShared>();
    bool catalogue_started = false;
};

void fonts_page(FontsPageState& state);

// Where a catalogue `file` is installed: its last path component, which must end in
// ".ttf", ".otf" or ".ttc" (ASCII letters in any case), in the user's font folder; none
// otherwise.
std::optional<std::filesystem::path> user_font_path(std::string_view file);

// Installed: the file is in the user's font folder, or (by the same last component) in
// the system's font folder.
bool is_font_installed(std::string_view file);

// Registers the font file under "{font_name} ({TrueType|OpenType})", loads it and tells
// the running programs; the failure text, if any. Registration or loading failed: the
// file and the registered value are removed again, so that the font does not count as
// installed.
std::optional<std::string> install_font(const std::filesystem::path& file, std::string_view font_name);

// The registered value's name: "{font_name} (OpenType)" for an .otf file (any case),
// "{font_name} (TrueType)" for any other.
std::string font_value_name(const std::filesystem::path& file, std::string_view font_name);

// The spawners. spawn_font_install marks the font as installing on the caller's thread
// and refuses (false, nothing started) while any install runs.
void spawn_font_catalogue_fetch(std::shared_ptr<FontsShared> shared);
bool spawn_font_install(const FontFileInfo& font, std::shared_ptr<FontsShared> shared);

// The task bodies.
void fetch_font_catalogue_task(const std::shared_ptr<FontsShared>& shared);
void install_font_task(const FontFileInfo& font, const std::shared_ptr<DownloadProgress>& progress,
                       const std::shared_ptr<FontsShared>& shared);

}  // namespace zelm
