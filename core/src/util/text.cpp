#include "util/text.h"

#include "platform/lower_case.h"
#include "util/utf8.h"

namespace zelm {

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string unicode_lower(std::string_view s) { return platform::unicode_lower(s); }

namespace {
bool is_space(char32_t cp) {
    switch (cp) {
        case ' ': case '\t': case '\n': case '\r': case '\v': case '\f':
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}
}  // namespace

std::string_view trim(std::string_view s) {
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t len;
        char32_t cp = utf8::decode_at(s, start, &len);
        if (!is_space(cp)) break;
        start += len;
    }
    // UTF-8 is only cut into characters reliably from the front, so the end is found on the
    // same walk: the end of the last character that is no white space. One pass, however
    // long the tail of blanks.
    std::size_t end = start;
    for (std::size_t pos = start, len = 0; pos < s.size(); pos += len) {
        if (!is_space(utf8::decode_at(s, pos, &len))) end = pos + len;
    }
    return s.substr(start, end - start);
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = s.find(sep, start);
        if (at == std::string_view::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

}  // namespace zelm
