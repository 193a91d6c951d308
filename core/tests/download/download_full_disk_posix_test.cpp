// A disk that fills up while a download is written, with the file size limit standing in
// for it: a POSIX limit that Windows has no counterpart of.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include "download_fixture.h"

namespace zelm::testing {
namespace {

TEST_F(DownloadFileTest, AFullDiskIsAWriteFailureThatLeavesNothing) {
    const fs::path full = folder_ / "full.bin";
    write_all(full, "earlier");
    struct rlimit old_limit {};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    struct rlimit small = old_limit;
    small.rlim_cur = 4096;
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    auto write = get("/file", full);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error().text, "写入文件失败");
    EXPECT_FALSE(write.error().cause.empty());
    expect_nothing_left(full, "earlier");
}

}  // namespace
}  // namespace zelm::testing
