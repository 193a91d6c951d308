/*
 * Builds a short-lived certificate chain by running the openssl program three times: a self-signed
 * authority, a server key with its signing request, and the server certificate signed by that
 * authority. Each step reads files the earlier ones left in the folder, so the order is fixed, and
 * the first failure ends the run with the reason in error.
 */
#include "test_tls.h"

#include <fstream>
#include <vector>

#include "platform/process.h"

namespace zelm::devserver {
namespace {

// Blocks until the program exits. error is written only on failure and must not be null.
bool run(const std::filesystem::path& program, const std::vector<std::string>& args, std::string* error) {
    auto pid = platform::spawn_process(program, args);
    if (!pid) {
        *error = pid.error();
        return false;
    }
    auto code = platform::wait_process(*pid);
    if (!code || *code != 0) {
        *error = "openssl " + args.front() + " failed";
        return false;
    }
    return true;
}

}  // namespace

bool tls_available() {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    return true;
#else
    return false;
#endif
}

std::optional<TestCertificates> make_test_certificates(const std::filesystem::path& openssl,
                                                       const std::filesystem::path& folder, std::string* error) {
    std::filesystem::create_directories(folder);
    const auto p = [&](const char* name) { return (folder / name).string(); };
    {
        std::ofstream ext(folder / "server.ext");
        ext << "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
    }
    // Shared by both key-making calls; -nodes leaves the keys unencrypted, so openssl does not
    // stop to ask for a passphrase.
    const std::vector<std::string> ec_key = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    std::vector<std::string> ca_args = {"req", "-x509"};
    ca_args.insert(ca_args.end(), ec_key.begin(), ec_key.end());
    ca_args.insert(ca_args.end(), {"-keyout", p("ca.key"), "-out", p("ca.pem"), "-days", "2", "-subj", "/CN=Zelm Test CA",
                                   "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                                   "keyUsage=critical,keyCertSign,cRLSign"});
    std::vector<std::string> csr_args = {"req"};
    csr_args.insert(csr_args.end(), ec_key.begin(), ec_key.end());
    csr_args.insert(csr_args.end(), {"-keyout", p("server.key"), "-out", p("server.csr"), "-subj", "/CN=127.0.0.1"});
    const std::vector<std::string> sign_args = {"x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey",
                                                p("ca.key"), "-CAcreateserial", "-out", p("server.pem"), "-days", "2",
                                                "-extfile", p("server.ext")};
    // The || chain stops at the first failure, so error names the step that failed.
    if (!run(openssl, ca_args, error) || !run(openssl, csr_args, error) || !run(openssl, sign_args, error)) return std::nullopt;
    return TestCertificates{folder / "ca.pem", TlsFiles{folder / "server.pem", folder / "server.key"}};
}

}  // namespace zelm::devserver
