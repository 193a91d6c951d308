#pragma once
// The interface fonts: one Chinese font file heads both families (proportional and
// monospace), with symbol and monospace fonts and the toolkit's own font merged behind it
// for what it lacks. The toolkit's atlas renders each size and glyph the first time it is
// drawn, so every text size is one push of the font at that size.
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/interface_fonts.h"

struct ImFont;

namespace zelm {

struct FontSetup {
    // The Chinese font file in use; none when no candidate could be read and parsed.
    std::optional<platform::FontFile> cjk;
};

// Installs the fonts on the current context from the platform's candidates.
FontSetup setup_cjk_fonts();
// The same from the given candidates: the first Chinese file that can be read whole and
// parses is taken (a file that cannot be read, or does not parse, is passed over); the
// first readable symbol and monospace files are merged behind it.
FontSetup setup_cjk_fonts(const std::vector<platform::FontFile>& cjk, const std::vector<platform::FontFile>& symbols,
                          const std::vector<platform::FontFile>& monospace);

ImFont* proportional_font();
ImFont* mono_font();

}  // namespace zelm
