#include "fonts.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "theme.h"
#include "ui/context.h"

namespace zelm {
namespace {

// A whole font file in memory that the toolkit may own (allocated with its allocator);
// none when it cannot be read.
struct FontBytes {
    void* data = nullptr;
    int size = 0;
};

std::optional<FontBytes> read_font(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const std::streamoff size = in.tellg();
    // No font file is this small (the toolkit refuses one outright), nor this large.
    if (size < 100 || size > (1LL << 30)) return std::nullopt;
    in.seekg(0);
    void* data = IM_ALLOC(static_cast<std::size_t>(size));
    if (!in.read(static_cast<char*>(data), size)) {
        IM_FREE(data);
        return std::nullopt;
    }
    return FontBytes{data, static_cast<int>(size)};
}

// Adds one font file to the atlas (merged into the last font when `merge`); the atlas owns
// the bytes from then on. Null when the file cannot be read or does not parse.
ImFont* add_font(const platform::FontFile& file, bool merge) {
    auto bytes = read_font(file.path);
    if (!bytes) return nullptr;
    ImFontConfig config;
    config.MergeMode = merge;
    config.FontNo = static_cast<ImU32>(file.face);
    config.FontDataOwnedByAtlas = true;
    std::snprintf(config.Name, sizeof config.Name, "%s", file.path.filename().string().c_str());
    // Size 0: no size is baked up front; each is made when first drawn.
    return ImGui::GetIO().Fonts->AddFontFromMemoryTTF(bytes->data, bytes->size, BODY_SIZE, &config);
}

// The toolkit's own font, last of every family: whatever no file covers is at least drawn
// with its replacement glyph.
void add_toolkit_font(bool merge) {
    ImFontConfig config;
    config.MergeMode = merge;
    ImGui::GetIO().Fonts->AddFontDefault(&config);
}

// One family: the Chinese font first, then the first of `behind` that can be used, then the
// toolkit's own font.
ImFont* add_family(const std::optional<platform::FontFile>& cjk, const std::vector<platform::FontFile>& behind) {
    ImFont* font = nullptr;
    if (cjk) font = add_font(*cjk, false);
    for (const auto& file : behind) {
        ImFont* added = add_font(file, font != nullptr);
        if (added != nullptr) {
            font = added;
            break;
        }
    }
    add_toolkit_font(font != nullptr);
    return ImGui::GetIO().Fonts->Fonts.back();
}

// How many times its em the toolkit's size of `font` is: measured on a glyph one em wide
// (an ideograph, or else the em dash) of its first face.
float em_scale(ImFont* font) {
    constexpr float PROBE_SIZE = 100.0f;
    ImFontBaked* baked = font->GetFontBaked(PROBE_SIZE);
    for (ImWchar c : {ImWchar(0x4E2D), ImWchar(0x2014)}) {
        if (const ImFontGlyph* glyph = baked->FindGlyphNoFallback(c); glyph != nullptr && glyph->AdvanceX > 1.0f) {
            return PROBE_SIZE / glyph->AdvanceX;
        }
    }
    return 1.0f;
}

}  // namespace

FontSetup setup_cjk_fonts() {
    return setup_cjk_fonts(platform::cjk_interface_font_files(), platform::symbol_font_files(),
                           platform::monospace_font_files());
}

FontSetup setup_cjk_fonts(const std::vector<platform::FontFile>& cjk, const std::vector<platform::FontFile>& symbols,
                          const std::vector<platform::FontFile>& monospace) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    atlas->Clear();
    FontSetup setup;
    // The first candidate that reads and parses; the check costs one face open, and the
    // file is added for good right away.
    ImFont* proportional = nullptr;
    for (const auto& file : cjk) {
        if ((proportional = add_font(file, false)) != nullptr) {
            setup.cjk = file;
            break;
        }
    }
    if (proportional != nullptr) {
        for (const auto& file : symbols) {
            if (add_font(file, true) != nullptr) break;
        }
        add_toolkit_font(true);
    } else {
        proportional = add_family(std::nullopt, symbols);
    }
    ImFont* mono = add_family(setup.cjk, monospace);
    ui::Context& ctx = ui::context();
    ctx.proportional = proportional;
    ctx.mono = mono;
    ImGui::GetIO().FontDefault = proportional;
    ctx.text_scale = em_scale(proportional);
    return setup;
}

ImFont* proportional_font() { return ui::context().proportional; }
ImFont* mono_font() { return ui::context().mono; }

}  // namespace zelm
