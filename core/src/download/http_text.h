#pragma once
// Small documents from the update server read whole as text, and the release manifest
// fetched with them.
#include <string>
#include <string_view>

#include "download/downloader.h"
#include "sync/release_manifest.h"
#include "util/error.h"

namespace zelm {

inline constexpr std::uint64_t MAX_TEXT_BYTES = 10ULL * 1024 * 1024;

// GET `url` with one time-out of `timeout_secs` for the whole request; the downloader's
// progress is not touched. Only a 2xx reply with content succeeds; its body (at most
// MAX_TEXT_BYTES once decoded, the transfer ending as soon as that is passed) is decoded
// as UTF-8 with each ill-formed sequence read as U+FFFD. Failures:
// "HTTP 请求失败 {url}: {why}" when no such reply came, "读取响应内容失败 {url}: {why}"
// when its body failed or was too large.
Fallible<std::string> http_get_text(const Downloader& downloader, std::string_view url);

// The release manifest at the update server's "/releases/manifest.json?t=" followed by
// the Unix seconds now (so the address changes every second and no cache answers). A
// failed fetch fails as above, an unreadable manifest with "解析应用更新清单失败".
Fallible<AppUpdateManifest> fetch_app_update_manifest(const Downloader& downloader);

}  // namespace zelm
