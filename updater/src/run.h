#pragma once
// One update run: the release manifest read and checked, a newer installer downloaded into
// update/, its checksum and signature checked through the very file it will be started
// from, then run silently into the program folder with a time limit, every phase reported
// through the status file. The service entry runs it once per start.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/http.h"
#include "update_context.h"
#include "util/result.h"

namespace zelm::updater {

inline constexpr std::string_view INSTALLER_FILE = "ZelmIME-Setup.exe";
inline constexpr std::string_view INSTALLER_TEMP_FOLDER = "tmp";

// What a run works with. The production values are compiled in (production_settings());
// only zelm-update-run and the tests set others.
struct RunSettings {
    std::string manifest_url;                 // "?t=<now>" is added to it
    std::string download_prefix;              // every installer address starts with it
    std::vector<std::string> signer_parts;    // each one of the signer subject's parts
    std::filesystem::path checker_program;    // prints "STATUS|VERSION|SUBJECT" for ZELM_SETUP
    std::vector<std::string> checker_args;
    platform::http::Timeouts manifest_timeouts{std::chrono::seconds(30), std::chrono::seconds(60),
                                               std::chrono::seconds(60)};
    platform::http::Timeouts download_timeouts{std::chrono::seconds(30), std::chrono::seconds(1800),
                                               std::chrono::seconds(1800)};
    int max_redirects = 4;                             // a fifth redirect fails the request
    std::uint64_t max_manifest_bytes = 10'485'760;     // one byte more fails
    std::chrono::milliseconds progress_interval{500};  // least time between progress records
    std::chrono::milliseconds installer_timeout{600'000};
    std::chrono::milliseconds installer_poll{500};
};

// The compiled-in settings: the update server's manifest, the maker's download prefix and
// signer, and the platform's signature checker. An error when the checker cannot be found.
Result<RunSettings> production_settings();

// Runs one update in `ctx` (its version set on the way); success after "uptodate" or
// "done", else the run's failure text, which the caller writes as the "failed" record.
// From the download on, no installer file and no temporary folder are left behind.
Result<void> run_update(UpdateContext& ctx, const RunSettings& settings);

}  // namespace zelm::updater
