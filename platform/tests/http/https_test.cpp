// The client over TLS, once: a certificate authority made by the test is trusted, and
// the same server is refused when only the system's roots are.
#include <gtest/gtest.h>

#include "dev_server.h"
#include "platform/http.h"
#include "platform/process.h"
#include "test_tls.h"

namespace zelm::testing {
namespace {

TEST(Https, TrustsOnlyTheAuthorityItIsGiven) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("zelm-https-" + std::to_string(platform::current_process_id()));
    std::string error;
    if (!devserver::tls_available()) GTEST_SKIP() << "the test servers of this build have no TLS";
    auto certs = devserver::make_test_certificates(ZELM_OPENSSL_PROGRAM, folder, &error);
    ASSERT_TRUE(certs) << error;
    devserver::DevServer server(certs->server);
    server.route("GET", "/hello", [](const devserver::DevRequest&, const devserver::Fault*) {
        return devserver::DevReply::json(200, {{"hello", "世界"}});
    });
    // Port 0 lets the system pick a free port, so the address is read from base_url() only after
    // the start.
    ASSERT_TRUE(server.start("127.0.0.1", 0, &error)) << error;
    ASSERT_TRUE(server.base_url().starts_with("https://"));

    platform::http::Request r;
    r.url = server.base_url() + "/hello";
    platform::http::set_trusted_ca_file_for_tests(certs->ca);
    auto trusted = platform::http::send(r);
    // Reset ahead of the ASSERT below, which leaves the test when it fails and would otherwise
    // carry this authority into later tests.
    platform::http::set_trusted_ca_file_for_tests(std::nullopt);
    ASSERT_TRUE(trusted) << trusted.error().text;
    EXPECT_EQ(trusted->body, R"({"hello":"世界"})");

    // Same request, same running server: only the trust has changed. The expected kind is
    // Transport because the TLS handshake fails before there is an HTTP status.
    auto untrusted = platform::http::send(r);
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error().kind, platform::http::FailureKind::Transport);
    server.stop();
    std::filesystem::remove_all(folder);
}

// Even a request that lets redirects change origin never follows one from https to http:
// what the first address promised would reach the second in the clear.
TEST(Https, ARedirectFromHttpsToHttpIsNeverFollowed) {
    if (!devserver::tls_available()) GTEST_SKIP() << "the test servers of this build have no TLS";
    const auto folder = std::filesystem::temp_directory_path() /
                        ("zelm-https-down-" + std::to_string(platform::current_process_id()));
    std::string error;
    auto certs = devserver::make_test_certificates(ZELM_OPENSSL_PROGRAM, folder, &error);
    ASSERT_TRUE(certs) << error;
    devserver::DevServer secure(certs->server);
    devserver::DevServer plain;
    // Both servers answer /file with 200, so a followed redirect would show up as a success.
    for (auto* s : {&secure, &plain}) {
        s->route("GET", "/file", [](const devserver::DevRequest&, const devserver::Fault*) {
            return devserver::DevReply::json(200, {{"file", true}});
        });
        ASSERT_TRUE(s->start("127.0.0.1", 0, &error)) << error;
    }
    platform::http::set_trusted_ca_file_for_tests(certs->ca);
    platform::http::Request r;
    r.url = secure.base_url() + "/file";
    // The servers differ in port and so in origin; without this flag a refusal could come from the
    // origin rule and say nothing about the scheme.
    r.allow_cross_origin_redirects = true;
    secure.add_fault({.path = "/file", .status = 302, .location = plain.base_url() + "/file"});
    auto down = platform::http::send(r);
    // Another https server is fine.
    devserver::DevServer other(certs->server);
    // The body differs from the one the first two servers give, so it shows who answered.
    other.route("GET", "/file", [](const devserver::DevRequest&, const devserver::Fault*) {
        return devserver::DevReply::json(200, {{"other", true}});
    });
    ASSERT_TRUE(other.start("127.0.0.1", 0, &error)) << error;
    secure.add_fault({.path = "/file", .status = 302, .location = other.base_url() + "/file"});
    auto across = platform::http::send(r);
    platform::http::set_trusted_ca_file_for_tests(std::nullopt);

    ASSERT_FALSE(down);
    EXPECT_EQ(down.error().kind, platform::http::FailureKind::Status);
    // The refused redirect comes back as a failure carrying its own status, 302.
    EXPECT_EQ(down.error().status, 302);
    EXPECT_NE(down.error().text.find("拒绝从 https 重定向到 " + plain.base_url()), std::string::npos) << down.error().text;
    // The error alone would not prove that nothing was sent; the empty request log does.
    EXPECT_TRUE(plain.requests().empty());
    ASSERT_TRUE(across) << across.error().text;
    EXPECT_EQ(across->body, R"({"other":true})");
    for (auto* s : {&secure, &plain, &other}) s->stop();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zelm::testing
