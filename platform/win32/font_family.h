#pragma once
// Whether a DirectWrite font is of the family a caller asked for by name: the GDI interop
// answers a name it does not know with a substitute (the font substitutes of the registry,
// the default face), which must not count as the family asked for.
#include <dwrite.h>

#include <string_view>

namespace zelm::platform::win32 {

// True when one of the font family's names, in any language, or one of the face's GDI or
// typographic family names is `asked` (case and blanks aside, as fontconfig and GDI
// compare them). The GDI names hold faces that DirectWrite files under a wider family
// ("Arial Black" under "Arial").
bool is_family(IDWriteFont* font, std::wstring_view asked);

}  // namespace zelm::platform::win32
