/*
 * Converts the download catalogue's manifests between JSON text and structs: dictionaries, fonts
 * and app releases. On the way in, a parse function hands the text and a root reader to
 * parse_document, and the root reader passes nested objects and lists to the small read_
 * functions. Each reader fills a fresh struct through a Record and ends in done, which yields
 * either the struct or the Record's error. On the way out, the to_json overloads drive one
 * json::Writer in document order, so keys, values and closing calls must stay balanced by hand.
 * App update manifests are only written here, while the other four kinds go both ways.
 */
#include "prefs_data/catalogue.h"

#include <array>

#include "dict/record_json.h"
#include "json/reader.h"
#include "json/writer.h"

namespace zelm {
namespace {

using record_json::FieldName;
using record_json::Record;

// The position of a name in these tables is the index the readers pass to Record: "total_files" is
// entry 2 of DICTS_FIELDS, and read_dicts fetches it with r.u32(2, …). Inserting or reordering a
// name therefore means renumbering the calls in the matching reader, and the array size has to
// grow with an added name.
constexpr std::array<FieldName, 4> ROOT_FIELDS = {{{"version"}, {"updated"}, {"dicts"}, {"fonts"}}};
constexpr std::array<FieldName, 4> DICTS_FIELDS = {{{"version"}, {"categories"}, {"total_files"}, {"total_size_mb"}}};
constexpr std::array<FieldName, 3> FONTS_FIELDS = {{{"version"}, {"files"}, {"total_size_mb"}}};
constexpr std::array<FieldName, 2> CATEGORY_MANIFEST_FIELDS = {{{"version"}, {"categories"}}};
// The older name subcategory_count is absent from this table on purpose: read_category renames it
// before a Record is built, so index 2 serves both spellings.
constexpr std::array<FieldName, 6> CATEGORY_FIELDS = {
    {{"id"}, {"name"}, {"subcategories"}, {"files", true}, {"size_mb", true}, {"description", true}}};
constexpr std::array<FieldName, 4> SUBCATEGORY_MANIFEST_FIELDS = {
    {{"id", true}, {"name"}, {"version", true}, {"subcategories"}}};
// "files" is a list of file records here, whereas in CATEGORY_FIELDS and FONTS_FIELDS the same
// name holds a plain count.
constexpr std::array<FieldName, 4> SUBCATEGORY_FIELDS = {{{"id"}, {"name"}, {"description", true}, {"files"}}};
constexpr std::array<FieldName, 7> DICT_FILE_FIELDS = {
    {{"id", true}, {"name"}, {"file"}, {"size"}, {"entries", true}, {"version", true}, {"checksum", true}}};
constexpr std::array<FieldName, 2> FONT_MANIFEST_FIELDS = {{{"version"}, {"fonts"}}};
constexpr std::array<FieldName, 8> FONT_FIELDS = {{{"id"},
                                                   {"name"},
                                                   {"file"},
                                                   {"font_name"},
                                                   {"size"},
                                                   {"description"},
                                                   {"coverage"},
                                                   {"checksum"}}};

// Ends every record reader. The readers fetch all their fields without a test in between and rely
// on this single check, so a reader that returned its struct directly would pass on a half-filled
// one as a success.
template <class T>
Result<T> done(const Record& r, T value) {
    if (!r.ok()) return fail(r.error());
    return value;
}

// Puts the place of a problem before its description: path "a" and text "b" give "a：b", and an
// empty path, as used for the root, gives the text alone.
std::string at(const std::string& path, std::string text) { return path.empty() ? text : path + "：" + text; }

Result<DictsInfo> read_dicts(const json::Value& v, const std::string& path) {
    Record r(v, path, "DictsInfo", DICTS_FIELDS);
    DictsInfo d;
    r.text(0, d.version);
    // A number of categories, not the list of the same name that DictCategoryManifest holds.
    r.u32(1, d.categories);
    r.u32(2, d.total_files);
    r.f32(3, d.total_size_mb);
    return done(r, std::move(d));
}

Result<FontsInfo> read_fonts(const json::Value& v, const std::string& path) {
    Record r(v, path, "FontsInfo", FONTS_FIELDS);
    FontsInfo f;
    r.text(0, f.version);
    r.u32(1, f.files);
    r.f32(2, f.total_size_mb);
    return done(r, std::move(f));
}

// Accepts both spellings of the count by rewriting the object to the current one and then reading
// it as usual: {"subcategory_count": 12} is read as {"subcategories": 12}.
Result<CategoryInfo> read_category(const json::Value& v, const std::string& path) {
    // Older catalogues name the count subcategory_count; it is the same field, so an
    // object may hold one of the two names, never both.
    if (v.is_object() && v.contains("subcategory_count")) {
        // Tested before the rename, because the assignment below would otherwise silently replace
        // the value already stored under subcategories.
        if (v.contains("subcategories")) {
            return fail(at(path, "CategoryInfo 的 subcategories 与 subcategory_count 只能有一个"));
        }
        // The input is const and belongs to the parsed document, so the rename works on a copy.
        json::Value renamed = v;
        renamed["subcategories"] = std::move(renamed["subcategory_count"]);
        renamed.erase("subcategory_count");
        // Goes one level deep at most: the copy no longer contains subcategory_count, so the
        // second call skips this branch.
        return read_category(renamed, path);
    }
    Record r(v, path, "CategoryInfo", CATEGORY_FIELDS);
    CategoryInfo c;
    r.text(0, c.id);
    r.text(1, c.name);
    r.u32(2, c.subcategories);
    r.u32(3, c.files);
    r.f32(4, c.size_mb);
    r.text(5, c.description);
    return done(r, std::move(c));
}

Result<DictFileInfo> read_dict_file(const json::Value& v, const std::string& path) {
    Record r(v, path, "DictFileInfo", DICT_FILE_FIELDS);
    DictFileInfo f;
    r.text(0, f.id);
    r.text(1, f.name);
    r.text(2, f.file);
    // Sizes are read as 64-bit numbers, unlike the 32-bit counts such as entries.
    r.u64(3, f.size);
    r.u32(4, f.entries);
    r.text(5, f.version);
    r.text(6, f.checksum);
    return done(r, std::move(f));
}

Result<SubcategoryInfo> read_subcategory(const json::Value& v, const std::string& path) {
    Record r(v, path, "SubcategoryInfo", SUBCATEGORY_FIELDS);
    SubcategoryInfo s;
    r.text(0, s.id);
    r.text(1, s.name);
    r.text(2, s.description);
    // Each element goes through read_dict_file, which has the (value, path) signature shared by
    // all the readers here. It must be declared above this point, just as read_subcategory must
    // precede the parser that uses it.
    r.list(3, s.files, read_dict_file);
    return done(r, std::move(s));
}

Result<FontFileInfo> read_font(const json::Value& v, const std::string& path) {
    Record r(v, path, "FontFileInfo", FONT_FIELDS);
    FontFileInfo f;
    r.text(0, f.id);
    r.text(1, f.name);
    r.text(2, f.file);
    r.text(3, f.font_name);
    r.u64(4, f.size);
    r.text(5, f.description);
    r.text(6, f.coverage);
    r.text(7, f.checksum);
    return done(r, std::move(f));
}

// Parses `text` and reads the document with `read`, failing with `what` and the reader's
// description.
template <class T, class F>
Fallible<T> parse_document(std::string_view text, const char* what, F&& read) {
    auto v = json::parse_strict(text);
    // Syntax errors and record errors both carry `what` in front, so the caller learns which
    // manifest failed in either case. This return also has to come before `*v` is used.
    if (!v) return fail_with(what, v.error());
    Result<T> record = read(*v);
    if (!record) return fail_with(what, record.error());
    // Result<T> and Fallible<T> are separate wrappers, so the value is taken out of one and put
    // into the other. The move spares a copy of the manifest with all its lists.
    return std::move(*record);
}

// Writes a complete object as a value, so the caller must have written its key just before. The
// same holds for write_item and write_release.
void write_dicts(json::Writer& w, const DictsInfo& d) {
    w.begin_object().key("version").string(d.version).key("categories").unsigned_integer(d.categories);
    w.key("total_files").unsigned_integer(d.total_files).key("total_size_mb").number_f32(d.total_size_mb).end_object();
}

// A missing download becomes null rather than being left out. The key is already written by then,
// so returning without a value would leave it dangling.
void write_item(json::Writer& w, const std::optional<AppDownloadItem>& item) {
    if (!item) {
        w.null();
        return;
    }
    w.begin_object().key("url").string(item->url).key("size").unsigned_integer(item->size);
    w.key("checksum").string(item->checksum).end_object();
}

void write_release(json::Writer& w, const AppReleaseInfo& r) {
    w.begin_object().key("version").string(r.version).key("build").unsigned_integer(r.build);
    w.key("release_date").string(r.release_date).key("min_os_version").string(r.min_os_version);
    w.key("release_notes").string(r.release_notes).key("downloads").begin_object();
    w.key("dmg");
    write_item(w, r.downloads.dmg);
    w.key("pkg");
    write_item(w, r.downloads.pkg);
    w.key("exe");
    write_item(w, r.downloads.exe);
    // Closes "downloads" first and then the release itself.
    w.end_object().end_object();
}

}  // namespace

Fallible<RootManifest> parse_root_manifest(std::string_view text) {
    return parse_document<RootManifest>(text, "解析根清单文件失败", [](const json::Value& v) -> Result<RootManifest> {
        // The root has no place to name, so the path is empty. T is given explicitly in these
        // parse calls because it appears only in parse_document's return type and can't be
        // deduced.
        Record r(v, "", "RootManifest", ROOT_FIELDS);
        RootManifest m;
        r.text(0, m.version);
        r.text(1, m.updated);
        // dicts and fonts are single nested objects, hence record with one reader instead of list.
        r.record(2, m.dicts, read_dicts);
        r.record(3, m.fonts, read_fonts);
        return done(r, std::move(m));
    });
}

Fallible<DictCategoryManifest> parse_dict_category_manifest(std::string_view text) {
    return parse_document<DictCategoryManifest>(
        text, "解析词库分类清单失败", [](const json::Value& v) -> Result<DictCategoryManifest> {
            Record r(v, "", "DictCategoryManifest", CATEGORY_MANIFEST_FIELDS);
            DictCategoryManifest m;
            r.text(0, m.version);
            r.list(1, m.categories, read_category);
            return done(r, std::move(m));
        });
}

Fallible<SubcategoryManifest> parse_subcategory_manifest(std::string_view text) {
    return parse_document<SubcategoryManifest>(
        text, "解析子目录清单失败", [](const json::Value& v) -> Result<SubcategoryManifest> {
            Record r(v, "", "SubcategoryManifest", SUBCATEGORY_MANIFEST_FIELDS);
            SubcategoryManifest m;
            r.text(0, m.id);
            r.text(1, m.name);
            r.text(2, m.version);
            r.list(3, m.subcategories, read_subcategory);
            return done(r, std::move(m));
        });
}

Fallible<FontManifest> parse_font_manifest(std::string_view text) {
    return parse_document<FontManifest>(text, "解析字体清单失败", [](const json::Value& v) -> Result<FontManifest> {
        Record r(v, "", "FontManifest", FONT_MANIFEST_FIELDS);
        FontManifest m;
        r.text(0, m.version);
        r.list(1, m.fonts, read_font);
        return done(r, std::move(m));
    });
}

std::string to_json(const RootManifest& m) {
    json::Writer w;
    w.begin_object().key("version").string(m.version).key("updated").string(m.updated).key("dicts");
    write_dicts(w, m.dicts);
    w.key("fonts").begin_object().key("version").string(m.fonts.version).key("files").unsigned_integer(m.fonts.files);
    // The first end_object closes "fonts", the second the whole manifest; "dicts" was already
    // closed inside write_dicts.
    w.key("total_size_mb").number_f32(m.fonts.total_size_mb).end_object().end_object();
    return w.take();
}

// The count goes out under "subcategories" even if it was read as subcategory_count, so reading
// and writing a manifest brings it to the current name. Zero numbers and empty texts are written
// too, not skipped.
std::string to_json(const DictCategoryManifest& m) {
    json::Writer w;
    w.begin_object().key("version").string(m.version).key("categories").begin_array();
    for (const CategoryInfo& c : m.categories) {
        w.begin_object().key("id").string(c.id).key("name").string(c.name);
        w.key("subcategories").unsigned_integer(c.subcategories).key("files").unsigned_integer(c.files);
        w.key("size_mb").number_f32(c.size_mb).key("description").string(c.description).end_object();
    }
    w.end_array().end_object();
    return w.take();
}

// Three levels are open at the deepest point: the manifest's subcategories, one subcategory's
// files, and one file. Each loop closes its own element, and the array is closed after the loop,
// so empty lists still come out as [].
std::string to_json(const SubcategoryManifest& m) {
    json::Writer w;
    w.begin_object().key("id").string(m.id).key("name").string(m.name).key("version").string(m.version);
    w.key("subcategories").begin_array();
    for (const SubcategoryInfo& s : m.subcategories) {
        w.begin_object().key("id").string(s.id).key("name").string(s.name).key("description").string(s.description);
        w.key("files").begin_array();
        for (const DictFileInfo& f : s.files) {
            w.begin_object().key("id").string(f.id).key("name").string(f.name).key("file").string(f.file);
            w.key("size").unsigned_integer(f.size).key("entries").unsigned_integer(f.entries);
            w.key("version").string(f.version).key("checksum").string(f.checksum).end_object();
        }
        w.end_array().end_object();
    }
    w.end_array().end_object();
    return w.take();
}

std::string to_json(const FontManifest& m) {
    json::Writer w;
    w.begin_object().key("version").string(m.version).key("fonts").begin_array();
    for (const FontFileInfo& f : m.fonts) {
        w.begin_object().key("id").string(f.id).key("name").string(f.name).key("file").string(f.file);
        w.key("font_name").string(f.font_name).key("size").unsigned_integer(f.size);
        w.key("description").string(f.description).key("coverage").string(f.coverage);
        w.key("checksum").string(f.checksum).end_object();
    }
    w.end_array().end_object();
    return w.take();
}

// Both "latest" and "windows" use the release layout of write_release, but only "windows" may be
// absent, in which case its key stays with the value null.
std::string to_json(const AppUpdateManifest& m) {
    json::Writer w;
    w.begin_object().key("version").string(m.version).key("latest");
    write_release(w, m.latest);
    w.key("windows");
    if (m.windows) {
        write_release(w, *m.windows);
    } else {
        w.null();
    }
    w.key("history").begin_array();
    // History entries are a shorter form of a release, without min_os_version and downloads, so
    // write_release can't be used for them.
    for (const AppReleaseHistoryItem& h : m.history) {
        w.begin_object().key("version").string(h.version).key("build").unsigned_integer(h.build);
        w.key("release_date").string(h.release_date).key("release_notes").string(h.release_notes).end_object();
    }
    w.end_array().end_object();
    return w.take();
}

}  // namespace zelm
