// The process-wide configuration manager against a real data folder: load, save, the
// one-setting update and what survives a damaged or unwritable file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "config/accessors.h"
#include "config/atomic_config.h"
#include "config/config_json.h"
#include "config/manager.h"
#include "config_test_util.h"
#include "pinyin/custom_fuzzy.h"
#include "platform/files.h"
#include "scratch_folder.h"

namespace zelm {
namespace {

namespace fs = std::filesystem;
using zelm::testing::EnvOverride;
using zelm::testing::ScratchFolder;
using zelm::testing::slurp;
using zelm::testing::spit;

// Matches may overlap, since the search resumes one character after the last hit: "aa" is found
// twice in "aaa". An empty needle counts once per position, which is the length plus one.
std::size_t count_of(const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

// The manager, the atomic cells and the installed custom rules are process-wide, so a test would
// otherwise see what an earlier one left. Each test therefore starts and ends with a reset and
// works in a folder of its own. No manager exists until the test body calls init, which lets a
// test place a config.json first.
class ConfigManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset also runs before the test because tests outside this fixture may have touched
        // the same globals in this process.
        config::reset_for_tests();
        set_custom_fuzzy_rules({});
        dir_ = zelm::testing::make_temp_folder("manager");
        file_ = dir_ / "config.json";
    }
    void TearDown() override {
        // The manager is dropped before its folder goes, so nothing still points at a deleted
        // config.json.
        config::reset_for_tests();
        set_custom_fuzzy_rules({});
        fs::remove_all(dir_);
    }

    // Runs `f` and gives what it logged.
    template <class F>
    std::string logged(F&& f) {
        ::testing::internal::CaptureStderr();
        // Calls must not nest, because gtest allows one stderr capture at a time, and `f` must not
        // throw, or the capture stays open. An ASSERT_ inside `f` leaves only the lambda, so the
        // capture is still closed and the test goes on.
        f();
        return ::testing::internal::GetCapturedStderr();
    }

    // Copies the configuration while the cell's mutex is held, so the result stays valid after the
    // lock is gone. With no manager it gives the defaults, so comparing against the defaults does
    // not by itself show that init ran.
    EngineConfig held() {
        auto& cell = CONFIG_MANAGER();
        std::lock_guard lock(cell.mutex);
        return cell.manager ? cell.manager->config : EngineConfig{};
    }

    // Parses the file afresh and bypasses the manager, so it shows what another program would
    // read. A parse failure marks the test failed but does not stop it: the checks that follow
    // then run against the defaults.
    EngineConfig on_disk() {
        auto r = deserialize_engine_config(slurp(file_));
        EXPECT_TRUE(r) << (r ? "" : r.error());
        return r ? *r : EngineConfig{};
    }

    fs::path dir_;
    fs::path file_;
};

TEST_F(ConfigManagerTest, StartWithoutAFileKeepsDefaultsAndWritesNothing) {
    std::string log = logged([&] { ASSERT_TRUE(config::init(dir_)); });
    EXPECT_EQ(held(), default_engine_config());
    EXPECT_NE(log.find("[CONFIG] init: 初始化配置管理器, 目录=" + dir_.string() + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[CONFIG] ConfigManager::new: config_path=" + file_.string() + "\n"), std::string::npos);
    EXPECT_NE(log.find("[CONFIG] ConfigManager::new: 加载后 chinese_mode=true\n"), std::string::npos);
    EXPECT_NE(log.find("[CONFIG] init: 配置管理器已初始化\n"), std::string::npos);
    // A missing file is an ordinary start and must not be logged as a parse failure.
    EXPECT_EQ(log.find("解析失败"), std::string::npos);
    EXPECT_FALSE(fs::exists(file_));
    EXPECT_EQ(config::config_dir(), dir_);

    // A second init only logs.
    fs::path other = dir_ / "other";
    // The second call reports success although its folder is ignored. Comparing the whole log, not
    // just searching it, shows that no load took place.
    log = logged([&] { ASSERT_TRUE(config::init(other)); });
    EXPECT_EQ(log, "[CONFIG] init: 已初始化，跳过\n");
    EXPECT_EQ(config::config_dir(), dir_);
}

TEST_F(ConfigManagerTest, InitWithoutAFolderUsesTheDataFolder) {
    {
        // The override lives only in this block, so it has to surround the init call, which is
        // where the folder is looked up.
        EnvOverride env;
        env.set("APPDATA", ScratchFolder::utf8(dir_));
        fs::create_directories(dir_ / "Zelm");
        spit(dir_ / "Zelm" / "config.json", R"({"theme": 8})");
        ASSERT_TRUE(config::init());
    }
    EXPECT_EQ(config::config_dir(), dir_ / "Zelm");
    EXPECT_EQ(get_theme(), 8);
}

TEST_F(ConfigManagerTest, MissingFolderIsNotCreatedByInit) {
    // Two levels are missing, and init still succeeds with the defaults. Creating the folders is
    // left to the first save that has something to write.
    fs::path nowhere = dir_ / "a" / "b";
    ASSERT_TRUE(config::init(nowhere));
    EXPECT_FALSE(fs::exists(nowhere));
    EXPECT_EQ(held(), default_engine_config());
}

TEST_F(ConfigManagerTest, NothingHappensBeforeInit) {
    std::string log = logged([&] {
        auto r = set_theme(3);
        EXPECT_FALSE(r.has_value()) << "an update with no configuration must not report success";
        // reload gives no result to check here; without a manager it has to return quietly and
        // create nothing.
        config::reload();
    });
    EXPECT_NE(log.find("[CONFIG] update: CONFIG_MANAGER 为 None，跳过更新!"), std::string::npos) << log;
    EXPECT_FALSE(config::config_dir().has_value());
    EXPECT_FALSE(read_theme().has_value());
    EXPECT_FALSE(fs::exists(file_));
}

TEST_F(ConfigManagerTest, ByteOrderMarkIsDropped) {
    // The hex escape ends at the brace because that is not a hex digit. A letter from a to f in
    // its place would be read as part of the last byte.
    spit(file_, "\xEF\xBB\xBF{\"theme\": 6}");
    std::string log = logged([&] { config::init(dir_); });
    EXPECT_EQ(held().theme, 6);
    EXPECT_EQ(log.find("解析失败"), std::string::npos) << log;
}

TEST_F(ConfigManagerTest, UnparsableFilesKeepTheConfigurationHeld) {
    spit(file_, R"({"theme": 2, "input_mode": 3})");
    config::init(dir_);
    ASSERT_EQ(held().theme, 2);

    using namespace std::string_literals;
    // In order: empty, only a byte order mark, cut off midway, a fraction where an integer is
    // wanted, and text after a NUL. The s suffix keeps that NUL; a plain literal would end there
    // and parse as theme 9. The sizes (0, 3, 33, 14 and 30 bytes) all differ, which matters
    // because a broken file of unchanged time and size is not logged again.
    for (const std::string& bad : {""s, "\xEF\xBB\xBF"s, "{\"theme\": 9, \"state\": {\"chinese_m"s, "{\"theme\": 1.0}"s,
                                  "{\"theme\": 9}\0{\"theme\": 3} junk"s}) {
        spit(file_, bad);
        std::string log = logged([&] { config::reload(); });
        EXPECT_NE(log.find("[CONFIG] 解析失败，保留之前的配置: "), std::string::npos) << log;
        // The message must not speak of defaults, because the values loaded earlier stay in force.
        EXPECT_EQ(log.find("默认配置"), std::string::npos) << log;
        EXPECT_NE(log.find(" (" + file_.string() + ")\n"), std::string::npos) << log;
        EXPECT_EQ(held().theme, 2) << "content: " << bad;
        EXPECT_EQ(held().input_mode, 3);
    }
}

TEST_F(ConfigManagerTest, AnUnparsableFileIsReadAndLoggedOncePerTimeAndSize) {
    spit(file_, R"({"theme": 2})");
    config::init(dir_);
    // Times a second apart: Windows keeps a file's time in steps of 100 ns.
    const std::int64_t t0 = 1'700'000'000'000'000'000;
    const std::int64_t second = 1'000'000'000;
    // `logged` says whether five reloads give one failure message or none, and `theme` is the
    // value that must be held afterwards.
    struct Step {
        const char* name;
        std::string content;
        std::int64_t mtime;
        bool logged;
        int theme;
    };
    // The order matters, as each step is judged against what was seen before. The third step
    // changes bytes but keeps 13 bytes and time t0, so it goes unnoticed; the next two change only
    // the time, then only the size (14 bytes), and each is logged. After the mended file loads,
    // the first step's time and size are logged anew, and the theme held is now 6.
    const Step steps[] = {
        {"a typo", "{\"theme\": 5,}", t0, true, 2},
        {"the same file again", "{\"theme\": 5,}", t0, false, 2},
        {"the same size and time, other bytes", "{\"theme\": 6,}", t0, false, 2},
        {"the same bytes, a new time", "{\"theme\": 6,}", t0 + second, true, 2},
        {"a new size, the same time", "{\"theme\": 6,,}", t0 + second, true, 2},
        {"mended", "{\"theme\": 6}", t0 + 2 * second, false, 6},
        {"broken again as before", "{\"theme\": 5,}", t0, true, 6},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        spit(file_, step.content);
        // The time is set after the write, since writing the file would move it again.
        ASSERT_TRUE(platform::set_modification_time_ns(file_, step.mtime));
        std::string log;
        // The five logs are joined, so a count of 1 means that one reload spoke and the other four
        // did not.
        for (int look = 0; look < 5; ++look) log += logged([&] { config::reload(); });
        EXPECT_EQ(count_of(log, "[CONFIG] 解析失败，保留之前的配置: "), step.logged ? 1u : 0u) << log;
        // Nothing else is said about a file already said to be broken.
        if (!step.logged && step.theme == 2) {
            // Only the two silent broken steps get here. The mended step has theme 6 and is left
            // out, as its log is not required to be empty.
            EXPECT_EQ(log, "");
        }
        EXPECT_EQ(held().theme, step.theme);
    }
}

TEST_F(ConfigManagerTest, AtFirstLoadAnUnparsableFileLeavesTheDefaults) {
    spit(file_, "{\"input_mode\": 1,,}");
    std::string log = logged([&] { config::init(dir_); });
    EXPECT_EQ(count_of(log, "解析失败"), 1u);
    // The input_mode of 1 comes before the syntax error, yet it must not be taken over: a failed
    // parse applies nothing.
    EXPECT_EQ(held(), default_engine_config());
}

TEST_F(ConfigManagerTest, DeeplyNestedFileIsRefusedAtLoad) {
    std::string text = "{\"x\": ";
    // Half a million open brackets would exhaust the stack of a parser that recurses without a
    // depth limit. The text is also never closed, so the point is that loading ends with an
    // ordinary parse failure and not a crash.
    text.append(500000, '[');
    spit(file_, text);
    std::string log = logged([&] { config::init(dir_); });
    EXPECT_NE(log.find("解析失败"), std::string::npos);
    EXPECT_EQ(held(), default_engine_config());
}

TEST_F(ConfigManagerTest, ARemovedKeyComesBackToItsDefault) {
    spit(file_, R"({"theme": 2, "font_size": 20})");
    config::init(dir_);
    ASSERT_EQ(held().font_size, 20.0);
    // The key is taken out, not changed. A load builds on the defaults and not on the values held,
    // so font_size goes from 20 back to 13 while theme stays 2.
    spit(file_, R"({"theme": 2})");
    config::reload();
    EXPECT_EQ(held().font_size, 13.0);
    EXPECT_EQ(held().theme, 2);
}

TEST_F(ConfigManagerTest, LoadMirrorsAtomicCellsInOrder) {
    // These checks run before init and need the cells at their defaults, whatever tests ran
    // earlier in the process.
    EXPECT_EQ(ATOMIC_MIXED_MODE_PRIMARY.load(), 0u);
    EXPECT_EQ(ATOMIC_MIXED_MODE_WUBI_VERSION.load(), 0u);
    EXPECT_TRUE(ATOMIC_PREFIX_MATCH_ENABLED.load());
    EXPECT_FALSE(ATOMIC_PREFIX_MATCH_SHOW_REMAINING.load());
    EXPECT_FALSE(ATOMIC_PREFIX_MATCH_SHOW_REMAINING_WUBI.load());

    // Each value is the opposite of the default checked above, so a cell that was not written
    // shows up.
    spit(file_, R"({"mixed_mode_primary": "Pinyin", "mixed_mode_wubi_version": "Wubi98",
                    "prefix_match_enabled": false, "prefix_match_show_remaining": true,
                    "prefix_match_show_remaining_wubi": true})");
    std::string log = logged([&] { config::init(dir_); });
    EXPECT_EQ(ATOMIC_MIXED_MODE_PRIMARY.load(), 1u);
    EXPECT_EQ(ATOMIC_MIXED_MODE_WUBI_VERSION.load(), 1u);
    EXPECT_EQ(atomic_mixed_mode_primary(), MixedModePrimary::Pinyin);
    EXPECT_EQ(atomic_mixed_mode_wubi_version(), WubiVersion::Wubi98);
    EXPECT_FALSE(ATOMIC_PREFIX_MATCH_ENABLED.load());
    EXPECT_TRUE(ATOMIC_PREFIX_MATCH_SHOW_REMAINING.load());
    EXPECT_TRUE(ATOMIC_PREFIX_MATCH_SHOW_REMAINING_WUBI.load());
    auto version_at = log.find("[CONFIG] sync_atomic_config: mixed_mode_wubi_version=1\n");
    auto primary_at = log.find("[CONFIG] sync_atomic_config: mixed_mode_primary=1\n");
    ASSERT_NE(version_at, std::string::npos) << log;
    ASSERT_NE(primary_at, std::string::npos) << log;
    // The order is seen through the log alone: the message for the Wubi version must come before
    // the one for the primary mode.
    EXPECT_LT(version_at, primary_at);

    // A failed parse still sets the cells, from the configuration kept.
    ATOMIC_MIXED_MODE_PRIMARY.store(0);
    // The cells are moved away from the configuration held on purpose. Left at 1 and true, they
    // would pass the checks below even if the failed load never wrote them.
    ATOMIC_PREFIX_MATCH_SHOW_REMAINING_WUBI.store(false);
    spit(file_, "not json");
    config::reload();
    EXPECT_EQ(ATOMIC_MIXED_MODE_PRIMARY.load(), 1u);
    EXPECT_TRUE(ATOMIC_PREFIX_MATCH_SHOW_REMAINING_WUBI.load());
}

TEST_F(ConfigManagerTest, LoadInstallsCustomRules) {
    spit(file_, R"({"custom_fuzzy_rules": [
        {"id": 1, "from": "zh", "to": "z", "fuzzy_type": "Initial", "enabled": true, "bidirectional": false},
        {"id": 2, "from": "", "to": "x", "fuzzy_type": "Initial", "enabled": true, "bidirectional": false},
        {"id": 3, "from": "zi", "to": "ci", "fuzzy_type": "Full", "enabled": true, "bidirectional": true}]})");
    std::string log = logged([&] { config::init(dir_); });
    EXPECT_NE(log.find("[CONFIG] load: 已加载 2 条自定义模糊音规则\n"), std::string::npos) << log;
    EXPECT_NE(log.find("id=2"), std::string::npos) << "the skipped rule is named in the log: " << log;
    auto installed = installed_custom_fuzzy_rules();
    ASSERT_EQ(installed.size(), 2u);
    EXPECT_EQ(installed[0].id, 1u);
    EXPECT_EQ(installed[1].id, 3u);
    // Rule 1 turns the initial zh into z, so zhi gives zi. Rules are not chained: rule 3 would
    // take zi on to ci, but that is not among the variants.
    EXPECT_EQ(custom_fuzzy_variants("zhi"), (std::vector<CustomFuzzyVariant>{{"zi", 1}}));
    // The rule with the empty `from` would have turned every syllable into x + syllable.
    EXPECT_TRUE(custom_fuzzy_variants("ba").empty());
    // The configuration itself keeps all three (only installation skips).
    EXPECT_EQ(held().custom_fuzzy_rules.size(), 3u);

    // An object without the key means an empty list, so the reload has to remove the two rules
    // installed before, and it logs no rule count.
    spit(file_, "{}");
    log = logged([&] { config::reload(); });
    EXPECT_TRUE(installed_custom_fuzzy_rules().empty());
    EXPECT_EQ(log.find("自定义模糊音规则"), std::string::npos) << log;
}

// Rooms above the configuration follow it through load hooks: every load, a failed parse
// included, hands each hook the configuration kept, and a hook added twice runs once.
std::vector<std::string>* hook_sink = nullptr;

// The hook is a plain function with no context of its own, so it reports through the global
// `hook_sink`. The null check makes it do nothing when a load runs outside the test that owns the
// vector.
void record_first_rule(const EngineConfig& config) {
    if (!hook_sink) return;
    hook_sink->push_back(config.custom_fuzzy_rules.empty() ? "none" : config.custom_fuzzy_rules.front().from);
}

TEST_F(ConfigManagerTest, EveryLoadHandsTheKeptConfigurationToEachHookOnce) {
    std::vector<std::string> seen;
    hook_sink = &seen;
    add_config_load_hook(&record_first_rule);
    add_config_load_hook(&record_first_rule);
    spit(file_, R"({"custom_fuzzy_rules": [
        {"id": 1, "from": "zh", "to": "z", "fuzzy_type": "Initial", "enabled": true, "bidirectional": false}]})");
    config::init(dir_);
    // The custom rules' own hook runs beside it.
    EXPECT_EQ(installed_custom_fuzzy_rules().size(), 1u);
    spit(file_, "not json");
    logged([&] { config::reload(); });
    spit(file_, "{}");
    config::reload();
    // `seen` is a local, so the pointer must be cleared before the test returns. Keep ASSERT_
    // macros out of the lines above, since an early return would skip this and leave it dangling.
    hook_sink = nullptr;
    // The entries come from init, the failed reload that kept the zh rule, and the empty object.
    // Were the hook registered twice, there would be six.
    EXPECT_EQ(seen, (std::vector<std::string>{"zh", "zh", "none"}));
    EXPECT_TRUE(installed_custom_fuzzy_rules().empty());
}

TEST_F(ConfigManagerTest, UpdateThatChangesNothingLeavesTheFileAlone) {
    // No file: setting the value already held writes nothing.
    config::init(dir_);
    // Theme 0 and input mode 5 are the defaults, so neither call changes anything, and both still
    // report success.
    ASSERT_TRUE(set_theme(0));
    ASSERT_TRUE(set_input_mode(5));
    EXPECT_FALSE(fs::exists(file_));

    // An existing file with a foreign key and a missing one: neither byte nor time moves.
    const std::string text = R"({"theme": 3, "from_the_future": [1, 2]})";
    spit(file_, text);
    const std::int64_t old_time = 1'000'000'000'000'000'000;
    // A fixed time far in the past makes a rewrite visible even when it would produce the same
    // bytes.
    ASSERT_TRUE(platform::set_modification_time_ns(file_, old_time));
    std::string log = logged([&] {
        // The manager last loaded theme 0, while the file now says 3. This counts as no change
        // only because an update reads the file again before it compares.
        EXPECT_TRUE(set_theme(3));
        EXPECT_TRUE(set_label_display(LabelDisplayConfig{}));
        EXPECT_TRUE(set_show_row_number(false));
    });
    EXPECT_EQ(slurp(file_), text);
    EXPECT_EQ(platform::modification_time_ns(file_).value(), old_time);
    EXPECT_EQ(log.find("save:"), std::string::npos) << log;
    EXPECT_EQ(count_of(log, "[CONFIG] update: 开始更新配置\n"), 3u);
    EXPECT_EQ(count_of(log, "[CONFIG] update: 更新完成, chinese_mode=true\n"), 3u);

    // The first real change writes exactly the 53 keys: the foreign one goes, the missing
    // ones come with the values in force.
    log = logged([&] { EXPECT_TRUE(set_theme(4)); });
    EXPECT_NE(log.find("[CONFIG] save: 保存到 " + file_.string() + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[CONFIG] save: 成功保存\n"), std::string::npos);
    EngineConfig expected;
    expected.theme = 4;
    // Comparing the whole text covers key order and layout as well as the values.
    EXPECT_EQ(slurp(file_), engine_config_pretty_text(expected));
}

TEST_F(ConfigManagerTest, FirstChangeCreatesFolderAndFile) {
    fs::path nested = dir_ / "x" / "Zelm";
    config::init(nested);
    ASSERT_TRUE(set_output_traditional(true));
    EngineConfig expected;
    expected.output_traditional = true;
    EXPECT_EQ(slurp(nested / "config.json"), engine_config_pretty_text(expected));
    // Only config.json is left behind: the temporary file went by rename.
    std::vector<fs::path> entries(fs::directory_iterator(nested), fs::directory_iterator{});
    EXPECT_EQ(entries.size(), 1u);
}

TEST_F(ConfigManagerTest, UpdateAppliesToWhatTheFileHoldsNow) {
    config::init(dir_);
    // The other program saved a change since this one loaded.
    spit(file_, R"({"candidate_count": 9})");
    // The update reads the file, changes font_size and then saves. Working from the configuration
    // loaded at init would write the default candidate_count over the 9.
    ASSERT_TRUE(set_font_size(20.0));
    EngineConfig disk = on_disk();
    EXPECT_EQ(disk.candidate_count, 9);
    EXPECT_EQ(disk.font_size, 20.0);
}

TEST_F(ConfigManagerTest, SaveReplacesTheFileInsteadOfWritingIntoIt) {
    spit(file_, R"({"theme": 1})");
    config::init(dir_);
    // A second name for the old file: writing in place would change what it shows.
    fs::path old_name = dir_ / "old.json";
    // Both names share one file. A rename over config.json only redirects that name, so old.json
    // still shows theme 1, whereas writing in place would show theme 2 under both.
    fs::create_hard_link(file_, old_name);
    ASSERT_TRUE(set_theme(2));
    EXPECT_EQ(slurp(old_name), R"({"theme": 1})");
    EXPECT_EQ(on_disk().theme, 2);
}

TEST_F(ConfigManagerTest, UnparsableFileIsKeptAsideBeforeTheFirstSave) {
    // This is well-formed JSON that is still refused as a whole, so none of its values are taken
    // over: the file expected below has the default theme, not 2.
    const std::string newer = R"({"theme": 2, "toggle_method": "DoubleShift", "candidate_count": 8})";
    spit(file_, newer);
    spit(dir_ / "config.json.bad", "an older copy");
    config::init(dir_);

    // The copy has to be made before the save, because the save replaces the only file that holds
    // this text.
    std::string log = logged([&] { ASSERT_TRUE(set_auto_sync(true)); });
    EXPECT_EQ(slurp(dir_ / "config.json.bad"), newer);
    EXPECT_NE(log.find("config.json.bad"), std::string::npos) << log;
    // The change is written over the file from the configuration held (the defaults here).
    EngineConfig expected;
    expected.auto_sync = true;
    EXPECT_EQ(slurp(file_), engine_config_pretty_text(expected));

    // Later saves over a good file leave the copy alone.
    ASSERT_TRUE(set_theme(5));
    EXPECT_EQ(slurp(dir_ / "config.json.bad"), newer);

    // A file that fails again is kept again, replacing the older copy.
    spit(file_, "{oops");
    ASSERT_TRUE(set_theme(6));
    EXPECT_EQ(slurp(dir_ / "config.json.bad"), "{oops");
    EXPECT_EQ(on_disk().theme, 6);
    // The file on disk was unreadable, so the update started from memory, where auto_sync was
    // already true.
    EXPECT_TRUE(on_disk().auto_sync) << "the held configuration carried the earlier change";

    // So is a file whose text goes on after a NUL byte: the save must not drop that tail.
    using namespace std::string_literals;
    // The s suffix keeps the bytes after the NUL in the string, so the comparison with the copy
    // covers the tail too.
    const std::string after_nul = "{\"theme\": 2}\0{\"theme\": 3} junk"s;
    spit(file_, after_nul);
    ASSERT_TRUE(set_theme(7));
    EXPECT_EQ(slurp(dir_ / "config.json.bad"), after_nul);
    EXPECT_EQ(on_disk().theme, 7);
}

TEST_F(ConfigManagerTest, NoCopyIsMadeWhenTheFileParses) {
    spit(file_, R"({"theme": 1})");
    config::init(dir_);
    ASSERT_TRUE(set_theme(2));
    EXPECT_FALSE(fs::exists(dir_ / "config.json.bad"));
}

TEST_F(ConfigManagerTest, FailedSaveIsReportedAndTheChangeHeldInMemory) {
    // The data folder's place is taken by a plain file, so nothing can be saved there.
    fs::path blocked = dir_ / "blocked";
    spit(blocked, "");
    config::init(blocked);
    std::string log = logged([&] {
        auto r = set_candidate_count(8);
        EXPECT_FALSE(r.has_value());
    });
    EXPECT_NE(log.find("[CONFIG] save: 创建目录失败: "), std::string::npos) << log;
    EXPECT_NE(log.find("[CONFIG] update: 更新完成, chinese_mode=true"), std::string::npos);
    // The change is made in memory before the save and is not rolled back when the save fails. The
    // caller gets the error, yet 8 is in force and the update is still logged as finished.
    EXPECT_EQ(get_candidate_count(), 8);
}

TEST_F(ConfigManagerTest, FailedWriteIsReportedAndLeavesTheOldFile) {
    spit(file_, R"({"theme": 1})");
    config::init(dir_);
    // A folder where the temporary file would go cannot be written into: make the target
    // name a directory so the rename over it fails.
    fs::remove(file_);
    // The inner folder keeps the target from being an empty directory, and finding it again below
    // shows that the failed save removed nothing.
    fs::create_directories(file_ / "inside");
    std::string log = logged([&] {
        auto r = set_theme(2);
        EXPECT_FALSE(r.has_value());
    });
    EXPECT_NE(log.find("[CONFIG] save: 写入文件失败: "), std::string::npos) << log;
    EXPECT_TRUE(fs::is_directory(file_ / "inside"));
    EXPECT_EQ(get_theme(), 2);
}

TEST_F(ConfigManagerTest, ChangeHeldAfterFailedSaveSurvivesAnInvalidFile) {
    spit(file_, R"({"theme": 1})");
    config::init(dir_);
    fs::remove(file_);
    // This directory is left empty so that fs::remove can delete it below; that call refuses a
    // directory with contents.
    fs::create_directories(file_);
    ASSERT_FALSE(set_theme(7));
    fs::remove(file_);
    spit(file_, "{\"theme\": ");  // half-written
    config::reload();
    // Theme 7 was never written to disk. The reload must keep it and not fall back to the 1 loaded
    // at init or to the default 0.
    EXPECT_EQ(get_theme(), 7);
}

TEST_F(ConfigManagerTest, NonFiniteValuesNeverReachTheFile) {
    config::init(dir_);
    // The setters hold them to their ranges.
    ASSERT_TRUE(set_transparency(std::numeric_limits<double>::quiet_NaN()));
    ASSERT_TRUE(set_font_size(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(on_disk().transparency, 0.3);
    EXPECT_EQ(on_disk().font_size, 36.0);

    // A change that slips one past the setters still leaves a readable file.
    std::string log = logged([&] {
        // Calling update directly skips the setters' range checks, so saving is the last place to
        // catch the NaN. The field is written as its default of 13, not the earlier 36, is named
        // in the log, and theme 3 from the same change is kept.
        ASSERT_TRUE(config::update([](EngineConfig& c) {
            c.font_size = std::numeric_limits<double>::quiet_NaN();
            c.theme = 3;
        }));
    });
    EXPECT_NE(log.find("font_size"), std::string::npos) << log;
    EngineConfig disk = on_disk();
    EXPECT_EQ(disk.font_size, 13.0);
    EXPECT_EQ(disk.theme, 3);
}

TEST_F(ConfigManagerTest, TwoThreadsUpdatingDifferentSettingsLoseNeither) {
    config::init(dir_);
    // Being constexpr, it can be used by value in the lambdas below without a capture.
    constexpr int ROUNDS = 40;
    // Each round changes the theme, so each one reads, changes and saves the whole file. If two
    // updates could overlap, one would write back an old value of the other's setting and the
    // final 40 or 140 could be lost. An ASSERT_ in a thread ends only that lambda, so the joins
    // are still reached.
    std::thread a([] {
        for (int i = 1; i <= ROUNDS; ++i) ASSERT_TRUE(set_theme(i));
    });
    std::thread b([] {
        for (int i = 1; i <= ROUNDS; ++i) ASSERT_TRUE(set_sync_interval_minutes(100 + i));
    });
    std::thread reader([] {
        for (int i = 0; i < ROUNDS * 4; ++i) {
            auto n = get_theme();
            // 0 is the value before the first update; anything outside 0 to 40 would be a value
            // that no thread ever set.
            ASSERT_TRUE(n >= 0 && n <= ROUNDS) << n;
        }
    });
    a.join();
    b.join();
    reader.join();
    EngineConfig disk = on_disk();
    EXPECT_EQ(disk.theme, ROUNDS);
    EXPECT_EQ(disk.sync_interval_minutes, 100 + ROUNDS);
    EXPECT_EQ(get_theme(), ROUNDS);
    EXPECT_EQ(get_sync_interval_minutes(), 100 + ROUNDS);
}

TEST_F(ConfigManagerTest, ManagerOnItsOwn) {
    // The record held by a manager built directly (the preferences program builds none
    // other, but the two programs run the same code on one file).
    spit(file_, R"({"name_mode": true})");
    // This manager is separate from the process-wide one, which this test never starts.
    ConfigManager m = ConfigManager::create(dir_);
    EXPECT_TRUE(m.config.name_mode);
    m.config.show_tone = true;
    ASSERT_TRUE(m.save());
    ConfigManager again = ConfigManager::create(dir_);
    // Compares every setting after the round trip: name_mode came from the file, show_tone was set
    // in memory, and the rest are defaults.
    EXPECT_EQ(again.config, m.config);
}

}  // namespace
}  // namespace zelm
