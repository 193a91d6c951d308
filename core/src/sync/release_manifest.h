#pragma once
// The release manifest of the update server ("/releases/manifest.json") as this system
// reads it, the choice of the release that concerns Windows, and the comparison of
// version texts against the running build's own version.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"
#include "util/result.h"

namespace zelm {

// The version of this build; a release counts as newer against it.
inline constexpr std::string_view CURRENT_VERSION = "1.0.9";

struct AppDownloadItem {
    std::string url;
    std::uint64_t size = 0;
    std::string checksum;

    bool operator==(const AppDownloadItem&) const = default;
};

// Installer files by kind; only `exe` concerns this system.
struct AppDownloads {
    std::optional<AppDownloadItem> dmg;
    std::optional<AppDownloadItem> pkg;
    std::optional<AppDownloadItem> exe;

    bool operator==(const AppDownloads&) const = default;
};

struct AppReleaseInfo {
    std::string version;
    std::uint32_t build = 0;
    std::string release_date;
    std::string min_os_version;
    std::string release_notes;
    AppDownloads downloads;

    bool operator==(const AppReleaseInfo&) const = default;
};

struct AppReleaseHistoryItem {
    std::string version;
    std::uint32_t build = 0;
    std::string release_date;
    std::string release_notes;

    bool operator==(const AppReleaseHistoryItem&) const = default;
};

struct AppUpdateManifest {
    std::string version;
    AppReleaseInfo latest;
    std::optional<AppReleaseInfo> windows;  // absent or null: none
    std::vector<AppReleaseHistoryItem> history;  // absent: empty; null is unreadable

    bool operator==(const AppUpdateManifest&) const = default;
};

// The strict reader: keys in any order, unknown keys skipped, a key given twice, a
// missing required key, null where a value is required, a fraction, a negative or
// out-of-range number, or anything but white space after the value make the whole
// manifest unreadable; each record may also be an array of its values in field order.
// The error is the reader's own description.
Result<AppUpdateManifest> read_app_update_manifest(std::string_view text);

// The same, failing with "解析应用更新清单失败" and the reader's description as its cause.
Fallible<AppUpdateManifest> parse_app_update_manifest(std::string_view text);

// `windows` when present; else `latest` when it has an `exe` item; else none.
const AppReleaseInfo* pick_release(const AppUpdateManifest& manifest);

// True when `candidate` is a newer version than `current`. Each is split at ".", pieces
// that are not a decimal number (optional "+", digits, at most 4294967295) are dropped,
// and the numbers are compared in order, a shorter list counting as 0 further on.
bool compare_versions(std::string_view candidate, std::string_view current);

// The stricter rules that decide an update (the updater's, which the about page follows
// before it offers a release, so that it never offers what the updater will refuse).
//
// A version text is exactly three dot-separated groups of the digits 0-9 (leading zeros
// allowed; no sign, space, letter or suffix).
bool is_valid_version_text(std::string_view text);

// Takes the first part off `rest` (up to the first "." or the end; the dot goes too) and
// gives its number: an unsigned decimal with at most one leading "+"; an empty part, a lone
// "+", any other character (a "-" included) or a value above 2^64-1 gives 0. `rest`
// becomes none once its last part is taken.
std::uint64_t next_version_part(std::optional<std::string_view>& rest);

// One number per part, in order: one more than the text has dots.
std::vector<std::uint64_t> parse_version_parts(std::string_view text);

// The parts compared in order, the first unequal pair deciding; when one list runs out
// with all else equal, the longer one is the greater (1.0.9.0 > 1.0.9, 1.0.09 == 1.0.9).
std::strong_ordering version_order(std::string_view a, std::string_view b);

}  // namespace zelm
