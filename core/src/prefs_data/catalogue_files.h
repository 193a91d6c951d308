#pragma once
// Where the catalogue's documents and files lie below the update server's address, their
// fetch, and the downloads of the files they list. Ids and file names come from the
// server's documents, so each one becomes exactly one path segment of the address,
// percent-encoded, and a value that could climb out of its folder or break the address
// is refused.
#include <filesystem>
#include <string>
#include <string_view>

#include "download/download_file.h"
#include "download/downloader.h"
#include "prefs_data/catalogue.h"
#include "util/error.h"
#include "util/result.h"

namespace zelm {

// `value` as one path segment: every byte but A–Z a–z 0–9 - . _ ~ as "%" and two
// upper-case hexadecimal digits. An empty value, "." or "..", or one holding "/", "\" or
// a control character is refused.
Result<std::string> catalogue_path_segment(std::string_view value);

// The documents and files below `base` (the update server's address, no trailing "/").
std::string root_manifest_url(std::string_view base);            // /manifest.json
std::string dict_category_manifest_url(std::string_view base);   // /dicts/manifest.json
std::string font_manifest_url(std::string_view base);            // /fonts/manifest.json
Result<std::string> subcategory_manifest_url(std::string_view base, std::string_view category_id);
Result<std::string> dict_file_url(std::string_view base, std::string_view category_id, std::string_view subcategory_id,
                                  std::string_view file);
Result<std::string> font_file_url(std::string_view base, std::string_view file);

// Each document fetched from the downloader's update server (http_get_text) and parsed.
Fallible<RootManifest> fetch_root_manifest(const Downloader& downloader);
Fallible<DictCategoryManifest> fetch_dict_category_manifest(const Downloader& downloader);
Fallible<SubcategoryManifest> fetch_subcategory_manifest(const Downloader& downloader, std::string_view category_id);
Fallible<FontManifest> fetch_font_manifest(const Downloader& downloader);

// A font of the catalogue into `folder`, under its file name, verified against its
// checksum; a font without one is refused before anything is fetched
// ("字体没有校验和，不下载"). The limit is its size and DOWNLOAD_SIZE_MARGIN.
Fallible<DownloadOutcome> download_font(Downloader& downloader, const FontFileInfo& font,
                                        const std::filesystem::path& folder);

// A dictionary file of the catalogue into `dest`, verified against its checksum when it
// has one, with the same limit.
Fallible<DownloadOutcome> download_dict_file(Downloader& downloader, std::string_view category_id,
                                             std::string_view subcategory_id, const DictFileInfo& dict,
                                             const std::filesystem::path& dest);

}  // namespace zelm
