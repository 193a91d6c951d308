/*
 * Builds the addresses of the catalogue's documents and files from a base address, then either
 * reads a document into its record or passes a file on to download_file. Ids and file names go
 * through catalogue_path_segment before they join an address, so the builders that take such
 * values can fail while those with fixed paths cannot. A fetch runs from address builder to fetch,
 * which gets the text and gives it to the matching parser. The two downloads add a destination, a
 * checksum and a size limit to the address. The base address is read from the downloader's
 * settings at each call.
 */
#include "prefs_data/catalogue_files.h"

#include "download/http_text.h"
#include "util/text.h"

namespace zelm {
namespace {

// Takes an unsigned char, so the bytes of a multi-byte UTF-8 character (0x80 and up) fall outside
// all these ranges and are percent-encoded one by one.
bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// C0 controls, DEL, and the C1 controls as UTF-8 (C2 80 to C2 9F).
bool holds_control(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) return true;
        // U+0085 is C2 85 and is caught here, while U+00A9 is C2 A9 and passes because its second
        // byte lies above 9F. The test of i + 1 keeps a C2 at the very end of the value from
        // reading past it.
        if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F &&
            static_cast<unsigned char>(s[i + 1]) >= 0x80) {
            return true;
        }
    }
    return false;
}

// A failed fetch is returned with its own error unchanged; the parser's error text appears when
// the document arrived but could not be read.
template <class T, class Parse>
Fallible<T> fetch(const Downloader& downloader, const std::string& url, Parse&& parse) {
    auto text = http_get_text(downloader, url);
    if (!text) return std::unexpected(std::move(text.error()));
    return parse(*text);
}

}  // namespace

Result<std::string> catalogue_path_segment(std::string_view value) {
    const auto refused = [](const char* why) { return fail(std::string("清单中的名称不能用作地址：") + why); };
    if (value.empty()) return refused("名称为空");
    // Dots are unreserved, so the encoding below would let these two through as they are and they
    // would act as steps in the path. The whole value is compared: "a..b" or "..." is an ordinary
    // name.
    if (value == "." || value == "..") return refused("名称是 . 或 ..");
    if (value.find_first_of("/\\") != std::string_view::npos) return refused("名称含有 / 或 \\");
    if (holds_control(value)) return refused("名称含有控制字符");
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    // The value is taken as raw text, never as already encoded: "a b" becomes "a%20b", and "%2F"
    // becomes "%252F", which a server decodes back to the name and not to a slash.
    for (char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 0xF]);
        }
    }
    return out;
}

std::string root_manifest_url(std::string_view base) { return std::string(base) + "/manifest.json"; }
std::string dict_category_manifest_url(std::string_view base) { return std::string(base) + "/dicts/manifest.json"; }
std::string font_manifest_url(std::string_view base) { return std::string(base) + "/fonts/manifest.json"; }

Result<std::string> subcategory_manifest_url(std::string_view base, std::string_view category_id) {
    auto category = catalogue_path_segment(category_id);
    if (!category) return fail(category.error());
    return std::string(base) + "/dicts/" + *category + "/manifest.json";
}

Result<std::string> dict_file_url(std::string_view base, std::string_view category_id, std::string_view subcategory_id,
                                  std::string_view file) {
    std::string url = std::string(base) + "/dicts";
    // The list order is the folder order: with ids "a" and "b" and file "c d.txt" the address ends
    // in /dicts/a/b/c%20d.txt. The first refused value ends the build, so no partial address is
    // returned.
    for (std::string_view value : {category_id, subcategory_id, file}) {
        auto segment = catalogue_path_segment(value);
        if (!segment) return fail(segment.error());
        url += "/" + *segment;
    }
    return url;
}

Result<std::string> font_file_url(std::string_view base, std::string_view file) {
    auto segment = catalogue_path_segment(file);
    if (!segment) return fail(segment.error());
    return std::string(base) + "/fonts/" + *segment;
}

Fallible<RootManifest> fetch_root_manifest(const Downloader& downloader) {
    return fetch<RootManifest>(downloader, root_manifest_url(downloader.settings.base_url), parse_root_manifest);
}

Fallible<DictCategoryManifest> fetch_dict_category_manifest(const Downloader& downloader) {
    return fetch<DictCategoryManifest>(downloader, dict_category_manifest_url(downloader.settings.base_url),
                                       parse_dict_category_manifest);
}

Fallible<SubcategoryManifest> fetch_subcategory_manifest(const Downloader& downloader, std::string_view category_id) {
    auto url = subcategory_manifest_url(downloader.settings.base_url, category_id);
    // A refused id is reported under the heading the parser also uses, with the refusal as its
    // cause, and nothing is requested.
    if (!url) return fail_with("解析子目录清单失败", url.error());
    return fetch<SubcategoryManifest>(downloader, *url, parse_subcategory_manifest);
}

Fallible<FontManifest> fetch_font_manifest(const Downloader& downloader) {
    return fetch<FontManifest>(downloader, font_manifest_url(downloader.settings.base_url), parse_font_manifest);
}

Fallible<DownloadOutcome> download_font(Downloader& downloader, const FontFileInfo& font,
                                        const std::filesystem::path& folder) {
    // A font is installed for every program of the user: one that nobody can check is not fetched.
    if (trim(font.checksum).empty()) return fail_with("字体没有校验和，不下载", font.file);
    // The encoded form goes into the address alone; on disk the font keeps the name as the
    // catalogue gives it.
    auto url = font_file_url(downloader.settings.base_url, font.file);
    if (!url) return fail_with("字体文件名无效", url.error());
    // The name passed the segment rule (no separators, no "." or ".."); a drive such as
    // "C:" would still lead out of `folder` on Windows.
    const std::filesystem::path name(font.file);
    // This has to come before the join below: `folder / name` drops `folder` when `name` brings
    // its own root directory or a different drive.
    if (name.has_root_name() || name.has_root_directory()) return fail_with("字体文件名无效", font.file);
    return download_file(downloader, *url, folder / name, font.checksum,
                         download_limit_for_size(font.size));
}

Fallible<DownloadOutcome> download_dict_file(Downloader& downloader, std::string_view category_id,
                                             std::string_view subcategory_id, const DictFileInfo& dict,
                                             const std::filesystem::path& dest) {
    auto url = dict_file_url(downloader.settings.base_url, category_id, subcategory_id, dict.file);
    if (!url) return fail_with("词库文件地址无效", url.error());
    // The optional stays without a value for an empty checksum, which download_file can tell apart
    // from a given one; a font in that state is refused instead. The view points into `dict`,
    // which outlives the call.
    std::optional<std::string_view> checksum;
    if (!dict.checksum.empty()) checksum = dict.checksum;
    return download_file(downloader, *url, dest, checksum, download_limit_for_size(dict.size));
}

}  // namespace zelm
