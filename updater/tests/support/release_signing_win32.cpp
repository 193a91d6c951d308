// The tests' signatures on Windows: the signer's subject with a SHA-256 digest keyed by
// the authority's secret, read by zelm-test-sigcheck. An authority's file holds
// "zelm-test-authority", its name and its secret, one a line; a signer's certificate holds
// the authority's name and the subject as the checker prints it, and its key the
// authority's secret.
#include "support/release_signing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/sha256.h"

namespace zelm::testing::signing {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        lines.push_back(text.substr(start, nl - start));
    }
    return lines;
}

// "/serialNumber=9/C=CN/CN=Name" as a certificate's subject prints: most specific first,
// ", " between the parts, the registration number under its printed key.
std::string printed_subject(const std::string& subject) {
    std::vector<std::string> parts;
    std::size_t start = 1;
    while (start <= subject.size()) {
        const auto slash = subject.find('/', start);
        std::string part = subject.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.starts_with("serialNumber=")) part = "SERIALNUMBER=" + part.substr(13);
        if (part.starts_with("emailAddress=")) part = "E=" + part.substr(13);
        if (!part.empty()) parts.push_back(part);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::reverse(parts.begin(), parts.end());
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
}

}  // namespace

Authority make_authority(const fs::path& folder, const std::string& name) {
    fs::create_directories(folder);
    std::random_device random;
    std::string secret;
    for (int i = 0; i < 4; ++i) secret += std::to_string(random());
    Authority a{folder / (name + ".authority"), folder / (name + ".authority")};
    write_bytes(a.cert, "zelm-test-authority\n" + name + "\n" + platform::sha256_hex(secret) + "\n");
    return a;
}

Signer make_signer(const fs::path& folder, const Authority& ca, const std::string& subject, const std::string& name) {
    const auto authority = lines_of(read_bytes(ca.cert));
    EXPECT_EQ(authority.size(), 3u) << ca.cert;
    if (authority.size() != 3) return {};
    Signer s{folder / (name + ".signer"), folder / (name + ".key")};
    write_bytes(s.cert, authority[1] + "\n" + printed_subject(subject) + "\n");
    write_bytes(s.key, authority[2] + "\n");
    return s;
}

std::string sign(const fs::path&, const Signer& signer, const std::string& content) {
    const auto cert = lines_of(read_bytes(signer.cert));
    const auto key = lines_of(read_bytes(signer.key));
    EXPECT_TRUE(cert.size() == 2 && key.size() == 1) << signer.cert;
    if (cert.size() != 2 || key.size() != 1) return {};
    return cert[0] + "\n" + cert[1] + "\n" + platform::sha256_hex(key[0] + "\n" + cert[1] + "\n" + content);
}

fs::path checker_program() { return fs::path(ZELM_BINARY_DIR) / ("zelm-test-sigcheck" ZELM_EXE_SUFFIX); }

std::vector<std::string> checker_args(const Authority& ca) { return {"--cert", ca.cert.string()}; }

}  // namespace zelm::testing::signing
