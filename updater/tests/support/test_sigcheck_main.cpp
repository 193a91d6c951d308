// zelm-test-sigcheck --cert AUTHORITY: the signature checker of the updater's tests on
// Windows, where they have no PowerShell. It reads the installer named by ZELM_SETUP and
// prints one line, "STATUS|VERSION|SUBJECT", as PowerShell's Get-AuthenticodeSignature
// line does: NotSigned without a signature, NotTrusted for a signature under another
// authority, HashMismatch when the signed bytes changed, else Valid with the signed
// version and the signer's subject. The signature is the one support/release_signing.h
// makes on Windows.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "platform/sha256.h"

namespace {

std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    for (;;) {
        const auto nl = text.find('\n');
        lines.emplace_back(text.substr(0, nl));
        if (nl == std::string_view::npos) return lines;
        text.remove_prefix(nl + 1);
    }
}

std::uint32_t u32le(std::string_view bytes) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    return v;
}

std::string check(const std::string& file, const std::vector<std::string>& authority) {
    auto bytes = zelm::platform::read_file(zelm::platform::path_from_utf8(file));
    if (!bytes) return "UnknownError||";
    const std::string_view all = *bytes;
    constexpr std::size_t TAIL = 12;
    if (all.size() < TAIL || !all.ends_with("ZSIG")) return "NotSigned||";
    const std::uint32_t version_size = u32le(all.substr(all.size() - TAIL, 4));
    const std::uint32_t sig_size = u32le(all.substr(all.size() - TAIL + 4, 4));
    if (std::uint64_t{version_size} + sig_size + TAIL > all.size()) return "NotSigned||";
    const std::size_t sig_at = all.size() - TAIL - sig_size;
    const std::string_view signed_bytes = all.substr(0, sig_at);
    const std::string version(signed_bytes.substr(signed_bytes.size() - version_size));
    const auto sig = lines_of(all.substr(sig_at, sig_size));
    if (sig.size() != 3) return "NotSigned||";
    const std::string& subject = sig[1];
    if (sig[0] != authority[1]) return "NotTrusted|" + version + "|" + subject;
    const std::string digest = zelm::platform::sha256_hex(authority[2] + "\n" + subject + "\n" + std::string(signed_bytes));
    if (digest != sig[2]) return "HashMismatch|" + version + "|" + subject;
    return "Valid|" + version + "|" + subject;
}

}  // namespace

int main(int argc, char** argv) {
    zelm::platform::prepare_standard_streams();
    if (argc != 3 || std::string_view(argv[1]) != "--cert") {
        std::fprintf(stderr, "usage: ZELM_SETUP=FILE zelm-test-sigcheck --cert AUTHORITY\n");
        return 2;
    }
    const char* setup = std::getenv("ZELM_SETUP");
    if (setup == nullptr || *setup == '\0') {
        std::fprintf(stderr, "zelm-test-sigcheck: ZELM_SETUP is not set\n");
        return 2;
    }
    auto authority_text = zelm::platform::read_file(zelm::platform::path_from_utf8(argv[2]));
    const auto authority = authority_text ? lines_of(*authority_text) : std::vector<std::string>{};
    if (authority.size() < 3 || authority[0] != "zelm-test-authority") {
        std::fprintf(stderr, "zelm-test-sigcheck: %s is no test authority\n", argv[2]);
        return 2;
    }
    const std::string line = check(setup, authority) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
