#pragma once
// One file fetched into a local path: streamed into "<dest>.part" beside it, checked
// (declared length, byte limit, optional SHA-256) and only then renamed over `dest`. A
// failed or cancelled download leaves no ".part" file and the destination as it was.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "download/downloader.h"
#include "util/error.h"

namespace zelm {

// The limit of a download whose size nobody announced.
inline constexpr std::uint64_t DEFAULT_MAX_DOWNLOAD_BYTES = 256ULL * 1024 * 1024;
// What a catalogue's `size` may be off by before a download of that entry is refused.
inline constexpr std::uint64_t DOWNLOAD_SIZE_MARGIN = 1024ULL * 1024;

// The limit of a download whose catalogue entry announced `size` bytes.
std::uint64_t download_limit_for_size(std::uint64_t size);

struct DownloadOutcome {
    std::filesystem::path path;
    std::uint64_t bytes = 0;         // body bytes written, the saved file's size
    bool checksum_verified = false;  // a checksum was passed (and matched)
};

// GET `url` into `dest`. The downloader's time-out is the connection time-out and the
// longest wait for the next bytes; the whole transfer has none. Progress goes to
// `downloader.progress`, whose `cancelled` flag (cleared at the start) stops the transfer
// before its next piece is written. `expected_checksum` is a SHA-256 digest in hexadecimal,
// optionally behind "sha256:"; none skips the test. A body (declared or received) beyond
// `max_bytes` fails with "文件过大". `status` ends Completed, Cancelled, or Failed on every
// other failure. Errors carry the texts below with the lower failure as their cause:
// "HTTP 请求失败" (no reply, a status that is not a 2xx with content), "创建目录失败",
// "创建文件失败", "下载已取消", "读取数据失败", "写入文件失败",
// "下载不完整：声明 {} 字节，实收 {} 字节", "校验和不匹配：期望 {}，实际 {}", "保存文件失败".
Fallible<DownloadOutcome> download_file(Downloader& downloader, std::string_view url, const std::filesystem::path& dest,
                                        std::optional<std::string_view> expected_checksum,
                                        std::uint64_t max_bytes = DEFAULT_MAX_DOWNLOAD_BYTES);

// The declared length of a Content-Length value: decimal digits, one leading "+" allowed;
// anything else (empty, a lone sign, "-", another character, past 2^64-1) reads as 0.
std::uint64_t parse_content_length(std::string_view value);

// The expected checksum as compared: white space trimmed from both ends, then a leading
// "sha256:" (lower case only) removed.
std::string_view comparable_checksum(std::string_view expected);

// `expected` (as comparable_checksum gives it) against the digest in hexadecimal: the same
// length and the same characters, ASCII letters in either case. An empty one never matches.
bool checksum_matches(std::string_view expected, std::string_view actual_hex);

}  // namespace zelm
