// The page 候选窗外观 against a real config.json: the theme list (a stored theme out of
// range), the custom colours (texts with spaces, "##", 3 or 8 digits, empty; picked colours
// in upper case), the sliders (opacity 0.855 shown as 86, a value below the range kept
// until moved, a font size typed) and the mark switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "appearance_page.h"
#include "page_fixture.h"

namespace zelm {
namespace {

using testing::PageFixture;
using testing::PageUi;
using ui::ProbeKind;
using Writes = PageFixture::Writes;

TEST(AppearancePage, ParseHexColor) {
    using Bytes = std::array<std::uint8_t, 3>;
    struct Case {
        std::string text;
        std::optional<Bytes> colour;
    };
    const std::vector<Case> cases = {
        {"#2563EB", Bytes{0x25, 0x63, 0xEB}},
        {"  #ffa0b1\t", Bytes{0xFF, 0xA0, 0xB1}},
        {"\u3000#ffa0b1\u00a0", Bytes{0xFF, 0xA0, 0xB1}},  // Unicode white space is trimmed too
        {"##2563eb", Bytes{0x25, 0x63, 0xEB}},
        {"2563eB", Bytes{0x25, 0x63, 0xEB}},
        {"#abc", std::nullopt},
        {"#11223344", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"# 2563EB", std::nullopt},
        {"#25 63EB", std::nullopt},
        {"#2563EG", std::nullopt},
        {"#+25+63", std::nullopt},
        {"#２５６３ＥＢ", std::nullopt},  // full-width digits are no hexadecimal digits
    };
    for (const auto& c : cases) EXPECT_EQ(parse_hex_color(c.text), c.colour) << c.text;
    EXPECT_EQ(format_hex_color(0x25, 0x63, 0xeb), "#2563EB");
    EXPECT_EQ(format_hex_color(0, 0, 0), "#000000");
}

TEST(AppearancePage, OpacityAndThemeTexts) {
    struct Case {
        double transparency;
        std::uint32_t percent;
    };
    const std::vector<Case> cases = {{0.855, 86}, {0.85, 85}, {1.0, 100}, {0.2, 20}, {0.004, 0}, {0.005, 1},
                                     {-0.5, 0},   {5e7, 4294967295u}};
    for (const auto& c : cases) EXPECT_EQ(opacity_percent_from(c.transparency), c.percent) << c.transparency;
    EXPECT_EQ(theme_text(8), "自定义");
    EXPECT_EQ(theme_text(9), "随心（跟随系统）");
    EXPECT_EQ(theme_text(4294967295u), "随心（跟随系统）");
}

TEST(AppearancePage, StoredValuesShown) {
    PageFixture data;
    data.start_with_config(
        R"({"theme": 8, "custom_bg_color": "  #ffa0b1 ", "custom_text_color": "##2563eb", "custom_border_color": "#abc",
            "custom_highlight_color": "", "transparency": 0.855, "font_size": 13, "candidate_count": 12,
            "candidate_row_count": 2})");
    AppearancePageState state = appearance_page_state_new();
    PageUi ui([&] { appearance_page(state); });
    ui.frame();
    EXPECT_EQ(ui.find(ProbeKind::Combo, "配色主题")->value, "自定义");
    struct Row {
        std::string label, colour, shown;
    };
    const std::vector<Row> rows = {
        {"背景色", "#FFA0B1", "  #ffa0b1 "},
        {"文字色", "#2563EB", "##2563eb"},
        {"边框色", "#D0D0D6", "#abc"},   // not a colour: the fallback
        {"高亮色", "#2563EB", "主题默认"},  // empty: the fallback and the theme's default
    };
    for (const auto& row : rows) {
        const auto button = ui.find(ProbeKind::Button, row.label);
        ASSERT_TRUE(button) << row.label;
        EXPECT_EQ(button->value, row.colour) << row.label;
        const auto text = ui.find(ProbeKind::Text, row.shown);
        ASSERT_TRUE(text) << row.label;
        // The text stands left of the button, in the same row.
        EXPECT_LT(text->x + text->w, button->x) << row.label;
        EXPECT_NEAR(text->centre_y(), button->centre_y(), 2) << row.label;
    }
    EXPECT_EQ(ui.find(ProbeKind::Slider, "不透明度")->value, "86");
    EXPECT_EQ(ui.find(ProbeKind::Slider, "字号")->value, "13");
    EXPECT_EQ(ui.find(ProbeKind::Slider, "每页候选数")->value, "10");  // 12, drawn at the end
    EXPECT_EQ(ui.find(ProbeKind::Slider, "最大排数")->value, "3");
    // Drawing writes nothing, out-of-range values included.
    const Writes writes = data.count_writes([&] {
        for (int i = 0; i < 3; ++i) ui.frame();
    });
    EXPECT_EQ(writes, (Writes{0, 0}));
    EXPECT_EQ(data.key("candidate_count"), "12");
}

TEST(AppearancePage, ClicksWriteConfigJson) {
    PageUi ui;
    {
        // A theme out of range: the first entry's name, nothing selected, no colour rows;
        // the custom theme brings the rows in the same frame.
        PageFixture data;
        data.start_with_config(R"({"theme": 12, "custom_bg_color": "#010203"})");
        AppearancePageState state = appearance_page_state_new();
        ui.show([&] { appearance_page(state); });
        ui.frame();
        EXPECT_EQ(ui.find(ProbeKind::Combo, "配色主题")->value, "随心（跟随系统）");
        EXPECT_FALSE(ui.find(ProbeKind::Button, "背景色"));
        ui.click(ProbeKind::Combo, "配色主题");
        ui.frame();
        std::vector<std::string> listed;
        for (const auto& option : ui.all(ProbeKind::Option)) {
            listed.push_back(option.text);
            EXPECT_FALSE(option.on) << option.text;
        }
        EXPECT_EQ(listed.size(), 9u);
        EXPECT_EQ(listed.back(), "自定义");
        const Writes writes = data.count_writes([&] { ui.click(ProbeKind::Option, "自定义"); });
        EXPECT_EQ(writes, (Writes{1, 1}));
        EXPECT_EQ(data.key("theme"), "8");
        EXPECT_EQ(ui.find(ProbeKind::Button, "背景色")->value, "#010203");
        // Away from the custom theme and back: the colours stay, in the file too.
        EXPECT_TRUE(ui.pick("配色主题", "墨韵（深色）"));
        ui.frame();
        EXPECT_FALSE(ui.find(ProbeKind::Button, "背景色"));
        EXPECT_EQ(data.key("custom_bg_color"), R"("#010203")");
        // The theme already chosen is set again; the file stays as it is.
        EXPECT_EQ(data.count_writes([&] { ui.pick("配色主题", "墨韵（深色）"); }), (Writes{1, 0}));
        ui.click_away();
    }
    {
        // Sliders: a value typed, a value below the range moved by the user.
        PageFixture data;
        data.start_with_config(R"({"transparency": 0.2, "font_size": 13, "candidate_count": 5, "candidate_row_count": 4})");
        AppearancePageState state = appearance_page_state_new();
        ui.show([&] { appearance_page(state); });
        ui.frame();
        EXPECT_EQ(state.opacity_percent, 20u);
        EXPECT_EQ(ui.find(ProbeKind::Slider, "不透明度")->value, "30");
        Writes writes = data.count_writes([&] { ui.enter_number("不透明度", "85"); });
        EXPECT_EQ(writes, (Writes{1, 1}));
        EXPECT_EQ(data.key("transparency"), "0.85");
        writes = data.count_writes([&] { ui.enter_number("字号", "15.5"); });
        EXPECT_EQ(writes, (Writes{1, 1}));
        EXPECT_EQ(data.key("font_size"), "15.5");
        writes = data.count_writes([&] {
            ui.enter_number("每页候选数", "99");  // held to the slider's end
            ui.enter_number("最大排数", "6");
        });
        EXPECT_EQ(writes, (Writes{2, 2}));
        EXPECT_EQ(data.key("candidate_count"), "10");
        EXPECT_EQ(data.key("candidate_row_count"), "6");
        // A drag on the slider writes in every frame its value moves.
        const auto slider = *ui.find(ProbeKind::Slider, "不透明度");
        writes = data.count_writes([&] { ui.click(slider); });
        EXPECT_GE(writes.saves, 1);
        EXPECT_NE(state.opacity_percent, 85u);
        EXPECT_DOUBLE_EQ(std::stod(data.key("transparency")), state.opacity_percent / 100.0);
    }
    {
        // The mark switches, each its own key.
        PageFixture data;
        data.start_with_config(R"({"label_display": {"show_candidate_label": false, "show_prefix_label": true}})");
        AppearancePageState state = appearance_page_state_new();
        ui.show([&] { appearance_page(state); });
        ui.frame();
        const Writes writes = data.count_writes([&] {
            for (const char* row : {"候选编号", "前缀标记", "自动拆分候选排", "人名图标"}) ui.click(ProbeKind::Switch, row);
        });
        EXPECT_EQ(writes, (Writes{4, 4}));
        EXPECT_EQ(data.key("label_display.show_candidate_label"), "true");
        EXPECT_EQ(data.key("label_display.show_prefix_label"), "false");
        EXPECT_EQ(data.key("label_display.show_name_mode_icon"), "true");
        EXPECT_EQ(data.key("label_display.show_row_number"), "false");
        EXPECT_EQ(data.key("auto_split_rows"), "false");
    }
}

// A colour picked in the toolkit's picker is stored as "#" and six upper-case digits, and
// the text beside the button shows it.
TEST(AppearancePage, APickedColourIsStoredInUpperCase) {
    PageFixture data;
    data.start_with_config(R"({"theme": 8, "custom_highlight_color": "  #ffa0b1 "})");
    AppearancePageState state = appearance_page_state_new();
    PageUi ui([&] { appearance_page(state); });
    ui.frame();
    ui.click(*ui.find(ProbeKind::Button, "高亮色"));
    ui.frame();
    const auto square = ui.find(ProbeKind::Button, "sv");
    ASSERT_TRUE(square);
    const Writes writes = data.count_writes([&] {
        ui.headless().click(square->x + square->w * 0.8f, square->y + square->h * 0.3f, ui.draw());
    });
    EXPECT_GE(writes.saves, 1);
    const std::string stored = data.key("custom_highlight_color");
    EXPECT_TRUE(std::regex_match(stored, std::regex(R"("#[0-9A-F]{6}")"))) << stored;
    EXPECT_NE(stored, R"("#FFA0B1")");
    EXPECT_EQ("\"" + state.custom_highlight_color + "\"", stored);
    ui.click_away();
    ui.frame();
    EXPECT_EQ(ui.find(ProbeKind::Button, "高亮色")->value, state.custom_highlight_color);
    EXPECT_TRUE(ui.find(ProbeKind::Text, state.custom_highlight_color));
}

}  // namespace
}  // namespace zelm

namespace zelm {
namespace {

// Each colour square is outlined in the hint colour: the dark fallback text colour on the
// dark card still shows its square.
TEST(AppearancePage, ColourSquaresAreOutlined) {
    for (const bool light : {true, false}) {
        PageFixture data;
        data.start_with_config(R"({"theme": 8})");
        AppearancePageState state = appearance_page_state_new();
        PageUi ui([&] { appearance_page(state); }, 2400, light);
        ui.frame();
        const Palette& p = light ? LIGHT_PALETTE : DARK_PALETTE;
        for (const char* row : {"背景色", "文字色", "边框色", "高亮色"}) {
            const auto square = ui.find(ProbeKind::Button, row);
            ASSERT_TRUE(square) << row;
            const auto colours = ui.headless().line_colours(square->x - 1, square->y - 1, square->x + square->w + 1,
                                                            square->y + square->h + 1);
            EXPECT_NE(std::find(colours.begin(), colours.end(), p.hint_text), colours.end()) << row << " light=" << light;
        }
    }
}

}  // namespace
}  // namespace zelm
