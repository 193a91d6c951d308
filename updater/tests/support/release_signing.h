#pragma once
// Signed installers made by the test: a code-signing authority and signer certificates of
// its own (made with the openssl program), and installer files in the form zelm-sigcheck
// reads: PAYLOAD, VERSION, SIG, the two lengths as 32-bit little-endian numbers, "ZSIG",
// where SIG is a detached DER CMS signature over PAYLOAD followed by VERSION.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process.h"

namespace zelm::testing {

namespace signing {

namespace fs = std::filesystem;

// The signer subject of the releases that tests accept, most specific part first as the
// checker prints it, and the three parts the run looks for.
inline const std::string SIGNER_SUBJECT_ARG = "/serialNumber=911101085A/C=CN/CN=Zelm Input Method Technology Ltd";
inline const std::string SIGNER_SUBJECT = "CN=Zelm Input Method Technology Ltd, C=CN, SERIALNUMBER=911101085A";
inline const std::vector<std::string> SIGNER_PARTS = {"CN=Zelm Input Method Technology Ltd", "C=CN",
                                                      "SERIALNUMBER=911101085A"};

inline std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_bytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

inline bool openssl(const std::vector<std::string>& args) {
    auto pid = platform::spawn_process(ZELM_OPENSSL_PROGRAM, args);
    EXPECT_TRUE(pid) << (pid ? "" : pid.error());
    if (!pid) return false;
    auto code = platform::wait_process(*pid);
    EXPECT_TRUE(code && *code == 0) << "openssl " << args.front() << " failed";
    return code && *code == 0;
}

inline const std::vector<std::string> EC_KEY = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

struct Authority {
    fs::path cert;
    fs::path key;
};

inline Authority make_authority(const fs::path& folder, const std::string& name) {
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

struct Signer {
    fs::path cert;
    fs::path key;
};

// A certificate for `subject` (openssl's "/A=x/B=y" form, least specific part first),
// signed by the authority.
inline Signer make_signer(const fs::path& folder, const Authority& ca, const std::string& subject,
                          const std::string& name) {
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

inline std::string u32le(std::uint32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

inline std::string with_trailer(const std::string& payload, const std::string& version, const std::string& sig) {
    return payload + version + sig + u32le(static_cast<std::uint32_t>(version.size())) +
           u32le(static_cast<std::uint32_t>(sig.size())) + "ZSIG";
}

// The detached signature of `content` by `signer`.
inline std::string sign(const fs::path& folder, const Signer& signer, const std::string& content) {
    static int counter = 0;
    const std::string n = std::to_string(counter++);
    const fs::path in = folder / ("content-" + n);
    const fs::path out = folder / ("sig-" + n + ".der");
    write_bytes(in, content);
    openssl({"cms", "-sign", "-binary", "-md", "sha256", "-outform", "DER", "-in", in.string(), "-signer",
             signer.cert.string(), "-inkey", signer.key.string(), "-out", out.string()});
    fs::remove(in);
    return read_bytes(out);
}

// A signed installer: `payload` with `version` signed along with it.
inline std::string signed_installer(const fs::path& folder, const Signer& signer, const std::string& payload,
                                    const std::string& version) {
    return with_trailer(payload, version, sign(folder, signer, payload + version));
}

}  // namespace signing
}  // namespace zelm::testing
