#pragma once
// Web and e-mail addresses typed in Chinese mode: recognising them from the typed letters
// and offering the address itself and its likely completions (well-known sites from a
// keyword, common endings, the https:// form, the domains of the big mail providers).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/candidate.h"

namespace zelm {

// The class of an input; every class but NotAddress carries the input.
struct UrlKind {
    enum class Class : std::uint8_t {
        NotAddress = 0,
        PartialAddress = 1,
        PartialEmail = 2,
        Address = 3,
        Email = 4,
    };
    Class kind = Class::NotAddress;
    std::string text;

    bool operator==(const UrlKind&) const = default;
};

// The address endings, in the order completions use them.
inline constexpr std::string_view URL_SUFFIXES[] = {
    ".com", ".cn", ".net", ".org", ".edu", ".gov", ".com.cn", ".net.cn", ".org.cn",
    ".io",  ".co", ".me",  ".cc",  ".tv",  ".info",
};

struct UrlSite {
    std::string_view keyword;  // what the user types: the site's name
    std::string_view address;  // keyword plus one of URL_SUFFIXES
};

// Sites that Chinese users visit most, tried in this order.
extern const UrlSite URL_SITES[18];

// "@" and the mail domain, tried in this order.
extern const std::string_view MAIL_PROVIDERS[10];

// Worth asking detect_url_input about: has "@" or ".", or starts with http or www in any
// letter case.
bool has_url_chars(std::string_view input);

bool contains_dot(std::string_view text);

UrlKind classify_url_input(std::string_view input);

// The candidates for the input: at most 9 for a partial address or e-mail, at most 2 for
// a complete one, none for anything else. Each has an empty code, no comment, the Url
// source and its completion score as frequency.
std::vector<Candidate> detect_url_input(std::string_view input);

}  // namespace zelm
