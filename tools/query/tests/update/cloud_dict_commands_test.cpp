// The cloud-dictionary subcommands of zelm-query as real child processes: the demo
// dictionary fetched from zelm-devserver with `download`, then installed, switched,
// looked at and removed on the data folder's store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

// Takes one demo dictionary through its whole life with separate zelm-query processes: download
// from server_, install, switch off, look up and remove. The processes hand data on through files
// in root_ and through the store at data()/zelm.lmdb, which they find by the overridden APPDATA.
// The order of steps matters, since each expected count follows from what the commands before it
// left in the store. SetUp creates the data folder but no store, so that the error for a missing
// store can be checked first.
class CloudDictCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::temp_directory_path() /
                ("zelm-query-cloud-" + std::to_string(platform::current_process_id()) + "-" + info->name());
        fs::remove_all(root_);
        fs::create_directories(data());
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

    fs::path data() const { return root_ / "Zelm"; }

    // Returns the full path for use as a command argument. Binary mode keeps the text byte for
    // byte on Windows as well.
    fs::path write(const std::string& name, const std::string& text) {
        std::ofstream(root_ / name, std::ios::binary) << text;
        return root_ / name;
    }

    fs::path root_;
    EnvOverride env_;
    devserver::DevServer server_;
};

TEST_F(CloudDictCommandsTest, DownloadInstallSwitchAndRemove) {
    // Nothing exists at this path yet; the download below fills it, so the same path serves for
    // the failing and the working install.
    const fs::path dict = root_ / "daily.json";
    // The reason is the system's own text for a missing file, which differs between systems.
    const std::string absent = run_query({"cloud-dict-install", "--id", "daily", dict.string()}).out;
    const std::string absent_start = dict.string() + "\terror: 无法读取 " + dict.string() + ": ";
    // The size check asks for at least one character of reason between the fixed start and the
    // final line break.
    EXPECT_TRUE(absent.starts_with(absent_start) && absent.size() > absent_start.size() + 1 && absent.ends_with("\n"))
        << absent;
    const std::string missing_store = run_query({"cloud-entries", "nihao"}).out;
    EXPECT_EQ(missing_store, "nihao\terror: 数据库不存在: " + (data() / "zelm.lmdb").string() + "\n");
    ASSERT_TRUE(open_storage(data() / "zelm.lmdb"));  // a fresh store, closed again

    const std::string path = std::string("/dicts/") + devserver::DEMO_DICT_CATEGORY + "/" + devserver::DEMO_DICT_SUBCATEGORY +
                             "/" + devserver::DEMO_DICT_FILE;
    // The expected bytes come from the same tree that the server hands out, built with the same
    // base address, so size and digest are known without a request.
    const std::string body = devserver::demo_update_tree(server_.base_url()).at(path);
    // One input holds address, destination and checksum separated by tabs, and the answer repeats
    // it whole before its own fields.
    const std::string fetch = server_.base_url() + path + "\t" + dict.string() + "\tsha256:" + platform::sha256_hex(body);
    ASSERT_EQ(run_query({"download", fetch}).out, fetch + "\tok\t" + std::to_string(body.size()) + "\tverified\n");

    const fs::path other = write("other.json", R"({"entries":[["nihao","你好",3],["nihao","泥好",2]]})");
    const fs::path broken = write("broken.json", R"([["nihao","拟好",70000]])");
    auto installed = run_query({"cloud-dict-install", "--id", "daily", dict.string(), dict.string()});
    // The number is that of newly added entries: 5 the first time, and 0 for the same file under
    // the same id.
    EXPECT_EQ(installed.out, dict.string() + "\t5\n" + dict.string() + "\t0\n");
    auto second = run_query({"cloud-dict-install", "--id", "other", other.string(), broken.string()});
    // The file that cannot be used does not undo the one before it, whose 2 entries are found
    // below.
    ASSERT_TRUE(second.out.starts_with(other.string() + "\t2\n" + broken.string() + "\terror: ")) << second.out;

    // 你好 appears once for each dictionary that has it, and the rows run 900, 3, 2. The last line
    // is the word "none" followed by the marker for no entries.
    EXPECT_EQ(run_query({"cloud-entries", "nihao", "xiexie", "none"}).out,
              "nihao\t" R"([{"word":"你好","freq":900,"dict_id":"daily"},{"word":"你好","freq":3,"dict_id":"other"},)"
              R"({"word":"泥好","freq":2,"dict_id":"other"}])" "\n"
              "xiexie\t" R"([{"word":"谢谢","freq":800,"dict_id":"daily"}])" "\n"
              "none\tnone\n");

    // An id that was never installed is answered with ok too.
    EXPECT_EQ(run_query({"cloud-dict-enable", "--on", "no", "daily", "unknown"}).out, "daily\tok\nunknown\tok\n");
    EXPECT_EQ(run_query({"cloud-dict-enable", "--on", "maybe", "daily"}).code, 2);
    EXPECT_EQ(run_query({"cloud-dict-install", "daily"}).code, 2);

    // Removal works on a dictionary that is switched off and counts its 5 entries; the second time
    // there are none left.
    EXPECT_EQ(run_query({"cloud-dict-remove", "daily", "daily"}).out, "daily\t5\ndaily\t0\n");
    // Only the rows of daily are gone. xiexie had no other source, so it now has none.
    EXPECT_EQ(run_query({"cloud-entries", "nihao", "xiexie"}).out,
              "nihao\t" R"([{"word":"你好","freq":3,"dict_id":"other"},{"word":"泥好","freq":2,"dict_id":"other"}])" "\n"
              "xiexie\tnone\n");
}

}  // namespace
}  // namespace zelm::testing
