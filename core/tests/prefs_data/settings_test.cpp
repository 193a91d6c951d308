// The setters and getters of the preferences window: the ranges the setters hold values
// to, when config.json is written and when not, the fuzzy-rule switch, the two mixed-mode
// setters without a configuration, and what the getters give before one is loaded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "config/accessors.h"
#include "config/atomic_config.h"
#include "config/config_json.h"
#include "config/config_read.h"
#include "config/manager.h"
#include "data_folder.h"
#include "platform/files.h"
#include "prefs_data/settings.h"

namespace zelm {
namespace {

namespace fs = std::filesystem;
using zelm::testing::slurp;
using zelm::testing::spit;

// No comparison with NaN is true, so a limit written as two plain comparisons would let it
// through. The tables below expect it to end at the lower bound.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
// The extremes of the two integer types catch a conversion made before the limit. Were -7 turned
// unsigned first, it would become 4294967289 and be held to 15 instead of 1.
constexpr std::int32_t I32_MIN = std::numeric_limits<std::int32_t>::min();
constexpr std::uint32_t U32_MAX = std::numeric_limits<std::uint32_t>::max();

class SettingsTest : public zelm::testing::DataFolderTest {
protected:
    // Naming the path creates nothing, so a test can also use it for a file that should not be
    // there.
    fs::path file() const { return data_dir() / "config.json"; }

    // The text has to be on disk before init() runs, because the configuration is loaded there.
    // The folder is made first, since a test starts without one and the write needs it.
    void init_with(const std::string& text) {
        fs::create_directories(data_dir());
        spit(file(), text);
        init();
    }
    // Starts the configuration with whatever the data folder holds, which may be nothing.
    // GoogleTest allows one stderr capture at a time, so this must not be called while a test is
    // capturing the log itself.
    void init() {
        ::testing::internal::CaptureStderr();
        config::init(data_dir());
        ::testing::internal::GetCapturedStderr();
    }
    // Parses config.json afresh and so goes past the configuration held in memory. A file that
    // does not parse is recorded as a failure and gives a default configuration, which lets the
    // test run on to its other checks.
    EngineConfig on_disk() const {
        auto c = deserialize_engine_config(slurp(file()));
        EXPECT_TRUE(c) << c.error();
        return c ? *c : EngineConfig{};
    }
    // The text comes from the parsed configuration and not from the raw file. A known key missing
    // from the file therefore shows its default, and the placeholder appears for a path the
    // configuration itself does not have.
    std::string disk_value(const std::string& path) const {
        return engine_config_key_text(on_disk(), path).value_or("<no such key>");
    }
    // The setter's result, with its log lines kept out of the test output.
    static Result<void> quietly(const std::function<Result<void>()>& set) {
        ::testing::internal::CaptureStderr();
        // The result is kept in a variable because the capture must be closed before returning.
        // Left open, it would make the next capture abort the test program.
        auto r = set();
        ::testing::internal::GetCapturedStderr();
        return r;
    }
};

// Runs the setters one after another on a single configuration and checks the stored value on disk
// and in memory. Rows for one setter follow each other, so a row may find its value already
// stored, as "count -7" does after "count 0". The expected text is the same either way.
TEST_F(SettingsTest, SettersHoldValuesToTheirRanges) {
    struct Case {
        std::string label;
        std::function<Result<void>()> set;
        std::string path;
        // Exact JSON text, so the form of the number counts too: a whole floating-point value is
        // written as 1.0 and not as 1. For a path that names an object, the whole object is
        // compared.
        std::string stored;
    };
    // The flag is false in each row, so the expected object also shows that limiting the number
    // leaves the flag beside it alone.
    auto wubi_rows = [](std::uint32_t n) { return set_wubi_mode_row(WubiModeRowConfig{false, n}); };
    // The flags alternate so that a mix-up of neighbouring members would show. The three numbers
    // are limited separately, each to 1 through 6: 0, 8 and 3 become 1, 6 and 3.
    auto pinyin_rows = [](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        return set_pinyin_mode_row(PinyinModeRowConfig{true, a, false, b, true, c});
    };
    // The upper limits differ by member here: pinyin and fuzzy rows stop at 3, prefix rows at 2.
    // The row 0, 4, 9, 5 is therefore stored as 1, 3, 3, 2, while 3, 2, 1 passes unchanged and a
    // last 0 rises to 1.
    auto mixed_rows = [](std::uint32_t w, std::uint32_t p, std::uint32_t f, std::uint32_t x) {
        return set_mixed_mode_row(MixedModeRowConfig{true, w, false, p, true, f, false, x});
    };
    // The rows test below, at or inside, and above each range: 1 to 15 candidates, 1 to 6
    // candidate rows, 3 to 6 total rows, 1 to 4 for the priority length, 0.3 to 1.0 for
    // transparency and 8 to 36 for the font. The lower bound is not 1 everywhere, so 2 total rows
    // become 3. Infinities go to the bound on their side.
    const std::vector<Case> cases = {
        {"count 0", [] { return set_candidate_count(0); }, "candidate_count", "1"},
        {"count -7", [] { return set_candidate_count(-7); }, "candidate_count", "1"},
        {"count i32 min", [] { return set_candidate_count(I32_MIN); }, "candidate_count", "1"},
        {"count 1", [] { return set_candidate_count(1); }, "candidate_count", "1"},
        {"count 9", [] { return set_candidate_count(9); }, "candidate_count", "9"},
        {"count 15", [] { return set_candidate_count(15); }, "candidate_count", "15"},
        {"count 20", [] { return set_candidate_count(20); }, "candidate_count", "15"},
        {"row count -3", [] { return set_candidate_row_count(-3); }, "candidate_row_count", "1"},
        {"row count 0", [] { return set_candidate_row_count(0); }, "candidate_row_count", "1"},
        {"row count i32 min", [] { return set_candidate_row_count(I32_MIN); }, "candidate_row_count", "1"},
        {"row count 6", [] { return set_candidate_row_count(6); }, "candidate_row_count", "6"},
        {"row count 7", [] { return set_candidate_row_count(7); }, "candidate_row_count", "6"},
        {"total rows 0", [] { return set_max_total_rows(0); }, "auto_row.max_total_rows", "3"},
        {"total rows 2", [] { return set_max_total_rows(2); }, "auto_row.max_total_rows", "3"},
        {"total rows 5", [] { return set_max_total_rows(5); }, "auto_row.max_total_rows", "5"},
        {"total rows 9", [] { return set_max_total_rows(9); }, "auto_row.max_total_rows", "6"},
        {"total rows u32 max", [] { return set_max_total_rows(U32_MAX); }, "auto_row.max_total_rows", "6"},
        {"priority 0", [] { return set_priority_length(0); }, "word_length_sort.priority_length", "1"},
        {"priority 4", [] { return set_priority_length(4); }, "word_length_sort.priority_length", "4"},
        {"priority 7", [] { return set_priority_length(7); }, "word_length_sort.priority_length", "4"},
        {"wubi rows 0", [&] { return wubi_rows(0); }, "wubi_mode_row", R"({"auto_expand":false,"max_rows":1})"},
        {"wubi rows 6", [&] { return wubi_rows(6); }, "wubi_mode_row", R"({"auto_expand":false,"max_rows":6})"},
        {"wubi rows u32 max", [&] { return wubi_rows(U32_MAX); }, "wubi_mode_row",
         R"({"auto_expand":false,"max_rows":6})"},
        {"pinyin rows 0 8 3", [&] { return pinyin_rows(0, 8, 3); }, "pinyin_mode_row",
         R"({"auto_expand":true,"max_rows":1,"fuzzy_auto_expand":false,"fuzzy_max_rows":6,)"
         R"("prefix_in_expand":true,"prefix_max_rows":3})"},
        {"pinyin rows 7 0 9", [&] { return pinyin_rows(7, 0, 9); }, "pinyin_mode_row",
         R"({"auto_expand":true,"max_rows":6,"fuzzy_auto_expand":false,"fuzzy_max_rows":1,)"
         R"("prefix_in_expand":true,"prefix_max_rows":6})"},
        {"mixed rows 0 4 9 5", [&] { return mixed_rows(0, 4, 9, 5); }, "mixed_mode_row",
         R"({"wubi_auto_expand":true,"wubi_max_rows":1,"pinyin_auto_expand":false,"pinyin_max_rows":3,)"
         R"("fuzzy_auto_expand":true,"fuzzy_max_rows":3,"prefix_in_expand":false,"prefix_max_rows":2})"},
        {"mixed rows 3 2 1 0", [&] { return mixed_rows(3, 2, 1, 0); }, "mixed_mode_row",
         R"({"wubi_auto_expand":true,"wubi_max_rows":3,"pinyin_auto_expand":false,"pinyin_max_rows":2,)"
         R"("fuzzy_auto_expand":true,"fuzzy_max_rows":1,"prefix_in_expand":false,"prefix_max_rows":1})"},
        {"transparency 0.1", [] { return set_transparency(0.1); }, "transparency", "0.3"},
        {"transparency 0", [] { return set_transparency(0.0); }, "transparency", "0.3"},
        {"transparency -2", [] { return set_transparency(-2.0); }, "transparency", "0.3"},
        {"transparency 0.85", [] { return set_transparency(0.85); }, "transparency", "0.85"},
        {"transparency 1.5", [] { return set_transparency(1.5); }, "transparency", "1.0"},
        {"transparency NaN", [] { return set_transparency(NaN); }, "transparency", "0.3"},
        {"transparency inf", [] { return set_transparency(INF); }, "transparency", "1.0"},
        {"transparency -inf", [] { return set_transparency(-INF); }, "transparency", "0.3"},
        {"font 40", [] { return set_font_size(40.0); }, "font_size", "36.0"},
        {"font 7.5", [] { return set_font_size(7.5); }, "font_size", "8.0"},
        {"font 0", [] { return set_font_size(0.0); }, "font_size", "8.0"},
        {"font 20.5", [] { return set_font_size(20.5); }, "font_size", "20.5"},
        {"font NaN", [] { return set_font_size(NaN); }, "font_size", "8.0"},
        {"font inf", [] { return set_font_size(INF); }, "font_size", "36.0"},
        {"font -inf", [] { return set_font_size(-INF); }, "font_size", "8.0"},
    };
    // An empty object is a valid file, and the members it lacks take their defaults.
    init_with("{}");
    for (const auto& c : cases) {
        auto r = quietly(c.set);
        // A value out of range is not an error: the setter limits it and reports success. The
        // check is not fatal, so one bad row does not hide the rows after it.
        EXPECT_TRUE(r) << c.label << ": " << (r ? "" : r.error());
        EXPECT_EQ(disk_value(c.path), c.stored) << c.label;
        // The getters see the value as stored, not as given.
        auto held = config_read([](const EngineConfig& e) { return e; });
        // Fatal, because the next line reads through the result, which is empty when no
        // configuration is loaded.
        ASSERT_TRUE(held);
        EXPECT_EQ(engine_config_key_text(*held, c.path), c.stored) << c.label;
    }
}

// A setter compares the limited value with the stored one and leaves the file alone when they
// agree. The file is deliberately one that a save would change, so that any write shows.
TEST_F(SettingsTest, AValueEqualToTheStoredOneOnceLimitedWritesNothing) {
    // Unknown keys, missing keys, another layout: none of it is rewritten.
    const std::string text =
        R"({"candidate_count":15,"auto_row":{"max_total_rows":3},"unknown":[1,{"x":null}],)"
        R"("enabled_fuzzy_rules":["zh↔z"],"frequency":{"decay":{"enabled":true,"period_days":7}}})";
    init_with(text);
    // A fixed time in the past reveals even a write of identical bytes, since that would stamp the
    // file with the current time.
    ASSERT_TRUE(platform::set_modification_time_ns(file(), 1'600'000'000'000'000'000));
    // Some rows match what the file says and others match defaults for keys it lacks. The decay
    // call mixes both: 7 is in the file, while 10 and 1 are the defaults of the two missing
    // members. The count row shows the order of steps: 20 is limited to 15 first and then found
    // equal.
    const std::vector<std::pair<std::string, std::function<Result<void>()>>> unchanged = {
        {"count 20 held to 15", [] { return set_candidate_count(20); }},
        {"total rows 1 held to 3", [] { return set_max_total_rows(1); }},
        {"rule already on", [] { return set_fuzzy_rule_enabled("zh↔z", true); }},
        {"rule already off", [] { return set_fuzzy_rule_enabled("l↔n", false); }},
        {"decay numbers as stored", [] { return set_decay(7, 10, 1); }},
        {"decay switch as stored", [] { return set_decay_enabled(true); }},
        {"order as default", [] { return set_frequency_order(FrequencyOrder::Count); }},
        {"learn sources as default", [] { return set_learn_sources(true, true, true, true); }},
        {"theme as default", [] { return set_theme(0); }},
    };
    for (const auto& [label, set] : unchanged) {
        // Having nothing to write still counts as success.
        ASSERT_TRUE(quietly(set)) << label;
        EXPECT_EQ(slurp(file()), text) << label;
        EXPECT_EQ(platform::modification_time_ns(file()).value(), 1'600'000'000'000'000'000) << label;
    }
}

// Starts with no file at all and checks that defaults alone never bring one into being.
TEST_F(SettingsTest, NoFileIsCreatedForADefaultValueAndOneIsForAChange) {
    init();
    ASSERT_TRUE(quietly([] { return set_priority_length(1); }));
    ASSERT_TRUE(quietly([] { return set_word_length_sort_enabled(true); }));
    // Not even the folder may appear: neither loading nor the two setters that changed nothing had
    // a reason to make it.
    EXPECT_FALSE(fs::exists(data_dir()));
    ASSERT_TRUE(quietly([] { return set_word_length_sort_enabled(false); }));
    EngineConfig expected;
    expected.word_length_sort.enabled = false;
    // The first real change creates the folder and writes the full configuration, not just the
    // changed key.
    EXPECT_EQ(slurp(file()), engine_config_pretty_text(expected));
}

// Known keys from the old file survive a change to another member, while an unknown key and the
// old layout are lost. Comparing the whole text with a freshly written configuration proves both
// at once.
TEST_F(SettingsTest, AChangeRewritesTheWholeFile) {
    init_with(R"({"theme": 2, "no_such_key": true, "frequency": {"order": "Recent"}})");
    ASSERT_TRUE(quietly([] { return set_in_row_promotion(false, 4); }));
    EngineConfig expected;
    // The expected object is built from defaults plus what the old file set. Had the setter
    // started from defaults alone, theme and order would be missing from the result.
    expected.theme = 2;
    expected.frequency.order = FrequencyOrder::Recent;
    expected.frequency.in_row_promotion = InRowPromotion{false, 4};
    EXPECT_EQ(slurp(file()), engine_config_pretty_text(expected));
}

// Checks that a setter for part of an object keeps the other part. The steps build on one another,
// so their order matters.
TEST_F(SettingsTest, MemberSettersWriteTheirMembersOnly) {
    // The stored values are chosen to differ from the first step's arguments. The switch starts
    // on, so its survival in that step cannot be mistaken for the default, which is off.
    init_with(R"({"frequency": {"decay": {"enabled": true, "period_days": 7, "decay_percent": 50, "min_count": 2}}})");
    struct Case {
        std::string label;
        std::function<Result<void>()> set;
        std::string path;
        std::string stored;
    };
    // The second row expects the numbers left by the first. Nothing is limited here: 200 percent,
    // a period of 0 and the largest 32-bit count are stored as given. In the symbols row the space
    // is kept and the tab appears as its JSON escape.
    const std::vector<Case> cases = {
        {"decay numbers keep the switch", [] { return set_decay(0, 200, U32_MAX); }, "frequency.decay",
         R"({"enabled":true,"period_days":0,"decay_percent":200,"min_count":4294967295})"},
        {"decay switch keeps the numbers", [] { return set_decay_enabled(false); }, "frequency.decay",
         R"({"enabled":false,"period_days":0,"decay_percent":200,"min_count":4294967295})"},
        {"order", [] { return set_frequency_order(FrequencyOrder::Fixed); }, "frequency.order", R"("Fixed")"},
        {"learn sources", [] { return set_learn_sources(false, true, false, true); }, "frequency.learn_sources",
         R"({"wubi":false,"pinyin":true,"fuzzy":false,"phrase":true})"},
        {"word types", [] { return set_learn_word_types(true, false, true, false); }, "frequency.learn_word_types",
         R"({"single_char":true,"two_char":false,"multi_char":true,"idiom":false})"},
        {"in-row promotion", [] { return set_in_row_promotion(false, 0); }, "frequency.in_row_promotion",
         R"({"enabled":false,"threshold":0})"},
        {"cross-row promotion", [] { return set_cross_row_promotion(true, U32_MAX); },
         "frequency.cross_row_promotion", R"({"enabled":true,"threshold":4294967295})"},
        {"shift symbols, text and flags",
         [] { return set_shift_symbols(AutoEnglishConfig{false, false, true, " ~\t"}); }, "auto_english",
         R"({"punct_after_digit":false,"shift_letter":false,"shift_symbol":true,"shift_symbols":" ~\t"})"},
        {"word length switch", [] { return set_word_length_sort_enabled(false); }, "word_length_sort",
         R"({"enabled":false,"priority_length":1})"},
    };
    for (const auto& c : cases) {
        // Fatal, because a failed step would make the expected text of later rows wrong as well.
        ASSERT_TRUE(quietly(c.set)) << c.label;
        EXPECT_EQ(disk_value(c.path), c.stored) << c.label;
    }
    // After the whole sequence, the frequency members that no step set must still have their
    // defaults.
    EngineConfig disk = on_disk();
    EXPECT_EQ(disk.frequency.max_promote_position, 1u);
    EXPECT_TRUE(disk.frequency.enabled);
    // The two decay setters together give this value: the switch from one, the three numbers from
    // the other.
    EXPECT_EQ(get_decay(), (DecayConfig{false, 0, 200, U32_MAX}));
    EXPECT_EQ(get_frequency_order(), FrequencyOrder::Fixed);
    EXPECT_EQ(get_learn_sources(), (LearnSources{false, true, false, true}));
    EXPECT_EQ(get_learn_word_types(), (LearnWordTypes{true, false, true, false}));
    EXPECT_EQ(get_in_row_promotion(), (InRowPromotion{false, 0}));
    EXPECT_EQ(get_cross_row_promotion(), (CrossRowPromotion{true, U32_MAX}));
    EXPECT_FALSE(get_word_length_sort_enabled());
}

// A rule name is matched byte for byte, so letter case and a leading space make a different name.
// The steps run in order on one list.
TEST_F(SettingsTest, FuzzyRuleSwitchComparesNamesExactly) {
    // The list begins with a duplicate, to show what the switch does with it: loading keeps it,
    // and so does switching on another rule.
    init_with(R"({"enabled_fuzzy_rules": ["an↔ang", "zh↔z", "an↔ang", "Zh↔z"]})");
    struct Step {
        std::string name;
        bool enabled;
        std::vector<std::string> after;
    };
    // Switching on adds a missing name at the end and changes nothing for one already present.
    // Switching off removes every equal entry, so both copies of an↔ang go in the third step,
    // while the next step finds no name with a leading space and changes nothing. The empty string
    // is treated as a name like the others.
    const std::vector<Step> steps = {
        {"zh↔z", true, {"an↔ang", "zh↔z", "an↔ang", "Zh↔z"}},
        {"ZH↔Z", true, {"an↔ang", "zh↔z", "an↔ang", "Zh↔z", "ZH↔Z"}},
        {"an↔ang", false, {"zh↔z", "Zh↔z", "ZH↔Z"}},
        {" zh↔z", false, {"zh↔z", "Zh↔z", "ZH↔Z"}},
        {" zh↔z", true, {"zh↔z", "Zh↔z", "ZH↔Z", " zh↔z"}},
        {"zh↔z", false, {"Zh↔z", "ZH↔Z", " zh↔z"}},
        {"", true, {"Zh↔z", "ZH↔Z", " zh↔z", ""}},
    };
    for (const auto& s : steps) {
        ASSERT_TRUE(quietly([&] { return set_fuzzy_rule_enabled(s.name, s.enabled); })) << s.name;
        // The order is compared too, so a removal has to leave the remaining names in their
        // places.
        EXPECT_EQ(on_disk().enabled_fuzzy_rules, s.after) << "[" << s.name << "] " << s.enabled;
        EXPECT_EQ(get_enabled_fuzzy_rules(), s.after) << "[" << s.name << "] " << s.enabled;
    }
    // Off for every name leaves an empty list, which the getter gives as it is.
    for (const char* name : {"Zh↔z", "ZH↔Z", " zh↔z", ""}) {
        ASSERT_TRUE(quietly([&] { return set_fuzzy_rule_enabled(name, false); }));
    }
    // An empty list is a valid choice and must not be replaced by the default rules, which the
    // getter gives before a configuration is loaded.
    EXPECT_EQ(get_enabled_fuzzy_rules(), std::vector<std::string>{});
}

// A failed save does not undo the change in memory, so the getters and the disk can disagree for a
// while. The next setter starts again from the file.
TEST_F(SettingsTest, AFailedSaveShowsTheNewValueUntilTheNextSetter) {
    init_with(R"({"frequency": {"decay": {"period_days": 9}}})");
    // A folder where config.json should be: it cannot be read, and not written either.
    fs::remove(file());
    // The inner folder keeps config.json from being an empty folder, which a plain remove could
    // clear out of the way.
    fs::create_directories(file() / "inside");
    auto r = quietly([] { return set_decay(40, 20, 3); });
    EXPECT_FALSE(r);
    // The new numbers are visible although the setter reported failure. A caller that needs to
    // know whether they were saved has to look at the result.
    EXPECT_EQ(get_decay(), (DecayConfig{false, 40, 20, 3}));

    // A plain remove would fail here because the folder is not empty.
    fs::remove_all(file());
    spit(file(), R"({"frequency": {"decay": {"period_days": 11}}})");
    // An unrelated setter is enough to read the file again, because it applies its change to what
    // is on disk.
    ASSERT_TRUE(quietly([] { return set_theme(1); }));
    // The period is the 11 from the new file and the other two numbers are defaults. The unsaved
    // 40, 20 and 3 are gone.
    EXPECT_EQ(get_decay(), (DecayConfig{false, 11, 10, 1}));
    EXPECT_EQ(get_theme(), 1);
}

// No test step loads a configuration here, so the update is skipped and the setter fails. It still
// stores its number in the atomic cell and logs the choice.
TEST_F(SettingsTest, MixedModeSettersSetTheirCellAndLogWithoutAConfiguration) {
    struct Case {
        std::function<Result<void>()> set;
        // These cells belong to the whole process and not to the fixture, so a value left in one
        // outlasts the loop step that stored it.
        std::atomic<std::uint32_t>* cell;
        std::uint32_t number;
        std::string line;
    };
    const std::vector<Case> cases = {
        {[] { return set_mixed_mode_primary(MixedModePrimary::Pinyin); }, &ATOMIC_MIXED_MODE_PRIMARY, 1,
         "[CONFIG] 设置混合模式主输入法: Pinyin (1)\n"},
        {[] { return set_mixed_mode_primary(MixedModePrimary::Wubi); }, &ATOMIC_MIXED_MODE_PRIMARY, 0,
         "[CONFIG] 设置混合模式主输入法: Wubi (0)\n"},
        {[] { return set_mixed_mode_wubi_version(WubiVersion::Wubi98); }, &ATOMIC_MIXED_MODE_WUBI_VERSION, 1,
         "[CONFIG] 设置混合模式五笔版本: Wubi98 (1)\n"},
        {[] { return set_mixed_mode_wubi_version(WubiVersion::Wubi86); }, &ATOMIC_MIXED_MODE_WUBI_VERSION, 0,
         "[CONFIG] 设置混合模式五笔版本: Wubi86 (0)\n"},
    };
    for (const auto& c : cases) {
        // Neither choice is stored as 7, so finding 0 or 1 afterwards proves that this call wrote
        // the cell.
        c.cell->store(7);
        ::testing::internal::CaptureStderr();
        auto r = c.set();
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(r) << c.line;
        // The whole log is compared, which fixes the order: the notice of the skipped update comes
        // before the line about the choice.
        EXPECT_EQ(log, "[CONFIG] update: CONFIG_MANAGER 为 None，跳过更新!\n" + c.line);
        EXPECT_EQ(c.cell->load(), c.number) << c.line;
    }
    // The getters know nothing of it, and no file was made.
    ATOMIC_MIXED_MODE_PRIMARY.store(1);
    // The cell holds 1, the number for Pinyin, yet the getter answers Wubi, its default without a
    // configuration.
    EXPECT_EQ(get_mixed_mode_primary(), MixedModePrimary::Wubi);
    EXPECT_EQ(get_mixed_mode_wubi_version(), WubiVersion::Wubi86);
    EXPECT_FALSE(fs::exists(data_dir()));
}

// Fixes the order of the log lines when the update succeeds: saved, updated, then the choice. The
// lines are searched for because other log text may stand between them.
TEST_F(SettingsTest, MixedModeSetterLogsItsChoiceAfterTheUpdate) {
    init();
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(set_mixed_mode_primary(MixedModePrimary::Pinyin));
    const std::string log = ::testing::internal::GetCapturedStderr();
    const auto saved = log.find("[CONFIG] save: 成功保存\n");
    const auto done = log.find("[CONFIG] update: 更新完成, chinese_mode=true\n");
    const auto choice = log.find("[CONFIG] 设置混合模式主输入法: Pinyin (1)\n");
    // A missing line gives npos, the largest possible position, which would satisfy a "comes
    // later" check. Presence is therefore tested before order.
    ASSERT_NE(saved, std::string::npos) << log;
    ASSERT_NE(done, std::string::npos) << log;
    ASSERT_NE(choice, std::string::npos) << log;
    EXPECT_LT(saved, done);
    EXPECT_LT(done, choice);
    // Nothing may be logged after the choice.
    EXPECT_TRUE(log.ends_with("[CONFIG] 设置混合模式主输入法: Pinyin (1)\n")) << log;
    EXPECT_EQ(ATOMIC_MIXED_MODE_PRIMARY.load(), 1u);
    EXPECT_EQ(on_disk().mixed_mode_primary, MixedModePrimary::Pinyin);
}

// Calls the getters with no configuration at all, where they have to answer with fallback values.
TEST_F(SettingsTest, GettersGiveTheirDefaultsBeforeTheConfigurationIsLoaded) {
    EXPECT_TRUE(get_frequency_enabled());
    EXPECT_EQ(get_frequency_order(), FrequencyOrder::Count);
    EXPECT_EQ(get_learn_sources(), (LearnSources{true, true, true, true}));
    EXPECT_EQ(get_learn_word_types(), (LearnWordTypes{true, true, true, true}));
    EXPECT_EQ(get_in_row_promotion(), (InRowPromotion{true, 1}));
    EXPECT_EQ(get_cross_row_promotion(), (CrossRowPromotion{true, 1}));
    EXPECT_EQ(get_decay(), (DecayConfig{false, 30, 10, 1}));
    EXPECT_TRUE(get_fuzzy_enabled());
    EXPECT_EQ(get_enabled_fuzzy_rules(), default_enabled_fuzzy_rules());
    // The size is fixed separately because the comparison above takes both sides from the program
    // and would not notice a change to the default list.
    EXPECT_EQ(get_enabled_fuzzy_rules().size(), 14u);
    EXPECT_TRUE(get_preheat_enabled());
    EXPECT_FALSE(get_name_mode());
    EXPECT_FALSE(get_prefix_match_enabled());
    EXPECT_EQ(get_mixed_mode_wubi_version(), WubiVersion::Wubi86);
    EXPECT_EQ(get_max_total_rows(), 4u);
    EXPECT_EQ(get_priority_length(), 1u);
    EXPECT_TRUE(get_word_length_sort_enabled());
    EXPECT_EQ(get_label_display(), (LabelDisplayConfig{false, true, true, false, false, true}));
    EXPECT_EQ(get_paging(), (PagingConfig{true, true, true}));

    // A new configuration holds prefix matching on; only the getter before it says off.
    init();
    EXPECT_TRUE(get_prefix_match_enabled());
}

// Getters answer from memory and do not look at the file, so an outside edit stays unseen until a
// setter reads the file again.
TEST_F(SettingsTest, GettersShowTheFileOnlyAfterTheNextSetter) {
    init_with(R"({"word_length_sort": {"priority_length": 3}, "prefix_match_enabled": false})");
    EXPECT_EQ(get_priority_length(), 3u);
    EXPECT_FALSE(get_prefix_match_enabled());
    // Another program changes the file.
    spit(file(), R"({"word_length_sort": {"priority_length": 2}, "prefix_match_enabled": true})");
    EXPECT_EQ(get_priority_length(), 3u);
    // The setter touches neither of the two checked members. Their new values can only come from
    // the file it read.
    ASSERT_TRUE(quietly([] { return set_auto_sync(false); }));
    EXPECT_EQ(get_priority_length(), 2u);
    EXPECT_TRUE(get_prefix_match_enabled());
}

}  // namespace
}  // namespace zelm
