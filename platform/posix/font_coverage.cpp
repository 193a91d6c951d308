#include "platform/font_coverage.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace zelm::platform {

struct FontCoverage::Face {
    FcCharSet* chars = nullptr;
};

struct FontCoverage::State {
    FcConfig* config = nullptr;
    bool refreshed = false;
    // Every lookup of this object, found or not; std::map keeps the faces in place.
    std::map<std::string, std::optional<Face>, std::less<>> families;

    ~State() {
        for (auto& [name, face] : families) {
            if (face && face->chars) FcCharSetDestroy(face->chars);
        }
        if (config) FcConfigDestroy(config);
    }
};

namespace {

// Fontconfig's process-wide set-up is done once; a refresh swaps the current
// configuration, which others still holding the old one keep until they let go.
std::mutex refresh_mutex;

// How far a face is from the regular upright normal-width face that a plain request for
// the family gets.
int distance_from_regular(FcPattern* font) {
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, width = FC_WIDTH_NORMAL;
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(font, FC_SLANT, 0, &slant);
    FcPatternGetInteger(font, FC_WIDTH, 0, &width);
    return std::abs(weight - FC_WEIGHT_REGULAR) + 1000 * std::abs(slant - FC_SLANT_ROMAN) +
           std::abs(width - FC_WIDTH_NORMAL);
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig 2.14 loses a few blocks while it parses its configuration files: not ours to
// mend, and they would fail every sanitised program that looks at fonts.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

FontCoverage::FontCoverage(std::unique_ptr<State> state) : state_(std::move(state)) {}
FontCoverage::FontCoverage(FontCoverage&&) noexcept = default;
FontCoverage& FontCoverage::operator=(FontCoverage&&) noexcept = default;
FontCoverage::~FontCoverage() = default;

std::optional<FontCoverage> FontCoverage::open(bool refresh) {
    {
        std::lock_guard lock(refresh_mutex);
        if (!FcInit()) return std::nullopt;
        // A new configuration reads the font folders again, so fonts installed since the
        // last one are seen.
        if (refresh && !FcInitReinitialize()) return std::nullopt;
    }
    FcConfig* config = FcConfigReference(nullptr);
    if (config == nullptr) return std::nullopt;
    auto state = std::make_unique<State>();
    state->config = config;
    state->refreshed = refresh;
    return FontCoverage(std::move(state));
}

bool FontCoverage::refreshed() const { return state_->refreshed; }

const FontCoverage::Face* FontCoverage::find_family(std::string_view family) {
    if (auto it = state_->families.find(family); it != state_->families.end()) {
        return it->second ? &*it->second : nullptr;
    }
    std::optional<Face> found;
    std::string name(family);
    // A list, not a match: FcFontMatch would always answer with some font, while the list
    // holds only the fonts whose family is this very name.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_CHARSET, nullptr);
    if (pattern && objects && !name.empty() &&
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()))) {
        if (FcFontSet* fonts = FcFontList(state_->config, pattern, objects)) {
            FcPattern* best = nullptr;
            int best_distance = 0;
            for (int i = 0; i < fonts->nfont; ++i) {
                FcCharSet* chars = nullptr;
                if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch) continue;
                int d = distance_from_regular(fonts->fonts[i]);
                if (!best || d < best_distance) {
                    best = fonts->fonts[i];
                    best_distance = d;
                }
            }
            FcCharSet* chars = nullptr;
            if (best && FcPatternGetCharSet(best, FC_CHARSET, 0, &chars) == FcResultMatch) {
                found = Face{FcCharSetCopy(chars)};
            }
            FcFontSetDestroy(fonts);
        }
    }
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    auto [it, inserted] = state_->families.emplace(std::move(name), std::move(found));
    return it->second ? &*it->second : nullptr;
}

bool FontCoverage::has_char(const Face& face, char32_t code_point) const {
    return face.chars != nullptr && FcCharSetHasChar(face.chars, static_cast<FcChar32>(code_point)) == FcTrue;
}

}  // namespace zelm::platform
