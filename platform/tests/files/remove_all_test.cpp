// remove_all takes whole trees, whatever their shape, and ends even when a file inside is
// held open by another handle of this process: Windows then keeps the file listed until the
// handle closes, and a removal that lists the folder again and again would never end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/process.h"

namespace zelm::platform {
namespace {

namespace fs = std::filesystem;

class RemoveAllTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zelm-remove-" + std::to_string(current_process_id()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::error_code ec;
        fs::remove_all(dir_, ec);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void make_file(const fs::path& file, const std::string& content = "x") {
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(replace_file(file, content).has_value()) << file.string();
    }
    fs::path dir_;
};

TEST_F(RemoveAllTest, TakesEveryShapeOfTree) {
    struct Case {
        const char* name;
        std::vector<std::string> files;  // relative to the removed path; none: an empty folder
        bool read_only = false;          // the files are made read-only first
        bool trailing_separator = false;
    };
    const Case cases[] = {
        {"empty folder", {}},
        {"nested folders", {"a/b/c/deep.txt", "a/side.txt", "top.txt", "e/f/g/h.txt"}},
        {"read-only files", {"ro.txt", "sub/ro2.txt"}, true},
        {"path ending in a separator", {"inner/file.txt"}, false, true},
        {"names with spaces and Chinese", {"词 库/数据 文件.mdb", "空 格/a b.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = dir_ / "tree";
        fs::create_directories(root);
        for (const auto& f : c.files) {
            const fs::path file = root / fs::path(std::u8string(f.begin(), f.end()));
            make_file(file);
            if (c.read_only) fs::permissions(file, fs::perms::owner_read, fs::perm_options::replace);
        }
        fs::path target = root;
        if (c.trailing_separator) target += fs::path::preferred_separator;
        auto removed = platform::remove_all(target);
        EXPECT_TRUE(removed.has_value()) << removed.error();
        EXPECT_FALSE(fs::exists(root));
    }
}

TEST_F(RemoveAllTest, ASingleFileOrNothingAtAll) {
    make_file(dir_ / "alone.txt");
    auto removed = platform::remove_all(dir_ / "alone.txt");
    EXPECT_TRUE(removed.has_value()) << removed.error();
    EXPECT_FALSE(fs::exists(dir_ / "alone.txt"));
    EXPECT_TRUE(platform::remove_all(dir_ / "never-there").has_value());
    EXPECT_TRUE(platform::remove_all(dir_ / "never-there" / "below").has_value());
}

TEST_F(RemoveAllTest, AFileHeldOpenDoesNotStopTheRestAndGoesOnceClosed) {
    const fs::path root = dir_ / "store";
    make_file(root / "data.mdb", "data");
    make_file(root / "sub" / "other.txt");
    auto lock = FileLock::shared_wait(root / "zelm.lock");
    ASSERT_TRUE(lock.has_value()) << lock.error();

    // Linux removes an open file's name at once; Windows keeps the folder until the handle
    // closes, and says so. Either way the call returns, and everything else is gone.
    auto first = platform::remove_all(root);
    if (first) {
        EXPECT_FALSE(fs::exists(root));
    } else {
        EXPECT_NE(first.error().find("store"), std::string::npos) << first.error();
    }
    EXPECT_FALSE(fs::exists(root / "data.mdb"));
    EXPECT_FALSE(fs::exists(root / "sub"));

    lock->release();
    auto second = platform::remove_all(root);
    EXPECT_TRUE(second.has_value()) << second.error();
    EXPECT_FALSE(fs::exists(root));
}

}  // namespace
}  // namespace zelm::platform
