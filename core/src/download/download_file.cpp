#include "download/download_file.h"

#include <limits>
#include <utility>

#include "platform/files.h"
#include "platform/http.h"
#include "platform/sha256.h"
#include "util/text.h"

namespace zelm {
namespace {

namespace http = platform::http;

std::string incomplete_text(std::uint64_t declared, std::uint64_t received) {
    return "下载不完整：声明 " + std::to_string(declared) + " 字节，实收 " + std::to_string(received) + " 字节";
}

std::string too_large_cause(std::uint64_t bytes, std::uint64_t max_bytes, bool declared) {
    return std::string(declared ? "声明 " : "已超过 ") + std::to_string(bytes) + " 字节，上限 " +
           std::to_string(max_bytes) + " 字节";
}

// One transfer's state between the HTTP client's callbacks and the end of the call.
struct Transfer {
    std::filesystem::path dest;
    std::filesystem::path part;
    std::uint64_t max_bytes = 0;
    DownloadProgress* progress = nullptr;

    std::optional<platform::OutputFile> file;
    platform::Sha256 digest;
    std::uint64_t declared = 0;
    std::uint64_t received = 0;
    std::optional<Error> error;  // why the callbacks stopped the transfer
    bool cancelled = false;

    bool stop(std::string text, std::string cause = {}) {
        error = Error{std::move(text), std::move(cause)};
        return false;
    }

    bool cancel_requested() {
        if (!progress->cancelled.load()) return false;
        cancelled = true;
        return true;
    }

    Result<void> open_part() {
        auto created = platform::OutputFile::create(part);
        if (!created) return fail(created.error());
        file.emplace(std::move(*created));
        return {};
    }

    bool on_head(const http::ResponseHead& head, std::string_view url) {
        if (!is_content_status(head.status)) {
            return stop("HTTP 请求失败", "HTTP 状态 " + std::to_string(head.status) + "，没有内容（GET " + std::string(url) + "）");
        }
        declared = parse_content_length(head.header("Content-Length").value_or(""));
        progress->total.store(declared);
        if (declared > max_bytes) return stop("文件过大", too_large_cause(declared, max_bytes, true));
        if (dest.has_parent_path()) {
            if (auto made = platform::create_folders(dest.parent_path()); !made) return stop("创建目录失败", made.error());
        }
        if (auto opened = open_part(); !opened) return stop("创建文件失败", opened.error());
        // The first look at the flag, before anything of the body is taken.
        return !cancel_requested();
    }

    bool on_body(std::string_view bytes) {
        if (cancel_requested()) return false;
        if (bytes.size() > max_bytes - received) {
            return stop("文件过大", too_large_cause(received + bytes.size(), max_bytes, false));
        }
        if (auto written = file->write(bytes); !written) return stop("写入文件失败", written.error());
        digest.update(bytes);
        received += bytes.size();
        progress->downloaded.fetch_add(bytes.size());
        return true;
    }

    // Closes and deletes the temporary file, or one an earlier run left behind; a failure
    // to delete leaves nothing to do. Anything but a file of that name is not ours to touch.
    void discard() {
        file.reset();
        if (platform::is_regular_file(part)) (void)platform::remove_all(part);
    }
};

}  // namespace

std::uint64_t download_limit_for_size(std::uint64_t size) {
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    return size > most - DOWNLOAD_SIZE_MARGIN ? most : size + DOWNLOAD_SIZE_MARGIN;
}

std::uint64_t parse_content_length(std::string_view value) {
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty()) return 0;
    std::uint64_t n = 0;
    for (char c : value) {
        if (!is_ascii_digit(c)) return 0;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return 0;
        n = n * 10 + digit;
    }
    return n;
}

std::string_view comparable_checksum(std::string_view expected) {
    std::string_view s = trim(expected);
    if (s.starts_with("sha256:")) s.remove_prefix(7);
    return s;
}

bool checksum_matches(std::string_view expected, std::string_view actual_hex) {
    return !expected.empty() && ascii_iequals(expected, actual_hex);
}

Fallible<DownloadOutcome> download_file(Downloader& downloader, std::string_view url, const std::filesystem::path& dest,
                                        std::optional<std::string_view> expected_checksum, std::uint64_t max_bytes) {
    DownloadProgress& progress = *downloader.progress;
    downloader.status = DownloadStatus::Downloading;
    progress.downloaded.store(0);
    progress.total.store(0);
    progress.cancelled.store(false);  // a cancel meant for an earlier download

    Transfer t;
    t.dest = dest;
    t.part = dest;
    t.part += ".part";
    t.max_bytes = max_bytes;
    t.progress = &progress;

    const auto failed = [&](Error error) {
        t.discard();
        downloader.status = DownloadStatus::Failed;
        return std::unexpected(std::move(error));
    };
    const auto cancelled = [&] {
        t.discard();
        downloader.status = DownloadStatus::Cancelled;
        return fail_with("下载已取消");
    };

    http::Request request;
    request.url = std::string(url);
    const auto timeout = timeout_of(downloader.settings);
    // A large file may take long on a slow line: only a silence ends it, never the total time.
    request.timeouts = http::Timeouts{timeout, timeout, std::chrono::milliseconds::zero()};
    // The limit is this call's own, so that passing it says "文件过大" rather than a read failure.
    request.max_body_bytes = std::numeric_limits<std::uint64_t>::max();
    request.max_redirects = http::DEFAULT_MAX_REDIRECTS;
    request.cancel = &progress.cancelled;

    auto head = http::send_streaming(
        request, [&](const http::ResponseHead& h) { return t.on_head(h, request.url); },
        [&](std::string_view bytes) { return t.on_body(bytes); });
    if (!head) {
        if (t.error) return failed(std::move(*t.error));
        const http::Failure& f = head.error();
        if (t.cancelled || f.kind == http::FailureKind::Cancelled) return cancelled();
        if (f.kind == http::FailureKind::Body) {
            // The server closed before its own declared length: say how much was missing.
            if (f.cut_short && t.declared != 0 && t.received != t.declared) {
                return failed(Error{incomplete_text(t.declared, t.received), {}});
            }
            return failed(Error{"读取数据失败", f.text});
        }
        return failed(Error{"HTTP 请求失败", f.text});
    }
    if (!t.file) {
        // A reply whose head never reached the callback cannot have a body either.
        if (auto opened = t.open_part(); !opened) return failed(Error{"创建文件失败", opened.error()});
    }
    if (auto finished = t.file->finish(); !finished) return failed(Error{"写入文件失败", finished.error()});
    t.file.reset();

    if (t.declared != 0 && t.declared != t.received) return failed(Error{incomplete_text(t.declared, t.received), {}});

    if (expected_checksum) {
        const std::string_view expected = comparable_checksum(*expected_checksum);
        const std::string actual = t.digest.finish_hex();
        if (!checksum_matches(expected, actual)) {
            return failed(Error{"校验和不匹配：期望 " + std::string(expected) + "，实际 " + actual, {}});
        }
    }

    if (auto renamed = platform::rename_replace(t.part, dest); !renamed) return failed(Error{"保存文件失败", renamed.error()});
    downloader.status = DownloadStatus::Completed;
    return DownloadOutcome{dest, t.received, expected_checksum.has_value()};
}

}  // namespace zelm
