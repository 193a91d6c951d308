// The page 模糊音 against a real config.json: names the page does not offer keep their
// places, a name listed twice, a name spelled with spaces, the rules disabled with the
// switch, and the list read back after every chip.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fuzzy_page.h"
#include "page_fixture.h"
#include "platform/files.h"

namespace zelm {
namespace {

using testing::PageFixture;
using testing::PageUi;
using ui::ProbeKind;
using Writes = PageFixture::Writes;

// One row of the click test: the config.json to start from, the chips lit at first, the clicks
// replayed in order, and what the file holds afterwards. The config spells a rule "zh↔z", while a
// chip is found and listed by its text "zh ↔ z", so the two spellings must be kept apart when a
// row is added.
struct Case {
    std::string label;
    std::string config;
    std::vector<std::string> on_at_start;  // the chips shown on
    std::vector<std::pair<ProbeKind, std::string>> clicks;
    // Values are compared as JSON text, so a list has no space after its commas. A key left out
    // here is not checked.
    std::map<std::string, std::string> keys;
    Writes writes;
};

// Reads what the last frame drew, so a frame has to come before it.
std::vector<std::string> chips_on(const PageUi& ui) {
    std::vector<std::string> on;
    for (const auto& chip : ui.all(ProbeKind::Chip)) {
        if (chip.on) on.push_back(chip.text);
    }
    return on;
}

TEST(FuzzyPage, ClicksWriteConfigJson) {
    // In the first case n↔l is appended, giving o↔u, zh↔z, iu↔ui, n↔l, and then zh↔z is taken out.
    // In the fourth, three clicks make two writes, because f↔h is clicked before the switch and
    // ignored.
    const std::vector<Case> cases = {
        {"names not offered keep their places; a chip on goes at the end",
         R"({"enabled_fuzzy_rules": ["o↔u", "zh↔z", "iu↔ui"]})",
         {"zh ↔ z"},
         {{ProbeKind::Chip, "n ↔ l"}, {ProbeKind::Chip, "zh ↔ z"}},
         {{"enabled_fuzzy_rules", R"(["o↔u","iu↔ui","n↔l"])"}},
         {2, 2}},
        {"a name listed twice goes whole", R"({"enabled_fuzzy_rules": ["an↔ang", "x", "an↔ang"]})",
         {"an ↔ ang"},
         {{ProbeKind::Chip, "an ↔ ang"}},
         {{"enabled_fuzzy_rules", R"(["x"])"}},
         {1, 1}},
        {"a name spelled with spaces is not the rule", R"({"enabled_fuzzy_rules": ["zh ↔ z", "ZH↔Z"]})",
         {},
         {{ProbeKind::Chip, "zh ↔ z"}},
         {{"enabled_fuzzy_rules", R"(["zh ↔ z","ZH↔Z","zh↔z"])"}},
         {1, 1}},
        {"the rules ignore clicks while fuzzy sounds are off, and follow the switch at once",
         R"({"fuzzy_enabled": false, "enabled_fuzzy_rules": []})",
         {},
         {{ProbeKind::Chip, "f ↔ h"}, {ProbeKind::Switch, "启用模糊音"}, {ProbeKind::Chip, "uan ↔ uang"}},
         {{"fuzzy_enabled", "true"}, {"enabled_fuzzy_rules", R"(["uan↔uang"])"}},
         {2, 2}},
        {"the default list", R"({})",
         {"zh ↔ z", "ch ↔ c", "sh ↔ s", "n ↔ l", "f ↔ h", "r ↔ l", "an ↔ ang", "en ↔ eng", "in ↔ ing", "ian ↔ iang",
          "uan ↔ uang"},
         {{ProbeKind::Switch, "启用模糊音"}},
         {{"fuzzy_enabled", "false"}},
         {1, 1}},
    };
    // Shared by all cases, while the state its page function refers to lives for one round; each
    // round must call show before it draws a frame.
    PageUi ui;
    for (const auto& c : cases) {
        PageFixture data;
        data.start_with_config(c.config);
        // The state takes its list from config.json here, so the file has to be in place first.
        FuzzyPageState state = fuzzy_page_state_new();
        ui.show([&] { fuzzy_page(state); });
        ui.frame();
        EXPECT_EQ(chips_on(ui), c.on_at_start) << c.label;
        const Writes writes = data.count_writes([&] {
            for (const auto& [kind, text] : c.clicks) ui.click(kind, text);
        });
        for (const auto& [key, value] : c.keys) EXPECT_EQ(data.key(key), value) << c.label << ": " << key;
        EXPECT_EQ(writes, c.writes) << c.label;
    }
}

TEST(FuzzyPage, TheListIsReadBackAfterEveryChip) {
    PageFixture data;
    data.start_with_config(R"({"fuzzy_enabled": true, "enabled_fuzzy_rules": ["n↔l"]})");
    FuzzyPageState state = fuzzy_page_state_new();
    PageUi ui([&] { fuzzy_page(state); });
    ui.frame();
    EXPECT_EQ(chips_on(ui), std::vector<std::string>{"n ↔ l"});
    // Another program adds a rule; the page shows it after its next chip.
    ASSERT_TRUE(platform::replace_file(data.config_file(), R"({"enabled_fuzzy_rules": ["n↔l", "r↔l"]})"));
    // Drawing does not read the file: r↔l is already stored, yet the page still shows the list
    // held in the state.
    ui.frame();
    EXPECT_EQ(chips_on(ui), std::vector<std::string>{"n ↔ l"});
    ui.click(ProbeKind::Chip, "en ↔ eng");
    ui.frame();  // (chips drawn before the click in its frame showed the list before it)
    EXPECT_EQ(chips_on(ui), (std::vector<std::string>{"n ↔ l", "r ↔ l", "en ↔ eng"}));
    // The click was applied to the list in the file; applied to the page's older copy, it would
    // have lost r↔l.
    EXPECT_EQ(state.enabled_rules, (std::vector<std::string>{"n↔l", "r↔l", "en↔eng"}));
    // Chips come in their groups and order, each group under its label.
    std::vector<std::string> chips;
    for (const auto& chip : ui.all(ProbeKind::Chip)) chips.push_back(chip.text);
    EXPECT_EQ(chips, (std::vector<std::string>{"zh ↔ z", "ch ↔ c", "sh ↔ s", "n ↔ l", "f ↔ h", "r ↔ l", "an ↔ ang",
                                                "en ↔ eng", "in ↔ ing", "ian ↔ iang", "uan ↔ uang"}));
    EXPECT_LT(ui.find(ProbeKind::Text, "声母")->y, ui.find(ProbeKind::Chip, "zh ↔ z")->y);
    EXPECT_LT(ui.find(ProbeKind::Chip, "r ↔ l")->y, ui.find(ProbeKind::Text, "韵母")->y);
    EXPECT_LT(ui.find(ProbeKind::Text, "韵母")->y, ui.find(ProbeKind::Chip, "an ↔ ang")->y);
    EXPECT_EQ(fuzzy_chip_text("ian↔iang"), "ian ↔ iang");
}

TEST(FuzzyPage, WithoutAConfigurationTheReadBackGivesTheDefaultList) {
    PageFixture data;
    FuzzyPageState state = fuzzy_page_state_new();
    // Names without a chip count too: 14 in the list against eleven chips on the page.
    ASSERT_EQ(state.enabled_rules.size(), 14u);
    // Called directly, without drawing a page. Taking zh↔z out would leave 13 names; 14 shows that
    // the read-back put the defaults in place again, as no file held the change.
    fuzzy_chip_clicked(state, "zh↔z", false);
    EXPECT_EQ(state.enabled_rules.size(), 14u);
    EXPECT_FALSE(data.config_exists());
}

}  // namespace
}  // namespace zelm
