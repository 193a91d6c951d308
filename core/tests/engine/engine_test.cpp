/*
 * Runs a real engine on a store in a test folder and checks its state from opening to closing.
 * Tests that need stored data write it with prepare_store before open(), because the engine reads
 * learned counts and tombstones while it opens. Later changes come through input edits,
 * configuration reloads or messages to the learn writer, which has its own thread. Background work
 * has to be waited for, with flush_learn_writer or wait_for_engine_jobs, before its result is
 * checked. The preheat cache and the mixed-mode version are shared by the whole process, not owned
 * by one engine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "config/atomic_config.h"
#include "dict/encoding.h"
#include "dict/preheat_cache.h"
#include "support/engine_fixture.h"
#include "support/reader_slots.h"
#include "support/thread_names.h"
#include "util/utf8.h"

namespace zelm {
namespace {

using testing::EngineTest;

// ---- open_engine ----

TEST_F(EngineTest, OpenLoadsLearnedCountsAndAppliedTombstones) {
    // Three usage records go in and two come out: a usage key is a code and a word joined by a
    // colon, and "no-colon" can't be split that way. One bad key must not stop the others from
    // loading.
    prepare_store([](const DictStorage& store, lmdb::WriteTxn& txn) {
        put_record(store, txn, "wqvb:你好", 3, 100);
        put_record(store, txn, "ni:你", 7, 200);
        put_record(store, txn, "no-colon", 1, 1);  // unreadable as a usage key: skipped
        put_tombstone(store, txn, "ta:他", 150);
        put_tombstone(store, txn, "wo:我", 160);
        // The store keeps a version number beside its tombstones. The engine remembers the one it
        // has applied, so 4 must come back below as applied_usage_version.
        ASSERT_TRUE(txn.put(store.meta, "usage_deleted_version", encode_u32(4)));
    });
    Engine& e = open();
    EXPECT_EQ(frequency_cache_len(e), 2u);
    EXPECT_EQ(get_word_count(e, "wqvb", "你好"), 3u);
    EXPECT_EQ(get_word_count(e, "ni", "你"), 7u);
    {
        // cache_entry and dirty_size work on the bare cache and take no lock themselves, so the
        // test holds the mutex around them. The block ends the lock before the remaining checks.
        std::lock_guard lock(e.frequency_cache.mutex);
        EXPECT_EQ(cache_entry(e.frequency_cache.cache, "ni", "你"), (FrequencyEntry{7, 200}));
        // Counts that were just loaded already match the store, so none of them is due to be
        // written back.
        EXPECT_EQ(e.frequency_cache.cache.dirty_size(), 0u);
    }
    EXPECT_EQ(e.applied_usage_version, 4u);
    EXPECT_EQ(e.applied_tombstones.deleted_at,
              (decltype(e.applied_tombstones.deleted_at){{"ta:他", 150}, {"wo:我", 160}}));

    // The state a new engine starts in.
    EXPECT_EQ(settings_snapshot(e), (EngineSettings{true, true, InputMode::Wubi98}));
    EXPECT_EQ(e.shuangpin.kind, ShuangpinSchemeKind::Xiaohe);
    EXPECT_EQ(e.fuzzy_rules, build_fuzzy_table());
    EXPECT_TRUE(e.input.empty());
    EXPECT_EQ(e.commit_count, 0u);
    EXPECT_FALSE(e.name_mode);
    EXPECT_TRUE(e.name_mode_enabled);
    EXPECT_FALSE(e.show_tone);
    EXPECT_TRUE(e.learning_on);
    // Opening builds no full-code table. A slot stays null until a job or a first use fills it.
    EXPECT_EQ(e.wubi_full_codes->slot(WubiVersion::Wubi86).built(), nullptr);
    EXPECT_EQ(e.wubi_full_codes->slot(WubiVersion::Wubi98).built(), nullptr);
    EXPECT_EQ(running_engine_threads(), 1u) << "the learn writer";
}

TEST_F(EngineTest, UnreadableTombstonesStartAtVersionZero) {
    prepare_store([](const DictStorage& store, lmdb::WriteTxn& txn) {
        put_tombstone(store, txn, "ta:他", 150);
        ASSERT_TRUE(txn.put(store.meta, "usage_deleted_version", encode_u32(4)));
    });
    // Every reader slot taken: neither the version nor the list can be read at the open.
    auto held_store = open_storage(store_folder());
    // Reader slots belong to the environment of the store, so they can be used up through a second
    // store object on the same folder before the engine opens.
    ASSERT_TRUE(held_store);
    auto slots = testing_support::take_every_reader_slot(held_store->env);
    ::testing::internal::CaptureStderr();
    Engine& e = open();
    const std::string log = ::testing::internal::GetCapturedStderr();
    // The slots must be free again before get_usage_deleted_version below, which has to read the
    // store.
    slots.clear();
    EXPECT_NE(log.find("[FREQ] 读删除记录失败，下次组字时再跟："), std::string::npos) << log;
    // The store says 4, but the engine must not claim a version whose tombstones it hasn't read.
    // At 0 it still counts as behind and can follow later.
    EXPECT_EQ(e.applied_usage_version, 0u);
    EXPECT_TRUE(e.applied_tombstones.deleted_at.empty());
    // The engine still works: the writer is there and writes.
    e.learn_sender.send(ForgetUsage{"wo", "我"});
    // Waits until the writer has handled the message; without this the version could be read
    // before the deletion is stored. One forgotten word moves the stored version from 4 to 5, even
    // though the engine itself started from 0.
    flush_learn_writer(e.learn_sender);
    auto version = get_usage_deleted_version(*e.store);
    ASSERT_TRUE(version);
    EXPECT_EQ(*version, 5u);
}

TEST_F(EngineTest, UnopenableStoreFailsAndLeavesNoThread) {
    // A plain file at the path where the store folder should be, so that opening the store has to
    // fail.
    std::ofstream(folder_ / "not-a-folder") << "x";
    auto engine = open_engine(folder_ / "not-a-folder");
    ASSERT_FALSE(engine);
    EXPECT_FALSE(engine.error().empty());
    // A failed open returns no engine that could later be closed, so a thread left running here
    // would have no owner to stop it.
    EXPECT_EQ(running_engine_threads(), 0u);
}

TEST_F(EngineTest, AClosedEngineLeavesItsStoreClosed) {
    {
        Engine& e = open();
        // Leaves a mark in the first store: its deletion version is no longer 0 and its tombstone
        // list is not empty. The checks at the end can then tell the old store from a new one.
        e.learn_sender.send(ForgetUsage{"wo", "我"});
        flush_learn_writer(e.learn_sender);
    }
    engine_.reset();
    // The order matters: close the engine, wait until its threads are gone, and only then remove
    // the folder. A thread that still held the store would keep the old environment open under the
    // new one.
    ASSERT_TRUE(wait_for_engine_threads(std::chrono::seconds(60), 0));
    // A new store in the same folder is a new store, not the closed engine's one still open
    // in this process on files that are gone.
    testing::remove_test_folder(store_folder());
    auto reopened = open_storage(store_folder());
    ASSERT_TRUE(reopened) << reopened.error();
    auto version = get_usage_deleted_version(*reopened);
    ASSERT_TRUE(version);
    EXPECT_EQ(*version, 0u);
    auto tombstones = list_usage_tombstones(*reopened);
    ASSERT_TRUE(tombstones);
    EXPECT_TRUE(tombstones->empty());
}

// The names the system shows for this process's threads.
TEST_F(EngineTest, LearnWriterRunsUnderItsShortName) {
    if (!testing::proc_shows_thread_names()) GTEST_SKIP() << "no list of thread names in /proc here";
    Engine& e = open();
    flush_learn_writer(e.learn_sender);  // the writer is up and has named itself
    auto names = testing::thread_names_in_proc();
    // Linux keeps at most 15 bytes of a thread name, and this one is exactly 15 long, so it
    // appears in full.
    EXPECT_NE(std::find(names.begin(), names.end(), "zelm-learn-wrtr"), names.end());
}

// ---- input editing ----

struct EditCase {
    const char* name;
    char32_t c;
    std::size_t bytes;
};

class InputEdit : public EngineTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(InputEdit, PushAppendsOneWholeCharacterAndPopRemovesIt) {
    Engine& e = open();
    // An ASCII letter goes in first so that the test sees both limits of a pop: it takes off the
    // whole last character and nothing before it. With 𠀀 the input grows from 1 to 5 bytes and one
    // pop brings it back to 1.
    push_input_char(e, U'a');
    push_input_char(e, GetParam().c);
    EXPECT_EQ(e.input.size(), 1 + GetParam().bytes);
    EXPECT_EQ(e.input.substr(1), utf8::encode(GetParam().c));
    pop_input_char(e);
    EXPECT_EQ(e.input, "a");
    pop_input_char(e);
    EXPECT_EQ(e.input, "");
}

INSTANTIATE_TEST_SUITE_P(Widths, InputEdit,
                         ::testing::Values(EditCase{"one_byte", U'z', 1}, EditCase{"two_bytes", U'é', 2},
                                           EditCase{"three_bytes", U'中', 3}, EditCase{"four_bytes", U'𠀀', 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, PopOnEmptyInputChangesNothing) {
    Engine& e = open();
    // The composed sentence is set without any input, to show that a pop with nothing to remove
    // doesn't reach back into it.
    e.sentence_text = "你好";
    auto rows = pop_input_char(e);
    EXPECT_TRUE(e.input.empty());
    EXPECT_TRUE(rows.empty()) << "no committed word: no association row";
    EXPECT_EQ(e.sentence_text, "你好");
}

TEST_F(EngineTest, ResetEmptiesInputAndCompositionMemo) {
    Engine& e = open();
    push_input_char(e, U'n');
    // Indexing creates the entry, so the memo isn't empty before the reset. Its key has nothing to
    // do with the typed "n": the reset drops the whole memo, not just what belongs to the current
    // input.
    e.composition_cache.cache["nihao"] = {};
    reset_input(e);
    EXPECT_TRUE(e.input.empty());
    EXPECT_TRUE(e.composition_cache.cache.empty());
}

TEST_F(EngineTest, ClearCompositionForgetsContextButKeepsInputAndMadeWords) {
    Engine& e = open();
    push_input_char(e, U'w');
    // The fields that must be cleared first get a value other than their starting one; otherwise a
    // field that clear_composition forgot would still pass.
    e.sentence_text = "你好";
    e.sentence_codes = "nihao";
    e.committed_chars = {U'你'};
    e.recent_chars = {U'好'};
    e.pending_hint = "你好 可打 wqvb";
    e.last_commit_text = "好";
    e.previous_word = "你";
    e.last_word = "好";
    e.name_mode = true;
    e.recent_commits = {RecentCommit{"wqvb", WubiVersion::Wubi86, "你好"}};
    e.commit_count = 2;
    clear_composition(e);
    EXPECT_TRUE(e.sentence_text.empty());
    EXPECT_TRUE(e.sentence_codes.empty());
    EXPECT_TRUE(e.committed_chars.empty());
    EXPECT_TRUE(e.recent_chars.empty());
    EXPECT_FALSE(e.pending_hint);
    EXPECT_FALSE(e.last_commit_text);
    EXPECT_FALSE(e.previous_word);
    EXPECT_FALSE(e.last_word);
    EXPECT_FALSE(e.name_mode);
    EXPECT_EQ(e.input, "w");
    // The recent commits and their count outlive the composition, so leaving one doesn't lose the
    // record of what was committed before it.
    EXPECT_EQ(e.recent_commits.size(), 1u);
    EXPECT_EQ(e.commit_count, 2u);
}

// ---- reload_engine_config ----

struct ReloadCase {
    const char* name;
    std::optional<std::string> config;  // none: no configuration loaded
    std::function<void(Engine&)> before;
    std::function<void(const Engine&)> check;
};

class Reload : public EngineTest, public ::testing::WithParamInterface<ReloadCase> {};

TEST_P(Reload, AppliesTheConfiguration) {
    const auto& c = GetParam();
    Engine& e = open();
    // Runs after the open, so it can overwrite what opening set, and before the reload, so the
    // reload has something to change. Without a `config` the reload still runs, on whatever holds
    // when nothing is loaded.
    if (c.before) c.before(e);
    if (c.config) configure(*c.config);
    reload_engine_config(e);
    c.check(e);
}

// Names of the enabled rules in table order. Callers that compare with a list in another order
// have to sort both sides first.
std::vector<std::string> enabled_rules(const Engine& e) {
    std::vector<std::string> names;
    for (const auto& r : e.fuzzy_rules) {
        if (r.enabled) names.push_back(r.name);
    }
    return names;
}

// Puts one entry into each of the three maps and moves the stage on, so that a later check can
// tell an emptied cache from an untouched one. The hot-word list is itself empty, but its key
// still counts towards the size.
void fill_preheat() {
    auto cache = preheat_cache();
    preheat_insert(cache->user_freq, "wqvb", "你好", 3);
    cache->static_freq.insert("你好", 9);
    cache->wubi_hot.insert("wq", std::vector<HotWord>{});
    cache->stage = PREHEAT_STAGE_WUBI_HOT;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Reload,
    ::testing::Values(
        ReloadCase{"nothing_loaded_keeps_mode_and_selects_scheme_zero", std::nullopt,
                   [](Engine& e) { e.name_mode = true; },
                   [](const Engine& e) {
                       EXPECT_EQ(settings_snapshot(e), (EngineSettings{true, true, InputMode::Wubi98}));
                       // The engine opens with Xiaohe, so this is a real change: with no
                       // configuration the scheme number counts as 0. A number outside the known
                       // range, such as 9 or -1 further down, selects Xiaohe instead.
                       EXPECT_EQ(e.shuangpin.kind, ShuangpinSchemeKind::ZhinengAbc);
                       auto rules = enabled_rules(e);
                       auto defaults = default_enabled_fuzzy_rules();
                       // Only the set of names matters here; the default list need not follow the
                       // order of the table.
                       std::sort(rules.begin(), rules.end());
                       std::sort(defaults.begin(), defaults.end());
                       EXPECT_EQ(rules, defaults);
                       EXPECT_EQ(rules.size(), 14u);
                       EXPECT_TRUE(e.learning_on);
                       EXPECT_TRUE(e.name_mode) << "name mode is left alone without a setting";
                       EXPECT_FALSE(e.show_tone);
                       // No read was counted for the Wubi 98 slot, although Wubi98 is the current
                       // mode: a reload without a configuration starts no table job.
                       EXPECT_EQ(e.wubi_full_codes->slot(WubiVersion::Wubi98).reads(), 0u) << "no job";
                   }},
        ReloadCase{"input_mode_out_of_range_is_wubi98", R"({"input_mode": 7})", nullptr,
                   [](const Engine& e) { EXPECT_EQ(settings_snapshot(e).input_mode, InputMode::Wubi98); }},
        ReloadCase{"negative_input_mode_is_wubi98", R"({"input_mode": -2})", nullptr,
                   [](const Engine& e) { EXPECT_EQ(settings_snapshot(e).input_mode, InputMode::Wubi98); }},
        ReloadCase{"pinyin_mode", R"({"input_mode": 3})", nullptr,
                   [](const Engine& e) {
                       EXPECT_EQ(settings_snapshot(e).input_mode, InputMode::Pinyin);
                       EXPECT_FALSE(is_wubi_mode(e));
                       EXPECT_TRUE(active_wubi_versions(e).empty());
                   }},
        ReloadCase{"scheme_nine_is_xiaohe", R"({"shuangpin_scheme": 9})", nullptr,
                   [](const Engine& e) { EXPECT_EQ(e.shuangpin.kind, ShuangpinSchemeKind::Xiaohe); }},
        ReloadCase{"negative_scheme_is_xiaohe", R"({"shuangpin_scheme": -1})",
                   [](Engine& e) { switch_shuangpin_scheme(e.shuangpin, ShuangpinSchemeKind::Weiruan); },
                   [](const Engine& e) { EXPECT_EQ(e.shuangpin.kind, ShuangpinSchemeKind::Xiaohe); }},
        ReloadCase{"scheme_five", R"({"shuangpin_scheme": 5})", nullptr,
                   [](const Engine& e) { EXPECT_EQ(e.shuangpin.kind, ShuangpinSchemeKind::Weiruan); }},
        ReloadCase{"fuzzy_off", R"({"fuzzy_enabled": false})", nullptr,
                   [](const Engine& e) { EXPECT_FALSE(settings_snapshot(e).fuzzy_enabled); }},
        ReloadCase{"listed_rules_only_unknown_names_ignored", R"({"enabled_fuzzy_rules": ["n↔l", "nope", "ei↔ie"]})",
                   nullptr,
                   [](const Engine& e) {
                       // "nope" matches no rule and is dropped without an error. The other two
                       // come back in table order, with nothing else left enabled.
                       EXPECT_EQ(enabled_rules(e), (std::vector<std::string>{"n↔l", "ei↔ie"}));
                       // The table keeps its order and its rules.
                       auto names = [](const FuzzyRuleTable& t) {
                           std::vector<std::string> n;
                           for (const auto& r : t) n.push_back(r.name);
                           return n;
                       };
                       EXPECT_EQ(names(e.fuzzy_rules), names(build_fuzzy_table()));
                   }},
        ReloadCase{"empty_rule_list_disables_all", R"({"enabled_fuzzy_rules": []})", nullptr,
                   [](const Engine& e) { EXPECT_TRUE(enabled_rules(e).empty()); }},
        ReloadCase{"frequency_switch_off_stops_learning_but_not_word_making",
                   R"({"auto_learn": true, "frequency": {"enabled": false}})", nullptr,
                   [](const Engine& e) {
                       // Two separate switches: learning_on needs both auto_learn and
                       // frequency.enabled, while learning_enabled follows auto_learn alone. Here
                       // the first goes off and the second stays on; with auto_learn off, both do.
                       EXPECT_FALSE(e.learning_on);
                       EXPECT_TRUE(settings_snapshot(e).learning_enabled);
                   }},
        ReloadCase{"auto_learn_off", R"({"auto_learn": false})", nullptr,
                   [](const Engine& e) {
                       EXPECT_FALSE(e.learning_on);
                       EXPECT_FALSE(settings_snapshot(e).learning_enabled);
                   }},
        ReloadCase{"name_mode_off_ends_active_name_mode", R"({"name_mode": false})",
                   [](Engine& e) { e.name_mode = true; },
                   [](const Engine& e) {
                       // Disallowing name mode also has to leave it, or the engine would stay in a
                       // mode that its setting no longer permits.
                       EXPECT_FALSE(e.name_mode);
                       EXPECT_FALSE(e.name_mode_enabled);
                   }},
        ReloadCase{"name_mode_on_does_not_enter_it", R"({"name_mode": true})",
                   [](Engine& e) { e.name_mode_enabled = false; },
                   [](const Engine& e) {
                       // Allowing name mode isn't entering it. `before` had switched the
                       // permission off, so the true below can only come from the configuration.
                       EXPECT_FALSE(e.name_mode);
                       EXPECT_TRUE(e.name_mode_enabled);
                   }},
        ReloadCase{"show_tone", R"({"show_tone": true})", nullptr,
                   [](const Engine& e) { EXPECT_TRUE(e.show_tone); }},
        ReloadCase{"preheat_off_empties_the_cache", R"({"preheat_enabled": false})",
                   [](Engine&) { fill_preheat(); },
                   [](const Engine&) {
                       auto cache = preheat_cache();
                       EXPECT_FALSE(cache->enabled);
                       EXPECT_EQ(cache->user_freq.size(), 0u);
                       EXPECT_EQ(cache->static_freq.size(), 0u);
                       EXPECT_EQ(cache->wubi_hot.size(), 0u);
                       // The stage goes back to 0 with the contents; left as it was, it would
                       // report a fill whose entries are gone.
                       EXPECT_EQ(cache->stage.load(), 0u);
                   }},
        ReloadCase{"preheat_on_keeps_the_cache", R"({"preheat_enabled": true})",
                   [](Engine&) {
                       fill_preheat();
                       // Turned off by hand first, so that the reload has to turn it on again. The
                       // entries must survive that change.
                       preheat_cache()->enabled = false;
                   },
                   [](const Engine&) {
                       auto cache = preheat_cache();
                       EXPECT_TRUE(cache->enabled);
                       EXPECT_EQ(cache->static_freq.size(), 1u);
                       EXPECT_EQ(cache->stage.load(), PREHEAT_STAGE_WUBI_HOT);
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// The setting is already off at the second reload, yet the refilled cache must be emptied again:
// the reload acts on the value itself, not on a change of it.
TEST_F(EngineTest, PreheatOffEmptiesTheCacheOnEveryReload) {
    Engine& e = open();
    configure(R"({"preheat_enabled": false})");
    reload_engine_config(e);
    fill_preheat();
    reload_engine_config(e);
    EXPECT_EQ(preheat_cache()->static_freq.size(), 0u);
    EXPECT_EQ(preheat_cache()->stage.load(), 0u);
}

// ---- Wubi versions ----

struct VersionCase {
    const char* name;
    InputMode mode;
    std::uint32_t mixed_version;
    std::vector<WubiVersion> expected;
    bool wubi_mode;
};

class Versions : public ::testing::TestWithParam<VersionCase> {
protected:
    // The number is global to the process, so it goes back to 0 after each case; otherwise a later
    // test would inherit the last one.
    void TearDown() override { ATOMIC_MIXED_MODE_WUBI_VERSION.store(0); }
};

TEST_P(Versions, FollowTheInputMode) {
    const auto& c = GetParam();
    ATOMIC_MIXED_MODE_WUBI_VERSION.store(c.mixed_version);
    EngineSettings s;
    s.input_mode = c.mode;
    EXPECT_EQ(active_wubi_versions(s), c.expected);
    // Mixed mode is not a Wubi mode, although it does have an active version, so neither answer
    // can be derived from the other.
    EXPECT_EQ(is_wubi_mode(s), c.wubi_mode);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Versions,
    ::testing::Values(VersionCase{"wubi86", InputMode::Wubi86, 1, {WubiVersion::Wubi86}, true},
                      VersionCase{"wubi98", InputMode::Wubi98, 0, {WubiVersion::Wubi98}, true},
                      VersionCase{"both_98_first", InputMode::Wubi86And98, 0,
                                  {WubiVersion::Wubi98, WubiVersion::Wubi86}, true},
                      VersionCase{"pinyin", InputMode::Pinyin, 0, {}, false},
                      VersionCase{"shuangpin", InputMode::Shuangpin, 0, {}, false},
                      VersionCase{"mixed_86", InputMode::Mixed, 0, {WubiVersion::Wubi86}, false},
                      VersionCase{"mixed_98", InputMode::Mixed, 1, {WubiVersion::Wubi98}, false},
                      VersionCase{"mixed_other_number_is_98", InputMode::Mixed, 7, {WubiVersion::Wubi98}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- full-code slots ----

void put_wubi_chars(const DictStorage& store, lmdb::WriteTxn& txn) {
    // 好 has a short code and a longer one in the 86 table, which lets a test see that only "vbgy"
    // is kept as its full code. The 98 table gets a different set, so the two can't be mistaken
    // for each other.
    ASSERT_TRUE(txn.put(store.wubi86, "wqiy", "你"));
    ASSERT_TRUE(txn.put(store.wubi86, "vbg", "好"));
    ASSERT_TRUE(txn.put(store.wubi86, "vbgy", "好"));
    ASSERT_TRUE(txn.put(store.wubi98, "wqiy", "你"));
}

TEST_F(EngineTest, ReloadBuildsOnlyTheTablesNotYetBuilt) {
    prepare_store(put_wubi_chars);
    Engine& e = open();
    // Mode number 0 needs the 86 table alone and 2 needs both.
    ensure_wubi_full_code_tables(e, 0);
    // The tables are built by background jobs. Without this wait the second call could come before
    // 86 is built, and the read counts below would prove nothing.
    ASSERT_TRUE(wait_for_engine_jobs());
    EXPECT_NE(e.wubi_full_codes->slot(WubiVersion::Wubi86).built(), nullptr);
    EXPECT_EQ(e.wubi_full_codes->slot(WubiVersion::Wubi98).built(), nullptr);

    ensure_wubi_full_code_tables(e, 2);
    ASSERT_TRUE(wait_for_engine_jobs());
    // Still 1 after both calls: a slot that is already filled is not read again.
    EXPECT_EQ(e.wubi_full_codes->slot(WubiVersion::Wubi86).reads(), 1u) << "86 was built already";
    EXPECT_EQ(e.wubi_full_codes->slot(WubiVersion::Wubi98).reads(), 1u);
    const CharCodeTable* t86 = wubi_full_code_table(e, WubiVersion::Wubi86);
    ASSERT_NE(t86, nullptr);
    EXPECT_EQ(t86->at(U'好'), (std::vector<std::string>{"vbgy"}));
    // The engine opened in Wubi98 and no configuration was loaded, so the mode was set by the call
    // with number 2.
    EXPECT_EQ(settings_snapshot(e).input_mode, InputMode::Wubi86And98);
}

TEST_F(EngineTest, FailedFullCodeReadIsRetriedOnTheNextUse) {
    prepare_store(put_wubi_chars);
    Engine& e = open();
    {
        // Holds the reader slots only inside this block, so the first lookup can't read the store
        // and the later ones can.
        auto slots = testing_support::take_every_reader_slot(e.store->env);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(wubi_full_code_table(e, WubiVersion::Wubi86), nullptr);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("[dict] 读五笔86表的全码失败，造词先停用: "), std::string::npos) << log;
    }
    EXPECT_EQ(e.wubi_full_codes->slot(WubiVersion::Wubi86).built(), nullptr) << "a failure fills no slot";
    // The empty slot makes this call read the store again, now with success. Had the failure been
    // remembered as an empty table, making words would stay off until the engine was reopened.
    const CharCodeTable* table = wubi_full_code_table(e, WubiVersion::Wubi86);
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->contains(U'你'));
    EXPECT_EQ(wubi_full_code_table(e, WubiVersion::Wubi86), table);
    // Two reads for three lookups: the failed one counts, the successful one counts, and the last
    // lookup returned the table already built, at the same address.
    EXPECT_EQ(e.wubi_full_codes->slot(WubiVersion::Wubi86).reads(), 2u);
}

// ---- the preheat cache follows the learned counts ----

TEST_F(EngineTest, LookupsSeeCountsTheCacheChanged) {
    prepare_store([](const DictStorage& store, lmdb::WriteTxn& txn) { put_record(store, txn, "ni:你", 7, 200); });
    Engine& e = open();
    EXPECT_EQ(cached_use_count(*e.store, "ni", "你"), 7u);
    set_word_count(e, "ni", "你", 12);
    EXPECT_EQ(cached_use_count(*e.store, "ni", "你"), 12u) << "before any flush";
    {
        // cache_remove works on the bare cache, so the caller takes the mutex; set_word_count
        // above and merge_into_frequency_cache below get the whole engine and are called without
        // it.
        std::lock_guard lock(e.frequency_cache.mutex);
        cache_remove(e.frequency_cache.cache, "ni", "你", std::nullopt);
    }
    // The lookup must say 0 although nothing here deleted the record from the store, so a removal
    // has to reach the preheat cache as well.
    EXPECT_EQ(cached_use_count(*e.store, "ni", "你"), 0u);
    // A record that was never in this store: the merge alone makes it visible to lookups.
    const UserFrequencyEntry pulled{"hao", "好", 4, 300};
    merge_into_frequency_cache(e, std::span(&pulled, 1));
    EXPECT_EQ(cached_use_count(*e.store, "hao", "好"), 4u);
}

}  // namespace
}  // namespace zelm
