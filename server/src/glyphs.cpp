/*
 * Decides which candidates the installed fonts can draw and drops the others from the rows.
 * needs_rare_font walks the rows and hands each text to text_is_displayable, which picks out rare
 * characters and asks the process-wide cache, then the fonts, about them. One RareCharCheck
 * travels through a whole pass: it carries the font context, opened only when a verdict is missing
 * or expired, and the cache lock, so code running during a check must not lock the cache again.
 */
#include "glyphs.h"

#include <array>
#include <optional>
#include <thread>
#include <utility>

#include "platform/font_coverage.h"
#include "util/utf8.h"

namespace zelm {
namespace {

using namespace std::string_view_literals;

// Both ends are inclusive. The families are a view, so they must point at arrays with static
// storage, as the tables below do.
struct RareBlock {
    char32_t first;
    char32_t last;
    std::span<const std::string_view> families;
};

// Order matters in these lists: only the first installed family is asked about a character.
constexpr std::array EXT_A_FAMILIES = {"BabelStone Han"sv, "TH-Tshyn-P0"sv, "HanaMinA"sv};
constexpr std::array EXT_B_FAMILIES = {"BabelStone Han"sv, "TH-Tshyn-P2"sv, "HanaMinB"sv, "HanaMinA"sv};
constexpr std::array EXT_C_TO_F_FAMILIES = {"BabelStone Han"sv, "TH-Tshyn-P2"sv, "HanaMinC"sv};
constexpr std::array PLANE_3_FAMILIES = {"BabelStone Han"sv, "TH-Tshyn-P1"sv};

// The ranges do not overlap, so table order does not change a result. A code point outside them,
// such as U+2A6E0, is never tested and counts as drawable. A new block also needs its UTF-8 lead
// byte in may_start_rare, or the scan skips it.
constexpr std::array<RareBlock, 4> RARE_BLOCKS = {{
    {0x3400, 0x4DBF, EXT_A_FAMILIES},
    {0x20000, 0x2A6DF, EXT_B_FAMILIES},
    {0x2A700, 0x2FFFF, EXT_C_TO_F_FAMILIES},
    {0x30000, 0x3FFFF, PLANE_3_FAMILIES},
}};

constexpr std::string_view FALLBACK_FAMILY = "SimSun";

const RareBlock* rare_block(char32_t cp) {
    for (const RareBlock& b : RARE_BLOCKS) {
        if (cp >= b.first && cp <= b.last) return &b;
    }
    return nullptr;
}

// The SimSun that holds the characters of a supplementary plane, tried last.
std::optional<std::string_view> plane_fallback(char32_t cp) {
    // The whole plane is covered here, while U+3400..U+4DBF gets no second family.
    if (cp >= 0x20000 && cp <= 0x2FFFF) return "SimSun-ExtB"sv;
    if (cp >= 0x30000 && cp <= 0x3FFFF) return "SimSun-ExtG"sv;
    return std::nullopt;
}

// Lead bytes of the UTF-8 forms that can hold a rare character: U+3400..U+4DBF start with
// E3 or E4, the planes 2 and 3 with F0. Every other byte is skipped without decoding.
bool may_start_rare(unsigned char b) { return b == 0xE3 || b == 0xE4 || b == 0xF0; }

class SystemFontContext final : public FontContext {
public:
    explicit SystemFontContext(platform::FontCoverage fonts) : fonts_(std::move(fonts)) {}
    bool refreshed() const override { return fonts_.refreshed(); }
    bool has_family(std::string_view family) override { return fonts_.find_family(family) != nullptr; }
    bool family_has_char(std::string_view family, char32_t code_point) override {
        const auto* face = fonts_.find_family(family);
        return face != nullptr && fonts_.has_char(*face, code_point);
    }

private:
    platform::FontCoverage fonts_;
};

std::mutex opener_mutex;
FontContextOpener& test_opener() {
    static FontContextOpener opener;
    return opener;
}

// The family to try first: the first of the block's own that is installed, else SimSun.
bool covered_by_installed_fonts(FontContext& context, char32_t cp, const RareBlock& block) {
    // With HanaMinB and HanaMinA installed, an extension B character is tried in HanaMinB and then
    // in SimSun-ExtB; HanaMinA is not asked.
    std::string_view family = FALLBACK_FAMILY;
    for (std::string_view f : block.families) {
        if (find_font_family(context, f)) {
            family = f;
            break;
        }
    }
    if (find_font_family(context, family) && context.family_has_char(family, cp)) return true;
    auto second = plane_fallback(cp);
    return second && find_font_family(context, *second) && context.family_has_char(*second, cp);
}

// One rare character, under the cache lock.
bool rare_char_displayable(RareCharCheck& check, char32_t cp, const RareBlock& block) {
    // The caller must already hold the cache mutex through check.cache_hold; nothing here locks.
    auto& entries = COVERAGE_CACHE().entries;
    const auto now = platform::monotonic_now();
    bool refresh = false;
    if (auto it = entries.find(cp); it != entries.end()) {
        if (it->second.covered) return true;
        // The cast drops fractions: an age of 29.9 s counts as 29 and keeps the negative verdict,
        // and 30.0 s brings a new test.
        const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - it->second.tested_at);
        if (age < NEGATIVE_VERDICT_LIFETIME) return false;
        // A font may have been installed since: look at the fonts afresh.
        refresh = true;
    }
    // A context that is already refreshed is reused, so several expired verdicts in one check cost
    // a single refresh. Replacing the context also drops its remembered family lookups, which
    // could predate a new font.
    if (!check.context || (refresh && !check.context->refreshed())) {
        check.context = open_font_context(refresh);
    }
    // Without a font system nothing can be tested, and nothing is left out.
    if (!check.context) return true;
    const bool covered = covered_by_installed_fonts(*check.context, cp, block);
    // Assignment replaces an expired verdict and restarts its 30 s. The return above skips this,
    // so a missing font system leaves no verdict behind.
    entries[cp] = CoverageEntry{covered, now};
    return covered;
}

}  // namespace

std::unique_ptr<FontContext> open_font_context(bool refresh) {
    FontContextOpener opener;
    {
        std::lock_guard lock(opener_mutex);
        // Copied under the lock and called outside it, so an opener may run long or set another
        // opener without blocking on this mutex.
        opener = test_opener();
    }
    if (opener) return opener(refresh);
    auto fonts = platform::FontCoverage::open(refresh);
    if (!fonts) return nullptr;
    return std::make_unique<SystemFontContext>(std::move(*fonts));
}

void set_font_context_opener_for_tests(FontContextOpener opener) {
    std::lock_guard lock(opener_mutex);
    test_opener() = std::move(opener);
}

bool find_font_family(FontContext& context, std::string_view family) {
    // The system's face names hold fewer than 32 UTF-16 units.
    constexpr std::size_t FACE_NAME_UNITS = 32;
    if (auto it = context.families_.find(family); it != context.families_.end()) return it->second;
    // The length test comes first, so an overlong name never reaches has_family; its false result
    // is remembered like any other.
    const bool found = utf8::to_utf16(family).size() < FACE_NAME_UNITS && context.has_family(family);
    context.families_.emplace(std::string(family), found);
    return found;
}

bool is_rare_char(char32_t code_point) { return rare_block(code_point) != nullptr; }

std::span<const std::string_view> rare_char_families(char32_t code_point) {
    const RareBlock* b = rare_block(code_point);
    return b ? b->families : std::span<const std::string_view>{};
}

CoverageCache& COVERAGE_CACHE() {
    static CoverageCache cache;
    return cache;
}

void clear_coverage_cache_for_tests() {
    std::lock_guard lock(COVERAGE_CACHE().mutex);
    COVERAGE_CACHE().entries.clear();
}

bool text_is_displayable(RareCharCheck& check, std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!may_start_rare(bytes[i])) continue;
        std::size_t len = 0;
        const char32_t cp = utf8::decode_at(text, i, &len);
        const RareBlock* block = rare_block(cp);
        // Together with the loop's own step this moves on by len: for E3 90 80 (U+3400) at 0, i
        // becomes 2, then 3. It relies on decode_at reporting at least 1, as 0 would repeat the
        // same byte forever.
        i += len - 1;
        if (!block) continue;
        // Kana such as U+3042 also start with E3, but have no block and leave before this lock.
        // The ownership test keeps a second rare character from locking the mutex twice.
        if (!check.cache_hold.owns_lock()) check.cache_hold = std::unique_lock(COVERAGE_CACHE().mutex);
        if (!rare_char_displayable(check, cp, *block)) return false;
    }
    return true;
}

// The first pass stops at the first undrawable candidate and copies nothing, so rows that need no
// filtering stay cheap.
RareFontFilter needs_rare_font(const std::vector<CandidateRow>& rows) {
    RareCharCheck check;
    bool all_drawable = true;
    for (const CandidateRow& row : rows) {
        for (const Candidate& c : row.candidates) {
            if (!text_is_displayable(check, c.text)) {
                all_drawable = false;
                break;
            }
        }
        if (!all_drawable) break;
    }
    RareFontFilter out;
    if (all_drawable) return out;
    out.filtered = true;
    // Every candidate is tested again; the verdicts are in the cache by now.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::vector<std::size_t> kept;
        for (std::size_t i = 0; i < rows[r].candidates.size(); ++i) {
            if (text_is_displayable(check, rows[r].candidates[i].text)) kept.push_back(i);
        }
        // For rows [ok, bad, ok] and [bad], the result has one row, row_indices {0} and
        // candidate_indices {{0, 2}}. The three vectors grow together, so one position means the
        // same row in each.
        if (kept.empty()) continue;
        CandidateRow row;
        row.label = rows[r].label;
        row.candidates.reserve(kept.size());
        for (std::size_t i : kept) row.candidates.push_back(rows[r].candidates[i]);
        out.rows.push_back(std::move(row));
        out.row_indices.push_back(r);
        out.candidate_indices.push_back(std::move(kept));
    }
    return out;
}

void preload_font_coverage() {
    // The context ends with this statement, so its family lookups are not carried over to later
    // checks.
    if (auto context = open_font_context(false)) (void)find_font_family(*context, FALLBACK_FAMILY);
}

void glyph_preload_thread() { preload_font_coverage(); }

}  // namespace zelm
