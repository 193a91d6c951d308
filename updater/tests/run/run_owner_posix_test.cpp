// An update folder that belongs to another user, or that others may change, is refused before
// anything is asked of the servers (by its POSIX owner and mode here; the Windows ACL check
// has its own tests in the platform layer).
#include <gtest/gtest.h>

#include <unistd.h>

#include "run_fixture.h"

namespace zelm::testing {
namespace {

TEST_F(UpdateRunTest, AnUpdateFolderOfAnotherUserIsRefused) {
    publish("1.0.10", keys_->signed_installer("1.0.10"));
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
    ASSERT_EQ(::chown(ctx_.update_dir.c_str(), 65534, 65534), 0);
    auto theirs = run();
    ASSERT_FALSE(theirs);
    EXPECT_EQ(theirs.error(), "更新文件夹不安全：" + ctx_.update_dir.string() + " 属于另一个用户");
    EXPECT_TRUE(server_->requests().empty());
    EXPECT_FALSE(fs::exists(record()));
}

TEST_F(UpdateRunTest, AnUpdateFolderOthersMayChangeIsRefusedBeforeAnythingHappens) {
    publish("1.0.10", keys_->signed_installer("1.0.10"));
    fs::permissions(ctx_.update_dir, fs::perms::group_all, fs::perm_options::add);
    auto outcome = run();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "更新文件夹不安全：" + ctx_.update_dir.string() + " 可被其他用户写入");
    EXPECT_EQ(status().phase, "failed");
    EXPECT_TRUE(server_->requests().empty());
    EXPECT_FALSE(fs::exists(record()));
}

}  // namespace
}  // namespace zelm::testing
