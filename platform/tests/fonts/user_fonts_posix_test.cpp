// The user's fonts here: the folder under the local application-data folder, the system's
// font folder from WINDIR, the registration kept in registry.json (one value per name,
// replaced, removed), and FreeType's word on whether a file is a font.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/files.h"
#include "platform/user_fonts.h"
#include "support/scratch_folder.h"

namespace zelm::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

nlohmann::json registry(const fs::path& folder) {
    auto text = read_file(folder / "registry.json");
    if (!text) return nullptr;
    return nlohmann::json::parse(*text, nullptr, false);
}

TEST(UserFonts, FoldersFollowTheEnvironment) {
    ScratchFolder scratch("user-fonts");
    scratch.env().set("LOCALAPPDATA", (scratch.path() / "local").string());
    EXPECT_EQ(user_font_folder(), scratch.path() / "local" / "fonts");
    scratch.env().set("WINDIR", (scratch.path() / "windows").string());
    EXPECT_EQ(system_font_folder(), scratch.path() / "windows" / "Fonts");
    scratch.env().set("WINDIR", std::nullopt);
    EXPECT_EQ(system_font_folder(), std::nullopt);
}

TEST(UserFonts, RegistrationIsOneValuePerNameKeptWholeInRegistryJson) {
    ScratchFolder scratch("user-fonts");
    scratch.env().set("LOCALAPPDATA", (scratch.path() / "local").string());
    const fs::path folder = user_font_folder();
    // The folder is made by the first registration when it is missing.
    EXPECT_EQ(register_user_font("甲 (TrueType)", folder / "a.ttf"), 0);
    EXPECT_EQ(register_user_font("乙 (OpenType)", folder / "b.otf"), 0);
    EXPECT_EQ(register_user_font("甲 (TrueType)", folder / "A2.TTF"), 0);
    EXPECT_EQ(registry(folder), nlohmann::json({{"甲 (TrueType)", (folder / "A2.TTF").string()},
                                                {"乙 (OpenType)", (folder / "b.otf").string()}}));
    EXPECT_TRUE(unregister_user_font("甲 (TrueType)"));
    EXPECT_TRUE(unregister_user_font("丙 (TrueType)"));
    EXPECT_EQ(registry(folder), nlohmann::json({{"乙 (OpenType)", (folder / "b.otf").string()}}));
    // A registry that does not read is replaced by one that does.
    ASSERT_TRUE(replace_file(folder / "registry.json", "{broken"));
    EXPECT_EQ(register_user_font("丁 (TrueType)", folder / "d.ttf"), 0);
    EXPECT_EQ(registry(folder), nlohmann::json({{"丁 (TrueType)", (folder / "d.ttf").string()}}));
    // A folder that cannot be made gives the system's error code.
    ASSERT_TRUE(replace_file(scratch.path() / "file", "x"));
    scratch.env().set("LOCALAPPDATA", (scratch.path() / "file").string());
    EXPECT_NE(register_user_font("戊 (TrueType)", folder / "e.ttf"), 0);
}

TEST(UserFonts, OnlyARealFontFileLoads) {
    ScratchFolder scratch("user-fonts");
    EXPECT_TRUE(load_font_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ASSERT_TRUE(replace_file(scratch.path() / "fake.ttf", "not a font at all"));
    EXPECT_FALSE(load_font_file(scratch.path() / "fake.ttf"));
    EXPECT_FALSE(load_font_file(scratch.path() / "missing.ttf"));
}

}  // namespace
}  // namespace zelm::platform
