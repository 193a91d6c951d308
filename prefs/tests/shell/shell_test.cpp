// The window's frame without a window: the first page from the command line, the page
// list, the scroll area of each page, the width of a page and the first-frame fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "headless.h"
#include "scratch_folder.h"
#include "navigation.h"
#include "prefs_app.h"
#include "tabs.h"
#include "ui/blocks.h"
#include "ui/widgets.h"

namespace zelm {
namespace {

using testing::Headless;
using ui::ProbeKind;

struct TabCase {
    const char* name;
    std::vector<std::string> args;
    Tab expected;
};

TEST(FirstTab, FromTheCommandLine) {
    const TabCase cases[] = {
        {"no arguments", {"zelm-prefs"}, Tab::Scheme},
        {"dict", {"zelm-prefs", "--tab", "dict"}, Tab::Dict},
        {"input is the keys page", {"zelm-prefs", "--tab", "input"}, Tab::Keys},
        {"basic", {"zelm-prefs", "--tab", "basic"}, Tab::Scheme},
        {"advanced", {"zelm-prefs", "--tab", "advanced"}, Tab::Fuzzy},
        {"appearance", {"zelm-prefs", "--tab", "appearance"}, Tab::Appearance},
        {"ranking", {"zelm-prefs", "--tab", "ranking"}, Tab::Ranking},
        {"frequency", {"zelm-prefs", "--tab", "frequency"}, Tab::Frequency},
        {"fonts", {"zelm-prefs", "--tab", "fonts"}, Tab::Fonts},
        {"sync", {"zelm-prefs", "--tab", "sync"}, Tab::Sync},
        {"preheat", {"zelm-prefs", "--tab", "preheat"}, Tab::Preheat},
        {"help", {"zelm-prefs", "--tab", "help"}, Tab::Guide},
        {"guide", {"zelm-prefs", "--tab", "guide"}, Tab::Guide},
        {"about", {"zelm-prefs", "--tab", "about"}, Tab::About},
        {"capital letter", {"zelm-prefs", "--tab", "Dict"}, Tab::Scheme},
        {"value with a space", {"zelm-prefs", "--tab", " dict"}, Tab::Scheme},
        {"joined by an equals sign", {"zelm-prefs", "--tab=dict"}, Tab::Scheme},
        {"--tab last", {"zelm-prefs", "--tab"}, Tab::Scheme},
        {"--tab --tab about", {"zelm-prefs", "--tab", "--tab", "about"}, Tab::Scheme},
        {"only the first --tab counts", {"zelm-prefs", "--tab", "fonts", "--tab", "about"}, Tab::Fonts},
        {"other arguments first", {"zelm-prefs", "-v", "x", "--tab", "sync"}, Tab::Sync},
        {"the program path itself", {"--tab", "about"}, Tab::About},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(first_tab(c.args), c.expected) << c.name;
    }
}

TEST(FirstFrameFit, HeightAskedFor) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float bottom, current;
        std::optional<float> monitor;
        std::optional<float> expected;
    } cases[] = {
        {"tab list plus 24", 635, 600, 1080, 659},
        {"within a point: no request", 635, 660, 1080, std::nullopt},
        {"exactly a point off: no request", 635, 658, 1080, std::nullopt},
        {"a monitor 1080 high allows 1000", 1500, 660, 1080, 1000},
        {"never under the minimum height", 635, 660, 600, 560},
        {"no monitor known", 635, 600, std::nullopt, 659},
        {"a monitor height that is not a number", 635, 600, nan, 659},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fitted_height(c.bottom, c.current, c.monitor), c.expected) << c.name;
    }
}

// The data folders in a scratch folder and the update server on a loopback port where
// nobody answers, so that the pages built so far read no real files and reach no network.
struct QuietFolders {
    QuietFolders() { scratch.env().set("ZELM_UPDATE_BASE_URL", "http://127.0.0.1:9"); }
    testing::ScratchFolder scratch{"prefs-shell"};
};

// The whole window's frames with the harness.
class WindowFrame : public ::testing::Test {
protected:
    WindowFrame() : ui_(Headless::Options{880, 660, true, false}) {
        const std::vector<std::string> args{"zelm-prefs"};
        app_ = prefs_app_new(args);
    }
    QuietFolders folders_;
    void frame() { ui_.app_frame(*app_); }
    ui::ProbeItem tab(std::string_view title) {
        auto item = ui_.find(ProbeKind::Tab, title);
        EXPECT_TRUE(item.has_value()) << title;
        return item.value_or(ui::ProbeItem{});
    }
    // The page title (the first 22-point text of the central panel).
    std::optional<ui::ProbeItem> page_title() {
        for (const auto& item : ui_.items()) {
            if (item.kind == ProbeKind::Text && item.x >= SIDE_PANEL_WIDTH) return item;
        }
        return std::nullopt;
    }

    Headless ui_;
    std::unique_ptr<PrefsApp> app_;
};

TEST_F(WindowFrame, SidePanelListsTheTwelvePagesInGroupsUnderTheBrand) {
    frame();
    std::vector<std::string> texts;
    for (const auto& item : ui_.items()) {
        if (item.x < SIDE_PANEL_WIDTH) texts.push_back(std::string(ui::probe_kind_name(item.kind)) + ":" + item.text);
    }
    const std::vector<std::string> expected{
        "text:泽岚输入法", "text:偏好设置", "text:输入", "tab:输入方案", "tab:按键与标点", "tab:模糊音",
        "text:候选", "tab:候选窗外观", "tab:排序与多排", "text:数据", "tab:词频学习", "tab:词库",
        "tab:生僻字字体", "tab:同步与备份", "tab:预热", "tab:使用说明", "tab:关于",
    };
    EXPECT_EQ(texts, expected);
    // Rows 34 high and 184 wide (208 less the panel's margins), 2 apart within a group.
    const auto keys = tab("按键与标点"), scheme = tab("输入方案");
    EXPECT_EQ(scheme.h, 34);
    EXPECT_EQ(scheme.w, 184);
    EXPECT_EQ(scheme.x, 12);
    EXPECT_EQ(keys.y - (scheme.y + scheme.h), 2);
    EXPECT_TRUE(scheme.on);
    EXPECT_FALSE(keys.on);
}

TEST_F(WindowFrame, ClickedTabShowsItsPageAtOnceAndItsHighlightNextFrame) {
    frame();
    ASSERT_EQ(page_title()->text, "输入方案");
    const auto about = tab("关于");
    ui_.click(about, *app_);
    // The frame of the click (the release) already draws the page…
    EXPECT_EQ(app_->current_tab, Tab::About);
    EXPECT_EQ(page_title()->text, "关于");
    // …but the list was painted before the click was handled.
    EXPECT_TRUE(tab("输入方案").on);
    EXPECT_FALSE(tab("关于").on);
    frame();
    EXPECT_FALSE(tab("输入方案").on);
    EXPECT_TRUE(tab("关于").on);
    // Clicking the current page's row changes nothing.
    ui_.click(tab("关于"), *app_);
    EXPECT_EQ(app_->current_tab, Tab::About);
    EXPECT_TRUE(tab("关于").on);
}

TEST_F(WindowFrame, EveryPageUnderItsHeaderAndTheHeaderAloneOnAPageNotBuiltYet) {
    const std::vector<Tab> not_built{};
    for (std::size_t i = 0; i < TAB_COUNT; ++i) {
        app_->current_tab = static_cast<Tab>(i);
        frame();
        std::vector<std::string> central;
        for (const auto& item : ui_.items()) {
            if (item.x >= SIDE_PANEL_WIDTH) central.push_back(item.text);
        }
        const TabMeta& meta = TAB_META[i];
        const std::vector<std::string> header{std::string(meta.title), std::string(meta.description)};
        if (std::find(not_built.begin(), not_built.end(), app_->current_tab) != not_built.end()) {
            EXPECT_EQ(central, header);
        } else {
            ASSERT_GT(central.size(), 2u) << meta.title;
            EXPECT_EQ(std::vector<std::string>(central.begin(), central.begin() + 2), header);
        }
        // The title at the central panel's margins (32 left, 22 top), the description just
        // under it.
        const auto title = page_title();
        ASSERT_TRUE(title);
        EXPECT_EQ(title->x, SIDE_PANEL_WIDTH + 32);
        EXPECT_EQ(title->y, 22);
    }
}

// Each page keeps its own scroll offset. A display too low for the page header lets it
// scroll.
TEST(PageScroll, EachPageKeepsItsOwnOffset) {
    QuietFolders folders;
    Headless ui(Headless::Options{880, 70, true, false});
    const std::vector<std::string> args{"zelm-prefs", "--tab", "dict"};
    auto app = prefs_app_new(args);
    auto frame = [&] { ui.app_frame(*app); };
    // The first text of the central panel that shows, and where.
    auto first_text = [&] {
        for (const auto& item : ui.items()) {
            if (item.kind == ProbeKind::Text && item.x >= SIDE_PANEL_WIDTH) return std::make_pair(item.text, item.y);
        }
        return std::make_pair(std::string(), -1000.0f);
    };
    frame();
    frame();
    const auto top = first_text();
    EXPECT_EQ(top, std::make_pair(std::string("词库"), 22.0f));
    ui.scroll(500, 40, 3, frame);
    frame();
    const auto scrolled = first_text();
    EXPECT_NE(scrolled, top);
    app->current_tab = Tab::About;
    frame();
    frame();
    EXPECT_EQ(first_text(), std::make_pair(std::string("关于"), 22.0f)) << "another page starts at its own top";
    app->current_tab = Tab::Dict;
    frame();
    frame();
    EXPECT_EQ(first_text(), scrolled) << "the page comes back where it was left";
}

// The page column is the available width up to 700, at the left.
TEST(PageColumn, AtMost700Wide) {
    for (float display : {1400.0f, 500.0f}) {
        Headless ui(Headless::Options{display, 400, true, true});
        ui.frame([&] {
            page_column([&] {
                ui::card_section("", [&](ui::SectionBody& body) { ui::text_row(body, "标签", "说明"); });
            });
        });
        // The card runs to the column's right edge; past it is the window's own fill.
        const float right = std::min(display, PAGE_MAX_WIDTH);
        const auto label = ui.find(ProbeKind::Text, "标签");
        ASSERT_TRUE(label);
        const float y = label->centre_y();
        EXPECT_EQ(ui.fill_at(right - 4, y), LIGHT_PALETTE.card_fill) << display;
        if (display > PAGE_MAX_WIDTH) {
            EXPECT_EQ(ui.fill_at(right + 4, y), LIGHT_PALETTE.central_fill) << display;
        }
    }
}

}  // namespace
}  // namespace zelm
