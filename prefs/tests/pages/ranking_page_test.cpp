// The page 排序与多排 against a real config.json: the preferred length (out of range, faded
// with its switch), the remaining-code chips, the total rows, and the expansion cards that
// write their whole records with the setters' clamped counts; the mixed card only while
// the mixed mode is on.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "page_fixture.h"
#include "ranking_page.h"

namespace zelm {
// This file's own helpers, apart from those of the other files of its test program,
// which is compiled as one translation unit.
namespace ranking_page_test {
namespace {

using testing::PageFixture;
using testing::PageUi;
using ui::ProbeKind;
using Writes = PageFixture::Writes;

struct Click {
    ProbeKind kind;
    std::string text;
    std::size_t nth = 0;  // among items of that kind and text
};

struct Case {
    std::string label;
    std::string config;
    bool mixed_enabled;
    std::vector<Click> clicks;
    std::map<std::string, std::string> keys;
    Writes writes;
};

TEST(RankingPage, ClicksWriteConfigJson) {
    const std::vector<Case> cases = {
        {"a length chosen while the stored one is out of range",
         R"({"word_length_sort": {"enabled": true, "priority_length": 7}})", false,
         {{ProbeKind::Segment, "二字"}, {ProbeKind::Segment, "二字"}},
         {{"word_length_sort.priority_length", "2"}},
         {1, 1}},
        {"the length ignores clicks while sorting by length is off",
         R"({"word_length_sort": {"enabled": false, "priority_length": 1}})", false,
         {{ProbeKind::Segment, "三字"}, {ProbeKind::Switch, "字数排序"}, {ProbeKind::Segment, "四字"}},
         {{"word_length_sort.enabled", "true"}, {"word_length_sort.priority_length", "4"}},
         {2, 2}},
        {"names first", R"({"name_mode": false})", false,
         {{ProbeKind::Switch, "人名优先"}},
         {{"name_mode", "true"}},
         {1, 1}},
        {"the hint chips ignore clicks while prefix matching is off, and follow it at once",
         R"({"prefix_match_enabled": false, "prefix_match_show_remaining": false,
             "prefix_match_show_remaining_wubi": false})",
         false,
         {{ProbeKind::Chip, "拼音"}, {ProbeKind::Switch, "启用前缀匹配"}, {ProbeKind::Chip, "五笔"}},
         {{"prefix_match_enabled", "true"},
          {"prefix_match_show_remaining", "false"},
          {"prefix_match_show_remaining_wubi", "true"}},
         {2, 2}},
        {"a count kept while its switch is off is written when it comes on",
         R"({"wubi_mode_row": {"auto_expand": false, "max_rows": 3}})", false,
         {{ProbeKind::Switch, "五笔候选"}},
         {{"wubi_mode_row", R"({"auto_expand":true,"max_rows":3})"}},
         {1, 1}},
        {"one row of the pinyin card writes the whole record",
         R"({"pinyin_mode_row": {"auto_expand": true, "max_rows": 2, "fuzzy_auto_expand": true, "fuzzy_max_rows": 9,
             "prefix_in_expand": false, "prefix_max_rows": 4}})",
         false,
         {{ProbeKind::Switch, "模糊音候选"}},
         {{"pinyin_mode_row",
           R"({"auto_expand":true,"max_rows":2,"fuzzy_auto_expand":false,"fuzzy_max_rows":6,"prefix_in_expand":false,"prefix_max_rows":4})"}},
         {1, 1}},
        {"counts above the mixed card's maximum are clamped with its first write",
         R"({"mixed_mode_row": {"wubi_auto_expand": true, "wubi_max_rows": 5, "pinyin_auto_expand": true,
             "pinyin_max_rows": 1, "fuzzy_auto_expand": true, "fuzzy_max_rows": 1, "prefix_in_expand": true,
             "prefix_max_rows": 2}})",
         true,
         {{ProbeKind::Switch, "拼音候选", 1}},
         {{"mixed_mode_row",
           R"({"wubi_auto_expand":true,"wubi_max_rows":3,"pinyin_auto_expand":false,"pinyin_max_rows":1,"fuzzy_auto_expand":true,"fuzzy_max_rows":1,"prefix_in_expand":true,"prefix_max_rows":2})"}},
         {1, 1}},
        {"the mixed card's switches are its own", R"({})", true,
         {{ProbeKind::Switch, "五笔候选", 1}},
         {{"mixed_mode_row.wubi_auto_expand", "false"}, {"wubi_mode_row.auto_expand", "true"}},
         {1, 1}},
    };
    PageUi ui;
    for (const auto& c : cases) {
        PageFixture data;
        data.start_with_config(c.config);
        RankingPageState state = ranking_page_state_new();
        const bool mixed = c.mixed_enabled;
        ui.show([&] { ranking_page(state, mixed); });
        ui.frame();
        const Writes writes = data.count_writes([&] {
            for (const auto& click : c.clicks) {
                const auto item = ui.find_nth(click.kind, click.text, click.nth);
                ASSERT_TRUE(item) << c.label << ": " << click.text;
                ui.click(*item);
            }
        });
        for (const auto& [key, value] : c.keys) EXPECT_EQ(data.key(key), value) << c.label << ": " << key;
        EXPECT_EQ(writes, c.writes) << c.label;
    }
}

TEST(RankingPage, SlidersCountsAndTheMixedCard) {
    PageFixture data;
    data.start_with_config(
        R"({"auto_row": {"max_total_rows": 4}, "word_length_sort": {"enabled": true, "priority_length": 0},
            "wubi_mode_row": {"auto_expand": false, "max_rows": 2},
            "mixed_mode_row": {"wubi_auto_expand": true, "wubi_max_rows": 5}})");
    RankingPageState state = ranking_page_state_new();
    bool mixed = true;
    PageUi ui([&] { ranking_page(state, mixed); });
    ui.frame();
    // No length selected; the Wubi count faded with its switch; a count above the card's
    // maximum drawn at the slider's end.
    for (const auto& segment : ui.all(ProbeKind::Segment)) EXPECT_FALSE(segment.on) << segment.text;
    const auto wubi_rows = *ui.find_nth(ProbeKind::Slider, "五笔候选", 0);
    EXPECT_TRUE(wubi_rows.disabled);
    EXPECT_EQ(wubi_rows.value, "2");
    EXPECT_EQ(ui.find_nth(ProbeKind::Slider, "五笔候选", 1)->value, "3");
    EXPECT_EQ(ui.find(ProbeKind::Slider, "最多显示")->value, "4");
    // The switch sits at the row's right edge, its count to its left.
    const auto wubi_switch = *ui.find_nth(ProbeKind::Switch, "五笔候选", 0);
    EXPECT_LT(wubi_rows.x + wubi_rows.w, wubi_switch.x);
    // A faded count does not move.
    Writes writes = data.count_writes([&] { ui.click(wubi_rows); });
    EXPECT_EQ(writes, (Writes{0, 0}));
    // The total rows, typed: written in the frame it changes, held to 3 … 6.
    writes = data.count_writes([&] { ui.enter_number("最多显示", "6"); });
    EXPECT_EQ(writes, (Writes{1, 1}));
    EXPECT_EQ(data.key("auto_row.max_total_rows"), "6");
    // A mixed count moved to the slider's start.
    const auto mixed_rows = *ui.find_nth(ProbeKind::Slider, "五笔候选", 1);
    writes = data.count_writes([&] { ui.headless().click(mixed_rows.x + 1, mixed_rows.centre_y(), ui.draw()); });
    EXPECT_EQ(writes, (Writes{1, 1}));
    EXPECT_EQ(data.key("mixed_mode_row.wubi_max_rows"), "1");
    // The mixed mode switched off: the card goes at once, its record stays as it is.
    mixed = false;
    ui.frame();
    EXPECT_FALSE(ui.find(ProbeKind::Text, "混打模式"));
    EXPECT_FALSE(ui.find_nth(ProbeKind::Switch, "五笔候选", 1));
    EXPECT_EQ(data.key("mixed_mode_row.wubi_max_rows"), "1");
    // The closing note under the last card.
    const auto note = ui.find(ProbeKind::Text, "开关打开时，这一类候选超过一排会自动展开，最多到右边设定的排数");
    ASSERT_TRUE(note);
    EXPECT_GT(note->y, ui.find(ProbeKind::Text, "前缀候选")->y);
}

}  // namespace
}  // namespace ranking_page_test
}  // namespace zelm
