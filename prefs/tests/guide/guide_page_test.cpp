// The 使用说明 page: its cards in order, the key caps of each row read from left to right,
// the rows without a hint, the two-line hint, the question buttons that change the page
// (in the whole window, on the next frame) and the web guide's address handed to the
// opener.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "guide_page.h"
#include "headless.h"
#include "platform/files.h"
#include "prefs_app.h"
#include "scratch_folder.h"
#include "sync/server_address.h"
#include "tabs.h"
#include "url_opener.h"

namespace zelm {
namespace {

using testing::Headless;
using ui::ProbeItem;
using ui::ProbeKind;

class GuidePage : public ::testing::Test {
protected:
    void frame() { ui_.frame(draw_); }
    // The key caps on the line of the row labelled `label` (the n-th such label), left to
    // right.
    std::vector<std::string> caps_of(std::string_view label, std::size_t nth = 0) const {
        std::vector<ProbeItem> labels;
        for (const auto& item : ui_.all(ProbeKind::Text)) {
            if (item.text == label) labels.push_back(item);
        }
        if (labels.size() <= nth) return {"<no row " + std::string(label) + ">"};
        const ProbeItem& row = labels[nth];
        std::vector<ProbeItem> caps;
        for (const auto& item : ui_.all(ProbeKind::Keycap)) {
            if (item.y < row.y + 40 && item.y + item.h > row.y - 4) caps.push_back(item);
        }
        std::sort(caps.begin(), caps.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
        std::vector<std::string> texts;
        for (const auto& c : caps) texts.push_back(c.text);
        return texts;
    }
    std::vector<std::string> headers() const {
        std::vector<std::string> out;
        for (const auto& item : ui_.all(ProbeKind::Text)) out.push_back(item.text);
        return out;
    }
    // The hint under the row labelled `label` (a line break shows as a space), or none.
    std::optional<ProbeItem> hint_of(std::string_view label) const {
        const auto row = ui_.find(ProbeKind::Text, label);
        if (!row) return std::nullopt;
        for (const auto& item : ui_.all(ProbeKind::Text)) {
            if (item.x == row->x && item.y > row->y && item.y < row->y + row->h + 4) return item;
        }
        return std::nullopt;
    }

    Headless ui_{Headless::Options{880, 3000}};
    Tab tab_ = Tab::Guide;
    std::function<void()> draw_ = [this] { guide_page(tab_); };
};

TEST_F(GuidePage, KeyCapsReadLeftToRightAndTheCardsComeInOrder) {
    frame();
    const auto texts = headers();
    std::vector<std::string> titles;
    for (const char* title : {"切换", "打字", "五笔造词与调序", "输入模式", "常见问题", "完整使用指南"}) {
        const auto at = std::find(texts.begin(), texts.end(), title);
        ASSERT_NE(at, texts.end()) << title;
        titles.push_back(std::to_string(at - texts.begin()));
    }
    EXPECT_TRUE(std::is_sorted(titles.begin(), titles.end(), [](const auto& a, const auto& b) { return std::stoi(a) < std::stoi(b); }));

    const struct {
        const char* label;
        std::size_t nth;
        std::vector<std::string> caps;
    } rows[] = {
        {"切换到泽岚", 0, {"Win + 空格"}},
        {"中文 / 英文", 0, {"Shift"}},
        {"中文 / 英文", 1, {"Ctrl + 空格"}},
        {"切换输入模式", 0, {"Control + 1 ~ 4"}},
        {"选择候选", 0, {"1 ~ 9", "0"}},
        {"翻页", 0, {"- =", "[ ]", "↑ ↓", "PageUp / PageDown"}},
        {"切换候选排", 0, {"Tab", "`"}},
        {"删掉造的词", 0, {"Control + Shift + 数字"}},
        {"数字后的标点", 0, {}},
        {"混打（默认）", 0, {}},
    };
    for (const auto& row : rows) EXPECT_EQ(caps_of(row.label, row.nth), row.caps) << row.label << " " << row.nth;
    // The last cap of 翻页 stands at the row's right edge, with the other rows' caps.
    const auto page_down = *ui_.find(ProbeKind::Keycap, "PageUp / PageDown");
    const auto shift = *ui_.find(ProbeKind::Keycap, "Shift");
    EXPECT_NEAR(page_down.x + page_down.w, shift.x + shift.w, 1);

    // Rows without a hint stand alone; the hint of 手动造词 is two lines.
    EXPECT_EQ(hint_of("全角 / 半角"), std::nullopt);
    EXPECT_EQ(hint_of("清空输入"), std::nullopt);
    const auto manual = hint_of("手动造词");
    ASSERT_TRUE(manual);
    EXPECT_EQ(manual->text, "刚上屏后按，取最近上屏的字 ← → 增减字数，回车确认，Esc 取消");
    const auto one_line = *hint_of("提到首位");
    EXPECT_GT(manual->h, one_line.h * 1.8f) << "two lines";
}

TEST_F(GuidePage, TextRowsOfTheModesCardStandTwoApart) {
    frame();
    const auto first = *ui_.find(ProbeKind::Text, "混打（默认）");
    const auto second = *ui_.find(ProbeKind::Text, "五笔 86 / 98");
    const auto third = *ui_.find(ProbeKind::Text, "拼音整句");
    const auto hint = *hint_of("混打（默认）");
    // The separator strip (16) with 2 above and below it, where the other cards have 8.
    EXPECT_NEAR(second.y - (hint.y + hint.h), 2 + 16 + 2, 1);
    EXPECT_NEAR(third.y - second.y, second.y - first.y, 1);
    const auto select = *ui_.find(ProbeKind::Text, "选择候选");
    const auto select_hint = *hint_of("上屏首选");
    EXPECT_GT(select.y - (select_hint.y + select_hint.h), 8 + 16);
}

TEST(GuideQuestions, EachButtonOpensItsPageOnTheNextFrame) {
    testing::ScratchFolder scratch("prefs-guide");
    scratch.env().set("ZELM_UPDATE_BASE_URL", "http://127.0.0.1:9");
    Headless ui{Headless::Options{880, 3000}};
    const struct {
        const char* button;
        std::size_t nth;
        Tab target;
        const char* title;
    } cases[] = {
        {"去下载", 0, Tab::Fonts, "生僻字字体"},
        {"去调整", 0, Tab::Appearance, "候选窗外观"},
        {"去设置", 0, Tab::Frequency, "词频学习"},
        {"去设置", 1, Tab::Sync, "同步与备份"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> args{"zelm-prefs", "--tab", "guide"};
        auto app = prefs_app_new(args);
        ui.app_frame(*app);
        ui.app_frame(*app);
        const auto buttons = ui.all(ProbeKind::Button);
        std::vector<ProbeItem> named;
        for (const auto& b : buttons) {
            if (b.text == c.button) named.push_back(b);
        }
        ASSERT_GT(named.size(), c.nth) << c.button;
        ui.click(named[c.nth], *app);
        EXPECT_EQ(app->current_tab, c.target) << c.button << " " << c.nth;
        ui.app_frame(*app);
        const auto tab = ui.find(ProbeKind::Tab, c.title);
        ASSERT_TRUE(tab) << c.title;
        EXPECT_TRUE(tab->on) << c.title;
    }
}

TEST(GuideWebGuide, OpenerGetsTheSiteAddressFollowedByTheGuideAnchor) {
    testing::ScratchFolder scratch("prefs-guide-web");
    testing::UrlOpenerStandIn browser(scratch.path(), scratch.path() / "opened");
    Headless ui{Headless::Options{880, 3000}};
    Tab tab = Tab::Guide;
    auto draw = [&] { guide_page(tab); };
    ui.frame(draw);
    ui.click(*ui.find(ProbeKind::Button, "打开官网"), draw);
    EXPECT_EQ(browser.opened(5000), std::vector<std::string>{product_site_url() + "/#guide"});
    EXPECT_EQ(guide_url(), product_site_url() + "/#guide");
    EXPECT_EQ(tab, Tab::Guide);
}

}  // namespace
}  // namespace zelm
