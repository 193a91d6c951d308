#include "fonts.h"

#include <cstdio>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "platform/mapped_file.h"

#include "theme.h"
#include "ui/context.h"

namespace zelm {
namespace {

// The font files the atlas draws from, mapped for the life of the process: the toolkit reads
// a collection of twenty megabytes in place, touching only the pages of the glyphs it
// draws, instead of a copy read whole at start (most of the window's start-up time), and
// a file used by two families is mapped once. Never unmapped: the atlas and the rasteriser
// hold pointers into them until the process ends, and a test harness makes many atlases.
struct MappedFonts {
    std::mutex mutex;
    std::map<std::pair<std::filesystem::path, std::uintmax_t>, platform::MappedFile> files;

    bool holds(const void* p) {
        std::lock_guard lock(mutex);
        const auto* b = static_cast<const std::byte*>(p);
        for (const auto& [key, file] : files) {
            if (b >= file.data() && b < file.data() + file.size()) return true;
        }
        return false;
    }
};

MappedFonts& mapped_fonts() {
    static auto* fonts = new MappedFonts;
    return *fonts;
}

// The toolkit gives font bytes it owns back through its allocator, also when a file fails
// to parse; those of a mapping are not the heap's and are left alone.
void free_unless_mapped(void* p, void*) {
    if (p != nullptr && !mapped_fonts().holds(p)) std::free(p);
}
void* allocate(std::size_t bytes, void*) { return std::malloc(bytes); }

// The bytes of a font file, mapped once per file (a file changed since is mapped anew);
// null when the file cannot be read or has no plausible size for a font.
const platform::MappedFile* map_font(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // No font file is this small (the toolkit refuses one outright), nor this large.
    if (ec || size < 100 || size > (1ULL << 30)) return nullptr;
    const auto stamp = std::filesystem::last_write_time(path, ec);
    if (ec) return nullptr;
    const std::uintmax_t version = size ^ static_cast<std::uintmax_t>(stamp.time_since_epoch().count());
    auto& fonts = mapped_fonts();
    static std::once_flag allocator_set;
    std::call_once(allocator_set, [] { ImGui::SetAllocatorFunctions(allocate, free_unless_mapped, nullptr); });
    std::lock_guard lock(fonts.mutex);
    const auto key = std::make_pair(path, version);
    if (auto it = fonts.files.find(key); it != fonts.files.end()) return &it->second;
    auto mapped = platform::MappedFile::open(path);
    if (!mapped || mapped->size() != size) return nullptr;
    return &fonts.files.emplace(key, std::move(*mapped)).first->second;
}

// Adds one font file to the atlas (merged into the last font when `merge`). Null when the
// file cannot be read or does not parse.
ImFont* add_font(const platform::FontFile& file, bool merge) {
    const platform::MappedFile* bytes = map_font(file.path);
    if (bytes == nullptr) return nullptr;
    ImFontConfig config;
    config.MergeMode = merge;
    config.FontNo = static_cast<ImU32>(file.face);
    // Owned, so that the toolkit does not copy the file; it hands the bytes back to the
    // allocator above, which keeps them.
    config.FontDataOwnedByAtlas = true;
    std::snprintf(config.Name, sizeof config.Name, "%s", file.path.filename().string().c_str());
    // Size 0: no size is baked up front; each is made when first drawn.
    return ImGui::GetIO().Fonts->AddFontFromMemoryTTF(const_cast<std::byte*>(bytes->data()),
                                                      static_cast<int>(bytes->size()), BODY_SIZE, &config);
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
