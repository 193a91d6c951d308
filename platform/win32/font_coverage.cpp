// Font coverage on Windows is DirectWrite's; until that side is written the font system
// counts as unusable, which every caller already handles (no rare-font hint is shown).
#include "platform/font_coverage.h"

namespace zelm::platform {

struct FontCoverage::Face {};
struct FontCoverage::State {};

FontCoverage::FontCoverage(std::unique_ptr<State> state) : state_(std::move(state)) {}
FontCoverage::FontCoverage(FontCoverage&&) noexcept = default;
FontCoverage& FontCoverage::operator=(FontCoverage&&) noexcept = default;
FontCoverage::~FontCoverage() = default;

std::optional<FontCoverage> FontCoverage::open(bool) { return std::nullopt; }
const FontCoverage::Face* FontCoverage::find_family(std::string_view) { return nullptr; }
bool FontCoverage::has_char(const Face&, char32_t) const { return false; }
bool FontCoverage::refreshed() const { return false; }

}  // namespace zelm::platform
