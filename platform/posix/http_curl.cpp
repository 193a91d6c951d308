// The HTTP client on libcurl. Redirects are followed here rather than by libcurl, so
// that every hop is checked against the address rule and the origin before anything is
// sent to it; the parsed address handle itself is handed to libcurl, so the host that was
// checked is the host that is contacted.
//
// The body's end is found here too: libcurl is told to ignore Content-Length (it would take
// "12a" for 12 and stop there as if the body were whole, and fail "-120" outright) and
// hands over the bytes as they come; this code reads the header itself, stops at the
// declared length, reads a reply without a usable one to the connection's end, and reports
// a body that ended before its declared length as cut short. gzip is decoded here as well,
// so that the length counts the bytes on the wire.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/clock.h"
#include "platform/http.h"
#include "../common/http_body.h"
#include "../common/http_shared.h"

namespace zelm::platform::http {
namespace {

using shared::ascii_lower;
using shared::duration_text;
using shared::is_redirect;
using shared::refused_text;
using shared::without_query;
using shared::trim;
using shared::with_query;

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::mutex ca_mutex;
std::optional<std::filesystem::path> ca_override;

std::optional<std::filesystem::path> trusted_ca_file() {
    std::lock_guard lock(ca_mutex);
    return ca_override;
}

struct CurluDeleter {
    void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
using CurluPtr = std::unique_ptr<CURLU, CurluDeleter>;

struct CurlDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

std::optional<std::string> url_part(CURLU* h, CURLUPart part, unsigned flags = 0) {
    char* out = nullptr;
    if (curl_url_get(h, part, &out, flags) != CURLUE_OK || out == nullptr) return std::nullopt;
    std::string s(out);
    curl_free(out);
    return s;
}

// An address as libcurl parsed it, with the parts the rules look at.
struct Address {
    CurluPtr handle;
    std::string text;
    std::string scheme;
    std::string host;  // lower case; an IPv6 host in brackets
    std::string port;  // the default port filled in
};

// Parses `url`, relative to `base` when one is given.
std::optional<Address> parse_address(const std::string& url, CURLU* base = nullptr) {
    CurluPtr h(base ? curl_url_dup(base) : curl_url());
    if (!h) return std::nullopt;
    if (curl_url_set(h.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto text = url_part(h.get(), CURLUPART_URL);
    auto scheme = url_part(h.get(), CURLUPART_SCHEME);
    auto host = url_part(h.get(), CURLUPART_HOST);
    auto port = url_part(h.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!text || !scheme || !host || !port) return std::nullopt;
    return Address{std::move(h), std::move(*text), ascii_lower(*scheme), ascii_lower(*host), std::move(*port)};
}

bool host_is_loopback(const std::string& host) {
    if (host == "localhost") return true;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        in6_addr a6{};
        const std::string inner = host.substr(1, host.size() - 2);
        return inet_pton(AF_INET6, inner.c_str(), &a6) == 1 && std::memcmp(&a6, &in6addr_loopback, sizeof a6) == 0;
    }
    in_addr a4{};
    if (inet_pton(AF_INET, host.c_str(), &a4) != 1) return false;
    return (ntohl(a4.s_addr) >> 24) == 127;
}

bool allowed(const Address& a) { return a.scheme == "https" || (a.scheme == "http" && host_is_loopback(a.host)); }

// One request to one address, without following redirects.
class Transfer {
public:
    enum class Stop { None, Complete, Redirect, Status, TooLarge, SinkStopped, Cancelled, NoProgress, Undecodable };

    Transfer(const Request& request, const std::function<bool(const ResponseHead&)>* on_head,
             const std::function<bool(std::string_view)>* on_body, std::string* body, bool other_origin)
        : request_(request), on_head_(on_head), on_body_(on_body), body_(body), other_origin_(other_origin) {}

    // Runs the transfer; the outcome is read from the accessors.
    CURLcode run(CURL* curl, const Address& address, Method method, const std::string& post_body) {
        curl_ = curl;
        head_.url = address.text;
        char errbuf[CURL_ERROR_SIZE] = {};
        errbuf_ = errbuf;

        curl_easy_setopt(curl, CURLOPT_CURLU, address.handle.get());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_PROXY, "");  // never a proxy from the environment
        // The body comes as it was sent; its length and its gzip are this code's business.
        curl_easy_setopt(curl, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
        curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "Zelm");
        curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request_.timeouts.connect.count()));
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request_.timeouts.overall.count()));
        if (auto ca = trusted_ca_file()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca->c_str());

        std::unique_ptr<curl_slist, SlistDeleter> headers;
        auto add_header = [&](const std::string& line) {
            curl_slist* next = curl_slist_append(headers.get(), line.c_str());
            if (next) {
                (void)headers.release();
                headers.reset(next);
            }
        };
        for (const auto& h : request_.headers) {
            // The request's credentials are for the origin it was made to, not a mirror.
            if (other_origin_ && shared::is_credential_header(h.name)) continue;
            add_header(h.name + ": " + h.value);
        }
        add_header("Accept-Encoding: gzip");
        add_header("Expect:");  // no 100-continue round trip before a larger body
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

        if (method == Method::Post) {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post_body.data());
        } else {
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        }

        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Transfer::header_cb);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::write_cb);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::progress_cb);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);

        last_move_ = monotonic_now();
        CURLcode rc = curl_easy_perform(curl);
        detail_ = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
        errbuf_ = nullptr;
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
        return rc;
    }

    Stop stop() const { return stop_; }
    bool head_complete() const { return head_complete_; }
    // The body as far as it came, against what the head declared and what gzip needs.
    std::optional<std::uint64_t> declared() const { return declared_; }
    std::uint64_t wire_bytes() const { return wire_; }
    // A reply without a single byte of body (a 204) has no gzip stream to finish.
    bool gzip_unfinished() const { return gzip_ && wire_ > 0 && !gzip_->ended(); }
    const std::string& detail() const { return detail_; }
    const std::string& location() const { return location_; }
    ResponseHead take_head() { return std::move(head_); }
    int status() const { return head_.status; }

private:
    static size_t header_cb(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        const size_t n = size * count;
        return self->on_header_line(std::string_view(data, n)) ? n : 0;
    }

    static size_t write_cb(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        const size_t n = size * count;
        return self->on_body_bytes(std::string_view(data, n)) ? n : 0;
    }

    static int progress_cb(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
        return static_cast<Transfer*>(user)->on_progress(dlnow + ulnow) ? 0 : 1;
    }

    bool on_header_line(std::string_view line) {
        if (line.starts_with("HTTP/")) {
            // A new head: an interim 1xx head before it is forgotten.
            head_.headers.clear();
            return true;
        }
        if (trim(line).empty()) return on_head_end();
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return true;
        head_.headers.push_back(Header{std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
        return true;
    }

    bool on_head_end() {
        long code = 0;
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 100 && code < 200) return true;  // the real head follows
        head_.status = static_cast<int>(code);
        head_complete_ = true;
        if (code < 200 || code > 299) {
            auto location = head_.header("Location");
            if (is_redirect(head_.status) && location && !location->empty()) {
                location_ = std::string(*location);
                stop_ = Stop::Redirect;
            } else {
                stop_ = Stop::Status;
            }
            return false;  // the body of a redirect or a failure is never read
        }
        const bool gzip = shared::gzip_encoded(head_);
        declared_ = shared::framing_length(head_);
        if (gzip) {
            // Decoded here; the declared length counts the encoded bytes, which the caller
            // never sees.
            std::erase_if(head_.headers, [](const Header& h) { return ascii_lower(h.name) == "content-length"; });
            gzip_.emplace();
        } else if (declared_ && *declared_ > request_.max_body_bytes) {
            stop_ = Stop::TooLarge;
            return false;
        }
        if (on_head_ && *on_head_ && !(*on_head_)(head_)) {
            stop_ = Stop::SinkStopped;
            return false;
        }
        if (declared_ && *declared_ == 0) {
            // Nothing follows: the transfer ends here rather than wait for the server to
            // close a connection it may keep.
            stop_ = Stop::Complete;
            return false;
        }
        return true;
    }

    bool on_body_bytes(std::string_view bytes) {
        if (stop_ != Stop::None) return false;
        if (declared_) {
            // Bytes past the declared length are not this body's.
            bytes = bytes.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), *declared_ - wire_)));
        }
        wire_ += bytes.size();
        const bool taken = gzip_ ? gzip_->feed(bytes, [this](std::string_view piece) { return deliver(piece); })
                                 : deliver(bytes);
        if (!taken) {
            if (stop_ == Stop::None) stop_ = Stop::Undecodable;
            return false;
        }
        if (declared_ && wire_ == *declared_) {
            stop_ = Stop::Complete;
            return false;
        }
        return true;
    }

    // One piece of the decoded body.
    bool deliver(std::string_view bytes) {
        received_ += bytes.size();
        if (received_ > request_.max_body_bytes) {
            stop_ = Stop::TooLarge;
            return false;
        }
        if (on_body_ && *on_body_) {
            if (!(*on_body_)(bytes)) {
                stop_ = Stop::SinkStopped;
                return false;
            }
        } else if (body_) {
            body_->append(bytes);
        }
        return true;
    }

    bool on_progress(curl_off_t moved) {
        if (request_.cancel && request_.cancel->load(std::memory_order_relaxed)) {
            stop_ = Stop::Cancelled;
            return false;
        }
        const auto now = monotonic_now();
        if (moved != last_moved_) {
            last_moved_ = moved;
            last_move_ = now;
            return true;
        }
        if (now - last_move_ > request_.timeouts.no_progress) {
            stop_ = Stop::NoProgress;
            return false;
        }
        return true;
    }

    const Request& request_;
    const std::function<bool(const ResponseHead&)>* on_head_;
    const std::function<bool(std::string_view)>* on_body_;
    std::string* body_;
    bool other_origin_;
    CURL* curl_ = nullptr;
    char* errbuf_ = nullptr;
    ResponseHead head_;
    bool head_complete_ = false;
    Stop stop_ = Stop::None;
    std::string location_;
    std::string detail_;
    std::uint64_t received_ = 0;  // decoded bytes
    std::uint64_t wire_ = 0;      // bytes as they came, after the chunks were joined
    std::optional<std::uint64_t> declared_;
    std::optional<shared::GzipDecoder> gzip_;
    curl_off_t last_moved_ = -1;
    MonotonicClock::time_point last_move_{};
};

const char* method_name(Method m) { return m == Method::Post ? "POST" : "GET"; }

}  // namespace

// The system's own step of send and send_streaming (written once in common/).
namespace shared {

HttpResult<ResponseHead> perform(const Request& request, const std::function<bool(const ResponseHead&)>* on_head,
                                 const std::function<bool(std::string_view)>* on_body, std::string* body) {
    init_curl_once();
    const std::string first_url = with_query(request);
    auto address = parse_address(first_url);
    const auto refuse_first = [&](std::string text) {
        Failure f{FailureKind::Transport, 0, std::move(text)};
        f.url = first_url;
        return std::unexpected(std::move(f));
    };
    if (!address) return refuse_first("无法解析的地址：" + std::string(without_query(first_url)));
    if (!allowed(*address)) return refuse_first(refused_text(first_url));
    // A header that would break its line is never sent; the address is named without its
    // query, which may carry what the log must not.
    if (auto refused = refused_header(request)) return refuse_first(*refused + "：" + std::string(without_query(first_url)));

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return refuse_first("无法建立 HTTP 请求");

    Method method = request.method;
    std::string post_body = request.body;
    bool other_origin = false;
    for (int redirects = 0;; ++redirects) {
        if (body) body->clear();
        curl_easy_reset(curl.get());
        Transfer transfer(request, on_head, on_body, body, other_origin);
        const CURLcode rc = transfer.run(curl.get(), *address, method, post_body);
        const std::string where = std::string(method_name(method)) + " " + std::string(without_query(address->text));
        const auto failure = [&](FailureKind kind, std::string text) {
            Failure f{kind, kind == FailureKind::Status ? transfer.status() : 0, std::move(text) + "（" + where + "）"};
            f.url = address->text;
            f.redirects = redirects;
            return std::unexpected(std::move(f));
        };
        const FailureKind broken = transfer.head_complete() ? FailureKind::Body : FailureKind::Transport;
        switch (transfer.stop()) {
            case Transfer::Stop::None:
                break;
            case Transfer::Stop::Complete:
                if (transfer.gzip_unfinished()) return failure(FailureKind::Body, "HTTP 请求失败：gzip 内容不完整");
                return transfer.take_head();
            case Transfer::Stop::Undecodable:
                return failure(FailureKind::Body, "HTTP 请求失败：无法解开 gzip 内容");
            case Transfer::Stop::Status:
                return failure(FailureKind::Status, "HTTP 状态 " + std::to_string(transfer.status()));
            case Transfer::Stop::TooLarge:
                return failure(FailureKind::Body, "响应内容超过 " + std::to_string(request.max_body_bytes) + " 字节");
            case Transfer::Stop::SinkStopped:
            case Transfer::Stop::Cancelled:
                return failure(FailureKind::Cancelled, "请求已取消");
            case Transfer::Stop::NoProgress:
                return failure(broken, duration_text(request.timeouts.no_progress) + "内没有收到数据");
            case Transfer::Stop::Redirect: {
                const int status = transfer.status();
                if (redirects >= request.max_redirects) {
                    return failure(FailureKind::Status, "HTTP 状态 " + std::to_string(status) + "：重定向超过 " +
                                                            std::to_string(request.max_redirects) + " 次");
                }
                auto next = parse_address(transfer.location(), address->handle.get());
                const auto origin = [](const Address& a) { return shared::Origin{a.scheme, a.host, a.port}; };
                const auto verdict =
                    shared::judge_redirect(origin(*address), next ? std::optional(origin(*next)) : std::nullopt,
                                           next && allowed(*next), request.allow_cross_origin_redirects);
                if (shared::refused(verdict)) {
                    return failure(FailureKind::Status, shared::refused_redirect_text(verdict, status, transfer.location()));
                }
                if (verdict == shared::RedirectVerdict::FollowToOther) other_origin = true;
                address = std::move(next);
                if (status == 303) {
                    method = Method::Get;
                    post_body.clear();
                }
                continue;
            }
        }
        if (rc == CURLE_OPERATION_TIMEDOUT) return failure(broken, "请求超时：" + transfer.detail());
        if (rc != CURLE_OK) {
            auto failed = failure(broken, "HTTP 请求失败：" + transfer.detail());
            failed.error().cut_short = broken == FailureKind::Body && rc == CURLE_PARTIAL_FILE;
            return failed;
        }
        if (!transfer.head_complete()) return failure(FailureKind::Transport, "没有收到完整的回复头");
        if (const auto declared = transfer.declared(); declared && transfer.wire_bytes() < *declared) {
            // The connection ended before the declared length: never a whole body.
            auto failed = failure(FailureKind::Body, "HTTP 请求失败：内容不完整，少了 " +
                                                         std::to_string(*declared - transfer.wire_bytes()) + " 字节");
            failed.error().cut_short = true;
            return failed;
        }
        if (transfer.gzip_unfinished()) return failure(FailureKind::Body, "HTTP 请求失败：gzip 内容不完整");
        return transfer.take_head();
    }
}

}  // namespace shared

Result<void> check_address(std::string_view url) {
    init_curl_once();
    auto address = parse_address(std::string(url));
    if (!address) return fail("无法解析的地址：" + std::string(without_query(url)));
    if (!allowed(*address)) return fail(refused_text(url));
    return {};
}

bool is_loopback_address(std::string_view url) {
    init_curl_once();
    auto address = parse_address(std::string(url));
    return address && (address->scheme == "http" || address->scheme == "https") && host_is_loopback(address->host);
}

void set_trusted_ca_file_for_tests(std::optional<std::filesystem::path> ca_file) {
    std::lock_guard lock(ca_mutex);
    ca_override = std::move(ca_file);
}

}  // namespace zelm::platform::http
