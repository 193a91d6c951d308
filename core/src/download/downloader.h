#pragma once
// The download client's settings, its shared progress and the client itself. One
// Downloader runs one request at a time on the thread that owns it; its progress is
// shared with any thread that wants to watch the transfer or stop it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace zelm {

struct DownloadSettings {
    std::string base_url;           // the update server, without a trailing "/"
    std::uint64_t timeout_secs = 30;

    bool operator==(const DownloadSettings&) const = default;
};

// Plain atomics, no lock: a progress display reads them, a cancel button sets the flag.
struct DownloadProgress {
    std::atomic<std::uint64_t> downloaded{0};  // body bytes received and written so far
    std::atomic<std::uint64_t> total{0};       // the declared length; 0 when none
    std::atomic<bool> cancelled{false};
};

enum class DownloadStatus : std::uint8_t { Idle = 0, Downloading = 1, Completed = 2, Cancelled = 3, Failed = 4 };

struct Downloader {
    DownloadSettings settings;
    std::shared_ptr<DownloadProgress> progress;
    DownloadStatus status = DownloadStatus::Idle;
};

// The update server's address (the build setting ZELM_UPDATE_BASE_URL, which the
// environment may point at this machine) and 30 seconds.
DownloadSettings default_download_settings();

// A downloader that owns `settings`, with a fresh progress record and the status Idle.
Downloader new_downloader(DownloadSettings settings);

// `timeout_secs` as the HTTP client's unit; 0 counts as 1 second, and a wait longer than
// 24 days as 24 days (beyond that the systems' timers overflow).
std::chrono::milliseconds timeout_of(const DownloadSettings& settings);

// Whether a reply with this status carries the document asked for: a 2xx other than 204
// and 205 (no content) and 206 (a part only, as no range was asked for).
bool is_content_status(int status);

}  // namespace zelm
