// The building blocks in a window of their own: cards and rows (separators, spacing, the
// label column, the right-to-left content), the segmented selector, the chip, the sliding
// switch and its easing, key caps and status lines, in both palettes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "headless.h"
#include "theme.h"
#include "ui/blocks.h"
#include "ui/widgets.h"

namespace zelm {
namespace {

using testing::Headless;
using ui::ProbeKind;

constexpr float WIDTH = 880;

// The top of the 26-high row whose label is `label` (labels are centred on it).
float row_top(const ui::ProbeItem& label) { return label.y - std::floor((26 - label.h) / 2); }

// Where a vertical line at `x` from `y0` to `y1` meets the colour `colour` as a new run:
// the top of every run, in order.
std::vector<float> runs_of(const Headless& ui, float x, float y0, float y1, Rgba colour) {
    std::vector<float> tops;
    bool inside = false;
    for (float y = y0; y < y1; y += 0.5f) {
        const bool here = ui.fill_at(x, y) == colour;
        if (here && !inside) tops.push_back(y);
        inside = here;
    }
    return tops;
}

TEST(Card, RowsAreSeparatedOncePerGapAndCardsStand24Apart) {
    Headless ui;
    auto draw = [&] {
        ui::card_section("第一", [&](ui::SectionBody& body) {
            ui::section_row(body, "甲", "", [] {});
            ui::section_row(body, "乙", "", [] {});
            ui::section_row(body, "丙", "", [] {});
        });
        ui::card_section("", [&](ui::SectionBody& body) { ui::section_row(body, "丁", "", [] {}); });
        ui::card_section("第三", [&](ui::SectionBody& body) { ui::section_row(body, "戊", "", [] {}); });
    };
    ui.frame(draw);
    const auto jia = *ui.find(ProbeKind::Text, "甲"), yi = *ui.find(ProbeKind::Text, "乙"),
               bing = *ui.find(ProbeKind::Text, "丙"), ding = *ui.find(ProbeKind::Text, "丁");
    // Exactly two separators, one in each gap between the three rows.
    const auto lines = runs_of(ui, 100, jia.y, bing.y + bing.h, LIGHT_PALETTE.control_fill);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_GT(lines[0], jia.y + jia.h);
    EXPECT_LT(lines[0], yi.y);
    EXPECT_GT(lines[1], yi.y + yi.h);
    EXPECT_LT(lines[1], bing.y);
    // Rows 26 high, then 8 + 16 + 8 to the next row.
    EXPECT_EQ(row_top(yi) - row_top(jia), 26 + 8 + 16 + 8);
    // The card: title, 8 − 2 of gap, the frame (margin 12 above the first row).
    const auto title = *ui.find(ProbeKind::Text, "第一");
    const auto card_tops = runs_of(ui, 100, title.y + title.h, jia.y, LIGHT_PALETTE.card_fill);
    ASSERT_FALSE(card_tops.empty());
    EXPECT_NEAR(card_tops[0], title.y + title.h + 6 + 1, 0.5);
    EXPECT_NEAR(row_top(jia) - card_tops[0], 12 - 1, 0.5);
    // The untitled card starts right away with its frame; the next card's title stands 24
    // below the card before it. (The fill is measured inside each card's 1-point outline.)
    const auto card_fill = [&](float y) { return ui.fill_at(100, y) == LIGHT_PALETTE.card_fill; };
    float first_bottom = bing.y + bing.h;
    while (card_fill(first_bottom + 0.5f)) first_bottom += 0.5f;
    float second_top = first_bottom + 1;
    while (!card_fill(second_top)) second_top += 0.5f;
    EXPECT_NEAR(second_top - first_bottom, 1 + 24 + 1, 0.5);
    EXPECT_NEAR(row_top(ding) - second_top, 12 - 1, 0.5);
    float second_bottom = ding.y + ding.h;
    while (card_fill(second_bottom + 0.5f)) second_bottom += 0.5f;
    const auto third = *ui.find(ProbeKind::Text, "第三");
    EXPECT_NEAR(third.y - second_bottom, 1 + 24, 0.5);
    // Every card spans the full width, whatever its content.
    EXPECT_EQ(ui.fill_at(WIDTH - 3, ding.centre_y()), LIGHT_PALETTE.card_fill);
}

TEST(Card, TextRowNarrowsTheSpacingToTheEndOfItsCardOnly) {
    Headless ui;
    ui.frame([&] {
        ui::card_section("", [&](ui::SectionBody& body) {
            ui::text_row(body, "说明", "一行提示");
            ui::section_row(body, "下一行", "", [] {});
        });
        ui::card_section("", [&](ui::SectionBody& body) {
            ui::section_row(body, "甲", "", [] {});
            ui::section_row(body, "乙", "", [] {});
        });
    });
    const auto label = *ui.find(ProbeKind::Text, "说明"), hint = *ui.find(ProbeKind::Text, "一行提示"),
               next = *ui.find(ProbeKind::Text, "下一行"), jia = *ui.find(ProbeKind::Text, "甲"),
               yi = *ui.find(ProbeKind::Text, "乙");
    // The hint 2 under the label; then 2 + 16 + 2 to the next row (26 high, label centred).
    EXPECT_EQ(hint.y - (label.y + label.h), 2);
    EXPECT_EQ(row_top(next) - (hint.y + hint.h), 2 + 16 + 2);
    // A text row has no label column: its hint starts at the card's inner left edge.
    EXPECT_EQ(hint.x, 16);
    // The next card is back to 8.
    EXPECT_EQ(row_top(yi) - (row_top(jia) + 26), 8 + 16 + 8);
}

TEST(SettingRow, LabelColumnWrapsAtItsLimit) {
    const std::string long_label = "这是一个很长很长的标签，它会在标签栏的宽度限制处折到下一行去，再折一次也无妨";
    for (float width : {880.0f, 280.0f, 200.0f}) {
        Headless ui(Headless::Options{width, 600});
        ui.frame([&] {
            ui::card_section("", [&](ui::SectionBody& body) { ui::section_row(body, long_label, "提示", [] {}); });
        });
        const float row_width = width - 32;
        const float limit = std::max(0.55f * row_width, 160.0f);
        const auto label = *ui.find(ProbeKind::Text, long_label);
        EXPECT_LE(label.w, limit) << width;
        EXPECT_GT(label.w, limit - 15) << width;  // filled up to the limit, less than a character short
        EXPECT_GT(label.h, 30) << width;          // more than one line
    }
    // Without a hint the label stands alone, with no limit.
    Headless ui;
    ui.frame([&] {
        ui::card_section("", [&](ui::SectionBody& body) { ui::section_row(body, long_label, "", [] {}); });
    });
    const auto label = *ui.find(ProbeKind::Text, long_label);
    EXPECT_GT(label.w, 0.55f * (WIDTH - 32));
    EXPECT_LT(label.h, 30);
}

TEST(SettingRow, ContentRunsRightToLeftFromTheRowsRightEdge) {
    Headless ui;
    ui.frame([&] {
        ui::card_section("", [&](ui::SectionBody& body) {
            ui::section_row(body, "两个按钮", "提示", [] {
                ui::button("第一");
                ui::button("第二");
            });
        });
    });
    const auto first = *ui.find(ProbeKind::Button, "第一"), second = *ui.find(ProbeKind::Button, "第二");
    EXPECT_EQ(first.x + first.w, WIDTH - 16);
    EXPECT_EQ(second.x + second.w + 8, first.x);
    EXPECT_EQ(first.y, second.y);
    // Centred on the row, whose label column is two lines high.
    const auto label = *ui.find(ProbeKind::Text, "两个按钮"), hint = *ui.find(ProbeKind::Text, "提示");
    const float column_mid = (label.y + hint.y + hint.h) / 2;
    EXPECT_NEAR(first.centre_y(), column_mid, 1.0);
}

TEST(SegmentedSelector, ClicksChangeTheValueOnlyWhenItDiffers) {
    Headless ui;
    std::uint32_t value = 1;
    static constexpr std::array<ui::Choice<std::uint32_t>, 2> choices{{{0, "五笔为主"}, {1, "拼音为主"}}};
    bool changed = false;
    auto draw = [&] { changed = ui::segmented_selector("primary", value, choices) || changed; };
    ui.frame(draw);
    auto selected = *ui.find(ProbeKind::Segment, "拼音为主");
    EXPECT_TRUE(selected.on);
    EXPECT_EQ(selected.h, 22);
    ui.click(selected, draw);
    EXPECT_FALSE(changed);
    EXPECT_EQ(value, 1u);
    ui.click(*ui.find(ProbeKind::Segment, "五笔为主"), draw);
    EXPECT_TRUE(changed);
    EXPECT_EQ(value, 0u);
    ui.frame(draw);
    EXPECT_TRUE(ui.find(ProbeKind::Segment, "五笔为主")->on);
    // Segments side by side from 2 inside the control, each its label plus 24 wide.
    const auto a = *ui.find(ProbeKind::Segment, "五笔为主"), b = *ui.find(ProbeKind::Segment, "拼音为主");
    EXPECT_EQ(a.x, 2);
    EXPECT_EQ(b.x, a.x + a.w);
    EXPECT_EQ(a.w, std::ceil(ui::text_width("五笔为主", 13)) + 24);
}

TEST(SegmentedSelector, TextValuesAndAnUnknownValueSelectNothing) {
    Headless ui;
    std::string value = "sometimes";
    static constexpr std::array<ui::Choice<std::string_view>, 3> choices{
        {{"always", "总是中文"}, {"remember", "记住上次"}, {"english", "总是英文"}}};
    auto draw = [&] { ui::segmented_selector("activate", value, choices); };
    ui.frame(draw);
    for (const auto& segment : ui.all(ProbeKind::Segment)) EXPECT_FALSE(segment.on) << segment.text;
    ui.click(*ui.find(ProbeKind::Segment, "记住上次"), draw);
    EXPECT_EQ(value, "remember");
}

TEST(SegmentedSelector, EmptyListIsABackgroundOf4By26) {
    Headless ui;
    std::uint8_t value = 0;
    ui.frame([&] {
        ui::horizontal([&] {
            ui::segmented_selector("empty", value, std::span<const ui::Choice<std::uint8_t>>{});
            ui::button("后面");
        });
    });
    const auto after = *ui.find(ProbeKind::Button, "后面");
    EXPECT_EQ(after.x, 4 + 8);
    EXPECT_EQ(ui.fill_at(2, 13), LIGHT_PALETTE.hover_fill);
    EXPECT_EQ(ui.fill_at(2, 27), LIGHT_PALETTE.central_fill);
}

TEST(SegmentedSelector, DisabledDrawsTheSelectedFillAtHalfStrength) {
    for (bool light : {true, false}) {
        Headless ui(Headless::Options{WIDTH, 660, light});
        const Palette& p = light ? LIGHT_PALETTE : DARK_PALETTE;
        std::int32_t value = 2;
        static constexpr std::array<ui::Choice<std::int32_t>, 2> choices{{{1, "一"}, {2, "二"}}};
        auto draw = [&] { ui::disabled_scope(true, [&] { ui::segmented_selector("n", value, choices); }); };
        ui.frame(draw);
        const auto two = *ui.find(ProbeKind::Segment, "二");
        EXPECT_TRUE(two.disabled);
        // Half strength, then the fade of everything disabled (alpha × 0.5).
        Rgba expected = half_strength(p.spare_fill);
        expected.a = static_cast<std::uint8_t>(std::lround(expected.a * 0.5));
        EXPECT_EQ(ui.fill_at(two.centre_x(), two.y + 3), expected) << light;
        // Clicks do nothing.
        ui.click(*ui.find(ProbeKind::Segment, "一"), draw);
        EXPECT_EQ(value, 2);
    }
}

TEST(ToggleSwitch, ColoursFollowStatePointerAndTheme) {
    for (bool light : {true, false}) {
        Headless ui(Headless::Options{WIDTH, 660, light});
        const Palette& p = light ? LIGHT_PALETTE : DARK_PALETTE;
        bool flag = false;
        bool disabled = false;
        bool clicked = false;
        auto draw = [&] { ui::disabled_scope(disabled, [&] { clicked = ui::toggle_switch(flag, "全拼") || clicked; }); };
        ui.hover(600, 600, draw);
        const auto chip = *ui.find(ProbeKind::Chip, "全拼");
        EXPECT_EQ(chip.h, 28);
        EXPECT_EQ(chip.w, std::ceil(ui::text_width("全拼", 13)) + 26);
        const float x = chip.x + 4, y = chip.centre_y();
        EXPECT_EQ(ui.fill_at(x, y), p.hover_fill);
        ui.hover(chip.centre_x(), chip.centre_y(), draw);
        EXPECT_EQ(ui.fill_at(x, y), p.pressed_fill);
        EXPECT_EQ(ui.text_colour(chip), p.text);
        // Disabled: no pointer colour, faded.
        disabled = true;
        ui.hover(chip.centre_x(), chip.centre_y(), draw);
        Rgba faded = p.hover_fill;
        faded.a = 128;
        EXPECT_EQ(ui.fill_at(x, y), faded);
        ui.click(chip, draw);
        EXPECT_FALSE(flag);
        disabled = false;
        // A click turns it on and the same frame paints it on.
        ui.click(chip, draw);
        EXPECT_TRUE(clicked);
        EXPECT_TRUE(flag);
        EXPECT_EQ(ui.fill_at(x + 6, y), p.selection_fill);
        const auto outline = ui.line_colours(chip.x, chip.y, chip.x + chip.w, chip.y + 1.5f);
        EXPECT_NE(std::find(outline.begin(), outline.end(), p.accent), outline.end());
        EXPECT_EQ(ui.text_colour(chip), p.accent_text);
        EXPECT_TRUE(ui.find(ProbeKind::Chip, "全拼")->on);
    }
}

TEST(SlideSwitch, EasesOverATwelfthOfASecondFromPressedFillToAccent) {
    for (bool light : {true, false}) {
        Headless ui(Headless::Options{WIDTH, 660, light});
        const Palette& p = light ? LIGHT_PALETTE : DARK_PALETTE;
        bool flag = false;
        bool disabled = false;
        auto draw = [&] {
            ui::disabled_scope(disabled, [&] {
                ui::with_row_label("自动学习", [&] { ui::slide_switch("learn", flag); });
            });
        };
        ui.set_delta_time(1.0f / 120.0f);
        ui.frame(draw);
        const auto item = *ui.find(ProbeKind::Switch, "自动学习");
        EXPECT_EQ(item.w, 38);
        EXPECT_EQ(item.h, 22);
        EXPECT_FALSE(item.on);
        const float track_x = item.centre_x(), track_y = item.y + 1.5f;
        EXPECT_EQ(ui.fill_at(track_x, track_y), p.pressed_fill);
        EXPECT_EQ(ui.fill_at(item.x + 11, item.centre_y()), WHITE);
        // The press frame, then the release frame flips it: from there each frame of 1/120 s
        // moves the linear progress by a tenth.
        ui.click(item, draw);
        EXPECT_TRUE(flag);
        for (int step = 1; step <= 10; ++step) {
            const float t = ui::ease_out_cubic(step / 10.0f);
            EXPECT_EQ(ui.fill_at(track_x, track_y), lerp_colour(p.pressed_fill, p.accent, t)) << step;
            const float knob = item.x + 11 + 16 * t;
            EXPECT_EQ(ui.fill_at(knob, item.centre_y()), WHITE) << step;
            ui.frame(draw);
        }
        EXPECT_EQ(ui.fill_at(track_x, track_y), p.accent);
        EXPECT_TRUE(ui.find(ProbeKind::Switch, "自动学习")->on);
        // Disabled: the track at half strength and faded; the knob stays white (faded).
        disabled = true;
        ui.frame(draw);
        Rgba track = half_strength(p.accent);
        track.a = static_cast<std::uint8_t>(std::lround(track.a * 0.5));
        EXPECT_EQ(ui.fill_at(track_x, track_y), track);
        EXPECT_TRUE(ui.find(ProbeKind::Switch, "自动学习")->disabled);
    }
}

TEST(SwitchRow, ReportsTheFlipOnceAndNamesTheSwitchByItsLabel) {
    Headless ui;
    bool flag = true;
    int flips = 0;
    auto draw = [&] {
        ui::card_section("", [&](ui::SectionBody& body) {
            if (ui::switch_row(body, "编码提示", "候选旁显示五笔编码", flag)) ++flips;
        });
    };
    ui.frame(draw);
    const auto item = *ui.find(ProbeKind::Switch, "编码提示");
    EXPECT_TRUE(item.on);
    EXPECT_EQ(item.x + item.w, WIDTH - 16);
    ui.click(item, draw);
    ui.frame(draw);
    EXPECT_EQ(flips, 1);
    EXPECT_FALSE(flag);
}

TEST(KeyCap, WidthIsTheTextPlus16AtLeast28) {
    Headless ui;
    ui.frame([&] {
        ui::key_cap("0");
        ui::key_cap("Ctrl + Shift + 数字");
    });
    const auto one = *ui.find(ProbeKind::Keycap, "0"), long_cap = *ui.find(ProbeKind::Keycap, "Ctrl + Shift + 数字");
    EXPECT_EQ(one.w, 28);
    EXPECT_EQ(one.h, 24);
    EXPECT_EQ(long_cap.w, std::ceil(ui::text_width("Ctrl + Shift + 数字", 12.5f)) + 16);
    EXPECT_EQ(ui.fill_at(one.centre_x(), one.y + 4), LIGHT_PALETTE.card_fill);
    EXPECT_EQ(ui.text_colour(one), LIGHT_PALETTE.text);
}

TEST(StatusLine, MarkAndColourFollowTheOutcomeAndTheTheme) {
    for (bool light : {true, false}) {
        Headless ui(Headless::Options{WIDTH, 660, light});
        const Palette& p = light ? LIGHT_PALETTE : DARK_PALETTE;
        ui.frame([&] {
            ui::status_line(ui::StatusMessage{"已导入 3 条", false});
            ui::status_line(ui::StatusMessage{"导入失败：没有网络", true});
        });
        const auto ok = *ui.find(ProbeKind::Status, "✔ 已导入 3 条");
        const auto bad = *ui.find(ProbeKind::Status, "⚠ 导入失败：没有网络");
        EXPECT_FALSE(ok.error);
        EXPECT_TRUE(bad.error);
        EXPECT_EQ(ui.text_colour(ok), p.ok_color);
        EXPECT_EQ(ui.text_colour(bad), p.error_color);
    }
}

}  // namespace
}  // namespace zelm

namespace zelm {
namespace {

// The toolkit's widgets as the pages use them: named in the probe by their row, with their
// values, and kept within their ranges.
TEST(Widgets, SliderDragComboAndOptionInARow) {
    Headless ui;
    std::int64_t rows = 4, days = 30;
    std::string interval = "30 分钟";
    bool open_items = false;
    auto draw = [&] {
        ui::card_section("", [&](ui::SectionBody& body) {
            ui::section_row(body, "最多显示", "所有类型合计", [&] { ui::slider("rows", rows, 3, 6, " 排"); });
            ui::section_row(body, "衰减周期", "", [&] { ui::drag("days", days, 1, 365, " 天"); });
            ui::section_row(body, "同步间隔", "", [&] {
                ui::combo("sync_interval", COMBO_WIDTH, interval, [&] {
                    open_items = true;
                    for (const char* item : {"5 分钟", "30 分钟", "1 小时"}) {
                        if (ui::option(item, interval == item)) interval = item;
                    }
                });
            });
        });
    };
    ui.frame(draw);
    const auto slider = *ui.find(ProbeKind::Slider, "最多显示");
    EXPECT_EQ(slider.value, "4");
    EXPECT_EQ(slider.w, SLIDER_WIDTH);
    EXPECT_EQ(ui.find(ProbeKind::Drag, "衰减周期")->value, "30");
    const auto combo = *ui.find(ProbeKind::Combo, "同步间隔");
    EXPECT_EQ(combo.value, "30 分钟");
    EXPECT_EQ(combo.x + combo.w, WIDTH - 16);
    // A click at the slider's right end takes its maximum.
    ui.click(slider.x + slider.w - 2, slider.centre_y(), draw);
    EXPECT_EQ(rows, 6);
    // The combo opens on a click and lists its options; a click on one picks it.
    ui.click(combo, draw);
    ui.frame(draw);
    ASSERT_TRUE(open_items);
    const auto hour = ui.find(ProbeKind::Option, "1 小时");
    ASSERT_TRUE(hour);
    EXPECT_TRUE(ui.find(ProbeKind::Option, "30 分钟")->on);
    ui.click(*hour, draw);
    EXPECT_EQ(interval, "1 小时");
}

// A stored value outside the range: the slider draws it at the nearer end and keeps it
// until the user moves it; the drag field brings it into range without reporting a change.
TEST(Widgets, OutOfRangeValuesWaitForTheUsersChange) {
    Headless ui;
    std::int64_t opacity = 20, days = 500;
    double size = 40.0;
    int slider_changes = 0, drag_changes = 0, size_changes = 0;
    auto draw = [&] {
        ui::card_section("", [&](ui::SectionBody& body) {
            ui::section_row(body, "不透明度", "", [&] { slider_changes += ui::slider("opacity", opacity, 30, 100, "%"); });
            ui::section_row(body, "字号", "", [&] { size_changes += ui::slider("size", size, 8.0, 36.0); });
            ui::section_row(body, "衰减周期", "", [&] { drag_changes += ui::drag("days", days, 1, 365, " 天"); });
        });
    };
    for (int i = 0; i < 3; ++i) ui.frame(draw);
    EXPECT_EQ(ui.find(ProbeKind::Slider, "不透明度")->value, "30");
    EXPECT_EQ(ui.find(ProbeKind::Slider, "字号")->value, "36");
    EXPECT_EQ(opacity, 20);
    EXPECT_EQ(size, 40.0);
    EXPECT_EQ(slider_changes + size_changes, 0);
    EXPECT_EQ(days, 365);
    EXPECT_EQ(drag_changes, 0);
    // Moved by the user: a value within the range, reported once.
    const auto slider = *ui.find(ProbeKind::Slider, "不透明度");
    ui.click(slider.x + slider.w - 2, slider.centre_y(), draw);
    EXPECT_EQ(opacity, 100);
    EXPECT_EQ(slider_changes, 1);
    const auto size_slider = *ui.find(ProbeKind::Slider, "字号");
    ui.click(size_slider.x + 2, size_slider.centre_y(), draw);
    EXPECT_EQ(size, 8.0);
    EXPECT_EQ(size_changes, 1);
}

TEST(Widgets, GridColumnsAreAsWideAsTheirWidestCellAndRowsCentreTheirItems) {
    Headless ui;
    int clicks = 0;
    auto draw = [&] {
        ui::fitted_grid("files", 3, 16.0f, 6.0f, [&] {
            const char* rows[][2] = {{"短", "一"}, {"长得多的名字", "二"}, {"中等", "三"}};
            for (const auto& row : rows) {
                ui::fitted_cell([&] { ui::label(row[0], ui::TextStyle{BODY_SIZE, std::nullopt, false}); });
                ui::fitted_cell([&] { ui::label(row[1], ui::TextStyle{SMALL_SIZE, std::nullopt, false}); });
                ui::fitted_cell([&] {
                    if (ui::button(std::string("导入") + row[1], {ui::ButtonLook::Plain, false, row[1]})) ++clicks;
                });
            }
        });
    };
    // The columns take their widths from what the frames before drew.
    ui.frame(draw);
    ui.frame(draw);
    const auto shortest = *ui.find(ProbeKind::Text, "短"), longest = *ui.find(ProbeKind::Text, "长得多的名字");
    const auto one = *ui.find(ProbeKind::Text, "一"), two = *ui.find(ProbeKind::Text, "二"),
               three = *ui.find(ProbeKind::Text, "三");
    EXPECT_EQ(shortest.x, longest.x);
    EXPECT_EQ(one.x, two.x);
    EXPECT_EQ(two.x, three.x);
    EXPECT_NEAR(one.x, longest.x + longest.w + 16, 1) << "16 after the widest cell of the first column";
    const auto b1 = *ui.find(ProbeKind::Button, "导入一"), b2 = *ui.find(ProbeKind::Button, "导入二");
    EXPECT_EQ(b1.x, b2.x);
    // Each row is centred on the interact height, the rows 6 apart.
    EXPECT_NEAR(shortest.centre_y(), b1.centre_y(), 1);
    EXPECT_NEAR(one.centre_y(), b1.centre_y(), 1);
    EXPECT_NEAR(b2.y - (b1.y + b1.h), 6, 1);
    ui.click(b2, draw);
    EXPECT_EQ(clicks, 1);
}

TEST(Widgets, SpinnerAndProgressBarShowInTheProbe) {
    Headless ui;
    ui.frame([&] {
        ui::horizontal([&] {
            ui::spinner();
            ui::progress_bar(0.42f, 140.0f, "42%");
        });
    });
    const auto spinner = ui.find(ProbeKind::Spinner, "");
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->w, INTERACT_HEIGHT);
    const auto bar = ui.find(ProbeKind::Progress, "42%");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->w, 140);
    EXPECT_GT(bar->x, spinner->x + spinner->w);
}

}  // namespace
}  // namespace zelm

namespace zelm {
namespace {

// Two cards may hold rows of the same label: each switch is its own.
TEST(Card, SameRowLabelInTwoCardsIsTwoControls) {
    Headless ui;
    bool wubi = false, mixed_wubi = false, first = false, second = false;
    auto draw = [&] {
        ui::card_section("五笔模式", [&](ui::SectionBody& body) { ui::switch_row(body, "五笔候选", "", wubi); });
        ui::card_section("混打模式", [&](ui::SectionBody& body) { ui::switch_row(body, "五笔候选", "", mixed_wubi); });
        ui::card_section("", [&](ui::SectionBody& body) { ui::switch_row(body, "开关", "", first); });
        ui::card_section("", [&](ui::SectionBody& body) { ui::switch_row(body, "开关", "", second); });
    };
    ui.frame(draw);
    const auto switches = ui.all(ProbeKind::Switch);
    ASSERT_EQ(switches.size(), 4u);
    ui.click(switches[1], draw);
    ui.click(switches[2], draw);
    EXPECT_FALSE(wubi);
    EXPECT_TRUE(mixed_wubi);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
}

}  // namespace
}  // namespace zelm
