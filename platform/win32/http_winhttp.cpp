// The HTTP client on WinHTTP, in its blocking form, one session per request. Redirects are
// followed here rather than by WinHTTP, so that every hop is checked against the address
// rule and the origin before anything is sent to it. gzip bodies are decoded here with zlib,
// so the body limit counts decoded bytes exactly as on Linux.
//
// Time-outs: the connect time-out bounds name resolution and the connection; every wait
// for bytes (sending, the reply's head, each piece of the body) is bounded by the shorter
// of the no-progress time-out and what is left of the whole request's time. A cancel flag
// is watched by a second thread, which closes the request handle: that ends a call that
// is waiting.
#include <winsock2.h>  // before windows.h, which would bring the old winsock otherwise
#include <ws2tcpip.h>
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/clock.h"
#include "platform/http.h"
#include "../common/http_body.h"
#include "../common/http_shared.h"
#include "wide.h"

namespace zelm::platform::http {
namespace {

using shared::ascii_lower;
using shared::duration_text;
using shared::is_redirect;
using shared::refused_text;
using shared::without_query;
using shared::trim;
using shared::with_query;

#ifndef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3
#define WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3 0x00002000
#endif

struct InternetHandle {
    HINTERNET h = nullptr;
    InternetHandle() = default;
    explicit InternetHandle(HINTERNET handle) : h(handle) {}
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    ~InternetHandle() {
        if (h != nullptr) ::WinHttpCloseHandle(h);
    }
};

// An address as the system's URL parser splits it, with the parts the rules look at.
struct Address {
    std::string text;
    std::string scheme;  // lower case
    std::string host;    // lower case; an IPv6 host in brackets
    std::wstring host_wide;
    INTERNET_PORT port = 0;  // the default port filled in
    std::wstring path;       // path and query, "/" at least
};

std::optional<Address> parse_address(std::string_view url) {
    const std::wstring wide = win32::to_wide(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) return std::nullopt;
    if (parts.lpszHostName == nullptr || parts.dwHostNameLength == 0) return std::nullopt;
    Address a;
    a.text = std::string(url);
    a.scheme = ascii_lower(win32::to_utf8(std::wstring_view(parts.lpszScheme, parts.dwSchemeLength)));
    a.host_wide.assign(parts.lpszHostName, parts.dwHostNameLength);
    a.host = ascii_lower(win32::to_utf8(a.host_wide));
    if (a.host.find(':') != std::string::npos && a.host.front() != '[') a.host = "[" + a.host + "]";
    a.port = parts.nPort;
    if (parts.lpszUrlPath != nullptr) a.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    if (parts.lpszExtraInfo != nullptr) a.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (a.path.empty() || a.path.front() != L'/') a.path.insert(a.path.begin(), L'/');
    // WinHTTP keeps a fragment in the extra part; it is never sent.
    if (auto hash = a.path.find(L'#'); hash != std::wstring::npos) a.path.resize(hash);
    return a;
}

bool host_is_loopback(std::string host) {
    if (host == "localhost") return true;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    IN6_ADDR a6{};
    if (::inet_pton(AF_INET6, host.c_str(), &a6) == 1) return IN6_IS_ADDR_LOOPBACK(&a6);
    IN_ADDR a4{};
    if (::inet_pton(AF_INET, host.c_str(), &a4) != 1) return false;
    return a4.S_un.S_un_b.s_b1 == 127;
}

bool allowed(const Address& a) { return a.scheme == "https" || (a.scheme == "http" && host_is_loopback(a.host)); }

// `location` read against `base`: absolute, scheme-relative, absolute path or relative path.
std::optional<Address> resolve_location(const std::string& location, const Address& base) {
    const auto colon = location.find(':');
    const auto first_special = location.find_first_of("/?#");
    if (colon != std::string::npos && (first_special == std::string::npos || colon < first_special)) {
        return parse_address(location);
    }
    const std::string origin = base.scheme + "://" + base.host + ":" + std::to_string(base.port);
    if (location.starts_with("//")) return parse_address(base.scheme + ":" + location);
    if (location.starts_with("/")) return parse_address(origin + location);
    std::string path = win32::to_utf8(base.path);
    if (auto cut = path.find_first_of("?#"); cut != std::string::npos) path.resize(cut);
    if (location.starts_with("?")) return parse_address(origin + path + location);
    path.resize(path.rfind('/') + 1);
    return parse_address(origin + path + location);
}

const char* method_name(Method m) { return m == Method::Post ? "POST" : "GET"; }

std::string winhttp_error_text(DWORD code) {
    // WinHTTP's own codes have their texts in winhttp.dll, not in the system's table.
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                         FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                     ::GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<LPWSTR>(&text), 0,
                                     nullptr);
    std::string out;
    if (n > 0 && text != nullptr) out = std::string(trim(win32::to_utf8(std::wstring_view(text, n))));
    if (text != nullptr) ::LocalFree(text);
    if (out.empty()) out = "错误 " + std::to_string(code);
    return out;
}

// Closes the request handle when the cancel flag is set, which ends a call waiting on it.
class CancelWatch {
public:
    CancelWatch(const std::atomic<bool>* flag, std::atomic<HINTERNET>* request) : flag_(flag), request_(request) {
        if (flag_ != nullptr) thread_ = std::thread([this] { watch(); });
    }
    ~CancelWatch() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;

    bool fired() const { return fired_.load(); }

private:
    void watch() {
        std::unique_lock lock(mutex_);
        while (!done_) {
            if (flag_->load(std::memory_order_relaxed)) {
                fired_ = true;
                if (HINTERNET h = request_->exchange(nullptr)) ::WinHttpCloseHandle(h);
                return;
            }
            wake_.wait_for(lock, std::chrono::milliseconds(100));
        }
    }

    const std::atomic<bool>* flag_;
    std::atomic<HINTERNET>* request_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

enum class Outcome { Done, Redirect, Failed };

struct Hop {
    Outcome outcome = Outcome::Failed;
    std::optional<Failure> failure;
    ResponseHead head;
    std::string location;
};

class Transfer {
public:
    Transfer(const Request& request, const std::function<bool(const ResponseHead&)>* on_head,
             const std::function<bool(std::string_view)>* on_body, std::string* body,
             MonotonicClock::time_point deadline, bool other_origin)
        : request_(request),
          on_head_(on_head),
          on_body_(on_body),
          body_(body),
          deadline_(deadline),
          other_origin_(other_origin) {}

    Hop run(const Address& address, Method method, const std::string& post_body) {
        where_ = std::string(method_name(method)) + " " + std::string(without_query(address.text));
        head_.url = address.text;
        if (cancelled()) return fail(FailureKind::Cancelled, "请求已取消");

        InternetHandle session(::WinHttpOpen(L"Zelm", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                             WINHTTP_NO_PROXY_BYPASS, 0));
        if (session.h == nullptr) return system_failure(FailureKind::Transport, "无法建立 HTTP 会话");
        DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
        if (!::WinHttpSetOption(session.h, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) {
            // A system without TLS 1.3 in WinHTTP still takes 1.2 alone.
            protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
            ::WinHttpSetOption(session.h, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
        }
        const int connect_ms = clamp_ms(request_.timeouts.connect);
        const int wait_ms = wait_limit_ms();
        if (wait_ms == 0) return timed_out_overall();
        const int each_wait = wait_ms < 0 ? 0 : wait_ms;
        ::WinHttpSetTimeouts(session.h, connect_ms, connect_ms, each_wait, each_wait);

        InternetHandle connection(::WinHttpConnect(session.h, address.host_wide.c_str(), address.port, 0));
        if (connection.h == nullptr) return system_failure(FailureKind::Transport, "HTTP 请求失败");

        const std::wstring verb = method == Method::Post ? L"POST" : L"GET";
        HINTERNET opened = ::WinHttpOpenRequest(connection.h, verb.c_str(), address.path.c_str(), nullptr,
                                                WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                (address.scheme == "https" ? WINHTTP_FLAG_SECURE : 0) |
                                                    WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY);
        if (opened == nullptr) return system_failure(FailureKind::Transport, "HTTP 请求失败");
        request_handle_.store(opened);
        Hop hop = exchange(method, post_body);
        if (HINTERNET h = request_handle_.exchange(nullptr)) ::WinHttpCloseHandle(h);
        return hop;
    }

private:
    static int clamp_ms(std::chrono::milliseconds d) {
        if (d.count() <= 0) return 0;  // zero: WinHTTP waits without limit
        return d.count() > INT32_MAX ? INT32_MAX : static_cast<int>(d.count());
    }

    bool cancelled() const { return request_.cancel && request_.cancel->load(std::memory_order_relaxed); }

    bool overall_passed() const {
        return deadline_ != MonotonicClock::time_point::max() && monotonic_now() >= deadline_;
    }

    // The longest single wait: the no-progress limit, or less when the request's own time
    // runs out sooner; 0 when it has run out already, -1 when nothing limits it.
    int wait_limit_ms() const {
        int ms = clamp_ms(request_.timeouts.no_progress);
        if (deadline_ == MonotonicClock::time_point::max()) return ms == 0 ? -1 : ms;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - monotonic_now()).count();
        if (left <= 0) return 0;
        if (ms == 0 || left < ms) ms = static_cast<int>(std::min<long long>(left, INT32_MAX));
        return ms;
    }

    void refresh_wait_limit(HINTERNET h) {
        const int limit = wait_limit_ms();
        // Run out already: the next wait ends at once with a time-out. No limit: zero.
        DWORD ms = limit == 0 ? 1 : static_cast<DWORD>(limit < 0 ? 0 : limit);
        ::WinHttpSetOption(h, WINHTTP_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms);
        // The wait for the reply's head has a limit of its own (90 s unless set), which the
        // receive limit above does not shorten: a server that stays silent before its head
        // would otherwise be waited for longer than no byte may take.
        ::WinHttpSetOption(h, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &ms, sizeof ms);
    }

    Hop fail(FailureKind kind, std::string text) {
        Hop hop;
        hop.outcome = Outcome::Failed;
        hop.failure = Failure{kind, kind == FailureKind::Status ? head_.status : 0, std::move(text) + "（" + where_ + "）"};
        return hop;
    }

    Hop timed_out_overall() {
        return fail(head_complete_ ? FailureKind::Body : FailureKind::Transport,
                    "请求超时：超过 " + duration_text(request_.timeouts.overall));
    }

    // A failed WinHTTP call, told apart by what was going on and by the error.
    Hop system_failure(FailureKind broken, const std::string& what) {
        const DWORD err = ::GetLastError();
        if (cancel_fired_ || cancelled()) return fail(FailureKind::Cancelled, "请求已取消");
        // Some WinHTTPs hand up the socket's own time-out code instead of their own.
        if (err == ERROR_WINHTTP_TIMEOUT || err == WSAETIMEDOUT) {
            if (overall_passed()) return timed_out_overall();
            if (!sent_) return fail(broken, "请求超时：" + duration_text(request_.timeouts.connect) + "内没有连上");
            return fail(broken, duration_text(request_.timeouts.no_progress) + "内没有收到数据");
        }
        return fail(broken, what + "：" + winhttp_error_text(err));
    }

    Hop exchange(Method method, const std::string& post_body) {
        CancelWatch watch(request_.cancel, &request_handle_);
        const auto failed = [&](FailureKind broken, const std::string& what) {
            cancel_fired_ = watch.fired();
            return system_failure(broken, what);
        };
        HINTERNET h = request_handle_.load();
        if (h == nullptr) return fail(FailureKind::Cancelled, "请求已取消");

        DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
        ::WinHttpSetOption(h, WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects, sizeof no_redirects);
        std::wstring headers;
        for (const auto& hd : request_.headers) {
            // The request's credentials are for the origin it was made to, not a mirror.
            if (other_origin_ && shared::is_credential_header(hd.name)) continue;
            headers += win32::to_wide(hd.name + ": " + hd.value) + L"\r\n";
        }
        headers += L"Accept-Encoding: gzip\r\n";
        if (!::WinHttpAddRequestHeaders(h, headers.c_str(), static_cast<DWORD>(headers.size()),
                                        WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
            return failed(FailureKind::Transport, "HTTP 请求头无效");
        }

        const bool post = method == Method::Post;
        LPVOID data = post && !post_body.empty() ? const_cast<char*>(post_body.data()) : WINHTTP_NO_REQUEST_DATA;
        const DWORD size = post ? static_cast<DWORD>(post_body.size()) : 0;
        // Set before the send as well: some WinHTTPs take the wait limits when the request
        // goes out, not when the reply is awaited.
        refresh_wait_limit(h);
        if (!::WinHttpSendRequest(h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, data, size, size, 0)) {
            return failed(FailureKind::Transport, "HTTP 请求失败");
        }
        sent_ = true;
        refresh_wait_limit(h);
        if (!::WinHttpReceiveResponse(h, nullptr)) return failed(FailureKind::Transport, "HTTP 请求失败");
        if (!read_head(h)) return failed(FailureKind::Transport, "没有收到完整的回复头");

        head_complete_ = true;
        if (head_.status < 200 || head_.status > 299) {
            auto location = head_.header("Location");
            if (is_redirect(head_.status) && location && !location->empty()) {
                Hop hop;
                hop.outcome = Outcome::Redirect;
                hop.location = std::string(*location);
                hop.head = head_;
                return hop;
            }
            // The body of a failure is never read.
            return fail(FailureKind::Status, "HTTP 状态 " + std::to_string(head_.status));
        }

        const bool gzip = shared::gzip_encoded(head_);
        // In bytes as they come (a gzip body's encoded ones), which is what `wire_bytes` counts.
        const std::optional<std::uint64_t> declared = shared::framing_length(head_);
        if (!declared && head_.header("Content-Length") && !head_.header("Transfer-Encoding") &&
            head_.status != 204 && winhttp_reads_a_length(h)) {
            // A length this client does not accept ("12a") that WinHTTP reads as a number
            // all the same: it would end the body there, and a body cut short would pass
            // for a whole one.
            return fail(FailureKind::Body, "HTTP 请求失败：回复的内容长度无效（Content-Length: " +
                                               std::string(*head_.header("Content-Length")) + "）");
        }
        if (gzip) {
            // The body is decoded here; the declared length counts the encoded bytes.
            std::erase_if(head_.headers, [](const Header& hd) { return ascii_lower(hd.name) == "content-length"; });
        } else if (declared && *declared > request_.max_body_bytes) {
            return fail(FailureKind::Body, "响应内容超过 " + std::to_string(request_.max_body_bytes) + " 字节");
        }
        if (on_head_ && *on_head_ && !(*on_head_)(head_)) return fail(FailureKind::Cancelled, "请求已取消");

        shared::GzipDecoder decoder;
        bool too_large = false;
        bool sink_stopped = false;
        const auto deliver = [&](std::string_view bytes) {
            received_ += bytes.size();
            if (received_ > request_.max_body_bytes) {
                too_large = true;
                return false;
            }
            if (on_body_ && *on_body_) {
                if (!(*on_body_)(bytes)) {
                    sink_stopped = true;
                    return false;
                }
            } else if (body_) {
                body_->append(bytes);
            }
            return true;
        };
        std::uint64_t wire_bytes = 0;
        std::string buffer(65536, '\0');
        for (;;) {
            if (cancelled()) return fail(FailureKind::Cancelled, "请求已取消");
            // A body that came in pieces, each within the wait limit, past the request's own
            // time has taken too long, however near its end it is.
            if (overall_passed()) return timed_out_overall();
            refresh_wait_limit(h);
            // No read asks past the declared length: wine's WinHTTP hands over whatever the
            // server sent beyond it and then waits for more on a kept connection.
            DWORD want = static_cast<DWORD>(buffer.size());
            if (declared) {
                if (wire_bytes >= *declared) break;
                want = static_cast<DWORD>(std::min<std::uint64_t>(want, *declared - wire_bytes));
            }
            // Nor more than has arrived: a read waits until it has all it asked for (wine's
            // WinHTTP does), so a body that trickles in would reach the caller (a download's
            // progress) and the time check above only at its end. The wait for the first
            // bytes has the limit set above; a failure there is the read's failure, and with
            // nothing available the read tells the end.
            DWORD available = 0;
            const bool told = ::WinHttpQueryDataAvailable(h, &available) != FALSE;
            if (told && available > 0) want = std::min(want, available);
            DWORD got = 0;
            if (!told || !::WinHttpReadData(h, buffer.data(), want, &got)) {
                const DWORD err = ::GetLastError();
                Hop hop = failed(FailureKind::Body, "HTTP 请求失败");
                // The connection ended before the declared length had arrived; a time-out
                // (in either of its codes, as system_failure reads them) is not that.
                if (hop.failure && hop.failure->kind == FailureKind::Body && declared && wire_bytes < *declared &&
                    err != ERROR_WINHTTP_TIMEOUT && err != WSAETIMEDOUT) {
                    hop.failure->cut_short = true;
                }
                return hop;
            }
            if (got == 0) break;
            wire_bytes += got;
            const std::string_view piece(buffer.data(), got);
            const bool ok = gzip ? decoder.feed(piece, deliver) : deliver(piece);
            if (!ok) {
                if (too_large) {
                    return fail(FailureKind::Body, "响应内容超过 " + std::to_string(request_.max_body_bytes) + " 字节");
                }
                if (sink_stopped) return fail(FailureKind::Cancelled, "请求已取消");
                return fail(FailureKind::Body, "HTTP 请求失败：无法解开 gzip 内容");
            }
            // The declared length is all there is (checked at the loop's top): wine's WinHTTP
            // fails a further read once the server has closed the connection.
        }
        if (declared && wire_bytes < *declared) {
            Hop hop = fail(FailureKind::Body, "HTTP 请求失败：内容不完整，少了 " +
                                                  std::to_string(*declared - wire_bytes) + " 字节");
            hop.failure->cut_short = true;
            return hop;
        }
        // A reply without a single byte of body (a 204) has no gzip stream to finish.
        if (gzip && wire_bytes > 0 && !decoder.ended()) return fail(FailureKind::Body, "HTTP 请求失败：gzip 内容不完整");
        Hop hop;
        hop.outcome = Outcome::Done;
        hop.head = std::move(head_);
        return hop;
    }

    // True when WinHTTP itself takes the reply's Content-Length for a number, by which it
    // ends the body.
    static bool winhttp_reads_a_length(HINTERNET h) {
        DWORD length = 0;
        DWORD size = sizeof length;
        return ::WinHttpQueryHeaders(h, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                                     WINHTTP_HEADER_NAME_BY_INDEX, &length, &size, WINHTTP_NO_HEADER_INDEX) != FALSE;
    }

    // The status and the headers, in the order received.
    bool read_head(HINTERNET h) {
        DWORD status = 0;
        DWORD size = sizeof status;
        if (!::WinHttpQueryHeaders(h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                                   &status, &size, WINHTTP_NO_HEADER_INDEX)) {
            return false;
        }
        head_.status = static_cast<int>(status);
        size = 0;
        ::WinHttpQueryHeaders(h, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                              &size, WINHTTP_NO_HEADER_INDEX);
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return false;
        std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
        if (!::WinHttpQueryHeaders(h, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(), &size,
                                   WINHTTP_NO_HEADER_INDEX)) {
            return false;
        }
        raw.resize(size / sizeof(wchar_t));
        const std::string text = win32::to_utf8(raw);
        head_.headers.clear();
        std::size_t start = 0;
        bool status_line = true;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string_view line(text.data() + start, end - start);
            start = end + 1;
            if (status_line) {
                status_line = false;
                continue;
            }
            if (trim(line).empty()) continue;
            const auto colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            head_.headers.push_back(
                Header{std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
        }
        return true;
    }

    const Request& request_;
    const std::function<bool(const ResponseHead&)>* on_head_;
    const std::function<bool(std::string_view)>* on_body_;
    std::string* body_;
    MonotonicClock::time_point deadline_;
    bool other_origin_;
    std::atomic<HINTERNET> request_handle_{nullptr};
    std::string where_;
    ResponseHead head_;
    bool head_complete_ = false;
    bool sent_ = false;
    bool cancel_fired_ = false;
    std::uint64_t received_ = 0;
};

}  // namespace

// The system's own step of send and send_streaming (written once in common/).
namespace shared {

HttpResult<ResponseHead> perform(const Request& request, const std::function<bool(const ResponseHead&)>* on_head,
                                 const std::function<bool(std::string_view)>* on_body, std::string* body) {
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

    const auto deadline = request.timeouts.overall.count() > 0 ? monotonic_now() + request.timeouts.overall
                                                                : MonotonicClock::time_point::max();
    Method method = request.method;
    std::string post_body = request.body;
    bool other_origin = false;
    for (int redirects = 0;; ++redirects) {
        if (body) body->clear();
        Transfer transfer(request, on_head, on_body, body, deadline, other_origin);
        Hop hop = transfer.run(*address, method, post_body);
        if (hop.outcome == Outcome::Done) return std::move(hop.head);
        const auto failed = [&](Failure f) {
            f.url = address->text;
            f.redirects = redirects;
            return std::unexpected(std::move(f));
        };
        if (hop.outcome == Outcome::Failed) return failed(std::move(*hop.failure));

        const int status = hop.head.status;
        const std::string where = std::string(method_name(method)) + " " + std::string(without_query(address->text));
        if (redirects >= request.max_redirects) {
            return failed(Failure{FailureKind::Status, status,
                                  "HTTP 状态 " + std::to_string(status) + "：重定向超过 " +
                                      std::to_string(request.max_redirects) + " 次（" + where + "）"});
        }
        auto next = resolve_location(hop.location, *address);
        const auto origin = [](const Address& a) { return Origin{a.scheme, a.host, std::to_string(a.port)}; };
        const auto verdict = judge_redirect(origin(*address), next ? std::optional(origin(*next)) : std::nullopt,
                                            next && allowed(*next), request.allow_cross_origin_redirects);
        if (refused(verdict)) {
            return failed(Failure{FailureKind::Status, status,
                                  refused_redirect_text(verdict, status, hop.location) + "（" + where + "）"});
        }
        if (verdict == RedirectVerdict::FollowToOther) other_origin = true;
        address = std::move(next);
        if (status == 303) {
            method = Method::Get;
            post_body.clear();
        }
    }
}

}  // namespace shared

Result<void> check_address(std::string_view url) {
    auto address = parse_address(url);
    if (!address) return fail("无法解析的地址：" + std::string(without_query(url)));
    if (!allowed(*address)) return fail(refused_text(url));
    return {};
}

bool is_loopback_address(std::string_view url) {
    auto address = parse_address(url);
    return address && (address->scheme == "http" || address->scheme == "https") && host_is_loopback(address->host);
}

// WinHTTP trusts the system's certificate store only; the tests that bring a certificate
// authority of their own run on Linux.
void set_trusted_ca_file_for_tests(std::optional<std::filesystem::path>) {}

}  // namespace zelm::platform::http
