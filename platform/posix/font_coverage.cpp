#include "platform/font_coverage.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>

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

// What the current configuration was loaded from: its configuration files and folders and
// its font folders (those below the configured ones included), each with its change time
// to the nanosecond. Installing or removing a font changes the time of its folder.
std::uint64_t loaded_from = 0;

std::uint64_t mix(std::uint64_t seed, std::uint64_t value) {
    return seed ^ (value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2));
}

std::uint64_t add_paths(std::uint64_t seed, FcStrList* list) {
    if (list == nullptr) return mix(seed, 1);
    while (FcChar8* path = FcStrListNext(list)) {
        const char* name = reinterpret_cast<const char*>(path);
        seed = mix(seed, std::hash<std::string_view>{}(name));
        struct stat st {};
        if (::stat(name, &st) != 0) {
            seed = mix(seed, 2);
            continue;
        }
        seed = mix(seed, static_cast<std::uint64_t>(st.st_mtim.tv_sec));
        seed = mix(seed, static_cast<std::uint64_t>(st.st_mtim.tv_nsec));
        seed = mix(seed, static_cast<std::uint64_t>(st.st_ino));
    }
    FcStrListDone(list);
    return seed;
}

std::uint64_t sources_of_current_config() {
    FcConfig* config = FcConfigReference(nullptr);
    if (config == nullptr) return 0;
    std::uint64_t seed = add_paths(0, FcConfigGetConfigFiles(config));
    seed = add_paths(seed, FcConfigGetConfigDirs(config));
    seed = add_paths(seed, FcConfigGetFontDirs(config));
    FcConfigDestroy(config);
    return seed;
}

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

// The family's regular face in `config`: its character set (a reference of the caller's), or
// none when the family is not installed.
std::optional<FcCharSet*> list_family(FcConfig* config, const std::string& name) {
    std::optional<FcCharSet*> found;
    // A list, not a match: FcFontMatch would always answer with some font, while the list
    // holds only the fonts whose family is this very name.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_CHARSET, nullptr);
    if (pattern && objects && !name.empty() &&
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()))) {
        if (FcFontSet* fonts = FcFontList(config, pattern, objects)) {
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
            if (best && FcPatternGetCharSet(best, FC_CHARSET, 0, &chars) == FcResultMatch) found = FcCharSetCopy(chars);
            FcFontSetDestroy(fonts);
        }
    }
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    return found;
}

// The families looked up in the current configuration, for every FontCoverage opened on it.
// A list of the installed fonts costs a walk over every one of them (a tenth of a
// millisecond and more here), and the rare-character check asks for the same few families
// each time it meets a character it has not tested: the answers stand until the
// configuration is made again, which is how fonts installed since are seen (open with
// `refresh`). The configuration is held while its answers are kept, so it cannot give its
// place to another.
struct KnownFamilies {
    std::mutex mutex;
    FcConfig* config = nullptr;
    std::map<std::string, std::optional<FcCharSet*>, std::less<>> faces;

    // Under `mutex`: the answers are for `current` from now on.
    void follow(FcConfig* current) {
        if (config == current) return;
        for (auto& [name, face] : faces) {
            if (face && *face) FcCharSetDestroy(*face);
        }
        faces.clear();
        if (config) FcConfigDestroy(config);
        config = FcConfigReference(current);
    }
};

KnownFamilies& known_families() {
    // Never destroyed: fontconfig may be finished with before the process's last statics go.
    static auto* known = new KnownFamilies;
    return *known;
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
        if (loaded_from == 0) loaded_from = sources_of_current_config();
        // A new configuration reads the font folders again, so fonts installed since the
        // last one are seen. Loading one takes milliseconds and the refresh comes on a key
        // press: it is made only when a folder or file it is loaded from has changed.
        if (refresh) {
            const std::uint64_t now = sources_of_current_config();
            if (now != loaded_from) {
                if (!FcInitReinitialize()) return std::nullopt;
                loaded_from = sources_of_current_config();
            }
        }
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
    std::string name(family);
    std::optional<FcCharSet*> chars;
    {
        KnownFamilies& known = known_families();
        std::lock_guard lock(known.mutex);
        known.follow(state_->config);
        auto it = known.faces.find(name);
        if (it == known.faces.end()) it = known.faces.emplace(name, list_family(state_->config, name)).first;
        if (it->second) chars = *it->second ? FcCharSetCopy(*it->second) : nullptr;
    }
    std::optional<Face> found;
    if (chars) found = Face{*chars};
    auto [it, inserted] = state_->families.emplace(std::move(name), std::move(found));
    return it->second ? &*it->second : nullptr;
}

bool FontCoverage::has_char(const Face& face, char32_t code_point) const {
    return face.chars != nullptr && FcCharSetHasChar(face.chars, static_cast<FcChar32>(code_point)) == FcTrue;
}

}  // namespace zelm::platform
