#pragma once
// The update server's catalogue of what the preferences program can download: the root
// summary, the dictionary categories, each category's subcategories with their
// dictionary files, and the fonts. Each document is read by the strict record rules
// (keys in any order, unknown keys skipped whatever they hold, a listed key given twice,
// a missing required key, null or a value of the wrong kind refused, at most 128 levels
// of nesting, nothing but white space after the value); each record may also be an
// array of its values in field order. The release manifest is read the same way
// (sync/release_manifest.h).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sync/release_manifest.h"
#include "util/error.h"

namespace zelm {

struct DictsInfo {
    std::string version;
    std::uint32_t categories = 0;
    std::uint32_t total_files = 0;
    float total_size_mb = 0;

    bool operator==(const DictsInfo&) const = default;
};

struct FontsInfo {
    std::string version;
    std::uint32_t files = 0;
    float total_size_mb = 0;

    bool operator==(const FontsInfo&) const = default;
};

struct RootManifest {
    std::string version;
    std::string updated;
    DictsInfo dicts;
    FontsInfo fonts;

    bool operator==(const RootManifest&) const = default;
};

struct CategoryInfo {
    std::string id;
    std::string name;
    std::uint32_t subcategories = 0;  // also read from the key subcategory_count
    std::uint32_t files = 0;
    float size_mb = 0;
    std::string description;

    bool operator==(const CategoryInfo&) const = default;
};

struct DictCategoryManifest {
    std::string version;
    std::vector<CategoryInfo> categories;

    bool operator==(const DictCategoryManifest&) const = default;
};

struct DictFileInfo {
    std::string id;
    std::string name;
    std::string file;
    std::uint64_t size = 0;
    std::uint32_t entries = 0;
    std::string version;
    std::string checksum;  // SHA-256 in hexadecimal, optionally behind "sha256:"; empty: none

    bool operator==(const DictFileInfo&) const = default;
};

struct SubcategoryInfo {
    std::string id;
    std::string name;
    std::string description;
    std::vector<DictFileInfo> files;

    bool operator==(const SubcategoryInfo&) const = default;
};

struct SubcategoryManifest {
    std::string id;
    std::string name;
    std::string version;
    std::vector<SubcategoryInfo> subcategories;

    bool operator==(const SubcategoryManifest&) const = default;
};

struct FontFileInfo {
    std::string id;
    std::string name;
    std::string file;
    std::string font_name;
    std::uint64_t size = 0;
    std::string description;
    std::string coverage;
    std::string checksum;  // SHA-256 in hexadecimal, optionally behind "sha256:"

    bool operator==(const FontFileInfo&) const = default;
};

struct FontManifest {
    std::string version;
    std::vector<FontFileInfo> fonts;

    bool operator==(const FontManifest&) const = default;
};

// Each fails with its own text and the reader's description (with line and column, or
// the place of the field) as the cause.
Fallible<RootManifest> parse_root_manifest(std::string_view text);                   // "解析根清单文件失败"
Fallible<DictCategoryManifest> parse_dict_category_manifest(std::string_view text);  // "解析词库分类清单失败"
Fallible<SubcategoryManifest> parse_subcategory_manifest(std::string_view text);     // "解析子目录清单失败"
Fallible<FontManifest> parse_font_manifest(std::string_view text);                   // "解析字体清单失败"

// Each record as compact JSON with its members in field order (what a tool shows).
std::string to_json(const RootManifest& m);
std::string to_json(const DictCategoryManifest& m);
std::string to_json(const SubcategoryManifest& m);
std::string to_json(const FontManifest& m);
std::string to_json(const AppUpdateManifest& m);  // absent records as null

}  // namespace zelm
