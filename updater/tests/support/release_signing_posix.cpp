// The tests' signatures on Linux: CMS signatures made with the openssl program, read by
// zelm-sigcheck.
#include "support/release_signing.h"

#include <gtest/gtest.h>

#include "platform/process.h"

namespace zelm::testing::signing {
namespace {

// Makes keys, certificates and signatures by running the openssl program once per step and passing
// everything between steps as files in one folder. The order is fixed: `make_authority` creates
// the folder and the issuer's files, `make_signer` needs those to issue a certificate, and `sign`
// needs the signer's files. A step that fails is recorded as a test failure, but the functions
// still return their paths or bytes, so later steps may fail in turn.
bool openssl(const std::vector<std::string>& args) {
    auto pid = platform::spawn_process(ZELM_OPENSSL_PROGRAM, args);
    EXPECT_TRUE(pid) << (pid ? "" : pid.error());
    if (!pid) return false;
    auto code = platform::wait_process(*pid);
    EXPECT_TRUE(code && *code == 0) << "openssl " << args.front() << " failed";
    return code && *code == 0;
}

// A new P-256 key for each certificate; -nodes stores it unencrypted, so no later step has to
// supply a passphrase.
const std::vector<std::string> EC_KEY = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

}  // namespace

// The files are named after `name`, so authorities and signers sharing a folder need different
// names, or one overwrites the other. The certificate is self-signed and marked as an authority
// that may sign certificates, which a verifier requires of an issuer.
Authority make_authority(const fs::path& folder, const std::string& name) {
    fs::create_directories(folder);
    Authority a{folder / (name + ".pem"), folder / (name + ".key")};
    std::vector<std::string> args = {"req", "-x509"};
    args.insert(args.end(), EC_KEY.begin(), EC_KEY.end());
    args.insert(args.end(), {"-keyout", a.key.string(), "-out", a.cert.string(), "-days", "2", "-subj",
                             "/CN=" + name, "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                             "keyUsage=critical,keyCertSign,cRLSign"});
    openssl(args);
    return a;
}

// Works in two steps: a request with a new key, then a certificate issued from it by the
// authority. The extensions come from a separate file given to the second step, which marks the
// certificate as no authority and allows it to sign data.
Signer make_signer(const fs::path& folder, const Authority& ca, const std::string& subject, const std::string& name) {
    Signer s{folder / (name + ".pem"), folder / (name + ".key")};
    const fs::path csr = folder / (name + ".csr");
    const fs::path ext = folder / (name + ".ext");
    write_bytes(ext, "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n");
    std::vector<std::string> args = {"req"};
    args.insert(args.end(), EC_KEY.begin(), EC_KEY.end());
    args.insert(args.end(), {"-keyout", s.key.string(), "-out", csr.string(), "-subj", subject});
    openssl(args);
    openssl({"x509", "-req", "-in", csr.string(), "-CA", ca.cert.string(), "-CAkey", ca.key.string(),
             "-CAcreateserial", "-out", s.cert.string(), "-days", "2", "-extfile", ext.string()});
    return s;
}

// The counter gives each call its own file names, so earlier signatures in the folder are not
// overwritten. If openssl writes no signature, the result is empty text.
std::string sign(const fs::path& folder, const Signer& signer, const std::string& content) {
    static int counter = 0;
    const std::string n = std::to_string(counter++);
    const fs::path in = folder / ("content-" + n);
    const fs::path out = folder / ("sig-" + n + ".der");
    write_bytes(in, content);
    // -binary keeps openssl from converting line endings, so the signature covers exactly the
    // given bytes. The content is not embedded in the output, as the installer already carries it.
    openssl({"cms", "-sign", "-binary", "-md", "sha256", "-outform", "DER", "-in", in.string(), "-signer",
             signer.cert.string(), "-inkey", signer.key.string(), "-out", out.string()});
    fs::remove(in);
    return read_bytes(out);
}

fs::path checker_program() { return fs::path(ZELM_BINARY_DIR) / "zelm-sigcheck"; }

std::vector<std::string> checker_args(const Authority& ca) { return {"--cert", ca.cert.string()}; }

}  // namespace zelm::testing::signing
