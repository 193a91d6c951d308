// Pieces of the HTTP client that both systems' clients use alike: the refusal text, the
// address's query, the time-out's wording, header trimming and which statuses redirect.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http.h"

namespace zelm::platform::http::shared {

std::string ascii_lower(std::string s);
// The error text for an address the client may not reach (without its query).
std::string refused_text(std::string_view url);
// The address as a failure text names it: without its query and fragment, which may carry
// what the user typed (a sync cursor is a learned code and word) into a log.
std::string_view without_query(std::string_view url);
// The request's address with its query fields appended, form-encoded.
std::string with_query(const Request& r);
// "N 秒" for whole seconds, else "N 毫秒".
std::string duration_text(std::chrono::milliseconds d);
// A header value without the spaces and tabs around it and the line end after it.
std::string_view trim(std::string_view s);
bool is_redirect(int status);
// The failure text for a request whose header names or values hold a CR, an LF or a NUL,
// which would end the header line early and send the rest as lines of its own; none when
// every header may go out. The value is never shown (it may be a token).
std::optional<std::string> refused_header(const Request& r);

// Where a redirect may lead, both ends already past the address rule.
struct Origin {
    std::string scheme;  // lower case
    std::string host;    // lower case
    std::string port;    // the default port filled in
};
enum class RedirectVerdict {
    Follow,             // the same origin
    FollowToOther,      // another origin, allowed by the request: no credentials go there
    RefuseOtherOrigin,  // another origin, not allowed by the request
    RefuseDowngrade,    // from https to anything else, never followed
};
RedirectVerdict judge_redirect(const Origin& from, const Origin& to, bool allow_cross_origin);
// The verdict on a redirect reply: `to` none when its Location could not be read, and
// `to_allowed` whether the address rule admits it; both count as another origin refused.
RedirectVerdict judge_redirect(const Origin& from, const std::optional<Origin>& to, bool to_allowed,
                               bool allow_cross_origin);
bool refused(RedirectVerdict verdict);
// The failure text of a refused redirect, before the client's "（GET address）".
std::string refused_redirect_text(RedirectVerdict verdict, int status, std::string_view location);
// The request headers that carry credentials, which never go to another origin.
bool is_credential_header(std::string_view name);

// One request with its redirects, through the system's own HTTP client: the reply's head,
// after `on_head` (when given) saw it. The decoded body of a 2xx reply goes to `on_body`
// when given, else into `body`.
HttpResult<ResponseHead> perform(const Request& request, const std::function<bool(const ResponseHead&)>* on_head,
                                 const std::function<bool(std::string_view)>* on_body, std::string* body);

}  // namespace zelm::platform::http::shared
