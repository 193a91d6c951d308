// Font coverage against the fonts that the Debian packages of the build install
// (fonts-dejavu-core, fonts-hanazono): fontconfig finds them on Linux, and under wine
// DirectWrite lists the same host fonts, so the Windows build is asked the same questions.
// A Windows without these fonts would fail here; the families a real Windows has (SimSun
// and its extensions) are not on this machine.
#include <gtest/gtest.h>

#include <optional>

#include "platform/font_coverage.h"

namespace zelm::platform {
namespace {

TEST(FontCoverageTest, FamiliesByExactNameAndTheirCharacters) {
    auto fonts = FontCoverage::open(false);
    ASSERT_TRUE(fonts.has_value());
    EXPECT_FALSE(fonts->refreshed());
    struct Case {
        const char* family;
        char32_t code_point;
        bool has;
    };
    const Case cases[] = {
        {"DejaVu Sans", U'A', true},
        {"DejaVu Sans", 0x20000, false},
        {"HanaMinB", 0x20000, true},   // CJK extension B
        {"HanaMinB", 0x2B740, true},   // extension D
        {"HanaMinB", 0x3400, false},   // extension A is in HanaMinA
        {"HanaMinA", 0x3400, true},
        {"HanaMinA", 0x20001, false},
    };
    for (const auto& c : cases) {
        const auto* face = fonts->find_family(c.family);
        ASSERT_NE(face, nullptr) << c.family << " must be installed";
        EXPECT_EQ(fonts->has_char(*face, c.code_point), c.has) << c.family << " U+" << std::hex << static_cast<unsigned>(c.code_point);
    }
}

TEST(FontCoverageTest, NoStandInForAMissingFamily) {
    auto fonts = FontCoverage::open(false);
    ASSERT_TRUE(fonts.has_value());
    // A best match would answer these with some installed font.
    for (const char* family : {"SimSun", "SimSun-ExtB", "BabelStone Han", "DejaVu", "Sans", ""}) {
        EXPECT_EQ(fonts->find_family(family), nullptr) << family;
    }
    // Case and blanks do not make a different family (as with Windows face names).
    EXPECT_NE(fonts->find_family("dejavu sans"), nullptr);
    // The family's other names count too.
    EXPECT_NE(fonts->find_family("花園明朝B"), nullptr);
}

TEST(FontCoverageTest, LookupsAreRememberedAndARefreshedLookSeesTheSameFonts) {
    auto fonts = FontCoverage::open(false);
    ASSERT_TRUE(fonts.has_value());
    const auto* first = fonts->find_family("HanaMinB");
    EXPECT_EQ(fonts->find_family("HanaMinB"), first);
    EXPECT_EQ(fonts->find_family("SimSun"), nullptr);
    EXPECT_EQ(fonts->find_family("SimSun"), nullptr);

    auto refreshed = FontCoverage::open(true);
    ASSERT_TRUE(refreshed.has_value());
    EXPECT_TRUE(refreshed->refreshed());
    const auto* face = refreshed->find_family("HanaMinB");
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(refreshed->has_char(*face, 0x2A6D6));
    // The older look still answers after the refresh replaced the font configuration.
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(fonts->has_char(*first, 0x20000));
}

// Looks that follow one another on the same fonts give the same answers, and a face found
// by one stays good when the look that found it first is gone.
TEST(FontCoverageTest, LooksOneAfterAnotherAnswerAlike) {
    for (int round = 0; round < 3; ++round) {
        const FontCoverage::Face* face = nullptr;
        std::optional<FontCoverage> later;
        {
            auto fonts = FontCoverage::open(round == 2);
            ASSERT_TRUE(fonts.has_value());
            ASSERT_NE(fonts->find_family("HanaMinB"), nullptr);
            EXPECT_EQ(fonts->find_family("SimSun"), nullptr);
            later = FontCoverage::open(false);
            ASSERT_TRUE(later.has_value());
        }
        face = later->find_family("HanaMinB");
        ASSERT_NE(face, nullptr) << round;
        EXPECT_TRUE(later->has_char(*face, 0x20000)) << round;
        EXPECT_FALSE(later->has_char(*face, 0x3400)) << round;
        EXPECT_EQ(later->find_family("SimSun"), nullptr) << round;
        EXPECT_EQ(later->find_family("SimSun-ExtB"), nullptr) << round;
    }
}

}  // namespace
}  // namespace zelm::platform
