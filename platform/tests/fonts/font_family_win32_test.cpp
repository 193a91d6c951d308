// The family check of DirectWrite font coverage on a real font: the GDI interop of Windows
// may hand back another family than the one asked for (a font substitute, the default
// face); such a font is refused unless one of its family's names is the name asked for.
// Wine's interop looks families up by name alone and never hands back a substitute, so the
// check is tried here on the font itself against the names a substitute would stand for.
#include <windows.h>
#include <dwrite.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "font_family.h"

namespace zelm::platform {
namespace {

template <class T>
struct Released {
    T* p = nullptr;
    ~Released() {
        if (p != nullptr) p->Release();
    }
};

TEST(FontFamilyCheck, AFontCountsOnlyForItsOwnFamilysNames) {
    Released<IDWriteFactory> factory;
    ASSERT_TRUE(SUCCEEDED(::DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                                reinterpret_cast<IUnknown**>(&factory.p))));
    Released<IDWriteGdiInterop> interop;
    ASSERT_TRUE(SUCCEEDED(factory.p->GetGdiInterop(&interop.p)));
    // A real font, as the interop hands one back (fonts-hanazono: HanaMinB, 花園明朝B in
    // Japanese).
    LOGFONTW lf{};
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::wcscpy(lf.lfFaceName, L"HanaMinB");
    Released<IDWriteFont> font;
    ASSERT_TRUE(SUCCEEDED(interop.p->CreateFontFromLOGFONT(&lf, &font.p))) << "HanaMinB must be installed";
    const struct {
        const wchar_t* asked;
        bool counts;
    } cases[] = {
        {L"HanaMinB", true},
        {L"hanaminb", true},
        {L"Hana Min B", true},
        {L"花園明朝B", true},
        // What a substitute stands in for: another family, a part of the name, a longer one.
        {L"SimSun-ExtB", false},
        {L"HanaMinA", false},
        {L"HanaMin", false},
        {L"HanaMinB Bold", false},
        {L"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(win32::is_family(font.p, c.asked), c.counts) << "case " << (&c - cases);
    }
}

}  // namespace
}  // namespace zelm::platform
