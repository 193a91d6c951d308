// The page 按键与标点 against a real config.json: the shifted-symbol record rebuilt in list
// order, the chips disabled but still written, the full-width and punctuation choices, the
// three paging updates of one flip, the Wubi commit record, and the cards that only show.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "keys_page.h"
#include "page_fixture.h"
#include "platform/files.h"

namespace zelm {
// This file's own helpers, apart from those of the other files of its test program,
// which is compiled as one translation unit.
namespace keys_page_test {
namespace {

using testing::PageFixture;
using testing::PageUi;
using ui::ProbeKind;
using Writes = PageFixture::Writes;

// A click is aimed at an item by its kind and its text together. Both are needed, since the text
// alone does not say whether a switch, a chip, a segment or a key cap is meant, and the text must
// match the page to the letter.
struct Click {
    ProbeKind kind;
    std::string text;
};

struct Case {
    std::string label;
    std::string config;
    std::function<void(PageFixture&)> meanwhile;  // what another program does after the window opened
    std::vector<Click> clicks;
    // A dot leads into a nested object, and the value is JSON text, so an expected string carries
    // its own quotes.
    std::map<std::string, std::string> keys;
    Writes writes;
};

// The clicks of a case run on one page without a reload, so a later click meets the state the
// earlier ones left. That is how a chip can be clicked right after the switch that enables it, and
// how a second click on the segment already chosen shows that it writes nothing.
TEST(KeysPage, ClicksWriteConfigJson) {
    // In the first case "?a!!~" becomes "~!?": the letter is dropped, the repeated mark counts
    // once, and the rest follow the list. The symbols change although only a switch was clicked,
    // because the card writes its four values as one record, hence one update. The paging card
    // instead sends one update for each of its three keys, and a single flip changes the file
    // once: 3 and 1.
    const std::vector<Case> cases = {
        {"the first write of the card puts the symbols in list order and drops the others",
         R"({"auto_english": {"shift_symbols": "?a!!~", "punct_after_digit": true}})",
         {},
         {{ProbeKind::Switch, "数字后的标点保持英文"}},
         {{"auto_english.shift_symbols", R"("~!?")"},
          {"auto_english.punct_after_digit", "false"},
          {"auto_english.shift_letter", "true"},
          {"auto_english.shift_symbol", "true"}},
         {1, 1}},
        {"one chip on when none was", R"({"auto_english": {"shift_symbols": ""}})", {},
         {{ProbeKind::Chip, "@"}},
         {{"auto_english.shift_symbols", R"("@")"}},
         {1, 1}},
        {"a chip off", R"({})", {},
         {{ProbeKind::Chip, "\""}},
         {{"auto_english.shift_symbols", R"("~!@#$%^&*()_+{}|:<>?")"}},
         {1, 1}},
        {"disabled chips ignore clicks and are written with a switch",
         R"({"auto_english": {"shift_symbol": false, "shift_symbols": "$#"}})",
         {},
         {{ProbeKind::Chip, "#"}, {ProbeKind::Chip, "%"}, {ProbeKind::Switch, "Shift + 字母切到英文"}},
         {{"auto_english.shift_symbols", R"("#$")"},
          {"auto_english.shift_letter", "false"},
          {"auto_english.shift_symbol", "false"}},
         {1, 1}},
        {"switching the symbols on enables the chips at once",
         R"({"auto_english": {"shift_symbol": false, "shift_symbols": ""}})",
         {},
         {{ProbeKind::Switch, "Shift + 符号切到英文"}, {ProbeKind::Chip, "?"}},
         {{"auto_english.shift_symbols", R"("?")"}, {"auto_english.shift_symbol", "true"}},
         {2, 2}},
        {"a stored custom full-width key is replaced by a choice", R"({"full_half_method": "Custom"})", {},
         {{ProbeKind::Segment, "不使用"}, {ProbeKind::Segment, "不使用"}},
         {{"full_half_method", R"("Disabled")"}},
         {1, 1}},
        {"one paging flip is three updates", R"({})", {},
         {{ProbeKind::Switch, "- = 键"}},
         {{"paging.minus_equal_paging", "false"}, {"paging.arrow_keys_paging", "true"}},
         {3, 1}},
        {"the paging card puts back what another program changed",
         R"({"paging": {"arrow_keys_paging": true, "page_keys_paging": false, "minus_equal_paging": true}})",
         [](PageFixture& data) {
             // The page still holds true for the arrow keys when the file says false. The flip
             // then sends all three values: the arrow keys go back to true, PageUp / PageDown
             // turns true, and - = was true already, so three updates change the file twice.
             EXPECT_TRUE(platform::replace_file(
                 data.config_file(),
                 R"({"paging": {"arrow_keys_paging": false, "page_keys_paging": false, "minus_equal_paging": true}})"));
         },
         {{ProbeKind::Switch, "PageUp / PageDown"}},
         {{"paging.arrow_keys_paging", "true"},
          {"paging.page_keys_paging", "true"},
          {"paging.minus_equal_paging", "true"}},
         {3, 2}},
        {"the two Wubi rules are one record",
         R"({"wubi_input": {"auto_commit_unique": false, "fifth_code_commit": true}})",
         {},
         {{ProbeKind::Switch, "第五码顶字上屏"}, {ProbeKind::Switch, "四码唯一自动上屏"}},
         {{"wubi_input.fifth_code_commit", "false"}, {"wubi_input.auto_commit_unique", "true"}},
         {2, 2}},
        {"punctuation", R"({"punctuation_mode": "Chinese"})", {},
         {{ProbeKind::Segment, "智能"}, {ProbeKind::Segment, "英文"}},
         {{"punctuation_mode", R"("English")"}},
         {2, 2}},
        {"the key caps only show", R"({})", {},
         {{ProbeKind::Keycap, "Shift"}, {ProbeKind::Keycap, "Ctrl + ="}, {ProbeKind::Keycap, "Ctrl + Shift + 数字"}},
         {},
         {0, 0}},
    };
    PageUi ui;
    for (const auto& c : cases) {
        PageFixture data;
        data.start_with_config(c.config);
        // The page's values are loaded here, after the config is written and before the other
        // program steps in.
        KeysPageState state = keys_page_state_new();
        ui.show([&] { keys_page(state); });
        ui.frame();
        // Runs outside the count below, so the other program's own write is not taken for one of
        // the page's.
        if (c.meanwhile) c.meanwhile(data);
        const Writes writes = data.count_writes([&] {
            for (const auto& click : c.clicks) ui.click(click.kind, click.text);
        });
        for (const auto& [key, value] : c.keys) EXPECT_EQ(data.key(key), value) << c.label << ": " << key;
        // Clicks that must do nothing are caught here: an extra write shows in the count even if
        // it leaves the listed keys as expected.
        EXPECT_EQ(writes, c.writes) << c.label;
    }
}

TEST(KeysPage, WhatTheStoredValuesShow) {
    PageFixture data;
    data.start_with_config(
        R"({"full_half_method": "Custom", "auto_english": {"shift_symbol": false, "shift_symbols": "x~?~"}})");
    // Of the stored "x~?~" only two chips come on: x is not among the symbols, and the second ~
    // adds nothing.
    KeysPageState state = keys_page_state_new();
    PageUi ui([&] { keys_page(state); });
    ui.frame();
    // Only the membership of the 21 symbols; the chips faded while the switch is off.
    std::vector<std::string> on;
    for (const auto& chip : ui.all(ProbeKind::Chip)) {
        EXPECT_TRUE(chip.disabled) << chip.text;
        if (chip.on) on.push_back(chip.text);
    }
    EXPECT_EQ(on, (std::vector<std::string>{"~", "?"}));
    EXPECT_EQ(ui.all(ProbeKind::Chip).size(), 21u);
    // The stored "Custom" is neither of the two choices, so both stay unselected rather than one
    // standing in for it.
    EXPECT_FALSE(ui.find(ProbeKind::Segment, "Shift + 空格")->on);
    EXPECT_FALSE(ui.find(ProbeKind::Segment, "不使用")->on);
    // The config has no punctuation_mode, so this is the default.
    EXPECT_TRUE(ui.find(ProbeKind::Segment, "中文")->on);
    // The seven cards in their order.
    std::vector<float> tops;
    for (const char* title : {"中英切换", "自动用英文", "全角 / 半角", "翻页", "五笔上屏", "造词与调序", "标点"}) {
        const auto item = ui.find(ProbeKind::Text, title);
        ASSERT_TRUE(item) << title;
        tops.push_back(item->y);
    }
    // Equal positions pass as well; what fails is a card standing above the one named before it.
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));
}

// An unreadable config.json: the page shows the defaults, and its first write keeps the
// unreadable file beside the new one instead of losing it.
TEST(KeysPage, AnUnreadableConfigIsKeptAside) {
    PageFixture data;
    // The text breaks off after a value that could be read, false for the arrow keys. The state
    // below still says true, so nothing is taken from a file that does not parse as a whole.
    data.start_with_config(R"({"paging": {"arrow_keys_paging": false,)");
    KeysPageState state = keys_page_state_new();
    EXPECT_TRUE(state.arrow_keys_paging);
    PageUi ui([&] { keys_page(state); });
    ui.frame();
    const Writes writes = data.count_writes([&] { ui.click(ProbeKind::Switch, "PageUp / PageDown"); });
    EXPECT_EQ(writes.updates, 3);
    // The default true, flipped by the click.
    EXPECT_EQ(data.key("paging.page_keys_paging"), "false");
    // Checked after all three updates: the first one replaces the broken file, and the later two
    // must not overwrite the copy set aside with the new, readable content.
    EXPECT_EQ(platform::read_file(data.config_file().string() + ".bad"), R"({"paging": {"arrow_keys_paging": false,)");
}

// Takes the stored string to flags and back without a page or a config file.
TEST(KeysPage, SymbolRecord) {
    struct SymbolCase {
        std::string stored;
        std::string written;
    };
    // The flags keep neither order nor repeats, so the string written always follows the list: ?>"
    // comes back as ">?. Text with none of the symbols gives an empty string, and the bytes of a
    // full-width mark must not be taken for symbols.
    const std::vector<SymbolCase> cases = {
        {"~!@#$%^&*()_+{}|:\"<>?", "~!@#$%^&*()_+{}|:\"<>?"},
        {"?>\"", "\">?"},  // in list order; "<" is not in it
        {"abc", ""},
        {"", ""},
        {"！@", "@"},  // a full-width exclamation mark is no "!"
    };
    for (const auto& c : cases) {
        // Made directly rather than by keys_page_state_new, so no stored settings come in and the
        // two fields set below are what the checks rest on.
        KeysPageState state;
        state.shift_symbol_flags = shift_symbol_flags_from(c.stored);
        // Given a known value to show that the record carries the card's other settings along with
        // the symbols.
        state.punct_after_digit = false;
        const AutoEnglishConfig record = shift_symbol_record(state);
        EXPECT_EQ(record.shift_symbols, c.written) << c.stored;
        EXPECT_FALSE(record.punct_after_digit);
    }
}

}  // namespace
}  // namespace keys_page_test
}  // namespace zelm
