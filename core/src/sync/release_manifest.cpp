/*
 * Turns the text of an update manifest into typed records, chooses the release to look at, and
 * compares version texts. Parsed JSON goes from read_app_update_manifest down through one reader
 * per nested record; a failure at any depth comes back up as the error of the whole manifest. Two
 * separate version comparisons live here: compare_versions drops pieces it can't read, while
 * version_order keeps a 0 in their place, so their answers can differ for the same pair of texts.
 */
#include "sync/release_manifest.h"

#include <array>

#include "dict/record_json.h"
#include "json/reader.h"

namespace zelm {
namespace {

using record_json::FieldName;
using record_json::Record;

// In these tables a name's position is the index the readers below pass to the Record, so
// reordering a row means renumbering the matching calls. The order also fixes how the array form
// of a record is read. A true flag marks a key that may be left out.
constexpr std::array<FieldName, 3> ITEM_FIELDS = {{{"url"}, {"size"}, {"checksum"}}};
constexpr std::array<FieldName, 3> DOWNLOADS_FIELDS = {{{"dmg", true}, {"pkg", true}, {"exe", true}}};
constexpr std::array<FieldName, 6> RELEASE_FIELDS = {
    {{"version"}, {"build"}, {"release_date"}, {"min_os_version"}, {"release_notes"}, {"downloads"}}};
constexpr std::array<FieldName, 4> HISTORY_FIELDS = {{{"version"}, {"build"}, {"release_date"}, {"release_notes"}}};
constexpr std::array<FieldName, 4> MANIFEST_FIELDS = {{{"version"}, {"latest"}, {"windows", true}, {"history", true}}};

// The readers call the Record once per field without checking in between, and this one look at the
// end decides the outcome. A half-filled value is therefore never returned: after any failed field
// the caller gets the error instead.
template <class T>
Result<T> done(const Record& r, T value) {
    if (!r.ok()) return fail(r.error());
    return value;
}

Result<AppDownloadItem> read_item(const json::Value& v, const std::string& path) {
    Record r(v, path, "AppDownloadItem", ITEM_FIELDS);
    AppDownloadItem item;
    r.text(0, item.url);
    r.u64(1, item.size);
    r.text(2, item.checksum);
    return done(r, std::move(item));
}

Result<AppDownloads> read_downloads(const json::Value& v, const std::string& path) {
    Record r(v, path, "AppDownloads", DOWNLOADS_FIELDS);
    AppDownloads d;
    r.nullable_record(0, d.dmg, read_item);
    r.nullable_record(1, d.pkg, read_item);
    r.nullable_record(2, d.exe, read_item);
    return done(r, std::move(d));
}

Result<AppReleaseInfo> read_release(const json::Value& v, const std::string& path) {
    Record r(v, path, "AppReleaseInfo", RELEASE_FIELDS);
    AppReleaseInfo info;
    r.text(0, info.version);
    r.u32(1, info.build);
    r.text(2, info.release_date);
    r.text(3, info.min_os_version);
    r.text(4, info.release_notes);
    // The nested reader is handed over as a function, so an unreadable downloads record makes the
    // release unreadable too.
    r.record(5, info.downloads, read_downloads);
    return done(r, std::move(info));
}

Result<AppReleaseHistoryItem> read_history_item(const json::Value& v, const std::string& path) {
    Record r(v, path, "AppReleaseHistoryItem", HISTORY_FIELDS);
    AppReleaseHistoryItem item;
    r.text(0, item.version);
    r.u32(1, item.build);
    r.text(2, item.release_date);
    r.text(3, item.release_notes);
    return done(r, std::move(item));
}

// The value of one version piece, or none when the piece is not a plain decimal number
// within 32 bits (an optional "+" and at least one digit).
std::optional<std::uint32_t> piece_value(std::string_view piece) {
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    std::uint64_t value = 0;
    // The limit is tested after every digit, so value is below 2^32 before each multiplication and
    // the 64-bit sum can't overflow. "4294967295" is accepted; "4294967296" gives none at its last
    // digit.
    for (char c : piece) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFF'FFFFULL) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// A dropped piece leaves no gap, so the later numbers move forward: "1.x.2" gives {1, 2}. Empty
// text gives an empty list, and the empty piece after a trailing dot is dropped like any other.
std::vector<std::uint32_t> version_numbers(std::string_view version) {
    std::vector<std::uint32_t> out;
    for (;;) {
        const auto dot = version.find('.');
        if (auto n = piece_value(version.substr(0, dot))) out.push_back(*n);
        if (dot == std::string_view::npos) break;
        version.remove_prefix(dot + 1);
    }
    return out;
}

}  // namespace

Result<AppUpdateManifest> read_app_update_manifest(std::string_view text) {
    auto v = json::parse_strict(text);
    if (!v) return fail(v.error());
    // The empty path marks the top of the document; the readers for nested records are given a
    // path of their own.
    Record r(*v, "", "AppUpdateManifest", MANIFEST_FIELDS);
    AppUpdateManifest m;
    r.text(0, m.version);
    r.record(1, m.latest, read_release);
    r.nullable_record(2, m.windows, read_release);
    r.list(3, m.history, read_history_item);
    return done(r, std::move(m));
}

Fallible<AppUpdateManifest> parse_app_update_manifest(std::string_view text) {
    auto m = read_app_update_manifest(text);
    if (!m) return fail_with("解析应用更新清单失败", m.error());
    return std::move(*m);
}

// The result points into the manifest passed in, so it is valid only while that manifest lives and
// is not changed; callers must test for null. A Windows release is returned even when its
// downloads hold no exe item.
const AppReleaseInfo* pick_release(const AppUpdateManifest& manifest) {
    if (manifest.windows) return &*manifest.windows;
    if (manifest.latest.downloads.exe) return &manifest.latest;
    return nullptr;
}

bool is_valid_version_text(std::string_view text) {
    int groups = 0;
    // The optional tells "nothing left" from "an empty group left". For "1.0." the loop runs a
    // third time on an empty group and refuses the text; a plain empty view could not show that
    // difference.
    std::optional<std::string_view> rest = text;
    while (rest) {
        const auto dot = rest->find('.');
        const std::string_view group = rest->substr(0, dot);
        if (group.empty() || group.find_first_not_of("0123456789") != std::string_view::npos) return false;
        ++groups;
        rest = dot == std::string_view::npos ? std::nullopt : std::optional(rest->substr(dot + 1));
    }
    return groups == 3;
}

std::uint64_t next_version_part(std::optional<std::string_view>& rest) {
    if (!rest) return 0;
    const auto dot = rest->find('.');
    std::string_view part = rest->substr(0, dot);
    // The rest moves on before the part is examined, so even a part that counts as 0 is used up.
    // The loop in parse_version_parts relies on this to end.
    rest = dot == std::string_view::npos ? std::nullopt : std::optional(rest->substr(dot + 1));
    if (part.starts_with('+')) part.remove_prefix(1);
    if (part.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : part) {
        if (c < '0' || c > '9') return 0;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // This asks whether value * 10 + digit would pass 2^64-1 without computing it. With value
        // 1844674407370955161 a digit of 5 just fits, while a 6 lowers the bound to
        // 1844674407370955160 and the part becomes 0.
        if (value > (UINT64_MAX - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}

std::vector<std::uint64_t> parse_version_parts(std::string_view text) {
    std::vector<std::uint64_t> parts;
    std::optional<std::string_view> rest = text;
    while (rest) parts.push_back(next_version_part(rest));
    return parts;
}

std::strong_ordering version_order(std::string_view a, std::string_view b) {
    // Lexicographic order of the two lists is exactly the rule: the first unequal pair
    // decides, and a list that is a prefix of the other is the lesser.
    return parse_version_parts(a) <=> parse_version_parts(b);
}

bool compare_versions(std::string_view candidate, std::string_view current) {
    const auto a = version_numbers(candidate);
    const auto b = version_numbers(current);
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::uint32_t x = i < a.size() ? a[i] : 0;
        const std::uint32_t y = i < b.size() ? b[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

}  // namespace zelm
