// The parts of the HTTP client that are the same on every system.
#include "platform/http.h"

#include "http_shared.h"

namespace zelm::platform::http {
namespace {

// ASCII only and independent of the locale, so bytes of UTF-8 text stay as they are.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool same_header_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The first header of that name wins when it is repeated. The view points into this head's own
// storage and is valid only while those headers stay unchanged.
std::optional<std::string_view> ResponseHead::header(std::string_view name) const {
    for (const auto& h : headers) {
        if (same_header_name(h.name, name)) return std::string_view(h.value);
    }
    return std::nullopt;
}

// Works byte by byte, so a UTF-8 character becomes several escapes: "a b&é" gives "a+b%26%C3%A9".
std::string form_encode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Unsigned, so that c >> 4 stays within 0 to 15 as an index for bytes from 0x80 up.
        const auto c = static_cast<unsigned char>(ch);
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
                          c == '-' || c == '.' || c == '_';
        if (kept) {
            out.push_back(ch);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 0x0F]);
        }
    }
    return out;
}

}  // namespace zelm::platform::http

namespace zelm::platform::http::shared {

std::string ascii_lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Reports the first offending header only. Its name goes into the text only when the name itself
// is clean, so the message cannot be broken across lines either.
std::optional<std::string> refused_header(const Request& r) {
    const auto breaks_line = [](std::string_view text) {
        // The length 3 is spelled out because a view made from the literal alone would stop at the
        // NUL and never look for it.
        return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
    };
    for (std::size_t i = 0; i < r.headers.size(); ++i) {
        const Header& h = r.headers[i];
        if (!breaks_line(h.name) && !breaks_line(h.value)) continue;
        // A name that itself breaks the line is named by its place.
        const std::string which = breaks_line(h.name) ? "第 " + std::to_string(i + 1) + " 个请求头" : "请求头 " + h.name + " ";
        return which + "含有回车、换行或 NUL 字符，请求没有发出";
    }
    return std::nullopt;
}

std::string refused_text(std::string_view url) {
    return "不允许访问的地址（只允许 https，或本机的 http）：" + std::string(without_query(url));
}

// When neither mark is found, substr takes npos as its length and returns the whole address. The
// result is a view into `url`.
std::string_view without_query(std::string_view url) { return url.substr(0, url.find_first_of("?#")); }

std::string with_query(const Request& r) {
    if (r.query.empty()) return r.url;
    std::string url = r.url;
    url.push_back(url.find('?') == std::string::npos ? '?' : '&');
    bool first = true;
    for (const auto& [name, value] : r.query) {
        if (!first) url.push_back('&');
        first = false;
        url += form_encode(name);
        url.push_back('=');
        url += form_encode(value);
    }
    return url;
}

std::string duration_text(std::chrono::milliseconds d) {
    // 2000 ms reads "2 秒", while 1500 ms stays "1500 毫秒", so nothing is rounded away.
    if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " 秒";
    return std::to_string(d.count()) + " 毫秒";
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Other 3xx statuses, such as 304, are not redirects to follow.
bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace zelm::platform::http::shared

namespace zelm::platform::http {

// Collects the whole body in memory, by giving perform() a string in place of callbacks. On an
// error, whatever part of the body had arrived is dropped with the local string.
HttpResult<Response> send(const Request& request) {
    Response response;
    std::string body;
    auto head = shared::perform(request, nullptr, nullptr, &body);
    if (!head) return std::unexpected(head.error());
    // Assigns only the base part of the response; the body is moved in separately.
    static_cast<ResponseHead&>(response) = std::move(*head);
    response.body = std::move(body);
    return response;
}

// The callbacks are passed as pointers because null is how perform() learns that there is none, as
// in send(). No body string is given here, so the body reaches the caller through `on_body` alone.
HttpResult<ResponseHead> send_streaming(const Request& request,
                                        const std::function<bool(const ResponseHead&)>& on_head,
                                        const std::function<bool(std::string_view)>& on_body) {
    return shared::perform(request, &on_head, &on_body, nullptr);
}

}  // namespace zelm::platform::http

namespace zelm::platform::http::shared {

// The order of the tests is the rule. The same origin passes first, which lets http follow to the
// same http origin; the downgrade comes before the flag, so allow_cross_origin cannot permit it.
// From http to https on the same host is another origin, since the scheme differs, and needs the
// flag.
RedirectVerdict judge_redirect(const Origin& from, const Origin& to, bool allow_cross_origin) {
    if (from.scheme == to.scheme && from.host == to.host && from.port == to.port) return RedirectVerdict::Follow;
    if (from.scheme == "https" && to.scheme != "https") return RedirectVerdict::RefuseDowngrade;
    return allow_cross_origin ? RedirectVerdict::FollowToOther : RedirectVerdict::RefuseOtherOrigin;
}

RedirectVerdict judge_redirect(const Origin& from, const std::optional<Origin>& to, bool to_allowed,
                               bool allow_cross_origin) {
    if (!to) return RedirectVerdict::RefuseOtherOrigin;
    const RedirectVerdict verdict = judge_redirect(from, *to, allow_cross_origin);
    // An address that is not admitted is refused even when it has the same origin or the request
    // allows others. A downgrade keeps its own verdict, so that refused_redirect_text() names the
    // real reason.
    if (!to_allowed && verdict != RedirectVerdict::RefuseDowngrade) return RedirectVerdict::RefuseOtherOrigin;
    return verdict;
}

// Both refusals count; a verdict added to the enum is treated as followable until it is listed
// here.
bool refused(RedirectVerdict verdict) {
    return verdict == RedirectVerdict::RefuseOtherOrigin || verdict == RedirectVerdict::RefuseDowngrade;
}

std::string refused_redirect_text(RedirectVerdict verdict, int status, std::string_view location) {
    const std::string why = verdict == RedirectVerdict::RefuseDowngrade ? "：拒绝从 https 重定向到 " : "：拒绝重定向到其他来源 ";
    return "HTTP 状态 " + std::to_string(status) + why + std::string(location);
}

// Compared without regard to case, since header names may be written either way: "authorization"
// must be held back as well. A new header that carries a secret has to be added here.
bool is_credential_header(std::string_view name) {
    return same_header_name(name, "Authorization") || same_header_name(name, "Cookie") ||
           same_header_name(name, "Proxy-Authorization");
}

}  // namespace zelm::platform::http::shared
