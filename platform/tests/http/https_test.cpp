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
    ASSERT_TRUE(server.start("127.0.0.1", 0, &error)) << error;
    ASSERT_TRUE(server.base_url().starts_with("https://"));

    platform::http::Request r;
    r.url = server.base_url() + "/hello";
    platform::http::set_trusted_ca_file_for_tests(certs->ca);
    auto trusted = platform::http::send(r);
    platform::http::set_trusted_ca_file_for_tests(std::nullopt);
    ASSERT_TRUE(trusted) << trusted.error().text;
    EXPECT_EQ(trusted->body, R"({"hello":"世界"})");

    auto untrusted = platform::http::send(r);
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error().kind, platform::http::FailureKind::Transport);
    server.stop();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zelm::testing
