// The upgrade against other processes: killed with SIGKILL at its dangerous moments, a
// store held open by another process, and an open that has to wait for the upgrade.
// Every upgrade that can be killed here runs in a real child process (zelm-upgrade-probe)
// that stops at a named point until it is killed or let go.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/process.h"
#include "upgrade_fixture.h"

namespace zelm::upgrade_testing {
// This file's own helpers, apart from those of the other files of its test program,
// which is compiled as one translation unit.
namespace upgrade_process_test {
namespace {

constexpr std::uint32_t OLD = 3;
constexpr std::uint32_t NEW = 7;

// The tables that hold only what the user did: they must come through anything.
const char* const USER_TABLES[] = {"user",         "context",       "context2",      "cloud_meta",
                                   "cloud_pinyin", "usage_deleted", "user_frequency"};

bool wait_for_file(const fs::path& file, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int run(const fs::path& program, const std::vector<std::string>& args) {
    auto child = platform::spawn_process(program, args);
    if (!child) return -1;
    return platform::wait_process(*child).value_or(-1);
}

class UpgradeProcessTest : public UpgradeFixture {
protected:
    void SetUp() override {
        UpgradeFixture::SetUp();
        write_store(store_, user_content(OLD));
        write_file(store_ / "zelm.lock", "");
        write_store(shipped_, shipped_content(NEW));
        old_bytes_ = file_bytes(store_ / "data.mdb");
    }

    // Starts an upgrade that stops at `point` (for `table`, "-" for any) and waits there.
    platform::ProcessId start_paused(const std::string& point, const std::string& table) {
        fs::remove(dir_ / "paused");
        fs::remove(dir_ / "go");
        auto child = platform::spawn_process(UPGRADE_PROBE, {"upgrade", store_.string(), program_.string(), point, table,
                                                             (dir_ / "paused").string(), (dir_ / "go").string()});
        EXPECT_TRUE(child.has_value());
        if (!child) return {};
        if (!wait_for_file(dir_ / "paused")) {
            (void)platform::kill_process(*child);
            (void)platform::wait_process(*child);
            ADD_FAILURE() << "the upgrade never reached " << point;
            return {};
        }
        return *child;
    }

    void kill(platform::ProcessId child) {
        ASSERT_GT(child.value, 0);
        ASSERT_TRUE(platform::kill_process(child).has_value());
        EXPECT_EQ(platform::wait_process(child).value_or(-1), 128 + 9);
    }

    int next_start() { return run(UPGRADE_PROBE, {"upgrade", store_.string(), program_.string()}); }

    void expect_user_tables_intact(const StoreContent& store) {
        const StoreContent user = user_content(OLD);
        for (const char* name : USER_TABLES) {
            ASSERT_TRUE(store.contains(name)) << name;
            EXPECT_EQ(store.at(name), user.at(name)) << name;
        }
    }

    std::string old_bytes_;
};

struct KillPoint {
    const char* name;
    const char* point;
    const char* table;
    bool replaced;  // the new data file was in place when the process died
};
void PrintTo(const KillPoint& c, std::ostream* os) { *os << c.name; }

class UpgradeKilled : public UpgradeProcessTest, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(UpgradeKilled, NextStartFindsAConsistentStoreAndFinishes) {
    const KillPoint& k = GetParam();
    kill(start_paused(k.point, k.table));

    // Right after the kill: either the old store untouched or the new one whole.
    if (k.replaced) {
        StoreContent now = read_store(store_);
        EXPECT_EQ(now["meta"]["pinyin_table"], u32(NEW));
        expect_user_tables_intact(now);
    } else {
        EXPECT_EQ(file_bytes(store_ / "data.mdb"), old_bytes_);
        expect_user_tables_intact(read_store(store_));
    }
    // The attempt was counted before the build began.
    EXPECT_EQ(failures_file(), "7 1");

    // The next start: another upgrade (or none, when the new store is in place already)
    // that clears what the killed one left.
    EXPECT_EQ(next_start(), k.replaced ? 1 : 0);
    EXPECT_FALSE(fs::exists(new_folder_));
    EXPECT_FALSE(fs::exists(store_ / "upgrade-failures"));
    EXPECT_EQ(file_bytes(store_ / "data.mdb.pre-upgrade"), old_bytes_);
    StoreContent after = read_store(store_);
    EXPECT_EQ(after["meta"]["pinyin_table"], u32(NEW));
    expect_user_tables_intact(after);
    EXPECT_EQ(after["pinyin"]["nihao"], "拟好\t泥豪\t你好");

    // And the store opens normally.
    EXPECT_EQ(run(STORE_PROBE, {"open", store_.string()}), 0);
}

INSTANTIATE_TEST_SUITE_P(Points, UpgradeKilled,
                         ::testing::Values(KillPoint{"DuringCarryOver", "commit", "frequency", false},
                                           KillPoint{"BeforeFlush", "flush", "-", false},
                                           KillPoint{"BetweenLinkAndRename", "link", "-", false},
                                           KillPoint{"AfterRename", "rename", "-", true}),
                         [](const ::testing::TestParamInfo<KillPoint>& info) { return std::string(info.param.name); });

// A build that kills its process every time is given up after three attempts.
TEST_F(UpgradeProcessTest, RepeatedKillsStopAfterThreeAttempts) {
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        kill(start_paused("commit", "frequency"));
        EXPECT_EQ(failures_file(), "7 " + std::to_string(attempt));
    }
    EXPECT_EQ(next_start(), 1);
    EXPECT_EQ(file_bytes(store_ / "data.mdb"), old_bytes_);
    EXPECT_EQ(failures_file(), "7 3");
    // The half-built store of the last attempt does not stay behind.
    EXPECT_FALSE(fs::exists(new_folder_));
    EXPECT_EQ(run(STORE_PROBE, {"open", store_.string()}), 0);
}

TEST_F(UpgradeProcessTest, StoreOpenElsewhereIsLeftForALaterStart) {
    auto holder = platform::spawn_process(UPGRADE_PROBE, {"hold", store_.string(), (dir_ / "holder-open").string(),
                                                          (dir_ / "holder-go").string()});
    ASSERT_TRUE(holder.has_value());
    ASSERT_TRUE(wait_for_file(dir_ / "holder-open"));
    // The holder really has the store open.
    ASSERT_EQ(run(LOCK_PROBE, {"try-exclusive", (store_ / "zelm.lock").string()}), 1);
    const std::string opened_bytes = file_bytes(store_ / "data.mdb");

    std::string log;
    EXPECT_EQ(upgrade(&log), UpgradeOutcome::Stopped);
    EXPECT_EQ(log, "");
    EXPECT_EQ(file_bytes(store_ / "data.mdb"), opened_bytes);
    EXPECT_FALSE(fs::exists(store_ / "upgrade-failures"));
    EXPECT_FALSE(fs::exists(new_folder_));

    write_file(dir_ / "holder-go", "");
    EXPECT_EQ(platform::wait_process(*holder).value_or(-1), 0);
    EXPECT_EQ(upgrade(&log), UpgradeOutcome::Upgraded) << log;
    StoreContent after = read_store(store_);
    EXPECT_EQ(after["meta"]["pinyin_table"], u32(NEW));
    expect_user_tables_intact(after);
}

TEST_F(UpgradeProcessTest, OpenWaitsWhileTheUpgradeRuns) {
    platform::ProcessId upgrader = start_paused("commit", "frequency");
    ASSERT_GT(upgrader.value, 0);
    auto opener = platform::spawn_process(UPGRADE_PROBE, {"open", store_.string(), (dir_ / "opened").string()});
    ASSERT_TRUE(opener.has_value());
    // However long we give it, the open cannot get past the upgrade's lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(fs::exists(dir_ / "opened"));

    write_file(dir_ / "go", "");
    EXPECT_EQ(platform::wait_process(upgrader).value_or(-1), 0);
    EXPECT_EQ(platform::wait_process(*opener).value_or(-1), 0);
    // The open saw the new store, never the old one.
    EXPECT_EQ(file_bytes(dir_ / "opened"), "7");
}

}  // namespace
}  // namespace upgrade_process_test
}  // namespace zelm::upgrade_testing
