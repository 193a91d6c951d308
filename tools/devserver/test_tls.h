#pragma once
// A certificate authority made on the spot and a server certificate it signs for
// 127.0.0.1 and localhost, so tests can run the servers over TLS and have the client trust
// only that authority. Made with the openssl program.
#include <filesystem>
#include <optional>
#include <string>

#include "dev_server.h"

namespace zelm::devserver {

struct TestCertificates {
    std::filesystem::path ca;  // PEM of the authority
    TlsFiles server;
};

// False where the test servers were built without TLS (the Windows build, whose
// cpp-httplib has no OpenSSL): tests over TLS are skipped there.
bool tls_available();

std::optional<TestCertificates> make_test_certificates(const std::filesystem::path& openssl_program,
                                                       const std::filesystem::path& folder, std::string* error);

}  // namespace zelm::devserver
