// Font coverage through DirectWrite: a family is looked up by its exact name through the
// GDI interop (the regular upright face, weight 400, as a LOGFONT names it), the family of
// the font it gives back is checked against that name (the interop answers a name it does
// not know with a substitute), and a face answers for its characters with HasCharacter.
// The factory is the process-wide shared one; each FontCoverage holds only the interop
// object and the faces it looked up.
#include "platform/font_coverage.h"

#include "wide.h"  // windows.h first

#include "font_family.h"

#include <dwrite.h>

#include <cwchar>
#include <map>

namespace zelm::platform {
namespace {

template <class T>
void release(T*& p) {
    if (p != nullptr) p->Release();
    p = nullptr;
}

// A LOGFONT's face name holds 31 UTF-16 units and its terminator.
constexpr std::size_t FACE_NAME_UNITS = LF_FACESIZE;

}  // namespace

struct FontCoverage::Face {
    IDWriteFont* font = nullptr;
};

struct FontCoverage::State {
    IDWriteGdiInterop* interop = nullptr;
    bool refreshed = false;
    // Every lookup of this object, found or not; std::map keeps the faces in place.
    std::map<std::string, std::optional<Face>, std::less<>> families;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        for (auto& [name, face] : families) {
            if (face) release(face->font);
        }
        release(interop);
    }
};

FontCoverage::FontCoverage(std::unique_ptr<State> state) : state_(std::move(state)) {}
FontCoverage::FontCoverage(FontCoverage&&) noexcept = default;
FontCoverage& FontCoverage::operator=(FontCoverage&&) noexcept = default;
FontCoverage::~FontCoverage() = default;

std::optional<FontCoverage> FontCoverage::open(bool refresh) {
    IDWriteFactory* factory = nullptr;
    if (FAILED(::DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                     reinterpret_cast<IUnknown**>(&factory))) ||
        factory == nullptr) {
        return std::nullopt;
    }
    if (refresh) {
        // Asked only so that DirectWrite looks again at the installed fonts; the
        // collection itself is not needed.
        IDWriteFontCollection* collection = nullptr;
        if (FAILED(factory->GetSystemFontCollection(&collection, TRUE))) {
            release(factory);
            return std::nullopt;
        }
        release(collection);
    }
    auto state = std::make_unique<State>();
    state->refreshed = refresh;
    const HRESULT got = factory->GetGdiInterop(&state->interop);
    release(factory);
    if (FAILED(got) || state->interop == nullptr) return std::nullopt;
    return FontCoverage(std::move(state));
}

bool FontCoverage::refreshed() const { return state_->refreshed; }

const FontCoverage::Face* FontCoverage::find_family(std::string_view family) {
    if (auto it = state_->families.find(family); it != state_->families.end()) {
        return it->second ? &*it->second : nullptr;
    }
    std::optional<Face> found;
    const std::wstring name = win32::to_wide(family);
    // A name that does not fit a LOGFONT cannot be asked for; an empty one would let the
    // system choose a font of its own.
    if (!name.empty() && name.size() < FACE_NAME_UNITS && name.find(L'\0') == std::wstring::npos) {
        LOGFONTW lf{};
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        std::wmemcpy(lf.lfFaceName, name.c_str(), name.size() + 1);
        IDWriteFont* font = nullptr;
        if (SUCCEEDED(state_->interop->CreateFontFromLOGFONT(&lf, &font)) && font != nullptr) {
            if (win32::is_family(font, name)) {
                found = Face{font};
            } else {
                release(font);
            }
        }
    }
    auto [it, inserted] = state_->families.emplace(std::string(family), std::move(found));
    return it->second ? &*it->second : nullptr;
}

bool FontCoverage::has_char(const Face& face, char32_t code_point) const {
    BOOL exists = FALSE;
    return face.font != nullptr && SUCCEEDED(face.font->HasCharacter(static_cast<UINT32>(code_point), &exists)) &&
           exists == TRUE;
}

}  // namespace zelm::platform
