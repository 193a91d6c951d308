// The page 词频学习 against a real config.json and a real store in the data folder: the
// learning settings (disabled with the master switch, one record per chip group, the
// promotion and decay fields with their ranges), and the store side: the browser (empty
// store, 120 records on three pages, the filter rule, stable sorts, a delete of a pair
// listed twice), the confirmation row, every maintenance message, a missing store, the
// import dialog cancelled or answered with a file name that is not UTF-8, and the data
// folder opened with the file manager.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "dict/storage.h"
#include "dict/usage.h"
#include "dict/usage_record.h"
#include "page_fixture.h"
#include "platform/files.h"
#include "tabs/frequency/frequency_page.h"

namespace zelm {
namespace {

namespace fs = std::filesystem;
using testing::PageFixture;
using testing::PageUi;
using ui::ProbeKind;
using Writes = PageFixture::Writes;

struct Record {
    std::string code, word;
    std::uint32_t count;
};

fs::path store_path(const PageFixture& data) { return data.data_dir() / "zelm.lmdb"; }

// Builds the store in the data folder with these user frequencies (and `user_words`
// records in the table of made words), and closes it again.
void make_store(const PageFixture& data, const std::vector<Record>& records, int user_words = 0) {
    auto store = open_storage(store_path(data));
    ASSERT_TRUE(store) << store.error();
    auto txn = store->env.begin_write();
    ASSERT_TRUE(txn) << txn.error();
    for (const auto& r : records) {
        ASSERT_TRUE(txn->put(store->user_frequency, r.code + ":" + r.word,
                             serialize_frequency_record(FrequencyRecord{r.count, 1700000000})));
    }
    for (int i = 0; i < user_words; ++i) ASSERT_TRUE(txn->put(store->user, "w" + std::to_string(i), "x"));
    ASSERT_TRUE(txn->commit());
}

std::vector<UserFrequencyEntry> stored_records(const PageFixture& data) {
    auto store = open_storage(store_path(data));
    if (!store) return {};
    return list_user_frequencies(*store);
}

std::vector<std::string> column(const PageUi& ui, std::size_t n) {
    // The grid's texts come row by row, three per record after the header.
    std::vector<std::string> texts;
    bool in_grid = false;
    std::size_t i = 0;
    for (const auto& item : ui.all(ProbeKind::Text)) {
        if (item.text == "编码") {
            in_grid = true;
            i = 0;
            continue;
        }
        if (!in_grid) continue;
        if (item.text.starts_with("第 ")) break;
        if (i >= 2 && (i - 2) % 3 == n) texts.push_back(item.text);  // after "词" and "次数"
        ++i;
    }
    return texts;
}

std::string pager(const PageUi& ui) {
    for (const auto& item : ui.all(ProbeKind::Text)) {
        if (item.text.starts_with("第 ")) return item.text;
    }
    return "<no pager>";
}

std::optional<std::string> status(const PageUi& ui) {
    const auto lines = ui.all(ProbeKind::Status);
    if (lines.empty()) return std::nullopt;
    return lines.front().text;
}

struct Click {
    ProbeKind kind;
    std::string text;
    std::string typed;  // for a number field: typed over its text, then Enter
};

struct SettingsCase {
    std::string label;
    std::string config;
    std::vector<Click> clicks;
    std::map<std::string, std::string> keys;
    Writes writes;
};

TEST(FrequencyPage, SettingsWriteConfigJson) {
    const std::vector<SettingsCase> cases = {
        {"the master switch writes frequency.enabled, then auto_learn",
         R"({"auto_learn": false, "frequency": {"enabled": false}})",
         {{ProbeKind::Switch, "自动学习", ""}},
         {{"frequency.enabled", "true"}, {"auto_learn", "true"}},
         {2, 2}},
        {"with learning off the cards ignore clicks, and wake in the switch's frame",
         R"({"frequency": {"enabled": false, "learn_sources": {"wubi": true, "pinyin": true, "fuzzy": true, "phrase": true}}})",
         {{ProbeKind::Chip, "模糊音", ""},
          {ProbeKind::Switch, "启用衰减", ""},
          {ProbeKind::Segment, "固定", ""},
          {ProbeKind::Drag, "排内提前", "5"},
          {ProbeKind::Switch, "自动学习", ""},
          {ProbeKind::Chip, "拼音", ""}},
         {{"frequency.learn_sources", R"({"wubi":true,"pinyin":false,"fuzzy":true,"phrase":true})"},
          {"frequency.decay.enabled", "false"},
          {"frequency.order", R"("Count")"},
          {"frequency.in_row_promotion.threshold", "1"}},
         {3, 2}},  // auto_learn was on already
        {"one chip writes its group once with all four flags",
         R"({"frequency": {"learn_sources": {"wubi": true, "pinyin": false, "fuzzy": true, "phrase": false}}})",
         {{ProbeKind::Chip, "模糊音", ""}},
         {{"frequency.learn_sources", R"({"wubi":true,"pinyin":false,"fuzzy":false,"phrase":false})"}},
         {1, 1}},
        {"word types", R"({})",
         {{ProbeKind::Chip, "成语", ""}, {ProbeKind::Chip, "单字", ""}},
         {{"frequency.learn_word_types", R"({"single_char":false,"two_char":true,"multi_char":true,"idiom":false})"}},
         {2, 2}},
        {"a promotion switched on writes the threshold it kept",
         R"({"frequency": {"in_row_promotion": {"enabled": false, "threshold": 7}}})",
         {{ProbeKind::Drag, "排内提前", "9"}, {ProbeKind::Switch, "排内提前", ""}},
         {{"frequency.in_row_promotion", R"({"enabled":true,"threshold":7})"}},
         {1, 1}},
        {"a threshold typed, held to 1 … 999",
         R"({"frequency": {"cross_row_promotion": {"enabled": true, "threshold": 3}}})",
         {{ProbeKind::Drag, "提到第一排", "5000"}},
         {{"frequency.cross_row_promotion", R"({"enabled":true,"threshold":999})"}},
         {1, 1}},
        {"the order already chosen writes nothing", R"({"frequency": {"order": "Count"}})",
         {{ProbeKind::Segment, "按使用次数", ""}},
         {{"frequency.order", R"("Count")"}},
         {0, 0}},
        {"another order", R"({})", {{ProbeKind::Segment, "按最近使用", ""}}, {{"frequency.order", R"("Recent")"}}, {1, 1}},
        {"the decay fields are faded while decay is off",
         R"({"frequency": {"decay": {"enabled": false, "period_days": 30, "decay_percent": 10, "min_count": 1}}})",
         {{ProbeKind::Drag, "每次衰减", "50"}, {ProbeKind::Switch, "启用衰减", ""}},
         {{"frequency.decay", R"({"enabled":true,"period_days":30,"decay_percent":10,"min_count":1})"}},
         {1, 1}},
        {"decay numbers held to their ranges, each change one write of the three",
         R"({"frequency": {"decay": {"enabled": true, "period_days": 30, "decay_percent": 10, "min_count": 1}}})",
         {{ProbeKind::Drag, "每次衰减", "150"}, {ProbeKind::Drag, "最低保留次数", "0"}, {ProbeKind::Drag, "衰减周期", "400"}},
         {{"frequency.decay", R"({"enabled":true,"period_days":365,"decay_percent":99,"min_count":0})"}},
         {3, 3}},
        {"a percentage typed below the range becomes 1",
         R"({"frequency": {"decay": {"enabled": true, "decay_percent": 10}}})",
         {{ProbeKind::Drag, "每次衰减", "0"}},
         {{"frequency.decay.decay_percent", "1"}},
         {1, 1}},
    };
    PageUi ui;
    for (const auto& c : cases) {
        PageFixture data;
        data.start_with_config(c.config);
        FrequencyPageState state = frequency_page_state_new();
        ui.show([&] { frequency_page(state); });
        ui.frame();
        const Writes writes = data.count_writes([&] {
            for (const auto& click : c.clicks) {
                if (click.kind == ProbeKind::Drag) {
                    ui.enter_number(click.text, click.typed);
                } else {
                    ui.click(click.kind, click.text);
                }
            }
        });
        for (const auto& [key, value] : c.keys) EXPECT_EQ(data.key(key), value) << c.label << ": " << key;
        EXPECT_EQ(writes, c.writes) << c.label;
    }
}

TEST(FrequencyPage, WhatTheSettingsShow) {
    PageFixture data;
    data.start_with_config(
        R"({"frequency": {"enabled": false, "in_row_promotion": {"enabled": false, "threshold": 12},
            "decay": {"enabled": true, "period_days": 4000000000, "decay_percent": 10, "min_count": 1}}})");
    FrequencyPageState state = frequency_page_state_new();
    PageUi ui([&] { frequency_page(state); });
    ui.frame();
    // Learning off: the three cards faded, their values kept; the data card awake.
    EXPECT_TRUE(ui.find(ProbeKind::Chip, "五笔")->disabled);
    EXPECT_TRUE(ui.find(ProbeKind::Chip, "五笔")->on);
    EXPECT_TRUE(ui.find(ProbeKind::Switch, "启用衰减")->disabled);
    EXPECT_FALSE(ui.find(ProbeKind::Button, "浏览用户词频")->disabled);
    EXPECT_FALSE(ui.find(ProbeKind::Button, "清空用户词")->disabled);
    // The promotion row reads 满 [12] 次 [switch], the switch at the right.
    const auto drag = *ui.find(ProbeKind::Drag, "排内提前");
    const auto sw = *ui.find(ProbeKind::Switch, "排内提前");
    const auto full = ui.find_nth(ProbeKind::Text, "满", 0);
    const auto times = ui.find_nth(ProbeKind::Text, "次", 0);
    ASSERT_TRUE(full && times);
    EXPECT_EQ(drag.value, "12");
    EXPECT_LT(full->x, drag.x);
    EXPECT_LT(drag.x + drag.w, times->x);
    EXPECT_LT(times->x + times->w, sw.x);
    // A stored period beyond 365 is shown at 365, in a field as wide as for any value of
    // the range, and not written by drawing.
    const auto period = *ui.find(ProbeKind::Drag, "衰减周期");
    EXPECT_EQ(period.value, "365");
    EXPECT_EQ(data.count_writes([&] { ui.frame(); }), (Writes{0, 0}));
    EXPECT_EQ(data.key("frequency.decay.period_days"), "4000000000");
    state.decay.period_days = 7;
    ui.frame();
    EXPECT_EQ(ui.find(ProbeKind::Drag, "衰减周期")->w, period.w);
    state.decay.period_days = 4000000000u;
    ui.frame();
    EXPECT_EQ(data.key("frequency.decay.period_days"), "4000000000");
    // The next change of the record writes the period as the field shows it.
    ui.click(ProbeKind::Switch, "自动学习");
    ui.enter_number("每次衰减", "20");
    EXPECT_EQ(data.key("frequency.decay"), R"({"enabled":true,"period_days":365,"decay_percent":20,"min_count":1})");
    // The cards in their order; no browser yet.
    std::vector<float> tops;
    for (const char* title : {"自动学习", "学习范围", "提升规则", "词频衰减", "数据"}) {
        const auto item = ui.find(ProbeKind::Text, title);
        ASSERT_TRUE(item) << title;
        tops.push_back(item->y);
    }
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));
    EXPECT_FALSE(ui.find(ProbeKind::Button, "关闭"));
}

TEST(FrequencyPage, DraggingFourPointsChangesByOne) {
    PageFixture data;
    data.start_with_config(R"({"frequency": {"decay": {"enabled": true, "period_days": 30, "decay_percent": 10}}})");
    FrequencyPageState state = frequency_page_state_new();
    PageUi ui([&] { frequency_page(state); });
    ui.frame();
    const auto field = *ui.find(ProbeKind::Drag, "每次衰减");
    Writes writes = data.count_writes([&] { ui.headless().drag(field.centre_x(), field.centre_y(), 4, 1, ui.draw()); });
    EXPECT_EQ(state.decay.decay_percent, 11u);
    EXPECT_EQ(writes, (Writes{1, 1}));
    for (int i = 0; i < 30; ++i) ui.frame();  // half a second: the next press is no double click
    writes = data.count_writes([&] { ui.headless().drag(field.centre_x(), field.centre_y(), -8, 1, ui.draw()); });
    EXPECT_EQ(writes, (Writes{1, 1}));
    EXPECT_EQ(state.decay.decay_percent, 9u);
    EXPECT_EQ(data.key("frequency.decay.decay_percent"), "9");
}

class Browser : public ::testing::Test {
protected:
    void open(const std::vector<Record>& records) {
        data_.start_with_config("{}");
        make_store(data_, records);
        state_ = frequency_page_state_new();
        ui_.show([&] { frequency_page(state_); });
        ui_.frame();
        ui_.click(ProbeKind::Button, "浏览用户词频");
        ui_.frame();
    }
    void type_filter(const std::string& text) {
        ui_.click(ProbeKind::Input, "按编码或词过滤");
        ui_.headless().type(text, ui_.draw());
        ui_.frame();
    }
    std::size_t delete_buttons() const {
        std::size_t n = 0;
        for (const auto& b : ui_.all(ProbeKind::Button)) n += b.text == "删除";
        return n;
    }

    PageFixture data_;
    FrequencyPageState state_;
    PageUi ui_{{}, 4000};  // tall enough for 50 rows under the cards
};

TEST_F(Browser, AnEmptyStoreShowsTheHeaderRowAndPageOneOfOne) {
    open({});
    EXPECT_TRUE(ui_.find(ProbeKind::Text, "用户词频（共 0 条）"));
    for (const char* head : {"编码", "词", "次数"}) EXPECT_TRUE(ui_.find(ProbeKind::Text, head)) << head;
    EXPECT_EQ(delete_buttons(), 0u);
    EXPECT_EQ(pager(ui_), "第 1 / 1 页，过滤后 0 条");
    EXPECT_TRUE(ui_.find(ProbeKind::Button, "‹ 上一页")->disabled);
    EXPECT_TRUE(ui_.find(ProbeKind::Button, "下一页 ›")->disabled);
    EXPECT_FALSE(status(ui_));
}

TEST_F(Browser, PagesOfFiftyAndTheClampWhenAFilterShrinksTheList) {
    std::vector<Record> records;
    for (int i = 0; i < 120; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "c%03d", i);
        records.push_back({code, "词" + std::to_string(i), static_cast<std::uint32_t>(i)});
    }
    open(records);
    EXPECT_TRUE(ui_.find(ProbeKind::Text, "用户词频（共 120 条）"));
    EXPECT_EQ(pager(ui_), "第 1 / 3 页，过滤后 120 条");
    EXPECT_EQ(delete_buttons(), 50u);
    EXPECT_TRUE(ui_.find(ProbeKind::Button, "‹ 上一页")->disabled);
    ui_.click(ProbeKind::Button, "下一页 ›");
    ui_.click(ProbeKind::Button, "下一页 ›");
    ui_.frame();
    EXPECT_EQ(pager(ui_), "第 3 / 3 页，过滤后 120 条");
    EXPECT_EQ(delete_buttons(), 20u);
    EXPECT_EQ(column(ui_, 0).front(), "c100");
    EXPECT_TRUE(ui_.find(ProbeKind::Button, "下一页 ›")->disabled);
    EXPECT_FALSE(ui_.find(ProbeKind::Button, "‹ 上一页")->disabled);
    // A click on the disabled button changes nothing.
    ui_.click(ProbeKind::Button, "下一页 ›");
    EXPECT_EQ(state_.page_index, 2u);
    // c010 … c019: ten records; the view moves to page 1 of 1.
    type_filter("C01");
    EXPECT_EQ(pager(ui_), "第 1 / 1 页，过滤后 10 条");
    EXPECT_EQ(state_.page_index, 0u);
    EXPECT_EQ(delete_buttons(), 10u);
    // The page survives leaving the page and coming back.
    ui_.show({});
    ui_.frame();
    ui_.show([&] { frequency_page(state_); });
    ui_.frame();
    EXPECT_EQ(pager(ui_), "第 1 / 1 页，过滤后 10 条");
}

TEST_F(Browser, TheFilterLowerCasesItselfAndTheCodesButNotTheWords) {
    open({{"abc", "甲", 1}, {"zz", "AB超", 2}, {"xy", "ab乙", 3}, {"ÄBQ", "丙", 4}, {"q", "丁", 5}});
    type_filter("AB");
    EXPECT_EQ(column(ui_, 0), (std::vector<std::string>{"abc", "xy"}));
    // Full Unicode lower-casing of both sides.
    ui_.click(ProbeKind::Input, "按编码或词过滤");
    ui_.headless().key(ImGuiKey_Backspace, ui_.draw());
    ui_.headless().key(ImGuiKey_Backspace, ui_.draw());
    type_filter("äb");
    EXPECT_EQ(column(ui_, 0), (std::vector<std::string>{"ÄBQ"}));
    EXPECT_EQ(lower_code("ÄBQ"), "äbq");
    EXPECT_EQ(lower_code("AbC"), "abc");
}

TEST_F(Browser, StableSortsReturnToPageOne) {
    std::vector<Record> records;
    // 5, 9, 9, 2 among 60 more records of count 1, so that a second page exists.
    records.push_back({"a1", "五", 5});
    records.push_back({"a2", "九甲", 9});
    records.push_back({"a3", "九乙", 9});
    records.push_back({"a4", "二", 2});
    for (int i = 0; i < 60; ++i) records.push_back({"b" + std::to_string(100 + i), "一", 1});
    open(records);
    ui_.click(ProbeKind::Button, "下一页 ›");
    ui_.frame();
    EXPECT_EQ(state_.page_index, 1u);
    ui_.click(ProbeKind::Button, "按次数");
    ui_.frame();
    EXPECT_EQ(state_.page_index, 0u);
    std::vector<std::string> words = column(ui_, 1);
    words.resize(4);
    EXPECT_EQ(words, (std::vector<std::string>{"九甲", "九乙", "五", "二"}));
    ui_.click(ProbeKind::Button, "按编码");
    ui_.frame();
    std::vector<std::string> codes = column(ui_, 0);
    codes.resize(5);
    EXPECT_EQ(codes, (std::vector<std::string>{"a1", "a2", "a3", "a4", "b100"}));
    // Sorting by code is by bytes: a code that is a prefix of another comes first.
    FrequencyPageState s;
    for (const char* c : {"ab", "a", "B", "b", "aa"}) s.browse_entries.push_back({UserFrequencyEntry{c, "词", 1, 0}, c});
    s.page_index = 3;
    sort_by_code(s);
    std::vector<std::string> sorted;
    for (const auto& e : s.browse_entries) sorted.push_back(e.entry.code);
    EXPECT_EQ(sorted, (std::vector<std::string>{"B", "a", "aa", "ab", "b"}));
    EXPECT_EQ(s.page_index, 0u);
}

TEST_F(Browser, DeletingRemovesTheRecordAndEveryRowOfIt) {
    open({{"abc", "甲", 3}, {"abd", "乙", 4}});
    // The same pair listed twice (as a list kept across an outside change can hold it).
    state_.browse_entries.push_back(state_.browse_entries.front());
    ++state_.list_generation;
    ui_.frame();
    EXPECT_EQ(delete_buttons(), 3u);
    ui_.click(*ui_.find_nth(ProbeKind::Button, "删除", 2));
    ui_.frame();
    EXPECT_EQ(status(ui_), "✔ 已删除 [abc → 甲]");
    EXPECT_EQ(column(ui_, 0), std::vector<std::string>{"abd"});
    EXPECT_TRUE(ui_.find(ProbeKind::Text, "用户词频（共 1 条）"));
    const auto left = stored_records(data_);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].code, "abd");
    // A failed delete keeps the list: the store folder gone.
    fs::remove_all(store_path(data_));
    ui_.click(ProbeKind::Button, "删除");
    ui_.frame();
    EXPECT_EQ(status(ui_), "⚠ 数据库不存在: " + store_path(data_).string());
    EXPECT_EQ(column(ui_, 0), std::vector<std::string>{"abd"});
    // 关闭 closes the browser and drops the list; the filter text stays.
    state_.filter_text = "ab";
    ui_.click(ProbeKind::Button, "关闭");
    ui_.frame();
    EXPECT_FALSE(state_.browser_open);
    EXPECT_TRUE(state_.browse_entries.empty());
    EXPECT_EQ(state_.filter_text, "ab");
    EXPECT_FALSE(ui_.find(ProbeKind::Text, "编码"));
}

TEST_F(Browser, BrowsingAgainReloadsAndClearsTheStatus) {
    open({{"b", "乙", 1}, {"a", "甲", 2}});
    ui_.click(ProbeKind::Button, "按次数");
    state_.page_index = 0;
    state_.status_message = ui::StatusMessage{"旧的", true};
    make_store(data_, {{"c", "丙", 7}});
    ui_.click(ProbeKind::Button, "浏览用户词频");
    ui_.frame();
    EXPECT_EQ(column(ui_, 0), (std::vector<std::string>{"a", "b", "c"}));  // the store's order again
    EXPECT_FALSE(status(ui_));
}

TEST(FrequencyPage, ConfirmationRowAndTheMaintenanceMessages) {
    PageFixture data;
    data.start_with_config("{}");
    make_store(data, {{"abc", "甲", 3}}, 2);
    FrequencyPageState state = frequency_page_state_new();
    PageUi ui([&] { frequency_page(state); });
    ui.frame();
    ui.click(ProbeKind::Button, "清空用户词");
    ui.frame();
    EXPECT_TRUE(ui.find(ProbeKind::Text, "确定要清空用户词吗？"));
    // Another button replaces the question; 取消 removes it and runs nothing.
    ui.click(ProbeKind::Button, "清空学句");
    ui.frame();
    EXPECT_FALSE(ui.find(ProbeKind::Text, "确定要清空用户词吗？"));
    EXPECT_TRUE(ui.find(ProbeKind::Text, "确定要清空学句吗？"));
    EXPECT_EQ(ui.all(ProbeKind::Button).size(), 3u + 4u + 2u);
    ui.click(ProbeKind::Button, "取消");
    ui.frame();
    EXPECT_FALSE(ui.find(ProbeKind::Text, "确定要清空学句吗？"));
    EXPECT_FALSE(ui.find(ProbeKind::Button, "取消"));
    EXPECT_FALSE(status(ui));
    // Each action confirmed: its message, and the question gone.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"清空用户词", "✔ 已清空 2 条用户词"},
        {"重置词频计数", "✔ 已重置所有词频计数"},
        {"清空静态词频", "✔ 已清空静态词频"},
        {"清空学句", "✔ 已清空 0 条句子学习"},
    };
    for (const auto& [button, message] : cases) {
        ui.click(ProbeKind::Button, button);
        ui.frame();
        // The confirmation button is the second of that text, white on the error colour.
        const auto confirm = ui.find_nth(ProbeKind::Button, button, 1);
        ASSERT_TRUE(confirm) << button;
        EXPECT_EQ(ui.headless().fill_at(confirm->x + 3, confirm->centre_y()), LIGHT_PALETTE.error_color) << button;
        ui.click(*confirm);
        ui.frame();
        EXPECT_EQ(status(ui), message);
        EXPECT_FALSE(ui.find(ProbeKind::Button, "取消")) << button;
    }
    EXPECT_TRUE(stored_records(data).empty());  // reset leaves no count
    // A missing store: the message, and nothing created.
    fs::remove_all(store_path(data));
    ui.click(ProbeKind::Button, "清空学句");
    ui.frame();
    ui.click(*ui.find_nth(ProbeKind::Button, "清空学句", 1));
    ui.frame();
    EXPECT_EQ(status(ui), "⚠ 数据库不存在: " + store_path(data).string());
    EXPECT_TRUE(ui.find(ProbeKind::Status, "⚠ 数据库不存在: " + store_path(data).string())->error);
    ui.click(ProbeKind::Button, "浏览用户词频");
    ui.frame();
    EXPECT_EQ(status(ui), "⚠ 数据库不存在: " + store_path(data).string());
    EXPECT_FALSE(state.browser_open);
    EXPECT_FALSE(fs::exists(store_path(data)));
}

TEST(FrequencyPage, TheImportDialog) {
    PageFixture data;
    data.start_with_config("{}");
    // A file whose name is not valid UTF-8, and the answers of three dialogs: that file,
    // a cancel, and a file in a data folder whose store is gone.
    const std::string odd_name = "freq-\xff\xfe.txt";
    const fs::path odd = data.scratch().path() / fs::path(odd_name);
    ASSERT_TRUE(platform::replace_file(odd, "的\t100\n一\t50\n# note\n"));
    const fs::path answers = data.scratch().path() / "answers.txt";
    const fs::path broken = data.scratch().path() / "broken.txt";
    ASSERT_TRUE(platform::replace_file(broken, "\xff\xfe\t12\n"));  // not UTF-8
    ASSERT_TRUE(platform::replace_file(answers, odd.string() + "\n\n" + odd.string() + "\n" + broken.string() + "\n"));
    data.scratch().env().set("ZELM_FILE_DIALOG_ANSWERS", testing::ScratchFolder::utf8(answers));
    make_store(data, {});
    FrequencyPageState state = frequency_page_state_new();
    PageUi ui([&] { frequency_page(state); });
    ui.frame();
    ui.click(ProbeKind::Button, "导入字频文件…");
    ui.frame();
    EXPECT_EQ(status(ui), "✔ 已导入 2 条字频");
    // Cancelled: the status line stays as it was.
    ui.click(ProbeKind::Button, "导入字频文件…");
    ui.frame();
    EXPECT_EQ(status(ui), "✔ 已导入 2 条字频");
    fs::remove_all(store_path(data));
    ui.click(ProbeKind::Button, "导入字频文件…");
    ui.frame();
    EXPECT_EQ(status(ui), "⚠ 数据库不存在: " + store_path(data).string());
    // A file that is not text: the failure, and the store as it was.
    make_store(data, {{"abc", "甲", 3}});
    ui.click(ProbeKind::Button, "导入字频文件…");
    ui.frame();
    const auto line = status(ui);
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->starts_with("⚠ 操作失败: ")) << *line;
    EXPECT_EQ(stored_records(data).size(), 1u);
}

TEST(FrequencyPage, TheDataFolderOpensInTheFileManager) {
    PageFixture data;
    data.start_with_config("{}");
    // A recording xdg-open first on PATH.
    const fs::path bin = data.scratch().path() / "bin";
    const fs::path record = data.scratch().path() / "opened.txt";
    fs::create_directories(bin);
    ASSERT_TRUE(platform::replace_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() +
                                                             ".part' && mv '" + record.string() + ".part' '" +
                                                             record.string() + "'\n"));
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    data.scratch().env().set("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
    FrequencyPageState state = frequency_page_state_new();
    PageUi ui([&] { frequency_page(state); });
    ui.frame();
    ui.click(ProbeKind::Button, "打开数据目录");
    for (int i = 0; i < 200 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(platform::read_file(record).value_or("<not started>"), data.data_dir().string() + "\n");
    ui.frame();
    EXPECT_FALSE(status(ui));
}

}  // namespace
}  // namespace zelm
