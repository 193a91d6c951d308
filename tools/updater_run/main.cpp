// zelm-update-run: one run of the updater's service entry against the servers, signer and
// checker given here instead of the compiled-in ones; for tests and for trying a release
// before it goes out. Not shipped.
//
//   zelm-update-run --install-dir DIR --manifest-url URL --download-prefix PREFIX
//                   --signer PART --signer PART --signer PART --checker PROGRAM
//                   [--checker-arg A]... [--ca-file PEM] [--installer-timeout SECONDS]
//
// It prints the service's two reports ("report running 0 0", "report stopped …") and ends
// as zelm-updater does: 0 after "uptodate" or "done", 2 after a failed run, 1 when another
// run holds DIR/update; 64 for a command line it cannot use.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/http.h"
#include "platform/path_text.h"
#include "service.h"

namespace {

constexpr int USAGE = 64;

int usage(const std::string& why) {
    std::fprintf(stderr,
                 "zelm-update-run: %s\n"
                 "usage: zelm-update-run --install-dir DIR --manifest-url URL --download-prefix PREFIX\n"
                 "         --signer PART --signer PART --signer PART --checker PROGRAM [--checker-arg A]...\n"
                 "         [--ca-file PEM] [--installer-timeout SECONDS]\n",
                 why.c_str());
    return USAGE;
}

}  // namespace

int main(int argc, char** argv) {
    using zelm::platform::path_from_utf8;
    zelm::platform::prepare_standard_streams();
    std::optional<std::filesystem::path> install_dir;
    std::optional<std::filesystem::path> ca_file;
    zelm::updater::RunSettings settings;
    bool have_url = false, have_prefix = false, have_checker = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) return usage("missing value after " + std::string(arg));
        const std::string value = argv[++i];
        if (arg == "--install-dir") {
            install_dir = path_from_utf8(value);
        } else if (arg == "--manifest-url") {
            settings.manifest_url = value;
            have_url = true;
        } else if (arg == "--download-prefix") {
            settings.download_prefix = value;
            have_prefix = true;
        } else if (arg == "--signer") {
            settings.signer_parts.push_back(value);
        } else if (arg == "--checker") {
            settings.checker_program = path_from_utf8(value);
            have_checker = true;
        } else if (arg == "--checker-arg") {
            settings.checker_args.push_back(value);
        } else if (arg == "--ca-file") {
            ca_file = path_from_utf8(value);
        } else if (arg == "--installer-timeout") {
            int seconds = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (ec != std::errc() || end != value.data() + value.size() || seconds <= 0) {
                return usage("bad --installer-timeout " + value);
            }
            settings.installer_timeout = std::chrono::seconds(seconds);
        } else {
            return usage("unknown option " + std::string(arg));
        }
    }
    if (!install_dir || !have_url || !have_prefix || !have_checker) return usage("a required option is missing");
    if (settings.signer_parts.size() != 3) return usage("--signer is given three times");
    if (ca_file) zelm::platform::http::set_trusted_ca_file_for_tests(*ca_file);

    // The run counts as a start by the service manager, with the stand-in's lock in the
    // update folder of the folder installed into.
    zelm::platform::ServiceHost host({"--service"},
                                     *install_dir / "update" / std::string(zelm::updater::INSTANCE_LOCK_FILE));
    const zelm::updater::ServiceRun run{install_dir, [&]() -> zelm::Result<zelm::updater::RunSettings> { return settings; }};
    return zelm::updater::updater_main(host, run);
}
