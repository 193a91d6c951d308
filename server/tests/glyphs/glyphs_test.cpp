// The rare-character check: which candidates are left out, how long a verdict is kept,
// which fonts are tried for which characters, and that common text never waits for the
// cache lock. A counting stand-in plays the installed fonts; the last cases use the fonts
// that the build's packages install (HanaMinA and HanaMinB).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "glyphs.h"
#include "util/utf8.h"

namespace zelm {
namespace {

using namespace std::chrono_literals;

std::atomic<std::int64_t> clock_ns{0};
platform::MonotonicClock::time_point test_now() {
    return platform::MonotonicClock::time_point(std::chrono::nanoseconds(clock_ns.load()));
}

// The installed fonts as a test sets them, and what the check asked of them.
struct FontWorld {
    std::map<std::string, std::set<char32_t>, std::less<>> families;
    int opens = 0;
    int refreshed_opens = 0;
    bool fail_open = false;
    std::vector<std::string> family_lookups;                 // every has_family call
    std::vector<std::pair<std::string, char32_t>> char_tests;  // every family_has_char call
};

class CountingFonts final : public FontContext {
public:
    CountingFonts(std::shared_ptr<FontWorld> world, bool refresh) : world_(std::move(world)), refresh_(refresh) {}
    bool refreshed() const override { return refresh_; }
    bool has_family(std::string_view family) override {
        world_->family_lookups.emplace_back(family);
        return world_->families.find(family) != world_->families.end();
    }
    bool family_has_char(std::string_view family, char32_t cp) override {
        world_->char_tests.emplace_back(std::string(family), cp);
        auto it = world_->families.find(family);
        return it != world_->families.end() && it->second.count(cp) != 0;
    }

private:
    std::shared_ptr<FontWorld> world_;
    bool refresh_;
};

CandidateRow row(std::string label, std::vector<std::string> texts) {
    CandidateRow r;
    r.label = std::move(label);
    for (auto& t : texts) r.candidates.push_back(make_candidate(t, "x", 1, CandidateSource::pinyin()));
    return r;
}

std::vector<std::string> texts(const CandidateRow& r) {
    std::vector<std::string> out;
    for (const auto& c : r.candidates) out.push_back(c.text);
    return out;
}

const std::string EXT_A = utf8::encode(0x3400);    // 㐀
const std::string EXT_B = utf8::encode(0x20000);   // 𠀀
const std::string EXT_C = utf8::encode(0x2A700);   // 𪜀
const std::string PLANE_3 = utf8::encode(0x30000);
const std::string GAP = utf8::encode(0x2A6E0);     // between extensions B and C: no test

class GlyphsTest : public ::testing::Test {
protected:
    void SetUp() override {
        clear_coverage_cache_for_tests();
        clock_ns.store(1'000'000'000'000);
        platform::set_monotonic_source_for_tests(test_now);
        set_font_context_opener_for_tests([world = world_](bool refresh) -> std::unique_ptr<FontContext> {
            ++world->opens;
            if (refresh) ++world->refreshed_opens;
            if (world->fail_open) return nullptr;
            return std::make_unique<CountingFonts>(world, refresh);
        });
    }
    void TearDown() override {
        set_font_context_opener_for_tests(nullptr);
        platform::set_monotonic_source_for_tests(nullptr);
        clear_coverage_cache_for_tests();
    }
    void advance(std::chrono::milliseconds by) { clock_ns.fetch_add(std::chrono::nanoseconds(by).count()); }

    std::shared_ptr<FontWorld> world_ = std::make_shared<FontWorld>();
};

TEST_F(GlyphsTest, CommonTextIsUnchangedAndNeverWaitsForTheCacheLock) {
    const std::vector<CandidateRow> rows = {row("五笔86", {"工", "式", "a\xE3\x80\x80"}),  // U+3000 shares E3
                                            row("拼音", {"好", "", GAP, utf8::encode(0x4DC0)})};
    // The cache lock is held elsewhere the whole time: common text gets through all the same.
    std::unique_lock hold(COVERAGE_CACHE().mutex);
    auto result = std::async(std::launch::async, [&] { return needs_rare_font(rows); });
    ASSERT_EQ(result.wait_for(20s), std::future_status::ready);
    EXPECT_FALSE(result.get().filtered);
    EXPECT_EQ(world_->opens, 0);

    // A rare character does wait for it.
    auto rare = std::async(std::launch::async, [&] { return needs_rare_font({row("拼音", {EXT_B})}); });
    EXPECT_EQ(rare.wait_for(200ms), std::future_status::timeout);
    hold.unlock();
    EXPECT_TRUE(rare.get().filtered);
}

TEST_F(GlyphsTest, FilteredRowsKeepTheirInputIndices) {
    world_->families["SimSun-ExtB"] = {0x2A700};
    const std::vector<CandidateRow> rows = {
        row("五笔86", {"好", EXT_B + "子", "a"}),
        row("拼音", {EXT_A}),  // loses its only candidate
        row("模糊", {EXT_C, "中"}),
    };
    const RareFontFilter f = needs_rare_font(rows);
    ASSERT_TRUE(f.filtered);
    ASSERT_EQ(f.rows.size(), 2u);
    EXPECT_EQ(f.rows[0].label, "五笔86");
    EXPECT_EQ(texts(f.rows[0]), (std::vector<std::string>{"好", "a"}));
    EXPECT_EQ(f.rows[1].label, "模糊");
    EXPECT_EQ(texts(f.rows[1]), (std::vector<std::string>{EXT_C, "中"}));
    EXPECT_EQ(f.rows[0].candidates[1], rows[0].candidates[2]);  // whole copies
    EXPECT_EQ(f.row_indices, (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(f.candidate_indices, (std::vector<std::vector<std::size_t>>{{0, 2}, {0, 1}}));
    // One context served the whole call.
    EXPECT_EQ(world_->opens, 1);

    // Nothing left at all: filtered, with no rows.
    const RareFontFilter none = needs_rare_font({row("拼音", {EXT_A, EXT_B})});
    EXPECT_TRUE(none.filtered);
    EXPECT_TRUE(none.rows.empty());
    EXPECT_TRUE(none.row_indices.empty());
}

TEST_F(GlyphsTest, FamiliesTriedForEachBlock) {
    struct Case {
        const char* name;
        std::map<std::string, std::set<char32_t>, std::less<>> installed;
        char32_t cp;
        bool covered;
        std::vector<std::string> char_tests;  // the families asked for the character, in order
    };
    const Case cases[] = {
        {"ext A, nothing installed", {}, 0x3400, false, {}},
        // No second fallback for extension A: SimSun alone, even with SimSun-ExtB there.
        {"ext A, SimSun lacks it", {{"SimSun", {}}, {"SimSun-ExtB", {0x3400}}}, 0x3400, false, {"SimSun"}},
        {"ext A, SimSun has it", {{"SimSun", {0x3400}}}, 0x3400, true, {"SimSun"}},
        // The first installed family of the block is the one asked, not SimSun after it.
        {"ext A, HanaMinA lacks it", {{"HanaMinA", {}}, {"SimSun", {0x3400}}}, 0x3400, false, {"HanaMinA"}},
        {"ext A, TH-Tshyn-P0 before HanaMinA", {{"HanaMinA", {}}, {"TH-Tshyn-P0", {0x3400}}}, 0x3400, true, {"TH-Tshyn-P0"}},
        {"ext B, HanaMinB", {{"HanaMinB", {0x20000}}, {"HanaMinA", {}}}, 0x20000, true, {"HanaMinB"}},
        {"ext B, then SimSun-ExtB", {{"HanaMinA", {}}, {"SimSun-ExtB", {0x20000}}}, 0x20000, true,
         {"HanaMinA", "SimSun-ExtB"}},
        {"ext B, SimSun missing, SimSun-ExtB has it", {{"SimSun-ExtB", {0x20000}}}, 0x20000, true, {"SimSun-ExtB"}},
        {"ext C, SimSun-ExtB lacks it", {{"SimSun", {}}, {"SimSun-ExtB", {}}}, 0x2A700, false, {"SimSun", "SimSun-ExtB"}},
        {"ext C, HanaMinC", {{"HanaMinC", {0x2A700}}}, 0x2A700, true, {"HanaMinC"}},
        {"ext C, HanaMinB is not tried", {{"HanaMinB", {0x2A700}}}, 0x2A700, false, {}},
        {"plane 3, SimSun-ExtG", {{"SimSun-ExtG", {0x30000}}, {"SimSun-ExtB", {0x30000}}}, 0x30000, true, {"SimSun-ExtG"}},
        {"plane 3, BabelStone Han first", {{"BabelStone Han", {0x30000}}, {"TH-Tshyn-P1", {}}}, 0x30000, true,
         {"BabelStone Han"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear_coverage_cache_for_tests();
        world_->families = c.installed;
        world_->char_tests.clear();
        RareCharCheck check;
        EXPECT_EQ(text_is_displayable(check, "a" + utf8::encode(c.cp) + "b"), c.covered);
        std::vector<std::string> asked;
        for (const auto& [family, cp] : world_->char_tests) {
            EXPECT_EQ(cp, c.cp);
            asked.push_back(family);
        }
        EXPECT_EQ(asked, c.char_tests);
    }
    EXPECT_FALSE(is_rare_char(0x2A6E0));
    EXPECT_FALSE(is_rare_char(0x40000));
    EXPECT_TRUE(is_rare_char(0x4DBF));
    EXPECT_EQ(rare_char_families(0x20001).size(), 4u);
}

TEST_F(GlyphsTest, ANegativeVerdictIsKeptFor30Seconds) {
    const std::vector<CandidateRow> rows = {row("拼音", {EXT_B, "好"})};
    EXPECT_TRUE(needs_rare_font(rows).filtered);
    EXPECT_EQ(world_->opens, 1);
    EXPECT_EQ(world_->refreshed_opens, 0);

    // The font arrives; the verdict is trusted for 29.999 s without asking the fonts.
    world_->families["HanaMinB"] = {0x20000};
    advance(29'999ms);
    EXPECT_TRUE(needs_rare_font(rows).filtered);
    EXPECT_EQ(world_->opens, 1);

    // From 30 s on it is tried again, with a fresh look at the installed fonts.
    advance(1ms);
    EXPECT_FALSE(needs_rare_font(rows).filtered);
    EXPECT_EQ(world_->opens, 2);
    EXPECT_EQ(world_->refreshed_opens, 1);

    // A positive verdict is never tried again.
    world_->families.clear();
    advance(3600'000ms);
    EXPECT_FALSE(needs_rare_font(rows).filtered);
    EXPECT_EQ(world_->opens, 2);
    {
        std::lock_guard lock(COVERAGE_CACHE().mutex);
        ASSERT_EQ(COVERAGE_CACHE().entries.count(0x20000), 1u);
        EXPECT_TRUE(COVERAGE_CACHE().entries.at(0x20000).covered);
    }
}

TEST_F(GlyphsTest, ACallMakesAtMostAPlainAndARefreshedContext) {
    EXPECT_TRUE(needs_rare_font({row("拼音", {EXT_A, EXT_B})}).filtered);
    ASSERT_EQ(world_->opens, 1);
    advance(31'000ms);
    world_->families["SimSun"] = {0x3400, 0x20000};
    world_->family_lookups.clear();
    // A character never tested (a plain look), two stale negative verdicts (one refreshed
    // look, then kept) and another new one (tested on the refreshed look).
    const RareFontFilter f = needs_rare_font({row("拼音", {PLANE_3, "好" + EXT_A, EXT_B, EXT_C})});
    ASSERT_TRUE(f.filtered);
    EXPECT_EQ(f.candidate_indices, (std::vector<std::vector<std::size_t>>{{1, 2}}));
    EXPECT_EQ(world_->opens, 3);
    EXPECT_EQ(world_->refreshed_opens, 1);
    // A context looks each family up once, however often it is asked.
    std::map<std::string, int> lookups;
    for (const auto& family : world_->family_lookups) ++lookups[family];
    EXPECT_EQ(lookups["SimSun"], 2);  // once in each of the two contexts
    EXPECT_EQ(lookups["SimSun-ExtB"], 1);
}

TEST_F(GlyphsTest, WithoutAFontSystemNothingIsLeftOut) {
    world_->fail_open = true;
    EXPECT_FALSE(needs_rare_font({row("拼音", {EXT_A, EXT_B, EXT_C})}).filtered);
    {
        std::lock_guard lock(COVERAGE_CACHE().mutex);
        EXPECT_TRUE(COVERAGE_CACHE().entries.empty());  // no verdict without a test
    }
    // Once fonts can be looked at, the characters are tested.
    world_->fail_open = false;
    EXPECT_TRUE(needs_rare_font({row("拼音", {EXT_A})}).filtered);
}

TEST_F(GlyphsTest, LongFamilyNamesAreNotInstalled) {
    const std::string name31(31, 'F');
    const std::string name32(32, 'F');
    const std::string han16 = [] {
        std::string s;
        for (int i = 0; i < 16; ++i) s += "宋";
        return s;
    }();
    const std::string ext_b_16 = [] {  // 16 characters, 32 UTF-16 units
        std::string s;
        for (int i = 0; i < 16; ++i) s += utf8::encode(0x20000);
        return s;
    }();
    for (const auto& n : {name31, name32, han16, ext_b_16}) world_->families[n] = {};
    auto context = open_font_context(false);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(find_font_family(*context, name31));
    EXPECT_FALSE(find_font_family(*context, name32));
    EXPECT_TRUE(find_font_family(*context, han16));
    EXPECT_FALSE(find_font_family(*context, ext_b_16));
    EXPECT_FALSE(find_font_family(*context, "Missing"));
}

TEST_F(GlyphsTest, PreloadLooksUpSimSunOnceAndKeepsNoVerdict) {
    preload_font_coverage();
    EXPECT_EQ(world_->opens, 1);
    EXPECT_EQ(world_->refreshed_opens, 0);
    EXPECT_EQ(world_->family_lookups, (std::vector<std::string>{"SimSun"}));
    std::lock_guard lock(COVERAGE_CACHE().mutex);
    EXPECT_TRUE(COVERAGE_CACHE().entries.empty());
}

// The fonts installed on this machine by the build's packages: HanaMinA (extension A) and
// HanaMinB (extension B and later), no SimSun and no HanaMinC.
TEST_F(GlyphsTest, InstalledFonts) {
    set_font_context_opener_for_tests(nullptr);
    const std::vector<CandidateRow> rows = {row("拼音", {EXT_A, EXT_B + "好", EXT_C}), row("模糊", {EXT_C})};
    const RareFontFilter f = needs_rare_font(rows);
    ASSERT_TRUE(f.filtered);
    EXPECT_EQ(f.row_indices, (std::vector<std::size_t>{0}));
    EXPECT_EQ(f.candidate_indices, (std::vector<std::vector<std::size_t>>{{0, 1}}));
    EXPECT_FALSE(needs_rare_font({row("拼音", {EXT_A, EXT_B})}).filtered);
    preload_font_coverage();
}

}  // namespace
}  // namespace zelm
