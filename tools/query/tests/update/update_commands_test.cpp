// The update-check subcommands of zelm-query, run as real child processes against the
// update server of zelm-devserver started in the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dev_server.h"
#include "dict/storage.h"
#include "platform/files.h"
#include "platform/process.h"
#include "scratch_folder.h"
#include "platform/sha256.h"
#include "support/query_process.h"
#include "update_routes.h"

namespace zelm::testing {
namespace {

namespace fs = std::filesystem;

// Checks the subcommands for versions, manifests, plain fetches, downloads and dictionary
// addresses, each run as a child process. Some tests feed files written to root_, others fetch
// from server_, and the expected sizes and digests are worked out from demo_update_tree rather
// than from an answer. A bad input usually costs one error line with exit code 0; a failed
// update-check gives code 1 and bad options give code 2. Faults added to server_ change what a
// later command receives, so the steps of a test must keep their order.
class UpdateCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::temp_directory_path() /
                ("zelm-query-update-" + std::to_string(platform::current_process_id()) + "-" + info->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        env_.set("APPDATA", ScratchFolder::utf8(root_));
        env_.set("LOCALAPPDATA", ScratchFolder::utf8(root_ / "local"));
        devserver::mount_update_server(server_, std::nullopt);
        ASSERT_TRUE(server_.start());
    }
    void TearDown() override {
        server_.stop();
        // A store opened here keeps its shared lock with the process; Windows keeps a
        // folder that holds an open file.
        release_store_shared_locks_within(root_);
        (void)platform::remove_all(root_);
    }

    fs::path write(const std::string& name, const std::string& text) {
        std::ofstream(root_ / name, std::ios::binary) << text;
        return root_ / name;
    }

    static QueryOutput query(const std::vector<std::string>& args) { return run_query(args); }

    fs::path root_;
    EnvOverride env_;
    devserver::DevServer server_;
};

TEST_F(UpdateCommandsTest, CompareVersions) {
    // Parts compare as numbers, so 10 ranks above 9 although it sorts before it as text. Without
    // --current the result depends on the version built into the tool, so raising that version can
    // change these lines.
    EXPECT_EQ(query({"compare-versions", "1.0.10", "1.0.9.0", "1.0.9-beta", "1.1"}).out,
              "1.0.10\tnewer\n1.0.9.0\tnot-newer\n1.0.9-beta\tnot-newer\n1.1\tnewer\n");
    // Against 1.1, 1.0.10 loses at the second part (0 against 1), while 1.1.1 wins by its extra
    // part.
    EXPECT_EQ(query({"compare-versions", "--current", "1.1", "1.0.10", "1.1.1"}).out, "1.0.10\tnot-newer\n1.1.1\tnewer\n");
}

TEST_F(UpdateCommandsTest, ReleaseManifestFiles) {
    // The front part of a release object, left open after a comma: each use adds its own downloads
    // member and the closing brace.
    const std::string release = R"({"version":"2.1.0","build":2100,"release_date":"d","min_os_version":"10","release_notes":"n",)";
    // The windows block alone is enough to be picked, even with empty downloads.
    const fs::path windows = write("windows.json", R"({"version":"3","latest":)" + release + R"("downloads":{}},"windows":)" +
                                                       release + R"("downloads":{}}})");
    // With a dmg as the only download and no windows block there is no release to offer, which is
    // answered with none and not with an error.
    const fs::path mac_only = write("mac.json", R"({"version":"3","latest":)" + release +
                                                    R"("downloads":{"dmg":{"url":"u","size":1,"checksum":"c"}}}})");
    // The release itself is readable here; the null history is what fails, and the error must name
    // that member.
    const fs::path broken = write("broken.json", R"({"version":"3","latest":)" + release + R"("downloads":{}},"history":null})");
    const fs::path missing = root_ / "missing.json";
    auto out = query({"release-manifest", windows.string(), mac_only.string(), broken.string(), missing.string()});
    EXPECT_EQ(out.code, 0);
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> v;
        std::string line;
        std::istringstream in(out.out);
        while (std::getline(in, line)) v.push_back(line);
        return v;
    }();
    // An ASSERT, because the lines below index into the vector and must not run when it is
    // shorter.
    ASSERT_EQ(lines.size(), 4u) << out.out;
    EXPECT_EQ(lines[0], windows.string() + "\t2.1.0\t2100");
    EXPECT_EQ(lines[1], mac_only.string() + "\tnone");
    EXPECT_TRUE(lines[2].starts_with(broken.string() + "\terror: 解析应用更新清单失败: history")) << lines[2];
    // Only the start is compared, as the reason for a missing file is the system's own text.
    EXPECT_TRUE(lines[3].starts_with(missing.string() + "\terror: ")) << lines[3];
}

TEST_F(UpdateCommandsTest, HttpGetPrintsTheSizeAndDigestOfTheText) {
    const std::string doc = server_.base_url() + "/fonts/manifest.json";
    const std::string text = devserver::demo_update_tree(server_.base_url()).at("/fonts/manifest.json");
    const std::string gone = server_.base_url() + "/none.json";
    auto out = query({"http-get", "--timeout", "20", doc, gone});
    EXPECT_EQ(out.code, 0);
    // The 404 is reported on the line of its input and leaves the exit code at 0.
    EXPECT_EQ(out.out, doc + "\tok\t" + std::to_string(text.size()) + "\t" + platform::sha256_hex(text) + "\n" + gone +
                           "\terror\tHTTP 请求失败 " + gone + ": HTTP 状态 404（GET " + gone + "）\n");
    EXPECT_EQ(query({"http-get", "--timeout", "0", doc}).code, 2);
}

TEST_F(UpdateCommandsTest, UpdateCheckAgainstTheServer) {
    // The command strips trailing slashes from the base before it is joined with the manifest's
    // path.
    auto newer = query({"update-check", "--base", server_.base_url() + "/"});
    EXPECT_EQ(newer.code, 0);
    EXPECT_EQ(newer.out, "newer\t1.0.10\n");

    // The environment may point the build's own address at this machine.
    env_.set("ZELM_UPDATE_BASE_URL", server_.base_url());
    EXPECT_EQ(query({"update-check"}).out, "newer\t1.0.10\n");

    // An older manifest in place of the demo one. It offers an exe so that there is a release to
    // pick: without one the command would also print up-to-date, and the version comparison would
    // go untested.
    server_.add_fault({.path = "/releases/manifest.json",
                       .body = R"({"version":"1.0.9","latest":{"version":"1.0.9","build":1009,"release_date":"d",)"
                               R"("min_os_version":"10","release_notes":"n","downloads":{"exe":{"url":"u","size":1,"checksum":"c"}}}})"});
    EXPECT_EQ(query({"update-check"}).out, "up-to-date\n");

    server_.add_fault({.path = "/releases/manifest.json", .status = 500});
    auto failed = query({"update-check"});
    EXPECT_EQ(failed.code, 1);
    // The address ends in a t= value that the test does not predict, so the comparison stops
    // there. The fault still applied, so it is matched by path without the query.
    EXPECT_TRUE(failed.out.starts_with("failed\tHTTP 请求失败 " + server_.base_url() + "/releases/manifest.json?t=")) << failed.out;

    // Valid JSON of the wrong shape: the fetch succeeds and the parser refuses it, which gives
    // another text but the same exit code.
    server_.add_fault({.path = "/releases/manifest.json", .body = "[]"});
    auto unreadable = query({"update-check"});
    EXPECT_EQ(unreadable.code, 1);
    EXPECT_TRUE(unreadable.out.starts_with("failed\t解析应用更新清单失败: ")) << unreadable.out;
}

TEST_F(UpdateCommandsTest, DownloadSavesVerifiesAndReportsFailures) {
    const auto tree = devserver::demo_update_tree(server_.base_url());
    const std::string font_path = std::string("/fonts/") + devserver::DEMO_FONT_FILE;
    const std::string& font = tree.at(font_path);
    const std::string font_url = server_.base_url() + font_path;
    // SetUp creates root_ only, so the download has to create the fonts folder itself.
    const fs::path dest = root_ / "fonts" / devserver::DEMO_FONT_FILE;
    const std::string verified = font_url + "\t" + dest.string() + "\tsha256:" + platform::sha256_hex(font);
    // The same destination as the verified download before it, so this one also covers writing
    // over an existing file.
    const std::string unverified = font_url + "\t" + dest.string();
    // 64 characters is the length of a SHA-256 digest in hex. It is given without the sha256:
    // prefix and still compared, as the error is a mismatch and not a complaint about the form.
    const std::string wrong = font_url + "\t" + (root_ / "wrong.ttf").string() + "\t" + std::string(64, 'a');
    const std::string gone = server_.base_url() + "/fonts/none.ttf\t" + (root_ / "none.ttf").string();
    auto out = query({"download", "--timeout", "20", verified, unverified, wrong, gone, "no-tab"});
    EXPECT_EQ(out.code, 0);
    const std::string size = std::to_string(font.size());
    EXPECT_EQ(out.out, verified + "\tok\t" + size + "\tverified\n" + unverified + "\tok\t" + size + "\tunverified\n" + wrong +
                           "\terror\t校验和不匹配：期望 " + std::string(64, 'a') + "，实际 " + platform::sha256_hex(font) +
                           "\n" + gone + "\terror\tHTTP 请求失败: HTTP 状态 404（GET " + server_.base_url() +
                           "/fonts/none.ttf）\nno-tab\terror\tneeds URL TAB DEST or URL TAB DEST TAB CHECKSUM\n");
    std::ifstream saved(dest, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), font);
    // A download that fails its checksum must not leave a file at the destination.
    EXPECT_FALSE(fs::exists(root_ / "wrong.ttf"));

    // The limit is one byte below the font's size, the smallest excess that has to be refused.
    auto limited = query({"download", "--max-bytes", std::to_string(font.size() - 1), unverified});
    EXPECT_TRUE(limited.out.starts_with(unverified + "\terror\t文件过大: ")) << limited.out;
    EXPECT_EQ(query({"download", "--max-bytes", "lots", unverified}).code, 2);
}

TEST_F(UpdateCommandsTest, CatalogueParseShowsTheRecordOrWhyNot) {
    // This address is never contacted: the test only parses files, and the base shows up again in
    // the installer's url.
    const auto tree = devserver::demo_update_tree("http://u.example");
    const fs::path fonts = write("fonts.json", tree.at("/fonts/manifest.json"));
    // Records may be arrays by position or objects by name, mixed in one list. The second entry
    // also has an unknown member x, which is skipped, and subcategory_count, which is taken as
    // subcategories. Members left out come back as 0, 0.0 or empty text.
    const fs::path categories = write("categories.json", R"(["2",[["c","常用",2],{"id":"d","x":{},"name":"乙","subcategory_count":1}]])");
    // Without subcategories the record is refused, and the error gives its place in the list,
    // categories[0].
    const fs::path broken = write("broken.json", R"({"version":"1","categories":[{"id":"c","name":"n"}]})");
    const std::string font = tree.at(std::string("/fonts/") + devserver::DEMO_FONT_FILE);

    auto f = query({"catalogue-parse", "--kind", "fonts", fonts.string()});
    EXPECT_EQ(f.out, fonts.string() + "\t" + R"({"version":"2025.03.01","fonts":[{"id":"demo-dejavu","name":"DejaVu Sans（演示）",)" +
                         R"("file":")" + devserver::DEMO_FONT_FILE + R"(","font_name":"DejaVu Sans","size":)" +
                         std::to_string(font.size()) + R"(,"description":"演示用的字体","coverage":"拉丁、希腊、西里尔字母（演示）",)" +
                         R"("checksum":"sha256:)" + platform::sha256_hex(font) + "\"}]}\n");

    auto c = query({"catalogue-parse", "--kind", "categories", categories.string(), broken.string()});
    EXPECT_EQ(c.out, categories.string() + "\t" +
                         R"({"version":"2","categories":[{"id":"c","name":"常用","subcategories":2,"files":0,"size_mb":0.0,)"
                         R"("description":""},{"id":"d","name":"乙","subcategories":1,"files":0,"size_mb":0.0,"description":""}]})"
                         "\n" +
                         broken.string() + "\terror\t解析词库分类清单失败: categories[0]：CategoryInfo 缺少字段 subcategories\n")
        << c.out;
    const fs::path release = write("release.json", tree.at("/releases/manifest.json"));
    const std::string installer = tree.at(devserver::DEMO_INSTALLER_PATH);
    // Members absent from a release, such as dmg, pkg and windows here, are written as null and
    // not dropped.
    EXPECT_EQ(query({"catalogue-parse", "--kind", "release", release.string()}).out,
              release.string() + "\t" + R"({"version":"1.0.10","latest":{"version":"1.0.10","build":1010,"release_date":"2025-03-01",)" +
                  R"("min_os_version":"10.0.17763","release_notes":"演示版本：修正若干问题。","downloads":{"dmg":null,"pkg":null,)" +
                  R"("exe":{"url":"http://u.example/releases/ZelmIME-Setup-1.0.10.exe","size":)" + std::to_string(installer.size()) +
                  R"(,"checksum":"sha256:)" + platform::sha256_hex(installer) + R"("}}},"windows":null,"history":[{"version":"1.0.9",)" +
                  R"("build":1009,"release_date":"2025-01-15","release_notes":"上一版本。"}]})" + "\n");
    // An unknown kind is bad usage, even though the file itself is readable.
    EXPECT_EQ(query({"catalogue-parse", "--kind", "manifest", fonts.string()}).code, 2);
}

TEST_F(UpdateCommandsTest, DictFileUrlEncodesEachSegmentOrRefuses) {
    // Each segment is encoded as UTF-8 bytes: 日 becomes %E6%97%A5 and the space %20. Names that
    // would alter the path are refused instead: .. would climb a level and a/b.json would add one.
    // The last input has two fields where three are needed.
    auto out = query({"dict-file-url", "--base", "https://u.example/", "common\tdaily\t日常 words.json", "c\t..\tf.json",
                      "c\ts\ta/b.json", "c\ts"});
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(out.out,
              "common\tdaily\t日常 words.json\thttps://u.example/dicts/common/daily/%E6%97%A5%E5%B8%B8%20words.json\n"
              "c\t..\tf.json\terror: 清单中的名称不能用作地址：名称是 . 或 ..\n"
              "c\ts\ta/b.json\terror: 清单中的名称不能用作地址：名称含有 / 或 \\\n"
              "c\ts\terror: needs CATEGORY TAB SUBCATEGORY TAB FILE\n");
}

}  // namespace
}  // namespace zelm::testing
