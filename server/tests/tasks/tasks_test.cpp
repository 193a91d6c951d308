// The timed threads of zelm-server, one cycle at a time on the server's state in the test
// process: the auto-sync against zelm-devserver's sync service, the update check against
// its update server, the configuration watch with the recorder as candidate window, and
// the preheat watch. The timing table and the sync period are checked as tables.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "background_tasks.h"
#include "config/accessors.h"
#include "config/manager.h"
#include "connection.h"
#include "dev_server.h"
#include "dict/usage.h"
#include "engine/engine.h"
#include "engine/engine_threads.h"
#include "engine/learning.h"
#include "sessions.h"
#include "support/in_process_server.h"
#include "support/sync_account.h"
#include "sync/state.h"
#include "sync_routes.h"
#include "sync_service.h"
#include "update_routes.h"
#include "window_state.h"

namespace zelm {
namespace {

using namespace zelm::testing;
using namespace std::chrono_literals;

// What `f` writes to standard error. A fresh server state starts jobs of its own (the
// preheat, the index builds) that log when they end, on a busy machine well after the state
// was built; the capture starts once every job started before it is over, so that the lines
// are the cycle's alone.
template <class F>
std::string logged(F&& f) {
    // This is an EXPECT because gtest's fatal assertions need a function returning void. After a
    // timeout the capture still runs, so stray lines of a late job may then appear in the result
    // as well.
    EXPECT_TRUE(wait_for_background_jobs(std::chrono::minutes(1))) << "a background job is still running";
    ::testing::internal::CaptureStderr();
    // gtest allows one standard error capture at a time, so `f` must not call `logged` itself. A
    // value that `f` computes has to leave through a captured variable, as `period` does in the
    // auto-sync tests.
    f();
    return ::testing::internal::GetCapturedStderr();
}

// ---- the timing given in the environment ----

struct TimingCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    const char* text;
    // Compared as a whole map, so an entry the parser should have dropped fails the case just as a
    // missing one does.
    std::map<std::string, TaskTiming, std::less<>> expected;
};

class TimingText : public ::testing::TestWithParam<TimingCase> {};

TEST_P(TimingText, Parses) { EXPECT_EQ(parse_task_timing(GetParam().text), GetParam().expected); }

// The first number may be zero but the period may not: `log_maintenance=0/11` gives 0 ms and 11
// ms, while `auto_sync=1/0` is dropped. A bad entry costs only itself, not its neighbours. In the
// malformed case `config_watch=1/2` looks valid, but the text before it ends in a space, which
// makes the name " config_watch" and matches no task.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimingText,
    ::testing::Values(
        TimingCase{"one", "auto_sync=100/200", {{"auto_sync", {100ms, 200ms}}}},
        TimingCase{"every_name",
                   "preheat_watch=1/2,auto_sync=3/4,update_check=5/6,frequency_flush=7/8,config_watch=9/10,"
                   "log_maintenance=0/11",
                   {{"preheat_watch", {1ms, 2ms}},
                    {"auto_sync", {3ms, 4ms}},
                    {"update_check", {5ms, 6ms}},
                    {"frequency_flush", {7ms, 8ms}},
                    {"config_watch", {9ms, 10ms}},
                    {"log_maintenance", {0ms, 11ms}}}},
        TimingCase{"later_entry_wins", "auto_sync=1/2,auto_sync=3/4", {{"auto_sync", {3ms, 4ms}}}},
        TimingCase{"unknown_name_skipped", "autosync=1/2,update_check=5/6", {{"update_check", {5ms, 6ms}}}},
        TimingCase{"zero_period_skipped", "auto_sync=1/0,config_watch=0/1", {{"config_watch", {0ms, 1ms}}}},
        TimingCase{"malformed_entries_skipped",
                   "auto_sync=1,auto_sync=/2,auto_sync=1/,auto_sync=a/2,auto_sync=-1/2,auto_sync=1/2/3, "
                   "config_watch=1/2,update_check=1.5/2,,=1/2,preheat_watch=9999999999999/1",
                   {}},
        TimingCase{"empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimingText, TheEnvironmentReplacesOnlyTheTasksItNames) {
    EnvOverride env;
    const TaskTiming standard{2s, 2s};
    env.set("ZELM_TASK_TIMING", std::nullopt);
    EXPECT_EQ(task_timing(TASK_CONFIG_WATCH, standard), standard);
    // `log_maintenance` is named here but with a zero period, so its entry is dropped and the
    // standard timing stays, just as for `update_check`, which is not named at all.
    env.set("ZELM_TASK_TIMING", "config_watch=5/7,log_maintenance=1/0");
    EXPECT_EQ(task_timing(TASK_CONFIG_WATCH, standard), (TaskTiming{5ms, 7ms}));
    EXPECT_EQ(task_timing(TASK_LOG_MAINTENANCE, standard), standard);
    EXPECT_EQ(task_timing(TASK_UPDATE_CHECK, standard), standard);
}

// ---- the auto-sync ----

struct PeriodCase {
    // The interval as config.json may hold it, including values outside the allowed range. The
    // same pairs serve the table check of `auto_sync_period` and the cycles that read the interval
    // from a file.
    std::int32_t minutes;
    std::int64_t expected;
};

TEST(AutoSyncPeriod, ClampedToFiveMinutesAndOneYear) {
    // Both edges are tried from each side: 5 and 6 at the bottom, 525600 (365 days of 1440
    // minutes) and 525601 at the top. Zero and negative values end at 5 like any other value that
    // is too small.
    const PeriodCase cases[] = {{1, 5},   {5, 5},   {0, 5},          {-7, 5},           {INT_MIN, 5},
                                {6, 6},   {30, 30}, {525600, 525600}, {525601, 525600}, {2147483647, 525600}};
    for (const auto& c : cases) EXPECT_EQ(auto_sync_period(c.minutes).count(), c.expected) << c.minutes;
}

// gtest builds a new fixture for each test, so every test has its own `SyncAccount`. A test signs
// in by handing the account the server's data folder, which must exist by then; the sync state is
// later loaded from that folder.
class AutoSync : public ::testing::Test {
protected:
    void SetUp() override { account_.start(); }

    // Another device's use or deletion, as the service holds it.
    void other_device_uses(const std::string& key, std::int64_t count, std::int64_t last_used) {
        // The key joins code and word with a colon, as in "gg:一". The span points at this local
        // entry, so it is good only for the duration of the call.
        const PushEntry e{key, count, last_used};
        account_.other_device_uses(std::span(&e, 1));
    }
    void other_device_deletes(const std::string& key, std::int64_t deleted_at) {
        const DeleteEntry e{key, deleted_at};
        account_.other_device_deletes(std::span(&e, 1));
    }

    // Writes one usage record straight to the store and past the engine's cache, so `cached` does
    // not see it until something reads the store again. The ASSERTs leave only this helper: after
    // a failure the calling test runs on, already marked as failed.
    static void put_usage(const DictStorage& store, const std::string& code, const std::string& word,
                          std::uint32_t count, std::uint64_t last_used) {
        auto txn = store.env.begin_write();
        ASSERT_TRUE(txn);
        const FrequencyBatchItem item{code, word, count, last_used, 0};
        ASSERT_TRUE(write_frequency_batch(store, *txn, std::span(&item, 1)));
        ASSERT_TRUE(txn->commit());
    }

    // Reads the engine's count, not the store's, and gives 0 for a word the engine does not know.
    // It takes `engine_lock` itself, so call it outside any block that already holds the lock.
    static std::uint32_t cached(ServerState& state, std::string_view code, std::string_view word) {
        std::lock_guard lock(state.engine_lock);
        return get_word_count(*state.engine, code, word);
    }

    std::size_t sync_requests() const { return account_.requests(); }

    SyncAccount account_{2000ms, 10000ms, 60000ms};
};

// The period must come back right even with syncing off, since that is how a changed interval
// reaches the caller. An interval of 1 gives 5 minutes and 2147483647 gives 525600.
TEST_F(AutoSync, EachCycleReadsTheIntervalAndSendsNothingWhileOff) {
    InProcessServer server("sync-off", R"({"auto_sync": false})");
    account_.sign_in(server.folders().data());
    for (const PeriodCase c : {PeriodCase{1, 5}, PeriodCase{5, 5}, PeriodCase{0, 5}, PeriodCase{6, 6},
                               PeriodCase{30, 30}, PeriodCase{2147483647, 525600}}) {
        server.write_config(R"({"auto_sync": false, "sync_interval_minutes": )" + std::to_string(c.minutes) + "}");
        // The cycle works on the settings in the server's state, not on the file. Without this
        // reload it would answer with the interval of the round before.
        ASSERT_TRUE(reload_config_if_changed(server.state()));
        std::chrono::minutes period{};
        const std::string log = logged([&] { period = auto_sync_cycle(server.folders().data(), server.state(), account_.options()); });
        EXPECT_EQ(period.count(), c.expected) << c.minutes;
        EXPECT_EQ(log, "");
    }
    // Checked once after all six rounds, so a request sent in any of them fails the test.
    EXPECT_EQ(sync_requests(), 0u);

    // Switched on, the next cycle syncs and logs the report.
    server.write_config(R"({"auto_sync": true, "sync_interval_minutes": 6})");
    ASSERT_TRUE(reload_config_if_changed(server.state()));
    std::chrono::minutes period{};
    const std::string log = logged([&] { period = auto_sync_cycle(server.folders().data(), server.state(), account_.options()); });
    EXPECT_EQ(period, 6min);
    EXPECT_EQ(log, "[zelm-server] 自动同步完成：推送 0 条，合并 0 条\n");
    // A report of 0 and 0 would look the same had nothing been asked; the request count shows that
    // the service was really contacted.
    EXPECT_GT(sync_requests(), 0u);
}

TEST_F(AutoSync, AFailedSyncIsOneLogLine) {
    InProcessServer server("sync-fail", R"({"auto_sync": true})");
    // Not signed in.
    std::string log = logged([&] { (void)auto_sync_cycle(server.folders().data(), server.state(), account_.options()); });
    EXPECT_EQ(log, "[zelm-server] 自动同步失败：未登录\n");

    // Signed in, but the service refuses every token.
    account_.sign_in(server.folders().data());
    // Both kinds of token have to go: with only the access token expired, the refresh token could
    // still obtain a new one and the sync might succeed.
    account_.service().expire_access_tokens();
    account_.service().revoke_refresh_tokens();
    log = logged([&] { (void)auto_sync_cycle(server.folders().data(), server.state(), account_.options()); });
    EXPECT_EQ(count_lines_with(log, "[zelm-server] 自动同步失败："), 1u) << log;
    // Together with the count above this leaves no room for a second line of any kind, while the
    // reason's wording stays open.
    EXPECT_EQ(lines_of(log).size(), 1u) << log;
}

TEST_F(AutoSync, AFailedRequestIsLoggedByItsPathWithoutTheCursor) {
    InProcessServer server("sync-cursor", R"({"auto_sync": true})");
    account_.sign_in(server.folders().data());
    {
        // The cursor of an earlier run: a learned code and word.
        auto lock = sync_state_lock();
        // The lock covers both the load and the save, so the change of the cursor is one step for
        // other users of the state. The block releases it before the cycle runs.
        SyncState s = load_sync_state(server.folders().data());
        s.last_sync_at = 7654321;
        s.last_sync_key = "nihao:你好";
        ASSERT_TRUE(save_sync_state(s, server.folders().data()));
    }
    account_.server().add_fault({.path = "/api/sync/pull", .status = 500});
    const std::string log =
        logged([&] { (void)auto_sync_cycle(server.folders().data(), server.state(), account_.options()); });
    EXPECT_EQ(count_lines_with(log, "[zelm-server] 自动同步失败："), 1u) << log;
    EXPECT_NE(log.find("/api/sync/pull"), std::string::npos) << log;
    // "%E4" is the first byte of 你 in UTF-8 as a URL escapes it, so the encoded form of the word
    // is caught too. The "?" rules out a query string altogether, whatever its parameters are
    // called.
    for (const char* secret : {"since", "nihao", "你好", "%E4", "7654321", "?"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in " << log;
    }
}

// 好 serves as the witness. It lies in the store with count 7 while the engine has 0, so its cached
// count tells whether a sync has read the store's records again: still 0 after the deletion alone,
// 7 after a merge.
TEST_F(AutoSync, TombstonesAlwaysApplyAndRecordsAreReadOnlyWhenMerged) {
    InProcessServer server("sync-merge");
    account_.sign_in(server.folders().data());
    ServerState& state = server.state();
    const auto store = state.engine->store;

    // The engine knows 你 from the store; the store alone knows 好 (written by another
    // program since the engine read it).
    put_usage(*store, "wq", "你", 4, 1000);
    {
        std::lock_guard lock(state.engine_lock);
        const UserFrequencyEntry known{"wq", "你", 4, 1000};
        merge_into_frequency_cache(*state.engine, std::span(&known, 1));
    }
    put_usage(*store, "vb", "好", 7, 1000);
    ASSERT_EQ(cached(state, "wq", "你"), 4u);
    ASSERT_EQ(cached(state, "vb", "好"), 0u);

    // Another device deleted 你 after its last use: nothing merges, the deletion applies.
    other_device_deletes("wq:你", 2000);
    // The deletion at 2000 is later than the last use at 1000, so it wins and the cached 4 becomes
    // 0. It is reported as an applied deletion, not as a merged record.
    auto report = run_auto_sync(server.folders().data(), state, account_.options());
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->merged, 0u);
    EXPECT_EQ(report->deletions_applied, 1u);
    EXPECT_EQ(cached(state, "wq", "你"), 0u);
    EXPECT_EQ(cached(state, "vb", "好"), 0u) << "the usage records were read again without a merge";

    // A merged record brings every record of the store into the cache.
    other_device_uses("gg:一", 9, 1500);
    report = run_auto_sync(server.folders().data(), state, account_.options());
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->merged, 1u);
    EXPECT_EQ(cached(state, "gg", "一"), 9u);
    EXPECT_EQ(cached(state, "vb", "好"), 7u);
}

TEST_F(AutoSync, CountsLearnedBeforeTheSyncAreUploaded) {
    InProcessServer server("sync-learned");
    account_.sign_in(server.folders().data());
    {
        std::lock_guard lock(server.state().engine_lock);
        // The count goes to the engine alone and the test never flushes it, so the sync itself has
        // to pick up what the store does not have yet.
        set_word_count(*server.state().engine, "wq", "你", 12);
    }
    auto report = run_auto_sync(server.folders().data(), server.state(), account_.options());
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->pushed, 1u);
    auto records = account_.service().records(account_.tokens().user_id);
    ASSERT_TRUE(records.contains("wq:你"));
    EXPECT_EQ(records.at("wq:你").count, 12);
}

// ---- the update check ----

class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // The configuration is global to the process, so it is reset both here and in `TearDown`;
        // otherwise settings would leak between tests. The data folder is created below because an
        // ofstream does not create directories, and `use_config` would write nothing.
        config::reset_for_tests();
        devserver::mount_update_server(update_server_, std::nullopt);
        ASSERT_TRUE(update_server_.start());
        env_.set("ZELM_UPDATE_BASE_URL", update_server_.base_url());
        fs::create_directories(scratch_.path() / "data");
    }
    void TearDown() override { config::reset_for_tests(); }

    void use_config(const std::string& json) {
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before `init` reads it. The reset in between drops the settings of an earlier
        // call.
        std::ofstream(scratch_.path() / "data" / "config.json", std::ios::binary | std::ios::trunc) << json;
        config::reset_for_tests();
        (void)config::init(scratch_.path() / "data");
    }

    static std::string manifest_of(const std::string& version) {
        return R"({"version":")" + version + R"(","latest":{"version":")" + version +
               R"(","build":1,"release_date":"d","min_os_version":"10","release_notes":"n",)"
               R"("downloads":{"exe":{"url":"u","size":1,"checksum":"c"}}}})";
    }

    ScratchFolder scratch_{"update"};
    EnvOverride env_;
    devserver::DevServer update_server_;
};

TEST_F(UpdateCheck, EachOutcomeIsItsLine) {
    use_config("{}");
    // The versions are compared by number: 1.0.10 is newer than 1.0.9, although as plain text it
    // would sort before it.
    EXPECT_EQ(check_for_update(), (UpdateCheckResult{UpdateCheckResult::Outcome::Newer, "1.0.10"}));
    EXPECT_EQ(logged([] { update_check_cycle(); }), "[zelm-server] 发现新版本 1.0.10（当前 1.0.9）\n");

    update_server_.add_fault({.path = "/releases/manifest.json", .body = manifest_of("1.0.9")});
    EXPECT_EQ(logged([] { update_check_cycle(); }), "[zelm-server] 已是最新版本\n");

    // A manifest without a release for this system.
    update_server_.add_fault({.path = "/releases/manifest.json",
                              .body = R"({"version":"2","latest":{"version":"2.0","build":1,"release_date":"d",)"
                                      R"("min_os_version":"10","release_notes":"n","downloads":{}}})"});
    // Version 2.0 is above the running one, but its `downloads` is empty, so there is nothing to
    // offer and the line is the same as for an equal version.
    EXPECT_EQ(logged([] { update_check_cycle(); }), "[zelm-server] 已是最新版本\n");

    update_server_.add_fault({.path = "/releases/manifest.json", .status = 500});
    std::string log = logged([] { update_check_cycle(); });
    // Only the start is compared, because the value after `t=` is not fixed.
    EXPECT_TRUE(log.starts_with("[zelm-server] 检查更新失败：HTTP 请求失败 " + update_server_.base_url() +
                                "/releases/manifest.json?t="))
        << log;
    EXPECT_EQ(lines_of(log).size(), 1u);

    // The request succeeds here and the body is cut off after the colon, so the failure comes from
    // the parser and carries another message than the HTTP one.
    update_server_.add_fault({.path = "/releases/manifest.json", .body = "{\"version\":"});
    log = logged([] { update_check_cycle(); });
    EXPECT_TRUE(log.starts_with("[zelm-server] 检查更新失败：解析应用更新清单失败: ")) << log;
    EXPECT_EQ(lines_of(log).size(), 1u);
}

TEST_F(UpdateCheck, SwitchedOffItAsksNothing) {
    use_config(R"({"auto_check_update": false})");
    // Clears whatever was recorded before, so that the empty list below speaks for this cycle
    // alone.
    update_server_.clear_requests();
    EXPECT_EQ(logged([] { update_check_cycle(); }), "");
    EXPECT_TRUE(update_server_.requests().empty());
}

// ---- the configuration watch and the preheat watch ----

// What the recorder has shown since the last look.
class Window {
public:
    // The recorder runs inside the test process, hence the caller passes its own process id.
    // Connecting is retried until the tap is open, and a constructor can hold only an EXPECT, so a
    // failure does not stop the test here.
    explicit Window(long pid) {
        EXPECT_TRUE(eventually([&] {
            auto t = frontend::WindowTap::connect(pid, 3000);
            if (t) tap_ = std::move(*t);
            return tap_.is_open();
        })) << "the recorder's tap never came up";
    }
    // A failed query also returns an empty list, which a caller would take for "nothing sent"; the
    // EXPECT makes sure the test fails in that case.
    std::vector<std::string> news() {
        auto got = tap_.query();
        EXPECT_TRUE(got) << (got ? "" : got.error().text);
        return got.value_or(std::vector<std::string>{});
    }

private:
    frontend::WindowTap tap_;
};

// One `WindowState` receives the messages in the order they were sent, so `shown()` follows the
// window from drawn to hidden. The return value of a cycle says whether the file was reloaded,
// which is separate from whether a message went out.
TEST(ConfigWatch, AChangedFileRedrawsOrHidesTheWindow) {
    InProcessServer server("watch", R"({"input_mode": 3, "enabled_modes": ["wubi86", "pinyin"]})");
    Window window(platform::current_process_id());
    frontend::WindowState ws;

    // Nothing changed: nothing reloads, nothing is sent.
    EXPECT_FALSE(config_watch_cycle(server.state()));
    EXPECT_TRUE(window.news().empty());

    server.type("ni");
    server.write_config(R"({"input_mode": 3, "enabled_modes": ["wubi86", "pinyin"], "candidate_count": 1})");
    EXPECT_TRUE(config_watch_cycle(server.state()));
    auto got = window.news();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(ws.apply(got[0]));
    EXPECT_TRUE(ws.shown());
    EXPECT_NE(got[0].find("你"), std::string::npos) << got[0];
    // With a page of one candidate 你 fills it and 泥 must be missing. Its presence would mean the
    // redraw came before the new settings were in force.
    EXPECT_EQ(got[0].find("泥"), std::string::npos) << "drawn with the old page size: " << got[0];
    EXPECT_EQ(server.input(), "ni");

    // A new input mode drops the input: the window goes.
    server.write_config(R"({"input_mode": 0, "enabled_modes": ["wubi86", "pinyin"], "candidate_count": 1})");
    EXPECT_TRUE(config_watch_cycle(server.state()));
    got = window.news();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(ws.apply(got[0]));
    EXPECT_FALSE(ws.shown());
    EXPECT_EQ(server.input(), "");

    // Hidden already: a further change sends nothing.
    server.write_config(R"({"input_mode": 0, "enabled_modes": ["wubi86", "pinyin"], "candidate_count": 3})");
    // The reload still happens and returns true; only the message is left out, as there is no
    // window to redraw or hide.
    EXPECT_TRUE(config_watch_cycle(server.state()));
    EXPECT_TRUE(window.news().empty());
}

TEST(PreheatWatch, ARequestRunsWithTheSettingsSavedBeforeIt) {
    InProcessServer server("preheat", R"({"preheat_enabled": true})");
    const fs::path request = server.folders().data() / "preheat_request";
    const fs::path status = server.folders().data() / "preheat_status.json";

    // Without a request the watch leaves a changed file to the configuration watch.
    server.write_config(R"({"preheat_enabled": false})");
    preheat_watch_cycle(server.folders().data(), server.state());
    // True means the change was still waiting, so the watch had not consumed it. This call also
    // puts `false` in force, which makes the `true` written next a real change.
    EXPECT_TRUE(reload_config_if_changed(server.state()));

    server.write_config(R"({"preheat_enabled": true})");
    std::ofstream(request) << "status\n";
    // Removing the old status means that whatever is parsed below was written by this request.
    fs::remove(status);
    preheat_watch_cycle(server.folders().data(), server.state());
    EXPECT_FALSE(fs::exists(request));
    // Parsing without exceptions turns broken text into a discarded value, so the check after it
    // fails with the text shown instead of the test ending in a throw.
    auto json = nlohmann::json::parse(read_text(status), nullptr, false);
    ASSERT_TRUE(json.is_object()) << read_text(status);
    EXPECT_EQ(json["enabled"], true);
    EXPECT_FALSE(reload_config_if_changed(server.state())) << "the request ran before the reload";

    server.write_config(R"({"preheat_enabled": false})");
    // This time the request has no line end and the old status file stays. A leftover would still
    // say `enabled` is true, so false proves that the request was answered anew with the settings
    // just saved.
    std::ofstream(request) << "status";
    preheat_watch_cycle(server.folders().data(), server.state());
    json = nlohmann::json::parse(read_text(status), nullptr, false);
    ASSERT_TRUE(json.is_object()) << read_text(status);
    EXPECT_EQ(json["enabled"], false);
}

}  // namespace
}  // namespace zelm
