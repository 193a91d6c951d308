// How a run's two requests meet the servers: a gzip body, redirects (at most four
// followed), a download sent on to another server, never from https to http, stalls under
// the time limits, and the manifest's size limit.
#include <gtest/gtest.h>

#include <string>

#include "run_fixture.h"

namespace zelm::testing {
namespace {

// These tests add faults to chosen paths of the release server, so that an otherwise good release
// is answered with gzip, redirects or slow bodies, and then check how the run ends. A fault on the
// manifest's path hits the first request of a run, and one on the installer's path hits the
// second, which is sent only if the manifest was read and offers a newer version. The start of the
// error text tells which of the two requests failed.
const std::string MANIFEST_PATH = "/releases/manifest.json";

TEST_F(UpdateRunTest, AGzipManifestIsDecoded) {
    publish("1.0.9", keys_->installer);
    server_->add_fault({.path = MANIFEST_PATH, .gzip = true});
    auto outcome = run();
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(status().phase, "uptodate");
}

TEST_F(UpdateRunTest, FourRedirectsAreFollowedAndAFifthFails) {
    // Each limit is tried from both sides for both requests, since the manifest and the installer
    // are fetched separately.
    struct Case {
        const char* name;
        std::string path;
        int redirects;
        std::string failure;  // empty: the run succeeds; a trailing "…" matches its start
    } cases[] = {
        {"manifest, four", MANIFEST_PATH, 4, ""},
        {"manifest, five", MANIFEST_PATH, 5, "读取更新清单失败：HTTP 状态 302：重定向超过 4 次…"},
        {"installer, four", "/download/ZelmIME-Setup-1.0.10.exe", 4, ""},
        {"installer, five", "/download/ZelmIME-Setup-1.0.10.exe", 5, "下载失败：HTTP 状态 302：重定向超过 4 次…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        publish("1.0.10", keys_->signed_installer("1.0.10"));
        server_->faults().clear();
        // The path answers 302 the given number of times. With four, the request after the last
        // redirect gets the file; with five, the client has used up its four and meets one more.
        server_->add_fault({.path = c.path, .times = c.redirects, .status = 302});
        ctx_ = updater::new_update_context(ctx_.install_dir);
        auto outcome = run();
        if (c.failure.empty()) {
            ASSERT_TRUE(outcome) << outcome.error();
            EXPECT_EQ(status().phase, "done");
        } else {
            ASSERT_FALSE(outcome);
            const std::string start = c.failure.substr(0, c.failure.size() - std::string("…").size());
            EXPECT_TRUE(outcome.error().starts_with(start)) << outcome.error();
        }
        EXPECT_TRUE(left_in_update().empty());
    }
}

TEST_F(UpdateRunTest, TheDownloadMayMoveToAnotherServerButNeverFromHttpsToHttp) {
    if (!keys_->tls) GTEST_SKIP() << "the test servers of this build have no TLS";
    devserver::DevServer mirror(server_tls());
    devserver::DevServer plain;
    std::string error;
    // Both extra servers serve the same folder as the main one, so the installer really exists at
    // the addresses redirected to and a refusal can't be mistaken for a missing file.
    for (auto* s : {&mirror, &plain}) {
        devserver::mount_update_server(*s, root_);
        ASSERT_TRUE(s->start("127.0.0.1", 0, &error)) << error;
    }
    const std::string path = "/download/ZelmIME-Setup-1.0.10.exe";
    publish("1.0.10", keys_->signed_installer("1.0.10"));
    server_->add_fault({.path = path, .status = 302, .location = mirror.base_url() + path});
    auto moved = run();
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(status().phase, "done");
    // One request in total: the installer came from the mirror, and the manifest was not asked for
    // there.
    ASSERT_EQ(mirror.requests().size(), 1u);
    EXPECT_EQ(mirror.requests()[0].path, path);

    // The manifest itself stays on its server.
    ctx_ = updater::new_update_context(ctx_.install_dir);
    server_->add_fault({.path = MANIFEST_PATH, .status = 302, .location = mirror.base_url() + MANIFEST_PATH});
    auto manifest_moved = run();
    ASSERT_FALSE(manifest_moved);
    EXPECT_TRUE(manifest_moved.error().starts_with("读取更新清单失败：HTTP 状态 302：拒绝重定向到其他来源 ")) << manifest_moved.error();

    ctx_ = updater::new_update_context(ctx_.install_dir);
    // The first run installed successfully and left a record, which would break the check below
    // that no installer was started.
    fs::remove(record());
    server_->add_fault({.path = path, .status = 302, .location = plain.base_url() + path});
    auto downgraded = run();
    ASSERT_FALSE(downgraded);
    EXPECT_TRUE(downgraded.error().starts_with("下载失败：HTTP 状态 302：拒绝从 https 重定向到 " + plain.base_url()))
        << downgraded.error();
    // The redirect is refused before the plain server is contacted at all, not after a reply from
    // it.
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_FALSE(fs::exists(record()));
    EXPECT_TRUE(left_in_update().empty());
    mirror.stop();
    plain.stop();
}

TEST_F(UpdateRunTest, StalledBodiesEndAtTheRequestsTimeLimit) {
    publish("1.0.10", keys_->signed_installer("1.0.10"));
    auto s = settings();
    // Pieces come 400 ms apart, so no single pause reaches the one second allowed without
    // progress. Five of them take 2 seconds, so it is the overall limit that ends the request.
    s.manifest_timeouts.overall = s.manifest_timeouts.no_progress = std::chrono::seconds(1);
    s.download_timeouts.overall = s.download_timeouts.no_progress = std::chrono::seconds(1);

    // Long enough to come in five pieces, one after each pause.
    const std::string url = base() + "/download/ZelmIME-Setup-1.0.10.exe";
    // The padding is white space, which keeps the JSON valid: the failure has to come from the
    // time taken and not from the format.
    write_manifest(manifest_text("1.0.10", url, "sha256:" + platform::sha256_hex(keys_->signed_installer("1.0.10")), 1) +
                   std::string(5 * devserver::TRICKLE_BYTES, ' '));
    server_->add_fault({.path = MANIFEST_PATH, .trickle_ms = 400});
    auto manifest = run(s);
    ASSERT_FALSE(manifest);
    EXPECT_TRUE(manifest.error().starts_with("读取更新清单失败：")) << manifest.error();

    // The second run reads the same padded manifest without delay, so it gets as far as the slow
    // download.
    ctx_ = updater::new_update_context(ctx_.install_dir);
    server_->add_fault({.path = "/download/ZelmIME-Setup-1.0.10.exe", .trickle_ms = 400});
    auto download = run(s);
    ASSERT_FALSE(download);
    EXPECT_TRUE(download.error().starts_with("下载失败：")) << download.error();
    // The version is in the log line because this run had already read the manifest when it
    // failed.
    EXPECT_EQ(log_lines().back(), "failed " + download.error() + " 1.0.10");
    EXPECT_FALSE(fs::exists(record()));
    EXPECT_TRUE(left_in_update().empty());
}

TEST_F(UpdateRunTest, AManifestOfTenMebibytesIsReadAndOneByteMoreIsNot) {
    // The manifest offers the installed version, so a run that can read it ends as up to date and
    // x.exe never has to exist.
    const std::string text = manifest_text("1.0.9", base() + "/download/x.exe", std::string(64, 'a'), 1);
    // 10 × 1,048,576 = 10,485,760 bytes is the largest manifest accepted; the second size is one
    // byte over.
    for (const std::size_t size : {10'485'760u, 10'485'761u}) {
        SCOPED_TRACE(size);
        // White space after the document is part of it.
        write_manifest(text + std::string(size - text.size(), ' '));
        ctx_ = updater::new_update_context(ctx_.install_dir);
        auto outcome = run();
        if (size == 10'485'760u) {
            ASSERT_TRUE(outcome) << outcome.error();
            EXPECT_EQ(status().phase, "uptodate");
        } else {
            ASSERT_FALSE(outcome);
            EXPECT_TRUE(outcome.error().starts_with("读取更新清单失败：")) << outcome.error();
        }
    }
}

}  // namespace
}  // namespace zelm::testing
