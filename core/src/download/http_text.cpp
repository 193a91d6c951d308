/*
 * Fetches a small document in one request and returns its text or an error naming the address. The
 * manifest fetch builds its address from the downloader's base URL, goes through that same text
 * fetch and hands the result to the parser.
 */
#include "download/http_text.h"

#include "platform/clock.h"
#include "platform/http.h"
#include "util/utf8.h"

namespace zelm {

Fallible<std::string> http_get_text(const Downloader& downloader, std::string_view url) {
    namespace http = platform::http;
    http::Request request;
    request.url = std::string(url);
    const auto timeout = timeout_of(downloader.settings);
    request.timeouts = http::Timeouts{timeout, timeout, timeout};
    request.max_body_bytes = MAX_TEXT_BYTES;
    auto reply = http::send(request);
    if (!reply) {
        const bool body_failed = reply.error().kind == http::FailureKind::Body;
        return fail_with(std::string(body_failed ? "读取响应内容失败 " : "HTTP 请求失败 ") + request.url + ": " +
                         reply.error().text);
    }
    if (!is_content_status(reply->status)) {
        return fail_with("HTTP 请求失败 " + request.url + ": HTTP 状态 " + std::to_string(reply->status) + "，没有内容");
    }
    return utf8::to_valid_by_sequence(reply->body);
}

Fallible<AppUpdateManifest> fetch_app_update_manifest(const Downloader& downloader) {
    const std::int64_t ns = platform::unix_now_ns();
    // A clock at or before 1970 gives 0, so the query never carries a minus sign.
    const std::int64_t secs = ns > 0 ? ns / 1'000'000'000 : 0;
    const std::string url = downloader.settings.base_url + "/releases/manifest.json?t=" + std::to_string(secs);
    auto text = http_get_text(downloader, url);
    // Passed on unchanged, so the text still tells a failed request from a failed body.
    if (!text) return std::unexpected(std::move(text.error()));
    return parse_app_update_manifest(*text);
}

}  // namespace zelm
