// Pieces of the HTTP client that both systems' clients use alike: the refusal text, the
// address's query, the time-out's wording, header trimming and which statuses redirect.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/http.h"

namespace zelm::platform::http::shared {

std::string ascii_lower(std::string s);
// The error text for an address the client may not reach.
std::string refused_text(std::string_view url);
// The request's address with its query fields appended, form-encoded.
std::string with_query(const Request& r);
// "N 秒" for whole seconds, else "N 毫秒".
std::string duration_text(std::chrono::milliseconds d);
// A header value without the spaces and tabs around it and the line end after it.
std::string_view trim(std::string_view s);
bool is_redirect(int status);

// One request with its redirects, through the system's own HTTP client: the reply's head,
// after `on_head` (when given) saw it. The decoded body of a 2xx reply goes to `on_body`
// when given, else into `body`.
HttpResult<ResponseHead> perform(const Request& request, const std::function<bool(const ResponseHead&)>* on_head,
                                 const std::function<bool(std::string_view)>* on_body, std::string* body);

}  // namespace zelm::platform::http::shared
