/*
 * Builds the download settings and the client, and turns settings and replies into what a request
 * needs: a bounded time-out and a verdict on the status.
 */
#include "download/downloader.h"

#include <algorithm>

#include "sync/server_address.h"

namespace zelm {

DownloadSettings default_download_settings() { return DownloadSettings{update_base_url(), 30}; }

Downloader new_downloader(DownloadSettings settings) {
    return Downloader{std::move(settings), std::make_shared<DownloadProgress>(), DownloadStatus::Idle};
}

std::chrono::milliseconds timeout_of(const DownloadSettings& settings) {
    // 2,073,600 seconds are 2,073,600,000 ms, within a signed 32-bit count (2,147,483,647); 25
    // days would exceed it.
    constexpr std::uint64_t most_secs = 24ULL * 24 * 3600;
    return std::chrono::seconds(std::clamp<std::uint64_t>(settings.timeout_secs, 1, most_secs));
}

bool is_content_status(int status) { return status >= 200 && status <= 299 && status != 204 && status != 205 && status != 206; }

}  // namespace zelm
