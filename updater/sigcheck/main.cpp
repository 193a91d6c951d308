// zelm-sigcheck --cert CA.pem: reads the installer named by the environment variable
// ZELM_SETUP and prints one line, "STATUS|VERSION|SUBJECT", as the updater's signature
// check on Windows prints it through PowerShell (Get-AuthenticodeSignature). The Linux
// stand-in for that check; the authority is the one the release is signed under.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "installer_signature.h"

int main(int argc, char** argv) {
    if (argc != 3 || std::string_view(argv[1]) != "--cert") {
        std::fprintf(stderr, "usage: ZELM_SETUP=FILE zelm-sigcheck --cert CA.pem\n");
        return 2;
    }
    const char* setup = std::getenv("ZELM_SETUP");
    if (setup == nullptr || *setup == '\0') {
        std::fprintf(stderr, "zelm-sigcheck: ZELM_SETUP is not set\n");
        return 2;
    }
    const std::string line = zelm::sigcheck::report_line(zelm::sigcheck::check_installer(setup, argv[2])) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
