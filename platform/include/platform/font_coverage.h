#pragma once
// Which installed fonts can draw a character. A FontCoverage is one look at the installed
// fonts: it remembers every family it was asked for, so it is meant to live for one task
// and be opened again for the next (fonts may be installed in between).
//
// Families are found by their exact name (case and blanks aside), never by a best match:
// a family that is not installed is not there, even when another font could stand in.
// Of a family, the regular upright face is the one looked at. Here fontconfig answers;
// on Windows DirectWrite (the GDI interop's CreateFontFromLOGFONT with weight 400 and
// IDWriteFont::HasCharacter).
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zelm::platform {

class FontCoverage {
public:
    struct Face;
    struct State;

    FontCoverage(FontCoverage&&) noexcept;
    FontCoverage& operator=(FontCoverage&&) noexcept;
    ~FontCoverage();

    // None when the font system cannot be used. With `refresh`, fonts installed or removed
    // since the last look are taken into account first.
    static std::optional<FontCoverage> open(bool refresh);

    // The family's face, or nullptr when no such family is installed. The face lives as
    // long as this object.
    const Face* find_family(std::string_view family);

    // True when `face` has a glyph for the code point.
    bool has_char(const Face& face, char32_t code_point) const;

    bool refreshed() const;

private:
    explicit FontCoverage(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace zelm::platform
