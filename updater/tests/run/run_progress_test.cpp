// The records a download writes while it runs, as a reader polling status.json sees them:
// "downloading" with the bytes so far and the manifest's size (0 when it gave none), one
// log line for all of them.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "run_fixture.h"

namespace zelm::testing {
namespace {

TEST_F(UpdateRunTest, ADownloadReportsItsProgressWithTheAnnouncedSize) {
    // Eight pieces, one after each pause; the checksum is not the payload's, so the run
    // ends at the check and nothing is started.
    const std::string payload(8 * devserver::TRICKLE_BYTES, 'z');
    const std::string path = "/download/ZelmIME-Setup-1.0.10.exe";
    signing::write_bytes(root_ / "download" / "ZelmIME-Setup-1.0.10.exe", payload);
    server_->add_fault({.path = path, .times = 0, .trickle_ms = 150});
    auto s = settings();
    s.progress_interval = std::chrono::milliseconds(100);

    struct Case {
        const char* name;
        std::optional<std::uint64_t> size;
        std::uint64_t total;
    } cases[] = {{"with a size", 123'456, 123'456}, {"without a size", std::nullopt, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_manifest(manifest_text("1.0.10", base() + path, std::string(64, '0'), c.size));
        ctx_ = updater::new_update_context(ctx_.install_dir);
        fs::remove(ctx_.update_dir / "updater.log");
        fs::remove(ctx_.update_dir / "status.json");

        // What a reader sees of status.json while the run goes on.
        std::vector<updater::Status> seen;
        std::atomic<bool> over{false};
        std::thread reader([&] {
            std::string last;
            while (!over) {
                std::string text;
                if (auto bytes = platform::read_file(ctx_.update_dir / "status.json"); bytes) text = *bytes;
                if (!text.empty() && text != last) {
                    last = text;
                    if (auto st = updater::read_status(text); st) seen.push_back(*st);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        auto outcome = run(s);
        over = true;
        reader.join();
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), "安装包校验和不对");

        std::vector<updater::Status> downloading;
        for (const auto& st : seen) {
            if (st.phase == "downloading") downloading.push_back(st);
        }
        // The start with 0 bytes, then several records of what came so far.
        ASSERT_GE(downloading.size(), 3u);
        EXPECT_EQ(downloading.front().done, 0u);
        for (std::size_t i = 0; i < downloading.size(); ++i) {
            EXPECT_EQ(downloading[i].message, "正在下载");
            EXPECT_EQ(downloading[i].version, "1.0.10");
            EXPECT_EQ(downloading[i].total, c.total);
            EXPECT_LE(downloading[i].done, payload.size());
            if (i > 0) {
                EXPECT_GT(downloading[i].done, downloading[i - 1].done);
            }
        }
        EXPECT_GT(downloading.back().done, 0u);
        EXPECT_EQ(log_lines(), (std::vector<std::string>{"checking 正在检查新版本 ", "downloading 正在下载 1.0.10",
                                                         "verifying 正在校验 1.0.10",
                                                         "failed 安装包校验和不对 1.0.10"}));
        EXPECT_FALSE(fs::exists(record()));
        EXPECT_TRUE(left_in_update().empty());
    }
}

}  // namespace
}  // namespace zelm::testing
