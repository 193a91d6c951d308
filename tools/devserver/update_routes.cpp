/*
 * Answers GET requests for update files, either from a folder on disk or from a tree of demo files
 * built in memory. mount_update_server registers one handler for the prefix "/". With a folder,
 * file_below turns the request path into a file that is read again for each request. Without one,
 * demo_update_tree is built anew for each request from the address that request came to. Both end
 * in file_reply, or in not_found for an unknown path. The tree makes its file bodies before its
 * manifests, because the manifests state the sizes and digests of those bodies.
 */
#include "update_routes.h"

#include <iterator>

#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/sha256.h"

namespace zelm::devserver {
namespace {

using nlohmann::ordered_json;

// Goes by the ending alone and minds its case: "/a.JSON" counts as plain bytes.
std::string content_type_of(const std::string& path) {
    return path.ends_with(".json") ? "application/json" : "application/octet-stream";
}

// `path` is the path as requested, not the resolved file, so the content type follows the name the
// client used even when a link leads to a file of another name.
DevReply file_reply(std::string bytes, const std::string& path) {
    DevReply r;
    r.content_type = content_type_of(path);
    r.body = std::move(bytes);
    return r;
}

DevReply not_found() { return DevReply::json(404, {{"error", "not found"}}); }

// The base address of the server that received `req` (scheme, host and port).
std::string base_of(const DevRequest& req) {
    const auto scheme_end = req.own_address.find("://");
    const auto path_start = req.own_address.find('/', scheme_end == std::string::npos ? 0 : scheme_end + 3);
    return req.own_address.substr(0, path_start);
}

// True when `inner` is `outer` or lies below it, both resolved.
bool lies_within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    auto i = inner.begin();
    // Walks both paths element by element rather than comparing text, so "/srv/database" does not
    // count as lying within "/srv/data".
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        // A trailing separator shows as an empty last element.
        if (o->empty() && std::next(o) == outer.end()) break;
        // The end test must come first, since `inner` may be the shorter path and its end must not
        // be dereferenced.
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

// The file below `root` that `path` names; none for a path that leaves the folder, in
// words or through a link (a file or folder inside that links to one outside), or names
// anything but a regular file.
std::optional<std::filesystem::path> file_below(const std::filesystem::path& root, const std::string& path) {
    std::filesystem::path file = root;
    // Starts behind the leading slash. "/a/b.json" gives "a" (slash at 2, next start 3) and then
    // "b.json".
    std::size_t at = 1;
    // The bound includes size() so that a trailing slash is seen: "/a/" leaves `at` at 3, yields
    // an empty segment and is refused. "/" alone is refused the same way.
    while (at <= path.size()) {
        const auto slash = path.find('/', at);
        const std::string segment = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        // A backslash separates folders on Windows, so a segment holding one could stand for
        // several steps and slip past the ".." test.
        if (segment.empty() || segment == "." || segment == ".." || segment.find('\\') != std::string::npos) {
            return std::nullopt;
        }
        file /= segment;
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    if (!platform::is_regular_file(file)) return std::nullopt;
    // The root is resolved as well, because it may itself be reached through a link; a resolved
    // file would then not begin with the root as given.
    auto real_root = platform::resolved_path(root);
    auto real_file = platform::resolved_path(file);
    if (!real_root || !real_file || !lies_within(*real_file, *real_root)) return std::nullopt;
    // Hands back the resolved path, so that the caller reads the path that was compared and not
    // the one with links in it.
    return *real_file;
}

// The content depends on nothing outside, so each call gives the same 4096 bytes and the same
// digest. "MZ" is how a Windows executable begins.
std::string demo_installer() {
    std::string bytes = "MZ";
    bytes += "Zelm demo installer 1.0.10: not a program, only bytes with a known digest.\n";
    // Fills up to 4096 bytes in all, text included. The cast keeps the low byte: i = 36 gives 255,
    // i = 37 gives 262, which becomes 6.
    for (int i = 0; bytes.size() < 4096; ++i) bytes += static_cast<char>(i * 7 + 3);
    return bytes;
}

// A real font, so that an install against the demo tree registers and loads one: DejaVu
// Sans of fonts-dejavu-core. Where that file is missing (the Windows build's tests) the
// same bytes as always stand in: a TrueType head and a stable rest, not a usable font.
std::string demo_font() {
    if (auto real = platform::read_file(DEMO_FONT_SOURCE)) return std::move(*real);
    // The length has to be given: the literal starts with a zero byte, and a constructor that
    // looks for the terminator would make an empty string of it.
    std::string bytes("\x00\x01\x00\x00", 4);
    bytes += "Zelm demo font: bytes with a known digest, not a usable font.\n";
    for (int i = 0; bytes.size() < 2048; ++i) bytes += static_cast<char>(i * 13 + 5);
    return bytes;
}

std::string demo_dictionary() {
    // ordered_json writes members in the order given here, so the text, and with it the size and
    // digest in the manifest, is the same on each call.
    const ordered_json entries = ordered_json::array({
        {{"pinyin", "nihao"}, {"word", "你好"}, {"freq", 900}},
        {{"pinyin", "zaijian"}, {"word", "再见"}, {"freq", 700}},
        {{"pinyin", "xiexie"}, {"word", "谢谢"}, {"freq", 800}},
        {{"pinyin", "duibuqi"}, {"word", "对不起"}, {"freq", 500}},
        {{"pinyin", "meiguanxi"}, {"word", "没关系"}, {"freq", 400}},
    });
    return entries.dump(2);
}

// The prefix names the digest's algorithm inside the manifest value itself.
std::string sha256_checksum(const std::string& bytes) { return "sha256:" + platform::sha256_hex(bytes); }

}  // namespace

std::map<std::string, std::string> demo_update_tree(const std::string& base) {
    std::map<std::string, std::string> tree;
    // Each body is made once and then used for its size, its checksum and the file served. The
    // font in particular is read from disk, and a second read could differ from the digest already
    // written.
    const std::string installer = demo_installer();
    const std::string dictionary = demo_dictionary();
    const std::string font = demo_font();
    const std::string dict_path =
        std::string("/dicts/") + DEMO_DICT_CATEGORY + "/" + DEMO_DICT_SUBCATEGORY + "/" + DEMO_DICT_FILE;

    // `base` must not end in a slash, because DEMO_INSTALLER_PATH starts with one.
    const ordered_json release = {
        {"version", DEMO_RELEASE_VERSION},
        {"build", 1010},
        {"release_date", "2025-03-01"},
        {"min_os_version", "10.0.17763"},
        {"release_notes", "演示版本：修正若干问题。"},
        {"downloads",
         {{"exe", {{"url", base + DEMO_INSTALLER_PATH}, {"size", installer.size()}, {"checksum", sha256_checksum(installer)}}}}},
    };
    tree["/releases/manifest.json"] = ordered_json{
        {"version", DEMO_RELEASE_VERSION},
        {"latest", release},
        {"history", ordered_json::array({{{"version", "1.0.9"},
                                          {"build", 1009},
                                          {"release_date", "2025-01-15"},
                                          {"release_notes", "上一版本。"}}})},
    }.dump(2);
    // The key is the same constant that ends the download address above, so a client that follows
    // the address finds this entry.
    tree[DEMO_INSTALLER_PATH] = installer;

    const double dict_mb = static_cast<double>(dictionary.size()) / (1024.0 * 1024.0);
    const double font_mb = static_cast<double>(font.size()) / (1024.0 * 1024.0);
    // The counts here and in the next manifest are written by hand and have to be changed along
    // with the files added below.
    tree["/manifest.json"] = ordered_json{
        {"version", "2025.03.01"},
        {"updated", "2025-03-01"},
        {"dicts", {{"version", "2025.03.01"}, {"categories", 1}, {"total_files", 1}, {"total_size_mb", dict_mb}}},
        {"fonts", {{"version", "2025.03.01"}, {"files", 1}, {"total_size_mb", font_mb}}},
    }.dump(2);
    tree["/dicts/manifest.json"] = ordered_json{
        {"version", "2025.03.01"},
        {"categories", ordered_json::array({{{"id", DEMO_DICT_CATEGORY},
                                             {"name", "常用"},
                                             {"subcategories", 1},
                                             {"files", 1},
                                             {"size_mb", dict_mb},
                                             {"description", "日常用语"}}})},
    }.dump(2);
    // The 5 in "entries" is the number of words in demo_dictionary and does not follow it by
    // itself, unlike size and checksum. "file" holds the bare name; the body is stored under
    // category, subcategory and name.
    tree[std::string("/dicts/") + DEMO_DICT_CATEGORY + "/manifest.json"] = ordered_json{
        {"id", DEMO_DICT_CATEGORY},
        {"name", "常用"},
        {"version", "2025.03.01"},
        {"subcategories", ordered_json::array({{{"id", DEMO_DICT_SUBCATEGORY},
                                                {"name", "日常"},
                                                {"description", "问候与礼貌用语"},
                                                {"files", ordered_json::array({{{"id", "daily-words"},
                                                                                {"name", "日常用语"},
                                                                                {"file", DEMO_DICT_FILE},
                                                                                {"size", dictionary.size()},
                                                                                {"entries", 5},
                                                                                {"version", "1"},
                                                                                {"checksum", sha256_checksum(dictionary)}}})}}})},
    }.dump(2);
    tree[dict_path] = dictionary;
    tree["/fonts/manifest.json"] = ordered_json{
        {"version", "2025.03.01"},
        {"fonts", ordered_json::array({{{"id", "demo-dejavu"},
                                        {"name", "DejaVu Sans（演示）"},
                                        {"file", DEMO_FONT_FILE},
                                        {"font_name", "DejaVu Sans"},
                                        {"size", font.size()},
                                        {"description", "演示用的字体"},
                                        {"coverage", "拉丁、希腊、西里尔字母（演示）"},
                                        {"checksum", sha256_checksum(font)}}})},
    }.dump(2);
    tree[std::string("/fonts/") + DEMO_FONT_FILE] = font;
    return tree;
}

void mount_update_server(DevServer& server, std::optional<std::filesystem::path> root) {
    if (root) {
        // The lambda keeps its own copy of the folder, since the handler is called after this
        // function has returned and its parameter is gone.
        server.prefix_route("GET", "/", [root = *root](const DevRequest& req, const Fault*) {
            auto file = file_below(root, req.path);
            if (!file) return not_found();
            auto bytes = platform::read_file(*file);
            // The file was there a moment ago, so a failed read is reported as a server error with
            // its reason and not as a missing file.
            if (!bytes) return DevReply::json(500, {{"error", bytes.error()}});
            return file_reply(std::move(*bytes), req.path);
        });
        return;
    }
    server.prefix_route("GET", "/", [](const DevRequest& req, const Fault*) {
        // Built per request because the base address comes from the request: a client that came by
        // another host name gets download addresses with that name.
        auto tree = demo_update_tree(base_of(req));
        // Only exact keys match, so a folder path such as "/fonts/" gets the 404.
        auto it = tree.find(req.path);
        if (it == tree.end()) return not_found();
        return file_reply(std::move(it->second), req.path);
    });
}

}  // namespace zelm::devserver
