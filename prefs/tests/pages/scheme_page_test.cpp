// The page 输入方案 against a real config.json: the mode chips (the last enabled mode
// stays, the current mode's fallbacks, mode 2 never chosen), the current-mode list, the
// double-pinyin scheme ("?" out of range), the mixed-mode and general options, and the
// cards that come and go with their modes in the same frame.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "page_fixture.h"
#include "scheme_page.h"

namespace zelm {
// This file's own helpers, apart from those of the other files of its test program,
// which is compiled as one translation unit.
namespace scheme_page_test {
namespace {

using testing::PageFixture;
using testing::PageUi;
using ui::ProbeKind;
using Writes = PageFixture::Writes;

// A click on an item, or (with an option) on a combo and then on one of its entries.
struct Click {
    ProbeKind kind;
    std::string text;
    // Left empty, the item itself is clicked. When set, it names the entry to pick, and run() then
    // goes by text and option alone, without kind.
    std::string option = {};
};

// The clicks of a case share one page state, so a later click builds on what an earlier one left,
// as with the two clicks on 五笔 98.
struct Case {
    std::string label;
    std::string config;
    std::vector<Click> clicks;
    // Only the keys listed are compared. The values are compact JSON text, so strings keep their
    // quotes and arrays have no spaces.
    std::map<std::string, std::string> keys;  // config.json afterwards
    // The first number counts setter calls, the second file writes. They differ when a setter is
    // given the value already stored: {1, 0}.
    Writes writes;                            // setter calls and file writes of the clicks
};

void run(PageUi& ui, const Click& click) {
    if (click.option.empty()) {
        ui.click(click.kind, click.text);
    } else {
        ui.pick(click.text, click.option);
    }
}

TEST(SchemePage, ClicksWriteConfigJson) {
    PageUi ui;
    // Modes are numbered 0 wubi86, 1 wubi98, 2 both Wubi versions, 3 pinyin, 4 shuangpin, 5 mixed.
    // Switching the current mode off costs two writes, one for the list and one for input_mode. In
    // the mode 2 case the first click makes both and the second only puts the name back, hence {3,
    // 3}. A segment clicked while already on calls no setter, so the three mixed-mode clicks give
    // {2, 2}, whereas picking the scheme already chosen from the combo does call it.
    const std::vector<Case> cases = {
        {"the only enabled mode cannot be switched off",
         R"({"enabled_modes": ["mixed"], "input_mode": 5})",
         {{ProbeKind::Chip, "混打（五笔 + 拼音）"}},
         {{"enabled_modes", R"(["mixed"])"}, {"input_mode", "5"}},
         {0, 0}},
        {"switching the current mode off falls back to the first enabled",
         R"({"enabled_modes": ["wubi86", "pinyin"], "input_mode": 3})",
         {{ProbeKind::Chip, "全拼"}},
         {{"enabled_modes", R"(["wubi86"])"}, {"input_mode", "0"}},
         {2, 2}},
        {"mode 2 falls back to 0 and is not restored",
         R"({"enabled_modes": ["wubi86", "wubi98"], "input_mode": 2})",
         {{ProbeKind::Chip, "五笔 98"}, {ProbeKind::Chip, "五笔 98"}},
         {{"enabled_modes", R"(["wubi86","wubi98"])"}, {"input_mode", "0"}},
         {3, 3}},
        {"a mode switched on keeps the current one",
         R"({"enabled_modes": ["mixed"], "input_mode": 5})",
         {{ProbeKind::Chip, "全拼"}},
         {{"enabled_modes", R"(["pinyin","mixed"])"}, {"input_mode", "5"}},
         {1, 1}},
        {"fallback to Wubi 98", R"({"enabled_modes": ["wubi98", "shuangpin"], "input_mode": 4})",
         {{ProbeKind::Chip, "双拼"}},
         {{"enabled_modes", R"(["wubi98"])"}, {"input_mode", "1"}},
         {2, 2}},
        {"fallback to double pinyin", R"({"enabled_modes": ["pinyin", "shuangpin", "mixed"], "input_mode": 3})",
         {{ProbeKind::Chip, "全拼"}},
         {{"enabled_modes", R"(["shuangpin","mixed"])"}, {"input_mode", "4"}},
         {2, 2}},
        {"fallback to mixed", R"({"enabled_modes": ["shuangpin", "mixed"], "input_mode": 4})",
         {{ProbeKind::Chip, "双拼"}},
         {{"enabled_modes", R"(["mixed"])"}, {"input_mode", "5"}},
         {2, 2}},
        {"a current mode not offered stays until the modes change",
         R"({"enabled_modes": ["pinyin", "mixed"], "input_mode": 0})",
         {{ProbeKind::Chip, "混打（五笔 + 拼音）"}},
         {{"enabled_modes", R"(["pinyin"])"}, {"input_mode", "3"}},
         {2, 2}},
        {"names the page does not know go with the next switch",
         R"({"enabled_modes": ["Wubi86", "pinyin", "pinyin"], "input_mode": 3})",
         {{ProbeKind::Chip, "五笔 86"}},
         {{"enabled_modes", R"(["wubi86","pinyin"])"}, {"input_mode", "3"}},
         {1, 1}},
        {"the current mode picked from the list",
         R"({"enabled_modes": ["wubi86", "wubi98", "mixed"], "input_mode": 0})",
         {{ProbeKind::Combo, "当前模式", "五笔 86+98"}},
         {{"input_mode", "2"}},
         {1, 1}},
        {"a scheme picked while the stored one is out of range",
         R"({"enabled_modes": ["shuangpin"], "input_mode": 4, "shuangpin_scheme": 9})",
         {{ProbeKind::Combo, "双拼方案", "微软"}},
         {{"shuangpin_scheme", "5"}},
         {1, 1}},
        {"the scheme already chosen is set again and writes nothing",
         R"({"enabled_modes": ["shuangpin"], "input_mode": 4, "shuangpin_scheme": 3})",
         {{ProbeKind::Combo, "双拼方案", "小鹤"}},
         {{"shuangpin_scheme", "3"}},
         {1, 0}},
        {"mixed mode options",
         R"({"enabled_modes": ["mixed"], "mixed_mode_primary": "Wubi", "mixed_mode_wubi_version": "Wubi86"})",
         {{ProbeKind::Segment, "拼音为主"}, {ProbeKind::Segment, "拼音为主"}, {ProbeKind::Segment, "五笔 98"}},
         {{"mixed_mode_primary", R"("Pinyin")"}, {"mixed_mode_wubi_version", R"("Wubi98")"}},
         {2, 2}},
        {"general switches and the activation choice",
         R"({"show_code": true, "output_traditional": false, "activate_chinese_mode": "sometimes"})",
         {{ProbeKind::Switch, "编码提示"}, {ProbeKind::Switch, "输出繁体中文"}, {ProbeKind::Segment, "记住上次"}},
         {{"show_code", "false"}, {"output_traditional", "true"}, {"activate_chinese_mode", R"("remember")"}},
         {3, 3}},
    };
    for (const auto& c : cases) {
        // A fresh fixture per case, filled before the state is made, because
        // scheme_page_state_new() takes its values from the configuration.
        PageFixture data;
        data.start_with_config(c.config);
        SchemePageState state = scheme_page_state_new();
        // The drawing refers to this case's state, so the next case has to replace it before the
        // shared ui draws again.
        ui.show([&] { scheme_page(state); });
        // Drawn once before counting starts, so that the clicks have items to land on and only
        // what they cause is counted.
        ui.frame();
        const Writes writes = data.count_writes([&] {
            for (const auto& click : c.clicks) run(ui, click);
        });
        for (const auto& [key, value] : c.keys) EXPECT_EQ(data.key(key), value) << c.label << ": " << key;
        EXPECT_EQ(writes, c.writes) << c.label;
    }
}

// The entries are compared as a vector, so their order counts too. 五笔 86+98 has no name of its own
// in enabled_modes: it is offered when both Wubi names are there, which turns three names into
// four entries in the first case, and it is absent with wubi86 alone in the second.
TEST(SchemePage, TheCurrentModeListOffersOnlyEnabledModes) {
    struct ListCase {
        std::string config;
        std::string closed;
        std::vector<std::string> offered;
    };
    const std::vector<ListCase> cases = {
        {R"({"enabled_modes": ["wubi86", "wubi98", "mixed"], "input_mode": 0})", "五笔 86",
         {"五笔 86", "五笔 98", "五笔 86+98", "混打（五笔 + 拼音）"}},
        {R"({"enabled_modes": ["wubi86", "pinyin"], "input_mode": 3})", "全拼", {"五笔 86", "全拼"}},
        // The current mode is not enabled: still shown closed, not listed.
        {R"({"enabled_modes": ["pinyin", "shuangpin"], "input_mode": 2})", "五笔 86+98", {"全拼", "双拼"}},
    };
    PageUi ui;
    for (const auto& c : cases) {
        PageFixture data;
        data.start_with_config(c.config);
        SchemePageState state = scheme_page_state_new();
        ui.show([&] { scheme_page(state); });
        ui.frame();
        ASSERT_EQ(ui.find(ProbeKind::Combo, "当前模式")->value, c.closed);
        ui.click(ProbeKind::Combo, "当前模式");
        // One more frame after the click, so that the opened list has been drawn and its entries
        // are among the probed items.
        ui.frame();
        std::vector<std::string> offered;
        // Options are gathered by kind alone, not by the combo they belong to, so no other list
        // may be open at this point.
        for (const auto& option : ui.all(ProbeKind::Option)) offered.push_back(option.text);
        EXPECT_EQ(offered, c.offered) << c.config;
        ui.click_away();  // closed again for the next case
    }
}

TEST(SchemePage, CardsFollowTheirModesInTheSameFrame) {
    PageFixture data;
    // The scheme -1 is out of range and makes the combo show "?" further down.
    // activate_chinese_mode is left out, so its segments have to show the default.
    data.start_with_config(R"({"enabled_modes": ["wubi86", "mixed"], "input_mode": 0, "shuangpin_scheme": -1})");
    SchemePageState state = scheme_page_state_new();
    PageUi ui([&] { scheme_page(state); });
    ui.frame();
    EXPECT_TRUE(ui.find(ProbeKind::Text, "混打"));
    // The chip has the same text but another kind, so a search for Text finds the card only.
    EXPECT_FALSE(ui.find(ProbeKind::Text, "双拼"));
    // The click's last frame already shows the double-pinyin card, between 混打 and 常规.
    ui.click(ProbeKind::Chip, "双拼");
    // No frame is drawn between the click and this search: an extra one would hide a card that
    // turns up a frame late.
    const auto shuangpin = ui.find(ProbeKind::Text, "双拼");
    ASSERT_TRUE(shuangpin);
    // 五笔版本 is a label of the mixed-mode options, so it stands in for the position of the 混打 card.
    EXPECT_GT(shuangpin->y, ui.find(ProbeKind::Text, "五笔版本")->y);
    EXPECT_LT(shuangpin->y, ui.find(ProbeKind::Text, "常规")->y);
    EXPECT_EQ(ui.find(ProbeKind::Combo, "双拼方案")->value, "?");
    ui.click(ProbeKind::Chip, "混打（五笔 + 拼音）");
    EXPECT_FALSE(ui.find(ProbeKind::Text, "主输入法"));
    EXPECT_FALSE(state.mixed_enabled);
    // Both clicks show in the file: the first added shuangpin, the second took mixed out.
    EXPECT_EQ(data.key("enabled_modes"), R"(["wubi86","shuangpin"])");
    // An activation value of none of the three selects no segment.
    for (const auto& segment : ui.all(ProbeKind::Segment)) {
        // Segments of other rows are passed over by their text. With the key absent, "always"
        // applies, so 总是中文 has to be on and the other two off.
        if (segment.text == "总是中文" || segment.text == "记住上次" || segment.text == "总是英文") {
            EXPECT_EQ(segment.on, segment.text == "总是中文") << segment.text;
        }
    }
}

// The click has to reach the page state and stop there: with no configuration loaded, no
// config.json may come into being.
TEST(SchemePage, WithoutAConfigurationTheDefaultsShowAndNothingIsWritten) {
    PageFixture data;  // no configuration loaded at all
    SchemePageState state = scheme_page_state_new();
    EXPECT_TRUE(state.mixed_enabled);
    EXPECT_FALSE(state.pinyin_enabled);
    // This agrees with the enabled modes above: 5 is the mixed mode, the one that is on by
    // default.
    EXPECT_EQ(state.input_mode, 5);
    EXPECT_EQ(state.activate_chinese_mode, "always");
    PageUi ui([&] { scheme_page(state); });
    ui.frame();
    ui.click(ProbeKind::Chip, "全拼");
    EXPECT_TRUE(state.pinyin_enabled);
    EXPECT_FALSE(data.config_exists());
}

TEST(SchemePage, Texts) {
    EXPECT_EQ(shuangpin_scheme_name(0), "智能ABC");
    EXPECT_EQ(shuangpin_scheme_name(7), "自定义");
    // Schemes run from 0 to 7, so -1 and 8 are the nearest numbers outside on either side.
    for (int out : {-1, 8, 9, 1 << 30}) EXPECT_EQ(shuangpin_scheme_name(out), "?") << out;
    EXPECT_EQ(input_mode_label(2), "五笔 86+98");
    // An unknown mode gives an empty label, unlike an unknown scheme with its "?".
    EXPECT_EQ(input_mode_label(6), "");
}

}  // namespace
}  // namespace scheme_page_test
}  // namespace zelm
