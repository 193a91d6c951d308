#pragma once
// The rare-character check: candidates holding a character of the CJK extension blocks
// that no installed font can draw are left out of the rows, so the window never shows
// empty boxes; the window is told (rare_font_hint) so it can suggest a rare-character
// font.
//
// Each rare character is tried against the fonts made for its block, then SimSun and the
// SimSun of its plane. The verdicts are kept for the life of the process in
// COVERAGE_CACHE: a positive one for good, a negative one for 30 s, after which the
// character is tried again with a fresh look at the installed fonts (so a font that the
// user installs shows within half a minute). Texts without rare characters cost one scan
// and take no lock.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "records/candidate.h"

namespace zelm {

// One look at the installed fonts, for one check (fonts may be installed in between).
class FontContext {
public:
    virtual ~FontContext() = default;
    // Made after asking the font system to look for newly installed fonts.
    virtual bool refreshed() const = 0;
    // Whether the family is installed (exact name).
    virtual bool has_family(std::string_view family) = 0;
    // Whether the installed family's regular face draws the code point.
    virtual bool family_has_char(std::string_view family, char32_t code_point) = 0;

private:
    friend bool find_font_family(FontContext& context, std::string_view family);
    // Every family this context was asked for, found or not.
    std::map<std::string, bool, std::less<>> families_;
};

// A context on the system's fonts; none when the font system cannot be used.
std::unique_ptr<FontContext> open_font_context(bool refresh);

// Tests put a counting stand-in for the system's fonts; an empty function puts the system
// back.
using FontContextOpener = std::function<std::unique_ptr<FontContext>(bool refresh)>;
void set_font_context_opener_for_tests(FontContextOpener opener);

// Whether the family is installed, looked up once per context. A name of 32 or more UTF-16
// units is not looked up (no face name of the system is that long) and counts as not
// installed.
bool find_font_family(FontContext& context, std::string_view family);

// The characters that need a test, with the families made for them, in the order tried.
bool is_rare_char(char32_t code_point);
std::span<const std::string_view> rare_char_families(char32_t code_point);

inline constexpr std::chrono::seconds NEGATIVE_VERDICT_LIFETIME{30};

struct CoverageEntry {
    bool covered = false;
    platform::MonotonicClock::time_point tested_at;
};

struct CoverageCache {
    std::mutex mutex;
    std::unordered_map<char32_t, CoverageEntry> entries;
};

// The verdicts of the process; entries are added or replaced, never removed.
CoverageCache& COVERAGE_CACHE();
void clear_coverage_cache_for_tests();

// The font context and the hold on COVERAGE_CACHE of one check, shared by all its texts.
// The cache lock is taken at the first rare character and kept until the check ends.
struct RareCharCheck {
    std::unique_ptr<FontContext> context;
    std::unique_lock<std::mutex> cache_hold;
};

// True when every rare character of the text can be drawn.
bool text_is_displayable(RareCharCheck& check, std::string_view text);

// The result of the check over candidate rows: `filtered` false means every candidate can
// be drawn and the caller keeps its rows. Otherwise `rows` holds the drawable candidates in
// their order, without the rows that lost them all; `row_indices` gives each kept row's
// index in the input and `candidate_indices` the input indices of its kept candidates.
struct RareFontFilter {
    bool filtered = false;
    std::vector<CandidateRow> rows;
    std::vector<std::size_t> row_indices;
    std::vector<std::vector<std::size_t>> candidate_indices;
};

RareFontFilter needs_rare_font(const std::vector<CandidateRow>& rows);

// Loads the font system and its list of fonts once, so that the first key press does not
// pay for it. Adds nothing to COVERAGE_CACHE and takes no lock.
void preload_font_coverage();
// The body of the glyph-preload thread that the server starts at start-up.
void glyph_preload_thread();

}  // namespace zelm
