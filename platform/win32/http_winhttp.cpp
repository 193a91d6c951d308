// The HTTP client's Windows side. The address rule is checked here with the system's own
// URL parser; the transfer through WinHTTP is not written yet, so every request fails as a
// transport failure (nothing is sent), which callers already report as "no connection".
#include <winsock2.h>  // before windows.h, which would bring the old winsock otherwise
#include <ws2tcpip.h>
#include <windows.h>
#include <winhttp.h>

#include <optional>

#include "platform/http.h"
#include "wide.h"

namespace zelm::platform::http {
namespace {

struct Address {
    std::string scheme;
    std::string host;  // lower case
};

std::string ascii_lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

std::optional<Address> parse_address(std::string_view url) {
    const std::wstring wide = win32::to_wide(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) return std::nullopt;
    if (parts.lpszHostName == nullptr || parts.dwHostNameLength == 0) return std::nullopt;
    return Address{ascii_lower(win32::to_utf8(std::wstring_view(parts.lpszScheme, parts.dwSchemeLength))),
                   ascii_lower(win32::to_utf8(std::wstring_view(parts.lpszHostName, parts.dwHostNameLength)))};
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

HttpResult<ResponseHead> not_available(const Request& request) {
    if (auto ok = check_address(request.url); !ok) return std::unexpected(Failure{FailureKind::Transport, 0, ok.error()});
    return std::unexpected(Failure{FailureKind::Transport, 0, "此版本尚不能联网：" + request.url});
}

}  // namespace

HttpResult<Response> send(const Request& request) {
    auto head = not_available(request);
    return std::unexpected(head.error());
}

HttpResult<ResponseHead> send_streaming(const Request& request, const std::function<bool(const ResponseHead&)>&,
                                        const std::function<bool(std::string_view)>&) {
    return not_available(request);
}

Result<void> check_address(std::string_view url) {
    auto address = parse_address(url);
    if (!address) return fail("无法解析的地址：" + std::string(url));
    if (address->scheme == "https" || (address->scheme == "http" && host_is_loopback(address->host))) return {};
    return fail("不允许访问的地址（只允许 https，或本机的 http）：" + std::string(url));
}

bool is_loopback_address(std::string_view url) {
    auto address = parse_address(url);
    return address && (address->scheme == "http" || address->scheme == "https") && host_is_loopback(address->host);
}

void set_trusted_ca_file_for_tests(std::optional<std::filesystem::path>) {}

}  // namespace zelm::platform::http
