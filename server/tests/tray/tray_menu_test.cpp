// The tray menu's text and mode names, and the start of the preferences program (a stub
// script in a program folder of the test's own).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "config/accessors.h"
#include "config/manager.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "scratch_folder.h"
#include "tray_menu.h"

namespace zelm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Checks the text the tray menu is built from, the names and keys of the input modes, and the
// launch of the preferences program. Mode names are read from the process-wide configuration, so
// SetUp opens one in the scratch folder and a test changes it with config::update before asking
// for a name. The menu text takes its switches, current mode and enabled modes from a MenuState,
// but the shuangpin line still follows the configured scheme. TearDown undoes the configuration
// and the program folder override, which would otherwise reach the next test in the process.
class TrayMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes first so that init does not start from an earlier test's state.
        config::reset_for_tests();
        ASSERT_TRUE(config::init(scratch_.path() / "appdata" / "Zelm"));
    }
    void TearDown() override {
        // Clearing the override here also covers a test that ends early on a failed ASSERT.
        platform::set_program_folder_override(std::nullopt);
        config::reset_for_tests();
    }
    // gtest builds a new fixture object for every test, so this folder belongs to one test and is
    // still there during TearDown.
    testing::ScratchFolder scratch_{"tray"};
};

TEST_F(TrayMenuTest, ModeNames) {
    EXPECT_EQ(mode_display_name(0), "五笔86");
    EXPECT_EQ(mode_display_name(1), "五笔98");
    EXPECT_EQ(mode_display_name(2), "五笔86+98");
    EXPECT_EQ(mode_display_name(3), "拼音");
    const char* schemes[] = {"智能ABC", "紫光", "拼音加加", "小鹤", "自然码", "微软", "搜狗", "自定义"};
    // The index in schemes is the stored scheme number: 3 gives 双拼(小鹤).
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(config::update([i](EngineConfig& c) { c.shuangpin_scheme = i; }));
        EXPECT_EQ(mode_display_name(4), std::string("双拼(") + schemes[i] + ")");
    }
    // 8 is the first number past the list. update still succeeds with such a value, and the name
    // falls back to that of scheme 3.
    for (int odd : {8, 9, 1000}) {
        ASSERT_TRUE(config::update([odd](EngineConfig& c) { c.shuangpin_scheme = odd; }));
        EXPECT_EQ(mode_display_name(4), "双拼(小鹤)") << odd;
    }
    // No primary has been set yet, so this name rests on the default.
    EXPECT_EQ(mode_display_name(5), "五笔拼音混合");
    ASSERT_TRUE(config::update([](EngineConfig& c) { c.mixed_mode_primary = MixedModePrimary::Pinyin; }));
    EXPECT_EQ(mode_display_name(5), "拼音五笔混合");
}

TEST_F(TrayMenuTest, MenuInChineseModeWithTwoModes) {
    // The fields left unset are checked at their defaults: Chinese mode, half width, name mode
    // off, simplified output.
    MenuState s;
    s.input_mode = 5;
    // Given in the reverse of the menu's order, yet 41103 is expected before 41105. A mode's id is
    // 41100 plus its number, and the c field marks mode 5 as current.
    s.enabled_modes = {"mixed", "pinyin"};
    EXPECT_EQ(menu_text(s),
              "action=menu\n"
              "menu.item=40013||● 中文\n"
              "menu.item=41001||○ 半角\n"
              "menu.item=41002||○ 人名模式\n"
              "menu.item=41003||○ 简体输出\n"
              "menu.item=0|-|\n"
              "menu.item=41103||拼音\n"
              "menu.item=41105|c|五笔拼音混合\n"
              "menu.item=0|-|\n"
              "menu.item=40010||词库管理...\n"
              "menu.item=40008||偏好设置...\n"
              "menu.item=0|-|\n"
              "menu.item=0|g|泽岚 v1.0.9\n"
              ".\n");
}

TEST_F(TrayMenuTest, MenuTable) {
    ASSERT_TRUE(config::update([](EngineConfig& c) { c.shuangpin_scheme = 1; }));
    struct Case {
        const char* name;
        // Filled by position: four switches, the current mode number, the enabled keys. Reordering
        // MenuState's fields would change what the rows mean.
        MenuState state;
        std::string head;   // the lines before the first separator
        // Empty when nothing is enabled; the two separators then follow each other directly.
        std::string modes;  // the mode lines
    };
    // Not in menu order, so a menu that copied the list's order would fail.
    const std::vector<std::string> all = {"shuangpin", "mixed", "pinyin", "wubi98", "wubi86"};
    const Case cases[] = {
        {"English, everything on, every mode in the menu's order",
         {true, true, true, true, 4, all},
         "menu.item=40014||○ 英文\nmenu.item=41001||● 全角\nmenu.item=41002||● 人名模式\nmenu.item=41003||● 繁体输出\n",
         "menu.item=41100||五笔86\nmenu.item=41101||五笔98\nmenu.item=41103||拼音\nmenu.item=41105||五笔拼音混合\n"
         "menu.item=41104|c|双拼(紫光)\n"},
        {"input mode 2 checks no line", {false, false, false, false, 2, all},
         "menu.item=40013||● 中文\nmenu.item=41001||○ 半角\nmenu.item=41002||○ 人名模式\nmenu.item=41003||○ 简体输出\n",
         "menu.item=41100||五笔86\nmenu.item=41101||五笔98\nmenu.item=41103||拼音\nmenu.item=41105||五笔拼音混合\n"
         "menu.item=41104||双拼(紫光)\n"},
        {"only mixed", {false, false, false, false, 5, {"mixed"}},
         "menu.item=40013||● 中文\nmenu.item=41001||○ 半角\nmenu.item=41002||○ 人名模式\nmenu.item=41003||○ 简体输出\n",
         "menu.item=41105|c|五笔拼音混合\n"},
        {"only mixed, another mode current", {false, false, false, false, 3, {"mixed"}},
         "menu.item=40013||● 中文\nmenu.item=41001||○ 半角\nmenu.item=41002||○ 人名模式\nmenu.item=41003||○ 简体输出\n",
         "menu.item=41105||五笔拼音混合\n"},
        {"unknown keys and mode 2's name are not modes", {false, false, false, false, 0, {"wubi86+98", "Pinyin", "wubi86"}},
         "menu.item=40013||● 中文\nmenu.item=41001||○ 半角\nmenu.item=41002||○ 人名模式\nmenu.item=41003||○ 简体输出\n",
         "menu.item=41100|c|五笔86\n"},
        {"nothing enabled", {false, false, false, false, 0, {}},
         "menu.item=40013||● 中文\nmenu.item=41001||○ 半角\nmenu.item=41002||○ 人名模式\nmenu.item=41003||○ 简体输出\n", ""},
    };
    const std::string separator = "menu.item=0|-|\n";
    const std::string tail = "menu.item=40010||词库管理...\nmenu.item=40008||偏好设置...\n" + separator +
                             "menu.item=0|g|泽岚 v1.0.9\n.\n";
    for (const auto& c : cases) {
        EXPECT_EQ(menu_text(c.state), "action=menu\n" + c.head + separator + c.modes + separator + tail) << c.name;
    }
}

TEST_F(TrayMenuTest, ModeKeys) {
    EXPECT_EQ(tray_mode_key(0), "wubi86");
    EXPECT_EQ(tray_mode_key(4), "shuangpin");
    // Mode 2 has a display name but no key, so it can never match an enabled key; 6 and -1 lie
    // just outside the mode numbers.
    EXPECT_EQ(tray_mode_key(2), std::nullopt);
    EXPECT_EQ(tray_mode_key(6), std::nullopt);
    EXPECT_EQ(tray_mode_key(-1), std::nullopt);
}

// zelm-prefs is started from the program folder with the arguments given, and not waited for.
TEST_F(TrayMenuTest, OpenPrefsStartsTheProgramWithItsArguments) {
    const fs::path folder = scratch_.path() / "prog";
    fs::create_directories(folder);
    const fs::path record = scratch_.path() / "prefs-args.txt";
    {
        // The inner block closes the stream, so the whole script is written out before it is run.
        std::ofstream stub(folder / "zelm-prefs");
        // The stub writes its argument count and arguments: "--tab dict" leaves "2|--tab dict", no
        // arguments leave "0|". Appending keeps the other run's line.
        stub << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$*\" >> '" << record.string() << "'\n";
    }
    // A file made by ofstream has no execute permission until this call.
    fs::permissions(folder / "zelm-prefs", fs::perms::owner_all);
    platform::set_program_folder_override(folder);

    open_prefs({});
    open_prefs({"--tab", "dict"});
    std::string text;
    // Waits up to 1000 times 10 ms, about ten seconds. Two newlines mean both runs have written; a
    // record that does not exist yet reads as empty text.
    for (int i = 0; i < 1000; ++i) {
        text = platform::read_file(record).value_or("");
        if (std::count(text.begin(), text.end(), '\n') == 2) break;
        std::this_thread::sleep_for(10ms);
    }
    // The two may end in either order.
    EXPECT_TRUE(text == "0|\n2|--tab dict\n" || text == "2|--tab dict\n0|\n") << text;
}

}  // namespace
}  // namespace zelm
