// The catalogue read from zelm-devserver's demo tree, and the downloads of the files it
// lists: fonts only with a checksum, dictionaries checked whenever theirs is given.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dev_server.h"
#include "platform/sha256.h"
#include "prefs_data/catalogue_files.h"
#include "support/test_folder.h"
#include "update_routes.h"

namespace zelm::testing {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line endings as they are, so the result compares byte for byte with the served
// content. A file that cannot be opened gives an empty string, not an error.
std::string file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class CatalogueFetchTest : public ::testing::Test {
protected:
    // The order matters: routes are mounted before the server starts, and its address is read only
    // after that. An ASSERT failing in here makes googletest skip the test body, while TearDown
    // still runs.
    void SetUp() override {
        folder_ = fresh_test_folder("zelm-catalogue");
        fs::create_directories(folder_);
        devserver::mount_update_server(server_, std::nullopt);
        ASSERT_TRUE(server_.start());
        downloader_.settings.base_url = server_.base_url();
        // Built from the same base address as the mounted server, so this map of request path to
        // content is what downloads are compared with.
        tree_ = devserver::demo_update_tree(server_.base_url());
    }
    void TearDown() override {
        server_.stop();
        fs::remove_all(folder_);
    }

    fs::path folder_;
    devserver::DevServer server_;
    std::map<std::string, std::string> tree_;
    // The address is empty because members are initialised before SetUp has a running server to
    // ask.
    Downloader downloader_ = new_downloader(DownloadSettings{"", 20});
};

// Walks the catalogue from the root down, each step using the id or entry that the one before
// returned, then compares both saved files with the tree.
TEST_F(CatalogueFetchTest, TheDemoTreeReadsAndItsFilesDownloadVerified) {
    auto root = fetch_root_manifest(downloader_);
    ASSERT_TRUE(root) << root.error().full();
    EXPECT_EQ(root->dicts.categories, 1u);
    EXPECT_EQ(root->fonts.files, 1u);

    auto categories = fetch_dict_category_manifest(downloader_);
    ASSERT_TRUE(categories) << categories.error().full();
    ASSERT_EQ(categories->categories.size(), 1u);
    const CategoryInfo& category = categories->categories[0];
    EXPECT_EQ(category.id, devserver::DEMO_DICT_CATEGORY);

    auto subcategories = fetch_subcategory_manifest(downloader_, category.id);
    ASSERT_TRUE(subcategories) << subcategories.error().full();
    ASSERT_EQ(subcategories->subcategories.size(), 1u);
    const SubcategoryInfo& sub = subcategories->subcategories[0];
    ASSERT_EQ(sub.files.size(), 1u);
    EXPECT_EQ(sub.files[0].file, devserver::DEMO_DICT_FILE);

    const fs::path dict_dest = folder_ / "downloads" / "dict.json";
    auto dict = download_dict_file(downloader_, category.id, sub.id, sub.files[0], dict_dest);
    ASSERT_TRUE(dict) << dict.error().full();
    EXPECT_TRUE(dict->checksum_verified);
    // Used twice: as the key of the expected bytes in the tree, and as the request path expected
    // further down.
    const std::string dict_path = std::string("/dicts/") + devserver::DEMO_DICT_CATEGORY + "/" +
                                  devserver::DEMO_DICT_SUBCATEGORY + "/" + devserver::DEMO_DICT_FILE;
    EXPECT_EQ(file_bytes(dict_dest), tree_.at(dict_path));

    auto fonts = fetch_font_manifest(downloader_);
    ASSERT_TRUE(fonts) << fonts.error().full();
    ASSERT_EQ(fonts->fonts.size(), 1u);
    auto font = download_font(downloader_, fonts->fonts[0], folder_ / "fonts");
    ASSERT_TRUE(font) << font.error().full();
    EXPECT_TRUE(font->checksum_verified);
    EXPECT_EQ(font->path, folder_ / "fonts" / devserver::DEMO_FONT_FILE);
    EXPECT_EQ(file_bytes(font->path), tree_.at(std::string("/fonts/") + devserver::DEMO_FONT_FILE));

    std::vector<std::string> paths;
    for (const auto& r : server_.requests()) paths.push_back(r.path);
    // Comparing the whole list fixes the order and the count: six requests, with no document
    // fetched twice and nothing asked for besides.
    EXPECT_EQ(paths, (std::vector<std::string>{"/manifest.json", "/dicts/manifest.json",
                                               std::string("/dicts/") + devserver::DEMO_DICT_CATEGORY + "/manifest.json",
                                               dict_path, "/fonts/manifest.json",
                                               std::string("/fonts/") + devserver::DEMO_FONT_FILE}));
}

TEST_F(CatalogueFetchTest, EveryListedChecksumIsCheckedAndAFontNeedsOne) {
    auto fonts = fetch_font_manifest(downloader_);
    ASSERT_TRUE(fonts) << fonts.error().full();
    // Forgets the manifest request just made, so that the check for an empty list below sees only
    // what the refused fonts caused.
    server_.clear_requests();

    FontFileInfo unchecked = fonts->fonts.at(0);
    // A checksum of blanks alone counts as missing: both values are refused with the same message.
    for (const std::string& blank : {std::string(), std::string(" \t")}) {
        unchecked.checksum = blank;
        auto refused = download_font(downloader_, unchecked, folder_ / "fonts");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().text, "字体没有校验和，不下载");
    }
    FontFileInfo climbing = fonts->fonts.at(0);
    // This copy keeps its listed checksum, so the refusal is due to the file name, which would
    // lead out of the target folder.
    climbing.file = "../" + climbing.file;
    EXPECT_FALSE(download_font(downloader_, climbing, folder_ / "fonts"));
    EXPECT_TRUE(server_.requests().empty()) << "a refused font was fetched";
    // The refusals come before the target folder is made, not just before the request.
    EXPECT_FALSE(fs::exists(folder_ / "fonts"));

    // A dictionary whose listed checksum is not its file's is not kept.
    DictFileInfo dict{"d", "日常", devserver::DEMO_DICT_FILE, 1000, 5, "1", "sha256:" + platform::sha256_hex("other")};
    const fs::path dest = folder_ / "dict.json";
    auto wrong = download_dict_file(downloader_, devserver::DEMO_DICT_CATEGORY, devserver::DEMO_DICT_SUBCATEGORY, dict, dest);
    ASSERT_FALSE(wrong);
    // Only the start is compared, because the message goes on with the two digests.
    EXPECT_TRUE(wrong.error().text.starts_with("校验和不匹配")) << wrong.error().text;
    EXPECT_FALSE(fs::exists(dest));
    // Without a listed checksum the file is taken unchecked; its size bounds what is taken.
    dict.checksum.clear();
    // Same entry and destination as the failed download, with only the checksum taken away, so the
    // mismatch alone caused that failure.
    auto unchecked_dict =
        download_dict_file(downloader_, devserver::DEMO_DICT_CATEGORY, devserver::DEMO_DICT_SUBCATEGORY, dict, dest);
    ASSERT_TRUE(unchecked_dict) << unchecked_dict.error().full();
    EXPECT_FALSE(unchecked_dict->checksum_verified);
}

TEST_F(CatalogueFetchTest, ABrokenDocumentNamesWhichOne) {
    // Valid JSON whose font entry has nothing but an id: the transfer succeeds and reading the
    // document fails, hence the parse message.
    server_.add_fault({.path = "/fonts/manifest.json", .body = R"({"version":"1","fonts":[{"id":"x"}]})"});
    auto fonts = fetch_font_manifest(downloader_);
    ASSERT_FALSE(fonts);
    EXPECT_EQ(fonts.error().text, "解析字体清单失败");
    // Here the transfer itself fails, so the message is the one for the request, not the one for
    // parsing.
    server_.add_fault({.path = "/manifest.json", .status = 503});
    auto root = fetch_root_manifest(downloader_);
    ASSERT_FALSE(root);
    EXPECT_TRUE(root.error().text.starts_with("HTTP 请求失败 ")) << root.error().text;
    // The id becomes a segment of the request path, as in /dicts/ID/manifest.json, so one that
    // climbs a level must fail.
    EXPECT_FALSE(fetch_subcategory_manifest(downloader_, ".."));
}

}  // namespace
}  // namespace zelm::testing
