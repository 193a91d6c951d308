// An update folder that belongs to another user is refused as well.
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

}  // namespace
}  // namespace zelm::testing
