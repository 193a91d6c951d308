/*
 * Turns catalogue font names into paths in the user's font folder, downloads and registers the
 * fonts, and runs the catalogue fetch and the font install as background tasks. The spawn
 * functions set the busy marks in FontsShared under its mutex before the task starts, and take
 * them back if it cannot start. The tasks do their network and file work without holding the lock,
 * then take it to clear the marks and publish the manifest or an error text. Both the install and
 * the installed test go through user_font_path, so they agree on where a font belongs.
 */
#include <system_error>

#include "download/download_file.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "platform/user_fonts.h"
#include "prefs_data/catalogue_files.h"
#include "tabs/fonts/fonts_page.h"
#include "tasks.h"

namespace zelm {
namespace {

// The suffix must be given in lower case, as only letters of the text are folded: "A.TTF" ends
// with ".ttf", but no text ends with ".TTF" here.
bool ascii_iends_with(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    text.remove_prefix(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// The last component of a catalogue path, "/" and "\" both separating.
std::string_view last_component(std::string_view file) {
    const auto slash = file.find_last_of("/\\");
    return slash == std::string_view::npos ? file : file.substr(slash + 1);
}

bool present(const std::filesystem::path& path) {
    // The error_code form of status reports a failure instead of throwing, and a path that cannot
    // be examined counts as absent.
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::status(path, ec)) && !ec;
}

// Downloads the font into the user's font folder and installs it; the failure text.
std::optional<std::string> download_and_install(Downloader& downloader, const FontFileInfo& font) {
    const auto destination = user_font_path(font.file);
    if (!destination) return "清单里的字体文件名不合法：" + font.file;
    auto downloaded = download_font(downloader, font, destination->parent_path());
    if (!downloaded) return downloaded.error().full();
    return install_font(downloaded->path, font.font_name);
}

}  // namespace

std::optional<std::filesystem::path> user_font_path(std::string_view file) {
    const std::string_view name = last_component(file);
    // Only the last component is kept, so "../x.ttf" becomes "x.ttf" in the user's font folder. A
    // path ending in a separator leaves an empty name, which is refused here.
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    if (!ascii_iends_with(name, ".ttf") && !ascii_iends_with(name, ".otf") && !ascii_iends_with(name, ".ttc")) {
        return std::nullopt;
    }
    return platform::user_font_folder() / platform::path_from_utf8(name);
}

bool is_font_installed(std::string_view file) {
    const auto path = user_font_path(file);
    if (!path) return false;
    if (present(*path)) return true;
    // The system folder is searched for the same bare file name. If that folder is not known, the
    // font counts as not installed.
    const auto system = platform::system_font_folder();
    return system && present(*system / path->filename());
}

std::string font_value_name(const std::filesystem::path& file, std::string_view font_name) {
    // Only ".otf" gives the OpenType ending; ".ttf" and ".ttc" both get "(TrueType)".
    const bool open_type = ascii_iends_with(platform::path_to_utf8(file.filename()), ".otf");
    return std::string(font_name) + (open_type ? " (OpenType)" : " (TrueType)");
}

std::optional<std::string> install_font(const std::filesystem::path& file, std::string_view font_name) {
    const std::string value_name = font_value_name(file, font_name);
    std::optional<std::string> failure;
    // Loading is tried only after the registration succeeded; a failure of either step ends in the
    // same rollback below.
    if (const long code = platform::register_user_font(value_name, file); code != 0) {
        failure = "登记字体失败（错误码 " + std::to_string(code) + "），重启后可能不生效";
    } else if (!platform::load_font_file(file)) {
        failure = "系统未能加载该字体文件";
    }
    if (failure) {
        // A font that is not registered and loaded must not count as installed: the row
        // would otherwise say so for ever, and the install could never be repeated.
        (void)platform::unregister_user_font(value_name);
        (void)platform::remove_all(file);
        return failure;
    }
    platform::announce_font_change();
    return std::nullopt;
}

void fetch_font_catalogue_task(const std::shared_ptr<FontsShared>& shared) {
    {
        std::lock_guard lock(shared->mutex);
        shared->catalogue_loading = true;
    }
    const Downloader downloader = new_downloader(default_download_settings());
    // Runs without the mutex, so the page can still lock the shared state during the download.
    auto manifest = fetch_font_manifest(downloader);
    std::lock_guard lock(shared->mutex);
    shared->catalogue_loading = false;
    // A failed fetch replaces only the error text; a manifest loaded earlier stays in place.
    if (manifest) {
        shared->manifest = std::move(*manifest);
        shared->error.reset();
    } else {
        shared->error = "加载字体清单失败：" + manifest.error().text;
    }
}

void install_font_task(const FontFileInfo& font, const std::shared_ptr<DownloadProgress>& progress,
                       const std::shared_ptr<FontsShared>& shared) {
    Downloader downloader = new_downloader(default_download_settings());
    // The page watches the progress it was given at the click.
    downloader.progress = progress;
    const auto failure = download_and_install(downloader, font);
    std::lock_guard lock(shared->mutex);
    // Clearing installing_id on success and failure alike is what lets the next spawn_font_install
    // through.
    shared->installing_id.reset();
    shared->progress.reset();
    if (failure) shared->error = "下载 " + font.id + " 失败：" + *failure;
}

void spawn_font_catalogue_fetch(std::shared_ptr<FontsShared> shared) {
    // Marked at once, so that the frame of the click already shows the spinner in place of
    // the button and a second click cannot start a second fetch.
    {
        std::lock_guard lock(shared->mutex);
        shared->catalogue_loading = true;
    }
    if (!spawn_task([shared] { fetch_font_catalogue_task(shared); })) {
        std::lock_guard lock(shared->mutex);
        shared->catalogue_loading = false;
        shared->error = "加载字体清单失败：无法启动后台任务";
    }
}

bool spawn_font_install(const FontFileInfo& font, std::shared_ptr<FontsShared> shared) {
    auto progress = std::make_shared<DownloadProgress>();
    {
        std::lock_guard lock(shared->mutex);
        // The test and the claim happen under one lock, so two calls cannot both start an install.
        if (shared->installing_id) return false;
        shared->installing_id = font.id;
        shared->progress = progress;
    }
    // The task captures its own copy of the font, since the caller's reference may be gone by the
    // time it runs.
    if (!spawn_task([font, progress, shared] { install_font_task(font, progress, shared); })) {
        std::lock_guard lock(shared->mutex);
        shared->installing_id.reset();
        shared->progress.reset();
        shared->error = "下载 " + font.id + " 失败：无法启动后台任务";
        return false;
    }
    return true;
}

}  // namespace zelm
