// A refreshed look at the fonts sees a font installed since the last look, even within the
// same second as that look, and the configuration fontconfig loads in its own process: its
// font folder is a scratch folder, so the font is installed by copying a file into it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/font_coverage.h"
#include "support/scratch_folder.h"

namespace zelm::platform {
namespace {

namespace fs = std::filesystem;

const fs::path DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const fs::path DEJAVU_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

TEST(FontRefreshTest, ARefreshSeesFontsInstalledSinceAndOnlyARefreshDoes) {
    ASSERT_TRUE(fs::exists(DEJAVU)) << "fonts-dejavu-core must be installed";
    testing::ScratchFolder scratch("fonts");
    const fs::path fonts = scratch.path() / "fonts";
    fs::create_directories(fonts / "more");
    const fs::path conf = scratch.path() / "fonts.conf";
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n<dir>"
                        << fonts.string() << "</dir>\n<cachedir>" << (scratch.path() / "cache").string()
                        << "</cachedir>\n</fontconfig>\n";
    testing::EnvOverride env;
    env.set("FONTCONFIG_FILE", conf.string());

    auto first = FontCoverage::open(false);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->find_family("DejaVu Sans"), nullptr);

    // Nothing changed: a refresh finds what the last look found.
    auto unchanged = FontCoverage::open(true);
    ASSERT_TRUE(unchanged.has_value());
    EXPECT_EQ(unchanged->find_family("DejaVu Sans"), nullptr);

    // Installed right after that refresh, within its second: a plain look keeps the
    // configuration it has, a refresh sees the font.
    fs::copy_file(DEJAVU, fonts / "more" / DEJAVU.filename());
    auto plain = FontCoverage::open(false);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->find_family("DejaVu Sans"), nullptr);
    auto refreshed = FontCoverage::open(true);
    ASSERT_TRUE(refreshed.has_value());
    const auto* face = refreshed->find_family("DejaVu Sans");
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(refreshed->has_char(*face, U'A'));

    // A font removed is gone after the next refresh; one added beside it shows.
    fs::remove(fonts / "more" / DEJAVU.filename());
    fs::copy_file(DEJAVU_BOLD, fonts / DEJAVU_BOLD.filename());
    auto again = FontCoverage::open(true);
    ASSERT_TRUE(again.has_value());
    EXPECT_NE(again->find_family("DejaVu Sans"), nullptr);  // the bold face of the family
    fs::remove(fonts / DEJAVU_BOLD.filename());
    auto emptied = FontCoverage::open(true);
    ASSERT_TRUE(emptied.has_value());
    EXPECT_EQ(emptied->find_family("DejaVu Sans"), nullptr);
    // The looks made before still answer from the configuration they were made with.
    EXPECT_TRUE(refreshed->has_char(*face, U'A'));
}

}  // namespace
}  // namespace zelm::platform
