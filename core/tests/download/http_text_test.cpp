// http_get_text and fetch_app_update_manifest against zelm-devserver started in the test:
// what counts as a document, the decoded size limit, text decoding, redirects, time-outs
// and the address of each check.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>

#include "dev_server.h"
#include "download/http_text.h"
#include "gzip.h"
#include "platform/clock.h"
#include "platform/http.h"
#include "platform/process.h"
#include "scratch_folder.h"
#include "test_tls.h"
#include "update_routes.h"

namespace zelm::testing {
namespace {

// Each test sets up what the local server will answer, runs one fetch through the shared
// downloader and checks the text or the error. body_ is the test's own copy; get publishes it
// through serve, and the routes read that snapshot from the server's threads. Faults added before
// a fetch replace the normal reply with another status, a redirect, a cut or a delay. The opening
// words of an error tell the stages apart: "HTTP 请求失败" when no usable reply came, "读取响应内容失败" when
// its body could not be read whole. The limit is 10 * 1024 * 1024 bytes.
constexpr std::size_t LIMIT = 10'485'760;

class HttpTextTest : public ::testing::Test {
protected:
    // Both routes serve the same snapshot, so a test can compare plain and compressed delivery by
    // changing the path alone. The server's address goes into the downloader's settings once the
    // server has started, because fetch_app_update_manifest is given no address and takes it from
    // there.
    void SetUp() override {
        server_.route("GET", "/plain", [this](const devserver::DevRequest&, const devserver::Fault*) {
            devserver::DevReply r;
            r.content_type = "application/octet-stream";  // never compressed by the server itself
            r.body = *served_body();
            return r;
        });
        server_.route("GET", "/gzipped", [this](const devserver::DevRequest&, const devserver::Fault*) {
            devserver::DevReply r;
            r.content_type = "application/octet-stream";
            r.body = devserver::gzip_bytes(*served_body());
            // The header tells the client to inflate the body. Without it the compressed bytes
            // would count as the document.
            r.headers.emplace_back("Content-Encoding", "gzip");
            return r;
        });
        devserver::mount_update_server(server_, std::nullopt);
        ASSERT_TRUE(server_.start());
        downloader_.settings.base_url = server_.base_url();
    }
    // Takes back the fake clock of the manifest address test here rather than in the test, so that
    // it goes even when an ASSERT leaves that test early.
    void TearDown() override { platform::set_wall_clock_ns_source_for_tests(nullptr); }

    std::string url(const std::string& path) const { return server_.base_url() + path; }
    // Publishes body_ first, so a test needs to do no more than assign body_ and call this. A test
    // that calls http_get_text directly gets whatever was published last.
    Fallible<std::string> get(const std::string& path) {
        serve(body_);
        return http_get_text(downloader_, url(path));
    }

    // The server's threads read a copy of the body made for each request: a request that
    // the client gave up on may still be served while the test changes body_.
    void serve(const std::string& body) {
        // The copy is made before the lock is taken, so a large body does not hold up the server's
        // threads: under the lock just a pointer changes hands.
        auto copy = std::make_shared<const std::string>(body);
        const std::lock_guard lock(served_mutex_);
        served_ = std::move(copy);
    }
    // Hands out shared ownership, so a route still copying the old text keeps it alive after serve
    // has put a new one in place.
    std::shared_ptr<const std::string> served_body() {
        const std::lock_guard lock(served_mutex_);
        return served_;
    }

    // Before the server, so that they outlive its threads.
    std::mutex served_mutex_;
    // Starts as an empty text and not as a null pointer, since the routes dereference it
    // unchecked.
    std::shared_ptr<const std::string> served_ = std::make_shared<const std::string>();
    devserver::DevServer server_;
    std::string body_;
    // Generous: the machine is shared; the time-out test shortens it.
    Downloader downloader_ = new_downloader(DownloadSettings{"", 20});
};

TEST(Downloader, StartsIdleWithNothingReceived) {
    const Downloader d = new_downloader(DownloadSettings{"https://u.example", 7});
    EXPECT_EQ(d.settings, (DownloadSettings{"https://u.example", 7}));
    // An ASSERT, because the next lines dereference the pointer.
    ASSERT_TRUE(d.progress);
    EXPECT_EQ(d.progress->downloaded.load(), 0u);
    EXPECT_EQ(d.progress->total.load(), 0u);
    EXPECT_FALSE(d.progress->cancelled.load());
    EXPECT_EQ(d.status, DownloadStatus::Idle);
    // Each downloader watches a progress of its own.
    EXPECT_NE(new_downloader(d.settings).progress, d.progress);
}

// The loopback address is taken over without its trailing slash, while another host is passed over
// for the built-in https address. Each result is stored before the variable changes again.
TEST(Downloader, DefaultsToTheUpdateServerAndThirtySeconds) {
    EnvOverride env;
    env.set("ZELM_UPDATE_BASE_URL", "http://127.0.0.1:9/");
    const DownloadSettings local = default_download_settings();
    env.set("ZELM_UPDATE_BASE_URL", "https://elsewhere.example");
    const DownloadSettings ignored = default_download_settings();
    env.set("ZELM_UPDATE_BASE_URL", std::nullopt);
    EXPECT_EQ(local, (DownloadSettings{"http://127.0.0.1:9", 30}));
    EXPECT_TRUE(ignored.base_url.starts_with("https://")) << ignored.base_url;
    EXPECT_NE(ignored.base_url, "https://elsewhere.example");
    EXPECT_EQ(default_download_settings().timeout_secs, 30u);
}

// The limit itself is still allowed: 10485760 bytes pass and 10485761 fail. The compressed route
// must give the same answers, which shows that the size is counted after inflating.
TEST_F(HttpTextTest, TheLimitIsTenMebibytesOfDecodedText) {
    struct Case {
        const char* path;
        std::size_t size;
        bool ok;
    } cases[] = {{"/plain", LIMIT, true}, {"/plain", LIMIT + 1, false}, {"/gzipped", LIMIT, true}, {"/gzipped", LIMIT + 1, false}};
    for (const auto& c : cases) {
        // One repeated letter compresses to a small fraction of the limit, so on the compressed
        // route nothing but the decoded size can cause the failure.
        body_.assign(c.size, 'z');
        auto text = get(c.path);
        ASSERT_EQ(text.has_value(), c.ok) << c.path << " " << c.size;
        if (text) {
            EXPECT_EQ(text->size(), c.size);
        } else {
            EXPECT_TRUE(text.error().text.starts_with("读取响应内容失败 " + url(c.path) + ": ")) << text.error().text;
            EXPECT_NE(text.error().text.find("超过 10485760 字节"), std::string::npos) << text.error().text;
        }
    }
    // A small body that inflates far past the limit fails the same way.
    body_.assign(48 * 1024 * 1024, '\0');
    // 48 MiB is 50331648 bytes once inflated, nearly five times the limit.
    auto bomb = get("/gzipped");
    body_.clear();
    ASSERT_FALSE(bomb);
    EXPECT_TRUE(bomb.error().text.starts_with("读取响应内容失败 ")) << bomb.error().text;
}

TEST_F(HttpTextTest, IllFormedUtf8BecomesReplacementCharacters) {
    // E4 opens a three-byte character, but a space follows after two bytes, so the pair becomes
    // one replacement character. FF and FE can never occur in UTF-8 and become one each, which
    // makes three in all.
    body_ = "版本\xE4\xB8 1.0\xFF\xFE!";
    auto text = get("/plain");
    ASSERT_TRUE(text) << text.error().full();
    EXPECT_EQ(*text, "版本\xEF\xBF\xBD 1.0\xEF\xBF\xBD\xEF\xBF\xBD!");
}

TEST_F(HttpTextTest, OnlyATwoHundredWithContentIsADocument) {
    body_ = "doc";
    // The list holds more than errors: 204, 205 and 304 carry no content and 206 is just a part of
    // it, so none of them may pass as a document.
    for (int status : {204, 205, 206, 304, 404, 500, 503}) {
        server_.add_fault({.path = "/plain", .status = status, .body = "an error page"});
        auto text = get("/plain");
        ASSERT_FALSE(text) << status;
        EXPECT_TRUE(text.error().text.starts_with("HTTP 请求失败 " + url("/plain") + ": ")) << text.error().text;
        EXPECT_NE(text.error().text.find(std::to_string(status)), std::string::npos) << text.error().text;
    }
    for (int status : {200, 201, 203}) {
        server_.add_fault({.path = "/plain", .status = status, .body = "page"});
        auto text = get("/plain");
        ASSERT_TRUE(text) << status << " " << text.error().full();
        EXPECT_EQ(*text, "page");
    }
    // The earlier faults are used up, so this request reaches the route. An empty body with status
    // 200 is a document of no length, not a failure.
    body_.clear();
    auto empty = get("/plain");
    ASSERT_TRUE(empty) << empty.error().full();
    EXPECT_EQ(*empty, "");
}

TEST_F(HttpTextTest, ABodyCutShortIsAReadFailure) {
    body_ = std::string(5000, 'x');
    // The first 1000 of 5000 bytes arrive. They must not be returned as if they were the whole
    // text.
    server_.add_fault({.path = "/plain", .cut_after = 1000});
    auto text = get("/plain");
    ASSERT_FALSE(text);
    EXPECT_TRUE(text.error().text.starts_with("读取响应内容失败 " + url("/plain") + ": ")) << text.error().text;
}

TEST_F(HttpTextTest, FollowsFiveRedirectsButNotSix) {
    body_ = "landed";
    // Relies on the redirects leading back to /plain, so that each new request meets the next
    // fault. After five of them the sixth request reaches the route.
    server_.add_fault({.path = "/plain", .times = 5, .status = 302});
    auto five = get("/plain");
    ASSERT_TRUE(five) << five.error().full();
    EXPECT_EQ(*five, "landed");

    // The first request and the five allowed redirects all meet a fault, so the sixth redirect
    // answer is one too many.
    server_.add_fault({.path = "/plain", .times = 6, .status = 301});
    auto six = get("/plain");
    ASSERT_FALSE(six);
    EXPECT_TRUE(six.error().text.starts_with("HTTP 请求失败 ")) << six.error().text;
    server_.faults().clear();
}

TEST_F(HttpTextTest, NeverFollowsHttpsDownToHttp) {
    // The process id keeps test runs going on at the same time out of each other's certificates.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("zelm-http-text-tls-" + std::to_string(platform::current_process_id()));
    std::string error;
    if (!devserver::tls_available()) GTEST_SKIP() << "the test servers of this build have no TLS";
    auto certs = devserver::make_test_certificates(ZELM_OPENSSL_PROGRAM, folder, &error);
    ASSERT_TRUE(certs) << error;
    devserver::DevServer tls(certs->server);
    ASSERT_TRUE(tls.start("127.0.0.1", 0, &error)) << error;
    // The secure server points at the fixture's plain-http server, which would answer if it were
    // asked.
    tls.add_fault({.path = "/doc", .status = 302, .location = url("/plain")});
    // The test authority is trusted for this one request. The reset and the clean-up below come
    // before the first ASSERT on the result, since a failed ASSERT would return and skip them.
    platform::http::set_trusted_ca_file_for_tests(certs->ca);
    // Calls http_get_text directly, because get would put the plain server's address in front of
    // the path.
    auto text = http_get_text(downloader_, tls.base_url() + "/doc");
    platform::http::set_trusted_ca_file_for_tests(std::nullopt);
    tls.stop();
    std::filesystem::remove_all(folder);
    ASSERT_FALSE(text);
    EXPECT_TRUE(text.error().text.starts_with("HTTP 请求失败 " + tls.base_url() + "/doc: ")) << text.error().text;
    // A failed result alone would not show that the redirect was refused before anything was sent
    // in the clear.
    EXPECT_TRUE(server_.requests().empty()) << "the plain-http server was contacted";
}

TEST_F(HttpTextTest, AStallPastTheTimeOutFails) {
    downloader_.settings.timeout_secs = 1;
    server_.add_fault({.path = "/plain", .delay_ms = 3000});
    auto text = get("/plain");
    ASSERT_FALSE(text);
    // The reply would have come, so only the time-out can have failed it.
    EXPECT_TRUE(text.error().text.starts_with("HTTP 请求失败 ")) << text.error().text;
}

// Lives outside the test because the clock source below is a lambda that captures nothing.
std::atomic<std::int64_t> fake_ns{0};

// The query carries the clock in whole seconds. 1700000000.1 s and 1700000000.9 s both give
// t=1700000000, one second later gives t=1700000001, and a clock before 1970, here at -5 s, gives
// t=0.
TEST_F(HttpTextTest, EachSecondAsksForANewManifestAddress) {
    platform::set_wall_clock_ns_source_for_tests([] { return fake_ns.load(); });
    for (std::int64_t ns : {1'700'000'000'100'000'000LL, 1'700'000'000'900'000'000LL, 1'700'000'001'000'000'000LL,
                            -5'000'000'000LL}) {
        fake_ns = ns;
        auto m = fetch_app_update_manifest(downloader_);
        ASSERT_TRUE(m) << m.error().full();
        EXPECT_EQ(pick_release(*m)->version, devserver::DEMO_RELEASE_VERSION);
    }
    std::vector<std::string> queries;
    for (const auto& r : server_.requests()) {
        EXPECT_EQ(r.path, "/releases/manifest.json");
        queries.push_back(r.query);
    }
    EXPECT_EQ(queries, (std::vector<std::string>{"t=1700000000", "t=1700000000", "t=1700000001", "t=0"}));
}

TEST_F(HttpTextTest, TheManifestFetchPassesFailuresOnAndNamesAnUnreadableOne) {
    server_.add_fault({.path = "/releases/manifest.json", .status = 500});
    auto failed = fetch_app_update_manifest(downloader_);
    ASSERT_FALSE(failed);
    // The prefix ends at "t=" because the real clock supplies the number here.
    EXPECT_TRUE(failed.error().text.starts_with("HTTP 请求失败 " + url("/releases/manifest.json?t="))) << failed.error().text;

    // Well-formed JSON that lacks "latest": the fetch succeeds and the reading fails, so the error
    // has the manifest's own text and its cause names the missing member.
    server_.add_fault({.path = "/releases/manifest.json", .body = R"({"version":"1.0.10"})"});
    auto unreadable = fetch_app_update_manifest(downloader_);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().text, "解析应用更新清单失败");
    EXPECT_NE(unreadable.error().cause.find("latest"), std::string::npos) << unreadable.error().cause;

    // A gzip-encoded manifest reads like any other.
    server_.add_fault({.path = "/releases/manifest.json", .gzip = true});
    auto encoded = fetch_app_update_manifest(downloader_);
    ASSERT_TRUE(encoded) << encoded.error().full();
    EXPECT_TRUE(compare_versions(pick_release(*encoded)->version, CURRENT_VERSION));
    // The update check never moves the download progress.
    EXPECT_EQ(downloader_.progress->downloaded.load(), 0u);
}

}  // namespace
}  // namespace zelm::testing
