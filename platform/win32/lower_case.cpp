// Lower-casing with the system's case tables (LCMapStringEx, invariant locale). Those give
// the simple one-to-one mapping; the root locale's full mapping differs from it in two
// places only, both done here: "İ" (U+0130) becomes "i" and a combining dot above, and a
// capital sigma at the end of a word becomes the final "ς". "ẞ" is mapped here too, as
// some systems' tables lack it.
#include <string>

#include "platform/lower_case.h"
#include "wide.h"

namespace zelm::platform {
namespace {

constexpr wchar_t CAPITAL_I_WITH_DOT = 0x0130;
constexpr wchar_t CAPITAL_SIGMA = 0x03A3;
constexpr wchar_t FINAL_SIGMA = 0x03C2;
constexpr wchar_t CAPITAL_SHARP_S = 0x1E9E;  // missing from older systems' tables
constexpr wchar_t SHARP_S = 0x00DF;

std::wstring map_case(std::wstring_view text, DWORD how) {
    if (text.empty()) return {};
    const int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, how, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                  nullptr, nullptr, 0);
    if (n <= 0) return std::wstring(text);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::LCMapStringEx(LOCALE_NAME_INVARIANT, how, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                    nullptr, 0);
    return out;
}

// One character (a UTF-16 unit, or a surrogate pair) starting at i, and its length.
std::wstring_view char_at(std::wstring_view s, std::size_t i) {
    const bool pair = i + 1 < s.size() && s[i] >= 0xD800 && s[i] <= 0xDBFF && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF;
    return s.substr(i, pair ? 2 : 1);
}

// A letter with case: one that lower- or upper-casing changes.
bool is_cased(std::wstring_view c) { return map_case(c, LCMAP_LOWERCASE) != c || map_case(c, LCMAP_UPPERCASE) != c; }

// Marks and the few punctuation signs that the sigma rule looks through.
bool is_case_ignorable(std::wstring_view c) {
    if (c.size() == 1) {
        switch (c[0]) {
            case L'\'': case L'.': case L':': case L'^': case L'`': case 0x00AD: case 0x00B7: case 0x2019:
                return true;
            default:
                break;
        }
    }
    // Only the combining marks: C3_DIACRITIC is also set on letters such as "À".
    WORD type[2] = {};
    if (!::GetStringTypeW(CT_CTYPE3, c.data(), static_cast<int>(c.size()), type)) return false;
    return (type[0] & C3_NONSPACING) != 0 && (type[0] & C3_ALPHA) == 0;
}

// The final-sigma context: a cased letter before it and none after it (marks aside).
bool ends_word(std::wstring_view s, std::size_t at) {
    bool cased_before = false;
    for (std::size_t i = at; i > 0;) {
        --i;
        if (i > 0 && s[i] >= 0xDC00 && s[i] <= 0xDFFF && s[i - 1] >= 0xD800 && s[i - 1] <= 0xDBFF) --i;
        const auto c = char_at(s, i);
        if (is_case_ignorable(c)) continue;
        cased_before = is_cased(c);
        break;
    }
    if (!cased_before) return false;
    for (std::size_t i = at + 1; i < s.size();) {
        const auto c = char_at(s, i);
        i += c.size();
        if (is_case_ignorable(c)) continue;
        return !is_cased(c);
    }
    return true;
}

}  // namespace

std::string unicode_lower(std::string_view utf8) {
    const std::wstring text = win32::to_wide(utf8);
    const std::wstring simple = map_case(text, LCMAP_LOWERCASE);
    if (simple.size() != text.size()) return win32::to_utf8(simple);  // not one-to-one: take it as it is
    std::wstring out;
    out.reserve(simple.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == CAPITAL_I_WITH_DOT) {
            out += L"i\u0307";
        } else if (text[i] == CAPITAL_SHARP_S) {
            out.push_back(SHARP_S);
        } else if (text[i] == CAPITAL_SIGMA && ends_word(text, i)) {
            out.push_back(FINAL_SIGMA);
        } else {
            out.push_back(simple[i]);
        }
    }
    return win32::to_utf8(out);
}

}  // namespace zelm::platform
