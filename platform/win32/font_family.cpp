// The family check of font coverage (font_family.h).
#include "wide.h"  // windows.h first

#include "font_family.h"

#include <string>

namespace zelm::platform::win32 {
namespace {

template <class T>
void release(T*& p) {
    if (p != nullptr) p->Release();
    p = nullptr;
}

// A family name as it is compared: without blanks, so that "DejaVuSans" and "dejavu sans"
// are one family as they are for GDI and fontconfig (case is left to the comparison).
std::wstring without_blanks(std::wstring_view name) {
    std::wstring out;
    for (wchar_t c : name) {
        if (c != L' ' && c != L'\t') out.push_back(c);
    }
    return out;
}

bool same_family_name(std::wstring_view asked, std::wstring_view got) {
    const std::wstring a = without_blanks(asked);
    const std::wstring b = without_blanks(got);
    return !a.empty() && ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                                TRUE) == CSTR_EQUAL;
}

// True when one of `names` (every language's) is `asked`.
bool any_name_is(IDWriteLocalizedStrings* names, std::wstring_view asked) {
    if (names == nullptr) return false;
    for (UINT32 i = 0; i < names->GetCount(); ++i) {
        UINT32 length = 0;
        if (FAILED(names->GetStringLength(i, &length))) continue;
        std::wstring name(length + 1, L'\0');
        if (FAILED(names->GetString(i, name.data(), length + 1))) continue;
        name.resize(length);
        if (same_family_name(asked, name)) return true;
    }
    return false;
}

}  // namespace

bool is_family(IDWriteFont* font, std::wstring_view asked) {
    bool same = false;
    IDWriteFontFamily* family = nullptr;
    if (SUCCEEDED(font->GetFontFamily(&family)) && family != nullptr) {
        IDWriteLocalizedStrings* names = nullptr;
        if (SUCCEEDED(family->GetFamilyNames(&names))) same = any_name_is(names, asked);
        release(names);
        release(family);
    }
    for (const auto which : {DWRITE_INFORMATIONAL_STRING_WIN32_FAMILY_NAMES, DWRITE_INFORMATIONAL_STRING_PREFERRED_FAMILY_NAMES}) {
        if (same) break;
        IDWriteLocalizedStrings* names = nullptr;
        BOOL exists = FALSE;
        if (SUCCEEDED(font->GetInformationalStrings(which, &names, &exists)) && exists) same = any_name_is(names, asked);
        release(names);
    }
    return same;
}

}  // namespace zelm::platform::win32
