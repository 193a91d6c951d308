// zelm-devserver's update-server role over real HTTP: a folder served as it is, the demo
// tree with digests that match the bytes served, and the gzip knob.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "dev_server.h"
#include "platform/http.h"
#include "platform/process.h"
#include "platform/sha256.h"
#include "sync_routes.h"
#include "sync_service.h"
#include "update_routes.h"

namespace zelm::devserver {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Returns the result unchecked, since some tests expect a response and others an error status.
platform::http::HttpResult<platform::http::Response> get(const DevServer& server, const std::string& path) {
    platform::http::Request r;
    r.url = server.base_url() + path;
    return platform::http::send(r);
}

// Serves a real folder, top_/root, with a file placed beside it in top_. A test can then tell a
// refused path from one that escaped the folder, because the file it would reach does exist.
class UpdateRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep runs in parallel, and tests within one run, out of
        // each other's folders.
        top_ = fs::temp_directory_path() /
               ("zelm-update-root-" + std::to_string(platform::current_process_id()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left behind.
        fs::remove_all(top_);
        fs::create_directories(root() / "releases");
        fs::create_directories(root() / "fonts");
        write(root() / "releases/manifest.json", R"({"version":"9.9.9"})");
        // The length is given because the bytes contain zeros; without it the string would end at
        // the first one and be empty.
        write(root() / "fonts/a b.ttf", std::string("\x00\x01\x00\x00", 4) + "font");
        write(top_ / "secret.txt", "not below the root");
        mount_update_server(server_, root());
        ASSERT_TRUE(server_.start());
    }
    void TearDown() override {
        // Stopped before the folder goes, so no request is served from a tree being deleted.
        server_.stop();
        fs::remove_all(top_);
    }
    fs::path root() const { return top_ / "root"; }
    static void write(const fs::path& file, const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the next line runs.
        std::ofstream(file, std::ios::binary) << bytes;
    }

    fs::path top_;
    DevServer server_;
};

// The query must play no part in finding the file, whether it has a value, is a bare name or is
// absent.
TEST_F(UpdateRootTest, ServesTheFolderAndTheManifestWhateverTheQuery) {
    for (const char* path : {"/releases/manifest.json", "/releases/manifest.json?t=1700000000", "/releases/manifest.json?x"}) {
        auto r = get(server_, path);
        ASSERT_TRUE(r) << path << " " << r.error().text;
        EXPECT_EQ(r->body, R"({"version":"9.9.9"})") << path;
    }
    // The file name holds a space, so the path has to be decoded before the lookup.
    auto font = get(server_, "/fonts/a%20b.ttf");
    ASSERT_TRUE(font) << font.error().text;
    EXPECT_EQ(font->body, std::string("\x00\x01\x00\x00", 4) + "font");
    EXPECT_EQ(font->header("Content-Type"), "application/octet-stream");
}

TEST_F(UpdateRootTest, NothingOutsideTheFolderOrBesideItsFiles) {
    // Covers a missing file, folders with and without a final slash, the root itself, encoded dot
    // segments, encoded backslashes, which separate folders on Windows, and a doubled leading
    // slash. Each must answer 404, the same as a file that does not exist.
    for (const char* path : {"/missing.json", "/fonts", "/fonts/", "/", "/%2e%2e/secret.txt", "/fonts/%2e%2e/%2e%2e/secret.txt",
                             "/fonts/..%5c..%5csecret.txt", "//secret.txt"}) {
        auto r = get(server_, path);
        ASSERT_FALSE(r) << path;
        EXPECT_EQ(r.error().status, 404) << path;
    }
    // The escapes reached the server as dot segments, so the folder rule itself was tried.
    bool saw_dots = false;
    for (const auto& logged : server_.requests()) saw_dots = saw_dots || logged.path.find("..") != std::string::npos;
    EXPECT_TRUE(saw_dots);
}

// Checking the text of a path is not enough here: "/out.txt" has no dot segments, yet its link
// leads outside. What counts is where the link ends.
TEST_F(UpdateRootTest, ALinkServesOnlyWhatLiesWithinTheFolder) {
    struct Link {
        const char* name;  // below the root
        fs::path target;
        bool folder;
        std::string path;  // asked for
        bool served;
    };
    // The first three lead out of the root: to a file, to the parent folder, and to the folder
    // above that, from where the path comes back down to the secret. The last two stay inside and
    // both reach the manifest, so one expected body serves for both.
    const Link links[] = {
        {"out.txt", top_ / "secret.txt", false, "/out.txt", false},
        {"up", top_, true, "/up/secret.txt", false},
        {"far", top_.parent_path(), true, "/far/" + top_.filename().string() + "/secret.txt", false},
        {"fonts/same.json", root() / "releases/manifest.json", false, "/fonts/same.json", true},
        {"rel", root() / "releases", true, "/rel/manifest.json", true},
    };
    for (const Link& l : links) {
        // The error code overload keeps a refused link from throwing, so the test can be skipped
        // instead of failing.
        std::error_code ec;
        if (l.folder) {
            fs::create_directory_symlink(l.target, root() / l.name, ec);
        } else {
            fs::create_symlink(l.target, root() / l.name, ec);
        }
        // Windows lets only some users make links.
        if (ec) GTEST_SKIP() << "no symbolic link here: " << ec.message();
    }
    // Requests start only once all the links exist, so a skip never follows a half-checked list.
    for (const Link& l : links) {
        auto r = get(server_, l.path);
        if (l.served) {
            ASSERT_TRUE(r) << l.path << " " << r.error().text;
            EXPECT_EQ(r->body, R"({"version":"9.9.9"})") << l.path;
        } else {
            ASSERT_FALSE(r) << l.path << " served " << r->body;
            EXPECT_EQ(r.error().status, 404) << l.path;
        }
    }
}

// Runs both roles on one server. Without a root folder the update role serves its built-in demo
// tree, which these tests read only over HTTP.
class DemoTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        mount_sync_service(server_, service_, "/api");
        mount_update_server(server_, std::nullopt);
        ASSERT_TRUE(server_.start());
    }
    // Uses EXPECT because gtest's ASSERT macros need a function returning void. On failure it
    // gives a null document, so the failure is recorded and the test goes on.
    json document(const std::string& path) {
        auto r = get(server_, path);
        EXPECT_TRUE(r) << path << " " << (r ? "" : r.error().text);
        return r ? json::parse(r->body) : json();
    }
    std::string bytes(const std::string& path) {
        auto r = get(server_, path);
        EXPECT_TRUE(r) << path << " " << (r ? "" : r.error().text);
        return r ? r->body : std::string();
    }

    // Declared before the server, so it outlives the routes that were given a reference to it.
    SyncService service_;
    DevServer server_;
};

// Follows the manifests as a client would, from each listing to the file it names, and recomputes
// size and digest from the bytes received. A manifest that drifts from the file it describes fails
// here.
TEST_F(DemoTreeTest, EveryListedFileIsServedWithItsSizeAndDigest) {
    const json release = document("/releases/manifest.json?t=5");
    EXPECT_EQ(release["version"], DEMO_RELEASE_VERSION);
    const json exe = release["latest"]["downloads"]["exe"];
    // The link must carry the address this server is running on, so it can only be known after the
    // start.
    EXPECT_EQ(exe["url"], server_.base_url() + DEMO_INSTALLER_PATH);
    const std::string installer = bytes(DEMO_INSTALLER_PATH);
    EXPECT_EQ(exe["size"], installer.size());
    EXPECT_EQ(exe["checksum"], "sha256:" + platform::sha256_hex(installer));

    const json categories = document("/dicts/manifest.json");
    // The ASSERT guards the [0] below: on a const json, an index past the end is undefined
    // behaviour.
    ASSERT_EQ(categories["categories"].size(), 1u);
    const std::string category = categories["categories"][0]["id"];
    const json sub = document("/dicts/" + category + "/manifest.json");
    ASSERT_EQ(sub["subcategories"].size(), 1u);
    const json file = sub["subcategories"][0]["files"][0];
    const std::string dictionary =
        bytes("/dicts/" + category + "/" + sub["subcategories"][0]["id"].get<std::string>() + "/" + file["file"].get<std::string>());
    EXPECT_EQ(file["size"], dictionary.size());
    EXPECT_EQ(file["checksum"], "sha256:" + platform::sha256_hex(dictionary));
    // entries counts the top-level members of the dictionary's JSON, not its bytes or lines.
    EXPECT_EQ(file["entries"], json::parse(dictionary).size());

    const json fonts = document("/fonts/manifest.json");
    ASSERT_EQ(fonts["fonts"].size(), 1u);
    const std::string font = bytes("/fonts/" + fonts["fonts"][0]["file"].get<std::string>());
    EXPECT_EQ(fonts["fonts"][0]["size"], font.size());
    EXPECT_EQ(fonts["fonts"][0]["checksum"], "sha256:" + platform::sha256_hex(font));

    const json root = document("/manifest.json");
    // The root manifest gives totals, which must agree with the single category and single font
    // found above.
    EXPECT_EQ(root["dicts"]["categories"], 1);
    EXPECT_EQ(root["fonts"]["files"], 1);

    // The sync service still answers beside it, and an unknown path is a 404.
    EXPECT_EQ(get(server_, "/api/sync/pull").error().status, 401);
    EXPECT_EQ(get(server_, "/dicts/none/manifest.json").error().status, 404);
}

TEST_F(DemoTreeTest, TheGzipKnobEncodesTheReplyOnce) {
    // A type the server never compresses on its own, so the encoding seen is the knob's.
    server_.add_fault({.path = std::string("/fonts/") + DEMO_FONT_FILE, .gzip = true});
    auto r = get(server_, std::string("/fonts/") + DEMO_FONT_FILE);
    ASSERT_TRUE(r) << r.error().text;
    // The header is still visible after the client has decoded the body, which is how the test can
    // tell that the reply was encoded.
    EXPECT_EQ(r->header("Content-Encoding"), "gzip");
    EXPECT_FALSE(r->header("Content-Length")) << "the client decoded the body";
    EXPECT_EQ(r->body, bytes(std::string("/fonts/") + DEMO_FONT_FILE));

    // A JSON reply that the server would compress anyway arrives encoded once, not twice.
    server_.add_fault({.path = "/releases/manifest.json", .gzip = true});
    auto manifest = get(server_, "/releases/manifest.json");
    ASSERT_TRUE(manifest) << manifest.error().text;
    // The client decodes once, so a body encoded twice would still be gzip data here and fail to
    // parse.
    EXPECT_EQ(json::parse(manifest->body)["version"], DEMO_RELEASE_VERSION);
}

}  // namespace
}  // namespace zelm::devserver
