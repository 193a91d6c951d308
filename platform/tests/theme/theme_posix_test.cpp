// Light or dark on Linux: the environment switch first, then GTK's own choice.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/files.h"
#include "platform/theme.h"
#include "support/scratch_folder.h"

namespace zelm::platform {
namespace {

namespace fs = std::filesystem;

// Each test starts with both theme variables unset and the configuration and home folders inside
// the scratch folder, so the desktop settings of whoever runs the tests cannot decide a result.
// The scratch folder's destructor restores the variables.
class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        config_ = scratch_.path() / "config";
        scratch_.env().set("ZELM_APPS_USE_LIGHT_THEME", std::nullopt);
        scratch_.env().set("GTK_THEME", std::nullopt);
        scratch_.env().set("XDG_CONFIG_HOME", config_.string());
        scratch_.env().set("HOME", (scratch_.path() / "home").string());
    }
    // Replaces the whole file: the stream truncates it, and the temporary closes at the end of the
    // statement, so the text is on disk before the next theme query.
    void write_settings(const char* folder, const std::string& text) {
        fs::create_directories(config_ / folder);
        std::ofstream(config_ / folder / "settings.ini") << text;
    }
    testing::ScratchFolder scratch_{"theme"};
    fs::path config_;
};

TEST_F(ThemeTest, NothingSaysWithoutSwitchOrSettings) { EXPECT_EQ(apps_use_light_theme(), std::nullopt); }

TEST_F(ThemeTest, EnvironmentSwitchIsANumber) {
    struct Case {
        const char* value;
        std::optional<bool> light;
    };
    // Zero is dark and a larger number light, with blanks around it allowed. "dark" and "-1" give
    // no answer although the settings file below would say light: a switch that is set but not a
    // valid number ends the search instead of falling through to GTK.
    const Case cases[] = {{"0", false}, {"1", true}, {"2", true}, {" 0 ", false}, {"dark", std::nullopt},
                          {"-1", std::nullopt}};
    // The switch wins over a GTK setting that says otherwise.
    write_settings("gtk-3.0", "[Settings]\ngtk-theme-name=Adwaita\n");
    for (const auto& c : cases) {
        scratch_.env().set("ZELM_APPS_USE_LIGHT_THEME", std::string(c.value));
        EXPECT_EQ(apps_use_light_theme(), c.light) << "'" << c.value << "'";
    }
}

TEST_F(ThemeTest, GtkThemeVariable) {
    // The file asks for dark, so the "Adwaita" case can come out light only if the variable is
    // consulted before the file.
    write_settings("gtk-3.0", "[Settings]\ngtk-application-prefer-dark-theme=true\n");
    struct Case {
        const char* value;
        bool light;
    };
    for (const auto& c : {Case{"Adwaita:dark", false}, Case{"Yaru-dark", false}, Case{"Adwaita", true}}) {
        scratch_.env().set("GTK_THEME", std::string(c.value));
        EXPECT_EQ(apps_use_light_theme(), std::optional<bool>(c.light)) << c.value;
    }
}

TEST_F(ThemeTest, GtkSettingsFile) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<bool> light;
    };
    // "Arc-Dark" shows that the name's dark suffix is matched whatever its case. An explicit false
    // counts as an answer, light, even with no theme name, while keys under another group or
    // behind a comment sign leave the question open.
    const Case cases[] = {
        {"prefers dark", "[Settings]\ngtk-application-prefer-dark-theme=1\n", false},
        {"prefers dark by word", "[Settings]\ngtk-application-prefer-dark-theme = true\n", false},
        {"dark theme name", "[Settings]\ngtk-theme-name=Arc-Dark\n", false},
        {"light theme name", "[Settings]\ngtk-theme-name=Adwaita\n", true},
        {"explicitly not dark", "[Settings]\ngtk-application-prefer-dark-theme=false\n", true},
        {"dark preference beats a light name",
         "[Settings]\ngtk-theme-name=Adwaita\ngtk-application-prefer-dark-theme=true\n", false},
        {"other group only", "[Other]\ngtk-theme-name=Adwaita-dark\n", std::nullopt},
        {"comments and blanks", "# gtk-theme-name=Adwaita-dark\n\n[Settings]\n; x\n", std::nullopt},
    };
    for (const auto& c : cases) {
        write_settings("gtk-3.0", c.text);
        EXPECT_EQ(apps_use_light_theme(), c.light) << c.name;
    }
}

TEST_F(ThemeTest, Gtk4SettingsWhenGtk3SaysNothingAndHomeWithoutXdg) {
    // An empty group in the GTK 3 file is no answer, so the search has to go on to the GTK 4 file.
    write_settings("gtk-3.0", "[Settings]\n");
    write_settings("gtk-4.0", "[Settings]\ngtk-application-prefer-dark-theme=1\n");
    EXPECT_EQ(apps_use_light_theme(), std::optional<bool>(false));

    // The GTK 4 file under the old folder still says dark, so a light answer proves that the
    // search moved to .config under HOME.
    scratch_.env().set("XDG_CONFIG_HOME", std::nullopt);
    const fs::path home_config = scratch_.path() / "home" / ".config" / "gtk-3.0";
    fs::create_directories(home_config);
    std::ofstream(home_config / "settings.ini") << "[Settings]\ngtk-theme-name=Adwaita\n";
    EXPECT_EQ(apps_use_light_theme(), std::optional<bool>(true));
}

// The files' answer is kept between calls, yet every change of a file is seen: one written
// long ago and changed now, and one rewritten to the same size at once after a read.
TEST_F(ThemeTest, AChangedSettingsFileIsSeenAtTheNextCall) {
    // The three theme names in this test are all 12 characters long, so the file's size never
    // changes and cannot be what reveals a rewrite.
    write_settings("gtk-3.0", "[Settings]\ngtk-theme-name=Adwaita-dark\n");
    const fs::path file = config_ / "gtk-3.0" / "settings.ini";
    ASSERT_TRUE(set_modification_time_ns(file, 1'500'000'000'000'000'000));
    EXPECT_EQ(apps_use_light_theme(), std::optional<bool>(false));
    // The second call, with nothing changed, may be served from the kept answer and must agree
    // with the first.
    EXPECT_EQ(apps_use_light_theme(), std::optional<bool>(false));

    write_settings("gtk-3.0", "[Settings]\ngtk-theme-name=Adwaita-lite\n");
    EXPECT_EQ(apps_use_light_theme(), std::optional<bool>(true));
    // This write follows the previous read at once, so the two versions may carry nearly equal
    // modification times; the new text must still be seen.
    write_settings("gtk-3.0", "[Settings]\ngtk-theme-name=Adwaita:dark\n");
    EXPECT_EQ(apps_use_light_theme(), std::optional<bool>(false));

    // Another folder is other files.
    scratch_.env().set("XDG_CONFIG_HOME", (scratch_.path() / "elsewhere").string());
    EXPECT_EQ(apps_use_light_theme(), std::nullopt);
    // The file goes while the configuration folder points elsewhere. On return, the dark answer
    // read from it earlier must not be given again.
    fs::remove(file);
    scratch_.env().set("XDG_CONFIG_HOME", config_.string());
    EXPECT_EQ(apps_use_light_theme(), std::nullopt);
}

}  // namespace
}  // namespace zelm::platform
