#pragma once
// Signed installers made by the test, and the checker that reads their signatures: a
// code-signing authority and signer certificates of the test's own, and installer files in
// the form the checker reads: PAYLOAD, VERSION, SIG, the two lengths as 32-bit
// little-endian numbers, "ZSIG", where SIG signs PAYLOAD followed by VERSION.
//
// On Linux SIG is a detached DER CMS signature made with the openssl program and the
// checker is zelm-sigcheck; on Windows, where the tests have neither the openssl program
// nor PowerShell, SIG is the signer's subject with a SHA-256 digest keyed by the
// authority's secret, and the checker is zelm-test-sigcheck. Both print what PowerShell
// prints for the run to judge: "STATUS|VERSION|SUBJECT".
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zelm::testing::signing {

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

inline std::string u32le(std::uint32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

inline std::string with_trailer(const std::string& payload, const std::string& version, const std::string& sig) {
    return payload + version + sig + u32le(static_cast<std::uint32_t>(version.size())) +
           u32le(static_cast<std::uint32_t>(sig.size())) + "ZSIG";
}

struct Authority {
    fs::path cert;
    fs::path key;
};

struct Signer {
    fs::path cert;
    fs::path key;
};

// A new authority named `name`, its files in `folder`.
Authority make_authority(const fs::path& folder, const std::string& name);

// A certificate for `subject` (openssl's "/A=x/B=y" form, least specific part first),
// signed by the authority.
Signer make_signer(const fs::path& folder, const Authority& ca, const std::string& subject, const std::string& name);

// The detached signature of `content` by `signer`.
std::string sign(const fs::path& folder, const Signer& signer, const std::string& content);

// A signed installer: `payload` with `version` signed along with it.
inline std::string signed_installer(const fs::path& folder, const Signer& signer, const std::string& payload,
                                    const std::string& version) {
    return with_trailer(payload, version, sign(folder, signer, payload + version));
}

// The checker program of the build folder, and its arguments for installers signed under
// `ca`.
fs::path checker_program();
std::vector<std::string> checker_args(const Authority& ca);

}  // namespace zelm::testing::signing
