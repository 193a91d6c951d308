#pragma once
// The HTTP client (libcurl here, WinHTTP on Windows): one request per call, on the
// caller's thread, sharing nothing with other calls.
//
// What every request gets without asking: only https addresses, or http to this machine
// (127.0.0.0/8, ::1, localhost), are contacted, any other address or scheme fails before
// anything is sent; redirects (301, 302, 303, 307, 308) are followed at most
// `max_redirects` times and only within the request's origin (scheme, host, port) unless
// the request allows another; gzip bodies are decoded; the connection, the wait for the
// next byte and the whole request have time-outs; the decoded body has a size limit. No
// proxy is used.
//
// Only a 2xx reply is a success. Every other final status (a 3xx that is not followed,
// 304, 4xx, 5xx) is a Status failure that keeps the status; its body is not read.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace zelm::platform::http {

enum class Method { Get, Post };

struct Header {
    std::string name;
    std::string value;
};

struct Timeouts {
    std::chrono::milliseconds connect{10'000};      // until the connection (and TLS) is up
    std::chrono::milliseconds no_progress{60'000};  // longest wait with no byte moving either way
    std::chrono::milliseconds overall{600'000};     // the whole request; zero: no limit
};

inline constexpr std::uint64_t DEFAULT_MAX_BODY_BYTES = 32ULL * 1024 * 1024;
inline constexpr int DEFAULT_MAX_REDIRECTS = 5;

struct Request {
    Method method = Method::Get;
    std::string url;  // absolute; a query already in it is kept as it is
    // Appended to the address as name=value pairs joined by "&", each encoded by the
    // application/x-www-form-urlencoded rules (form_encode).
    std::vector<std::pair<std::string, std::string>> query;
    std::vector<Header> headers;
    std::string body;  // sent with Post
    Timeouts timeouts;
    std::uint64_t max_body_bytes = DEFAULT_MAX_BODY_BYTES;  // decoded bytes; passing it fails the request
    // Redirects followed at most; one more redirect reply fails the request.
    int max_redirects = DEFAULT_MAX_REDIRECTS;
    // Lets a redirect lead to another origin (a download sent on to a mirror). The
    // address rule still holds for every hop, a hop from https to http is still refused,
    // and the request's Authorization and Cookie headers are not sent to another origin.
    bool allow_cross_origin_redirects = false;
    // Set by another thread to stop the request; seen within about a second.
    const std::atomic<bool>* cancel = nullptr;
};

struct ResponseHead {
    int status = 0;
    // As received, in order. When the client decoded a gzip body, Content-Length (which
    // counts the encoded bytes) is left out.
    std::vector<Header> headers;
    std::string url;  // the address that answered, after redirects

    // The first header of that name, matched without regard to case.
    std::optional<std::string_view> header(std::string_view name) const;
};

struct Response : ResponseHead {
    std::string body;
};

enum class FailureKind {
    Status,     // a reply came with a status other than 2xx; `status` holds it
    Transport,  // no reply: refused address, resolution, connection, TLS, sending, time-out
    Body,       // the reply's head came with a 2xx status, but its body failed: cut short,
                // too large, a time-out, undecodable
    Cancelled,  // the cancel flag was set, or the body sink asked to stop
};

struct Failure {
    FailureKind kind = FailureKind::Transport;
    int status = 0;
    std::string text;  // short, for the user or the log; names the address
    std::string url;   // the address whose reply or connection failed (after redirects)
    int redirects = 0;  // how many redirects were followed before it
    // Body: the connection ended before the declared Content-Length had arrived (rather
    // than a time-out or an undecodable body), so a caller can say how much was missing.
    bool cut_short = false;
};

template <class T>
using HttpResult = std::expected<T, Failure>;

// Sends the request and reads the whole body.
HttpResult<Response> send(const Request& request);

// Sends the request and hands the decoded body of a 2xx reply to `on_body` chunk by chunk
// as it arrives, after `on_head` has seen the reply's head. Either returning false stops
// the transfer with a Cancelled failure.
HttpResult<ResponseHead> send_streaming(const Request& request,
                                        const std::function<bool(const ResponseHead&)>& on_head,
                                        const std::function<bool(std::string_view)>& on_body);

// Header names compare without regard to ASCII case.
bool same_header_name(std::string_view a, std::string_view b);

// The address rule above, without sending anything: success when `url` may be contacted.
Result<void> check_address(std::string_view url);

// True when `url` is an http or https address whose host is this machine.
bool is_loopback_address(std::string_view url);

// The application/x-www-form-urlencoded form of `text`: ASCII letters, digits and * - . _
// kept, space as "+", every other byte as "%" and two upper-case hexadecimal digits.
std::string form_encode(std::string_view text);

// Tests trust a certificate authority of their own instead of the system's roots;
// none restores the system's.
void set_trusted_ca_file_for_tests(std::optional<std::filesystem::path> ca_file);

}  // namespace zelm::platform::http
