// The window messages byte for byte, the look that the configuration gives the window, and
// the row-switch counts of the rows.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "config/accessors.h"
#include "config/manager.h"
#include "scratch_folder.h"
#include "window_message.h"
#include "window_style.h"

namespace zelm {
namespace {

// The style of the light palette with the default font size and opacity.
WindowStyle light_style() { return make_window_style(StyleSettings{.theme = 1}); }

constexpr const char* LIGHT_STYLE_JSON =
    R"("style":{"bg":15923194,"text":2500134,"label":9474192,"highlight":14278886,"row_highlight":15002608,)"
    R"("border":14277081,"font_size":13,"opacity":1.0,"show_row_label":true})";

TEST(WindowMessage, UpdateWithoutHintHasNoHintKey) {
    UpdateMessage m;
    m.rows = {WindowRow{{"工", "式"}, "五笔86", 0}, WindowRow{{"a\"b\\c\n"}, "拼音", 1}};
    m.input = "aa";
    m.x = -12;
    m.y = 205;
    m.style = light_style();
    m.active_row = 0;
    m.rare_font_hint = false;
    EXPECT_EQ(encode_window_message(m),
              std::string(R"({"kind":"update","rows":[{"candidates":[{"text":"工"},{"text":"式"}],"label":"五笔86","tabs":0},)"
                          R"({"candidates":[{"text":"a\"b\\c\n"}],"label":"拼音","tabs":1}],"input":"aa","x":-12,"y":205,)") +
                  LIGHT_STYLE_JSON + R"(,"active_row":0,"rare_font_hint":false})");
}

TEST(WindowMessage, UpdateWithAnEmptyHintKeepsTheKey) {
    UpdateMessage m;
    m.input = "x";
    m.style = light_style();
    m.active_row = 3;
    m.rare_font_hint = true;
    m.hint = "";
    EXPECT_EQ(encode_window_message(m), std::string(R"({"kind":"update","rows":[],"input":"x","x":0,"y":0,)") +
                                            LIGHT_STYLE_JSON + R"(,"active_row":3,"rare_font_hint":true,"hint":""})");
    m.hint = "按 Tab 切换";
    EXPECT_TRUE(encode_window_message(m).ends_with(R"("rare_font_hint":true,"hint":"按 Tab 切换"})"));
}

TEST(WindowMessage, StatusAndHide) {
    EXPECT_EQ(encode_window_message(StatusMessage{"全", 108, -2147483623, 16777215}),
              R"({"kind":"status","text":"全","x":108,"y":-2147483623,"color":16777215})");
    EXPECT_EQ(encode_window_message(HideMessage{}), R"({"kind":"hide"})");
    EXPECT_EQ(HIDE_JSON, R"({"kind":"hide"})");
}

TEST(WindowMessage, MalformedTextStillEncodes) {
    // A cut UTF-8 sequence becomes U+FFFD (one per byte) instead of making the message
    // unreadable.
    EXPECT_EQ(encode_window_message(StatusMessage{"a\xE5\xB7", 0, 0, 0}),
              R"({"kind":"status","text":"a��","x":0,"y":0,"color":0})");
}

TEST(WindowStyle, PalettesOnTheWire) {
    struct Case {
        std::int32_t theme;
        std::uint32_t bg, text, label, highlight, row_highlight, border;
    };
    const Case cases[] = {
        {1, 15923194, 2500134, 9474192, 14278886, 15002608, 14277081},
        {2, 2039583, 15921906, 9079434, 3684408, 2894892, 4210752},
        {3, 16446187, 6697754, 11439211, 16245974, 16116448, 15125683},
        {4, 15595501, 2510106, 8231802, 14281685, 15003874, 13099199},
        {5, 16444914, 5842496, 11041676, 15915748, 16114667, 15125721},
        {6, 15463162, 1717081, 6850992, 13951728, 14740469, 12571110},
        {7, 1710618, 16777215, 11184810, 3355443, 2500134, 6710886},
        // Out of range: below 0 uses palette 0 (the light one), above 8 the last.
        {-3, 15923194, 2500134, 9474192, 14278886, 15002608, 14277081},
        {9, 1710618, 16777215, 11184810, 3355443, 2500134, 6710886},
        {1000, 1710618, 16777215, 11184810, 3355443, 2500134, 6710886},
    };
    for (const auto& c : cases) {
        const WindowStyle s = make_window_style(StyleSettings{.theme = c.theme});
        EXPECT_EQ(s.bg, c.bg) << "theme " << c.theme;
        EXPECT_EQ(s.text, c.text) << "theme " << c.theme;
        EXPECT_EQ(s.label, c.label) << "theme " << c.theme;
        EXPECT_EQ(s.highlight, c.highlight) << "theme " << c.theme;
        EXPECT_EQ(s.row_highlight, c.row_highlight) << "theme " << c.theme;
        EXPECT_EQ(s.border, c.border) << "theme " << c.theme;
        EXPECT_TRUE(s.show_row_label);
    }
    // Palette 0 is the light one too.
    EXPECT_EQ(make_window_style(StyleSettings{.theme = 0, .system_light = true}), light_style());
}

TEST(WindowStyle, ThemeZeroFollowsTheSystem) {
    EXPECT_EQ(make_window_style(StyleSettings{.theme = 0, .system_light = false}).bg, 2039583u);  // dark
    EXPECT_EQ(make_window_style(StyleSettings{.theme = 0, .system_light = true}).bg, 15923194u);
    EXPECT_EQ(make_window_style(StyleSettings{.theme = 0, .system_light = std::nullopt}).bg, 15923194u);
}

TEST(WindowStyle, CustomColoursOnlyWithThemeEight) {
    struct Case {
        const char* text;
        std::uint32_t bg;
    };
    const Case cases[] = {
        {"#112233", 3351057},   // 0x332211 on the wire
        {"112233", 3351057},
        {"  ##112233\t", 3351057},
        {"#aAbBcC", 0xCCBBAA},
        {"+12345", 4530945},    // as the number reader takes it: 0x012345
        {"#12345", 15923194},   // five digits: the palette's
        {"zz2233", 15923194},
        {"1122334", 15923194},
        {"-12345", 15923194},
        {"++1234", 15923194},
        {"0x1122", 15923194},
        {"", 15923194},
    };
    for (const auto& c : cases) {
        StyleSettings s{.theme = 8};
        s.custom_bg = c.text;
        EXPECT_EQ(make_window_style(s).bg, c.bg) << '"' << c.text << '"';
    }
    StyleSettings s{.theme = 8};
    s.custom_text = "#010203";
    s.custom_highlight = "040506";
    s.custom_border = "#070809";
    const WindowStyle custom = make_window_style(s);
    EXPECT_EQ(custom.text, 0x030201u);
    EXPECT_EQ(custom.highlight, 0x060504u);
    EXPECT_EQ(custom.border, 0x090807u);
    // Label and active row stay the light palette's.
    EXPECT_EQ(custom.label, 9474192u);
    EXPECT_EQ(custom.row_highlight, 15002608u);
    // The same texts do nothing under another theme.
    s.theme = 3;
    EXPECT_EQ(make_window_style(s).text, 6697754u);
}

TEST(WindowStyle, FontSizeAndOpacity) {
    struct FontCase {
        double size;
        std::int32_t points;
    };
    const FontCase fonts[] = {
        {13.0, 13}, {13.5, 14}, {12.5, 13}, {12.49, 12}, {-2.5, -3}, {0.0, 0},
        {std::nan(""), 0}, {1e300, 2147483647}, {-1e300, -2147483647 - 1},
        {std::numeric_limits<double>::infinity(), 2147483647}, {2147483646.6, 2147483647},
    };
    for (const auto& c : fonts) EXPECT_EQ(font_size_points(c.size), c.points) << c.size;

    auto opacity_json = [](std::int32_t theme, double transparency) {
        UpdateMessage m;
        m.style = make_window_style(StyleSettings{.theme = theme, .transparency = transparency});
        std::string json = encode_window_message(m);
        auto at = json.find("\"opacity\":");
        return json.substr(at + 10, json.find(',', at) - at - 10);
    };
    EXPECT_EQ(opacity_json(3, 0.9), "0.9");
    EXPECT_EQ(opacity_json(3, 1.0), "1.0");
    EXPECT_EQ(opacity_json(7, 0.9), "0.75");   // the frosted glass is capped
    EXPECT_EQ(opacity_json(7, 0.5), "0.5");
    EXPECT_EQ(opacity_json(7, std::nan("")), "0.75");
    EXPECT_EQ(opacity_json(9, 0.9), "0.9");    // palette 7, but the cap is theme 7's alone
    EXPECT_EQ(opacity_json(3, std::nan("")), "null");
    EXPECT_EQ(opacity_json(3, 1e300), "null");  // beyond the 32-bit range: infinite
    EXPECT_EQ(opacity_json(3, 3.4028235e38), "3.4028235e38");
}

// The style as the configuration gives it: the settings are read on each call.
TEST(WindowStyle, ReadFromTheConfiguration) {
    testing::ScratchFolder scratch("wstyle");
    scratch.env().set("ZELM_APPS_USE_LIGHT_THEME", "0");
    config::reset_for_tests();
    ASSERT_TRUE(config::init(scratch.path() / "appdata" / "Zelm"));

    // The defaults: theme 0 (here the system says dark), 13 points, opaque.
    WindowStyle s = make_window_style(current_style_settings());
    EXPECT_EQ(s.bg, 2039583u);
    EXPECT_EQ(s.font_size, 13);
    EXPECT_EQ(s.opacity, 1.0f);

    scratch.env().set("ZELM_APPS_USE_LIGHT_THEME", "1");
    EXPECT_EQ(make_window_style(current_style_settings()).bg, 15923194u);

    ASSERT_TRUE(set_theme(8));
    ASSERT_TRUE(set_custom_bg_color("#112233"));
    ASSERT_TRUE(set_font_size(16.5));
    ASSERT_TRUE(set_transparency(0.85));
    s = make_window_style(current_style_settings());
    EXPECT_EQ(s.bg, 3351057u);
    EXPECT_EQ(s.font_size, 17);
    EXPECT_EQ(s.opacity, 0.85f);
    config::reset_for_tests();
}

TEST(WindowRows, TabsOfEachRow) {
    struct Case {
        std::size_t rows;
        std::int32_t candidate_count;
        std::uint64_t active;
        std::vector<std::uint64_t> tabs;
    };
    const Case cases[] = {
        // Two rows to a line (candidate count 6 or less): the stops are the even rows.
        {4, 5, 0, {0, 0, 1, 1}},
        {4, 5, 2, {1, 1, 0, 0}},
        {4, 5, 1, {0, 0, 2, 2}},  // an odd active row is no stop: it goes to 0 first
        {4, 5, 3, {1, 1, 0, 0}},  // row 3 shares the line of row 2
        {5, 6, 0, {0, 0, 1, 1, 2}},
        {5, 6, 4, {1, 1, 2, 2, 0}},
        {2, 5, 0, {0, 0}},
        {2, 5, 1, {0, 0}},
        {1, 5, 0, {0}},
        // Each row its own stop (7 or more).
        {4, 9, 1, {3, 0, 1, 2}},
        {4, 7, 0, {0, 1, 2, 3}},
        {3, 15, 2, {1, 2, 0}},
        {2, 9, 0, {0, 1}},
        // Counts are held to 1..15: 0 counts as 1, 99 as 15.
        {4, 0, 2, {1, 1, 0, 0}},
        {4, 99, 1, {3, 0, 1, 2}},
        // An active row past the last one.
        {3, 9, 5, {1, 2, 0}},
        {4, 5, 6, {1, 1, 2, 2}},
    };
    for (const auto& c : cases) {
        for (std::size_t j = 0; j < c.rows; ++j) {
            EXPECT_EQ(row_tabs(c.rows, c.candidate_count, c.active, j), c.tabs[j])
                << c.rows << " rows, count " << c.candidate_count << ", active " << c.active << ", row " << j;
        }
    }
    EXPECT_EQ(row_tabs(0, 5, 0, 0), 0u);
}

}  // namespace
}  // namespace zelm
