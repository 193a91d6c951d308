// The upgrade run in this process: when it runs and when it leaves the store alone, the
// failure count, the kept old data file, injected failures and a full round trip.
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "dict/carry_over.h"
#include "dict/storage.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "upgrade_fixture.h"

namespace zelm::upgrade_testing {
namespace {

constexpr std::uint32_t OLD = 3;
constexpr std::uint32_t NEW = 7;

class UpgradeTest : public UpgradeFixture {};

// ---------------------------------------------------------------- the full round trip

TEST_F(UpgradeTest, RoundTripCarriesEveryUserTable) {
    const StoreContent user = user_content(OLD);
    const StoreContent shipped = shipped_content(NEW);
    write_store(store_, user);
    write_store(shipped_, shipped);
    const std::string old_bytes = file_bytes(store_ / "data.mdb");

    std::string log;
    ASSERT_EQ(upgrade(&log), UpgradeOutcome::Upgraded) << log;
    StoreContent out = read_store(store_);

    // The user's own tables, byte for byte; a table only the user has, too.
    for (const char* name : {"user", "context", "context2", "cloud_meta", "cloud_pinyin", "usage_deleted",
                             "user_frequency", "later_table"}) {
        EXPECT_EQ(out[name], user.at(name)) << name;
    }
    // frequency_source is equal, so the user's static frequencies stay.
    EXPECT_EQ(out["frequency"], user.at("frequency"));
    // The name tables and anything else the release has come from the release.
    for (const char* name : {"surname", "surname_index", "name_char", "extra_shipped"}) {
        EXPECT_EQ(out[name], shipped.at(name)) << name;
    }
    EXPECT_EQ(out.size(), 19U);
    EXPECT_EQ(out["meta"], (Table{{"pinyin_table", u32(NEW)}, {"frequency_source", u32(1)}, {"shipped_note", u32(42)}}));

    EXPECT_EQ(out["pinyin"],
              (Table{{"lve", "略"}, {"nihao", "拟好\t泥豪\t你好"}, {"shi", "是\t事\t市\t试"}, {"zhongguo", "中国"}}));
    Table wubi86 = WUBI86_SHIPPED;
    wubi86["vbkh"] = "好中";  // 中好 under abcd is not its Wubi code and stays behind
    EXPECT_EQ(out["wubi86"], wubi86);
    // The release's Wubi 98 table knows no single character, so nothing can be checked.
    EXPECT_EQ(out["wubi98"], (Table{{"abcd", "中好"}, {"wqvb", "你好"}}));
    // 略 came along under lve, whose abbreviation (as the index forms it) is le.
    EXPECT_EQ(out["jianpin"], (Table{{"le", "略"}, {"nh", "你好\t泥豪\t拟好"}, {"zg", "中国"}}));
    EXPECT_EQ(out["sentence"], (Table{{"woaini", "我爱你"}}));

    // The old data file is kept whole; the build folder, LMDB's old lock file and the
    // attempt count are gone.
    EXPECT_EQ(file_bytes(store_ / "data.mdb.pre-upgrade"), old_bytes);
    EXPECT_FALSE(fs::exists(new_folder_));
    EXPECT_FALSE(fs::exists(store_ / "upgrade-failures"));
    EXPECT_EQ(names_in(store_), (std::set<std::string>{"data.mdb", "data.mdb.pre-upgrade", "lock.mdb", "zelm.lock"}))
        << "lock.mdb here is the one read_store made";

    EXPECT_NE(log.find("[dict] 换新词库：wubi86 表码不合五笔规则、没带过来的词 1 个（其中选过的 1 个）\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("[dict] 换新词库：五笔码拼起来的学句没带过来 1 条\n"), std::string::npos) << log;
    // The success line: both sizes in whole megabytes, the carried words, the time with
    // one decimal.
    EXPECT_TRUE(std::regex_search(log, std::regex("(^|\n)\\[dict\\] 已换成新词库：[0-9]+ → [0-9]+ MB，"
                                                  "带过来原库的词 5 个，用时 [0-9]+\\.[0-9] 秒\n")))
        << log;
    EXPECT_EQ(log.find("换新词库失败"), std::string::npos) << log;

    // A real open in another process finds a sound store.
    auto probe = platform::spawn_process(STORE_PROBE, {"open", store_.string()});
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(platform::wait_process(*probe).value_or(-1), 0);
}

TEST_F(UpgradeTest, FrequencyComesFromTheLargerSource) {
    struct Case {
        std::uint32_t user_source, shipped_source;
        bool from_user;
    };
    for (const Case c : {Case{1, 1, true}, Case{2, 1, true}, Case{0, 1, false}, Case{1, 0, true}}) {
        SCOPED_TRACE(std::to_string(c.user_source) + " vs " + std::to_string(c.shipped_source));
        remove_closed_folder(dir_ / "appdata");
        remove_closed_folder(program_ / "data");
        StoreContent user = user_content(OLD);
        user["meta"]["frequency_source"] = u32(c.user_source);
        StoreContent shipped = shipped_content(NEW);
        shipped["meta"]["frequency_source"] = u32(c.shipped_source);
        write_store(store_, user);
        write_store(shipped_, shipped);
        ASSERT_EQ(upgrade(), UpgradeOutcome::Upgraded);
        StoreContent out = read_store(store_);
        EXPECT_EQ(out["frequency"], c.from_user ? user["frequency"] : shipped["frequency"]);
        EXPECT_EQ(out["meta"]["frequency_source"], u32(std::max(c.user_source, c.shipped_source)));
    }
}

TEST_F(UpgradeTest, UserStoreWithoutChoicesGetsTheShippedTables) {
    StoreContent user = user_content(OLD);
    user.erase("user_frequency");
    write_store(store_, user);
    const StoreContent shipped = shipped_content(NEW);
    write_store(shipped_, shipped);
    ASSERT_EQ(upgrade(), UpgradeOutcome::Upgraded);
    StoreContent out = read_store(store_);
    for (const char* name : {"pinyin", "wubi86", "wubi98", "jianpin"}) EXPECT_EQ(out[name], shipped.at(name)) << name;
    // user_frequency is always the user's own table; the user has none, so the new store
    // has none either (the next open creates it empty).
    EXPECT_FALSE(out.contains("user_frequency"));
}

TEST_F(UpgradeTest, UserStoreWithoutVersionIsUpgraded) {
    StoreContent user = user_content(OLD);
    user.erase("meta");
    write_store(store_, user);
    write_store(shipped_, shipped_content(NEW));
    ASSERT_EQ(upgrade(), UpgradeOutcome::Upgraded);
    EXPECT_EQ(read_store(store_)["meta"]["pinyin_table"], u32(NEW));
}

// ---------------------------------------------------------------- when nothing happens

struct QuietCase {
    const char* name;
    std::function<void(UpgradeTest&)> arrange;
    UpgradeOutcome outcome;
    const char* log_part;  // nullptr: no log line at all
};
void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.name; }

class UpgradeLeavesStoreAlone : public UpgradeTest, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(UpgradeLeavesStoreAlone, NothingChanges) {
    const QuietCase& c = GetParam();
    write_store(store_, user_content(OLD));
    write_store(shipped_, shipped_content(NEW));
    c.arrange(*this);
    // A store that has been opened once has its lock file.
    if (fs::exists(store_ / "data.mdb")) write_file(store_ / "zelm.lock", "");
    const bool had_data = fs::exists(store_ / "data.mdb");
    const std::string before = had_data ? file_bytes(store_ / "data.mdb") : "";
    const auto names_before = names_in(store_);
    const auto siblings_before = names_in(store_.parent_path());
    const std::string failures_before = failures_file();

    std::string log;
    EXPECT_EQ(upgrade(&log), c.outcome);
    if (c.log_part == nullptr) {
        EXPECT_EQ(log, "");
    } else {
        EXPECT_NE(log.find(std::string("[dict] 换新词库失败，照用原词库: ") + c.log_part), std::string::npos) << log;
    }
    EXPECT_EQ(fs::exists(store_ / "data.mdb"), had_data);
    if (had_data) {
        EXPECT_EQ(file_bytes(store_ / "data.mdb"), before);
    }
    EXPECT_EQ(names_in(store_), names_before);
    EXPECT_EQ(names_in(store_.parent_path()), siblings_before);
    // No attempt was counted, and the lock file is free again.
    EXPECT_EQ(failures_file(), failures_before);
    if (fs::exists(store_)) {
        auto lock = platform::FileLock::exclusive_try(store_ / "zelm.lock");
        ASSERT_TRUE(lock.has_value());
        EXPECT_TRUE(lock->has_value());
    }
}

StoreContent without(StoreContent content, const std::string& table) {
    content.erase(table);
    return content;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpgradeLeavesStoreAlone,
    ::testing::Values(
        QuietCase{"NoShippedStore", [](UpgradeTest& t) { remove_closed_folder(t.shipped_); }, UpgradeOutcome::Stopped,
                  nullptr},
        QuietCase{"ShippedDataIsAFolder",
                  [](UpgradeTest& t) {
                      remove_closed_folder(t.shipped_);
                      fs::create_directories(t.shipped_ / "data.mdb");
                  },
                  UpgradeOutcome::Stopped, nullptr},
        QuietCase{"ShippedWithoutMeta",
                  [](UpgradeTest& t) {
                      remove_closed_folder(t.shipped_);
                      write_store(t.shipped_, without(shipped_content(NEW), "meta"));
                  },
                  UpgradeOutcome::Stopped, nullptr},
        QuietCase{"ShippedWithoutVersion",
                  [](UpgradeTest& t) {
                      remove_closed_folder(t.shipped_);
                      StoreContent s = shipped_content(NEW);
                      s["meta"].erase("pinyin_table");
                      write_store(t.shipped_, s);
                  },
                  UpgradeOutcome::Stopped, nullptr},
        QuietCase{"SameVersion",
                  [](UpgradeTest& t) {
                      remove_closed_folder(t.shipped_);
                      write_store(t.shipped_, shipped_content(OLD));
                  },
                  UpgradeOutcome::Stopped, nullptr},
        QuietCase{"CorruptShippedStore",
                  [](UpgradeTest& t) {
                      std::string junk(64 * 1024, '\0');
                      for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>(i * 7919 % 251);
                      write_file(t.shipped_ / "data.mdb", junk);
                  },
                  UpgradeOutcome::Failed, ""},
        // Cut short after its first pages: reading it would end the process (SIGBUS).
        QuietCase{"TruncatedShippedStore",
                  [](UpgradeTest& t) {
                      remove_closed_folder(t.shipped_);
                      StoreContent s = shipped_content(NEW);
                      for (int i = 0; i < 2000; ++i) s["pinyin"][numbered("k", 100000 + i)] = std::string(200, 'x');
                      write_store(t.shipped_, s);
                      ASSERT_GT(fs::file_size(t.shipped_ / "data.mdb"), 64U * 1024U);
                      fs::resize_file(t.shipped_ / "data.mdb", 16U * 1024U);
                  },
                  UpgradeOutcome::Failed, "词库文件 "},
        QuietCase{"EmptyShippedFile", [](UpgradeTest& t) { write_file(t.shipped_ / "data.mdb", ""); },
                  UpgradeOutcome::Failed, ""},
        QuietCase{"NoUserStore", [](UpgradeTest& t) { remove_closed_folder(t.store_); }, UpgradeOutcome::Stopped, nullptr},
        QuietCase{"UserStoreFolderWithoutDataFile",
                  [](UpgradeTest& t) {
                      remove_closed_folder(t.store_);
                      fs::create_directories(t.store_);
                  },
                  UpgradeOutcome::Stopped, nullptr},
        QuietCase{"ThreeFailuresRecorded", [](UpgradeTest& t) { write_file(t.store_ / "upgrade-failures", "7 3"); },
                  UpgradeOutcome::Stopped, nullptr},
        QuietCase{"SharedLockFailedEarlier", [](UpgradeTest&) { STORE_LOCK_FAILED.store(true); },
                  UpgradeOutcome::Stopped, nullptr}),
    [](const ::testing::TestParamInfo<QuietCase>& info) { return std::string(info.param.name); });

TEST_F(UpgradeTest, SameVersionClearsWhatAKilledUpgradeLeft) {
    write_store(store_, user_content(NEW));
    write_store(shipped_, shipped_content(NEW));
    const std::string before = file_bytes(store_ / "data.mdb");
    fs::create_directories(new_folder_);
    write_file(new_folder_ / "data.mdb", "half");
    write_file(store_ / "upgrade-failures", "7 1");
    std::string log;
    EXPECT_EQ(upgrade(&log), UpgradeOutcome::Stopped);
    EXPECT_EQ(log, "");
    EXPECT_FALSE(fs::exists(new_folder_));
    EXPECT_FALSE(fs::exists(store_ / "upgrade-failures"));
    EXPECT_EQ(file_bytes(store_ / "data.mdb"), before);

    // A count kept for another release is none of this one's business.
    write_file(store_ / "upgrade-failures", "9 3");
    EXPECT_EQ(upgrade(), UpgradeOutcome::Stopped);
    EXPECT_EQ(failures_file(), "9 3");
}

TEST_F(UpgradeTest, ResourcesFolderComesFirst) {
    write_store(store_, user_content(OLD));
    write_store(shipped_, shipped_content(NEW));
    write_store(program_ / ".." / "Resources" / "zelm.lmdb", shipped_content(11));
    ASSERT_EQ(upgrade(), UpgradeOutcome::Upgraded);
    EXPECT_EQ(read_store(store_)["meta"]["pinyin_table"], u32(11));
    EXPECT_EQ(find_shipped_store(program_), program_ / ".." / "Resources" / "zelm.lmdb");
}

TEST_F(UpgradeTest, DbExtensionNamesTheLmdbFolder) {
    write_store(store_, user_content(OLD));
    write_store(shipped_, shipped_content(NEW));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(upgrade_shipped_dictionary(dir_ / "appdata" / "zelm.db"), UpgradeOutcome::Upgraded);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_store(store_)["meta"]["pinyin_table"], u32(NEW));
    EXPECT_FALSE(fs::exists(dir_ / "appdata" / "zelm.db"));
}

TEST(NewStoreDirName, AppendsNew) {
    EXPECT_EQ(new_store_dir_name("zelm.lmdb"), "zelm.lmdb.new");
    EXPECT_EQ(new_store_dir_name(""), ".new");
}

// ---------------------------------------------------------------- failure count

TEST(UpgradeFailures, ReadsOnlyACountForThisVersion) {
    struct Case {
        const char* content;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"7 2", 2},  {"7 3", 3},     {"", 0},          {"8 2", 0},     {"7", 0},         {"7 x", 0},
        {" 7 2", 0}, {"7 2\n", 2},   {"7   2  ", 2},   {"+7 +2", 2},   {"7\t 2", 2},     {"7 -2", 0},
        {"7 2 3", 0}, {"7 4294967295", 4294967295U},   {"7 4294967296", 0}, {"07 1", 1},
    };
    const fs::path dir = fs::temp_directory_path() / ("zelm-upgrade-failures-" + std::to_string(platform::current_process_id()));
    fs::create_directories(dir);
    EXPECT_EQ(read_upgrade_failures(dir, 7), 0U) << "missing file";
    for (const Case& c : cases) {
        write_file(dir / "upgrade-failures", c.content);
        EXPECT_EQ(read_upgrade_failures(dir, 7), c.expected) << '"' << c.content << '"';
    }
    remove_closed_folder(dir);
}

TEST(UpgradeFailures, RecordingCountsUpAndForgetsOtherVersions) {
    const fs::path dir = fs::temp_directory_path() / ("zelm-upgrade-record-" + std::to_string(platform::current_process_id()));
    fs::create_directories(dir);
    ASSERT_TRUE(record_upgrade_failure(dir, 7));
    EXPECT_EQ(file_bytes(dir / "upgrade-failures"), "7 1");
    ASSERT_TRUE(record_upgrade_failure(dir, 7));
    EXPECT_EQ(file_bytes(dir / "upgrade-failures"), "7 2");
    write_file(dir / "upgrade-failures", "8 5");
    ASSERT_TRUE(record_upgrade_failure(dir, 7));
    EXPECT_EQ(file_bytes(dir / "upgrade-failures"), "7 1");
    remove_closed_folder(dir);

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(record_upgrade_failure(dir / "missing" / "folder", 7));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("[dict] 记不下换库失败次数: "), std::string::npos);
}

// ---------------------------------------------------------------- the kept old data file

// The fixed times are whole multiples of 100 ns, the finest step Windows keeps in a file time.
std::int64_t fixed_now_ns = 0;
std::int64_t fixed_now() { return fixed_now_ns; }

TEST_F(UpgradeTest, KeptDataFileGoesAfterAWeek) {
    struct Case {
        const char* name;
        std::int64_t age_ns;
        bool removed;
    };
    const Case cases[] = {
        {"exactly a week", PRE_UPGRADE_MAX_AGE_NS, false},
        {"a week and 100 ns", PRE_UPGRADE_MAX_AGE_NS + 100, true},
        {"a day", 86400LL * 1000000000LL, false},
        {"in the future", -5LL * 1000000000LL, false},
    };
    fixed_now_ns = 1700000000LL * 1000000000LL + 123456700;
    platform::set_wall_clock_ns_source_for_tests(&fixed_now);
    fs::create_directories(store_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path kept = store_ / "data.mdb.pre-upgrade";
        write_file(kept, "old");
        ASSERT_TRUE(platform::set_modification_time_ns(kept, fixed_now_ns - c.age_ns).has_value());
        std::string log;
        EXPECT_EQ(upgrade(&log), UpgradeOutcome::Stopped);  // no shipped store: nothing else to do
        EXPECT_EQ(fs::exists(kept), !c.removed);
        EXPECT_EQ(log, c.removed ? "[dict] 删掉换词库时留底的原词库（已过一周）\n" : "");
    }
}

// The upgrade sets the kept file's time to the moment of the swap.
TEST_F(UpgradeTest, KeptDataFileTakesTheSwapTime) {
    fixed_now_ns = 1700000000LL * 1000000000LL + 987654300;
    platform::set_wall_clock_ns_source_for_tests(&fixed_now);
    write_store(store_, user_content(OLD));
    write_store(shipped_, shipped_content(NEW));
    // A kept file of an earlier upgrade, a day old, is replaced by this one.
    write_file(store_ / "data.mdb.pre-upgrade", "older");
    ASSERT_TRUE(platform::set_modification_time_ns(store_ / "data.mdb.pre-upgrade", fixed_now_ns - 86400LL * 1000000000LL)
                    .has_value());
    const std::string old_bytes = file_bytes(store_ / "data.mdb");
    ASSERT_EQ(upgrade(), UpgradeOutcome::Upgraded);
    EXPECT_EQ(file_bytes(store_ / "data.mdb.pre-upgrade"), old_bytes);
    EXPECT_EQ(platform::modification_time_ns(store_ / "data.mdb.pre-upgrade").value(), fixed_now_ns);
}

// ---------------------------------------------------------------- hard links refused

// Where the hooks below look; set by the test before the upgrade runs.
fs::path hook_store;

std::atomic<int> links_seen{-1};
bool count_links(UpgradePoint point, std::string_view) {
    if (point == UpgradePoint::AfterLink) {
        links_seen = static_cast<int>(platform::hard_link_count(hook_store / "data.mdb").value_or(0));
    }
    return false;
}

TEST_F(UpgradeTest, KeptDataFileIsALinkOrACopy) {
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "links refused" : "links allowed");
        remove_closed_folder(dir_ / "appdata");
        write_store(store_, user_content(OLD));
        write_store(shipped_, shipped_content(NEW));
        const std::string old_bytes = file_bytes(store_ / "data.mdb");
        hook_store = store_;
        platform::refuse_hard_links_for_tests(refuse);
        set_upgrade_fault_hook_for_tests(&count_links);
        links_seen = -1;
        ASSERT_EQ(upgrade(), UpgradeOutcome::Upgraded);
        // Between the link and the rename the old file has two names, or one and a copy.
        EXPECT_EQ(links_seen.load(), refuse ? 1 : 2);
        EXPECT_EQ(file_bytes(store_ / "data.mdb.pre-upgrade"), old_bytes);
        EXPECT_EQ(read_store(store_)["meta"]["pinyin_table"], u32(NEW));
    }
}

// ---------------------------------------------------------------- injected failures

struct FaultCase {
    const char* name;
    UpgradePoint point;
    const char* table;
    const char* message;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

FaultCase active_fault;
std::atomic<int> fault_hits{0};
bool inject(UpgradePoint point, std::string_view table) {
    if (point != active_fault.point || (active_fault.table[0] != '\0' && table != active_fault.table)) return false;
    ++fault_hits;
    return true;
}

class UpgradeFaultTest : public UpgradeTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(UpgradeFaultTest, FailureIsCountedAndTheOldStoreStays) {
    active_fault = GetParam();
    write_store(store_, user_content(OLD));
    write_store(shipped_, shipped_content(NEW));
    const std::string before = file_bytes(store_ / "data.mdb");
    set_upgrade_fault_hook_for_tests(&inject);

    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        std::string log;
        EXPECT_EQ(upgrade(&log), UpgradeOutcome::Failed);
        EXPECT_NE(log.find(std::string("[dict] 换新词库失败，照用原词库: ") + active_fault.message), std::string::npos)
            << log;
        EXPECT_EQ(failures_file(), "7 " + std::to_string(attempt));
        EXPECT_FALSE(fs::exists(new_folder_));
        EXPECT_FALSE(fs::exists(store_ / "data.mdb.pre-upgrade"));
        EXPECT_EQ(file_bytes(store_ / "data.mdb"), before);
    }
    // Three failures for this version: no more tries, silently.
    fault_hits = 0;
    std::string log;
    EXPECT_EQ(upgrade(&log), UpgradeOutcome::Stopped);
    EXPECT_EQ(log, "");
    EXPECT_EQ(fault_hits.load(), 0);
    EXPECT_EQ(failures_file(), "7 3");

    // A release with another version is tried again, counting afresh.
    remove_closed_folder(shipped_);
    write_store(shipped_, shipped_content(9));
    EXPECT_EQ(upgrade(), UpgradeOutcome::Failed);
    EXPECT_EQ(failures_file(), "9 1");

    // Once the fault is gone the upgrade goes through and the count is cleared.
    set_upgrade_fault_hook_for_tests(nullptr);
    EXPECT_EQ(upgrade(), UpgradeOutcome::Upgraded);
    EXPECT_FALSE(fs::exists(store_ / "upgrade-failures"));
    EXPECT_EQ(read_store(store_)["user_frequency"], user_content(OLD)["user_frequency"]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpgradeFaultTest,
    ::testing::Values(FaultCase{"CountMismatch", UpgradePoint::TableCopy, "user_frequency", "user_frequency 表搬了 7 条，原表 8 条"},
                      FaultCase{"FailedPut", UpgradePoint::TablePut, "wubi86", "写库 wubi86 失败"},
                      FaultCase{"FailedMetaPut", UpgradePoint::TablePut, "meta", "写库 meta 失败"},
                      FaultCase{"FailedFlush", UpgradePoint::Flush, "", "新词库写盘失败"},
                      FaultCase{"FailedSwap", UpgradePoint::AfterLink, "", "换上新词库失败"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// The attempt is on record before the carry-over starts, so a build that kills the
// process still counts.
std::string seen_during_build;
bool read_count_at_start(UpgradePoint point, std::string_view) {
    if (point == UpgradePoint::CarryOverStarted) {
        auto text = platform::read_file(hook_store / "upgrade-failures");
        seen_during_build = text ? *text : "(none)";
    }
    return false;
}

TEST_F(UpgradeTest, AttemptIsRecordedBeforeTheBuildAndClearedOnSuccess) {
    write_store(store_, user_content(OLD));
    write_store(shipped_, shipped_content(NEW));
    write_file(store_ / "upgrade-failures", "7 1");
    hook_store = store_;
    set_upgrade_fault_hook_for_tests(&read_count_at_start);
    ASSERT_EQ(upgrade(), UpgradeOutcome::Upgraded);
    EXPECT_EQ(seen_during_build, "7 2");
    EXPECT_FALSE(fs::exists(store_ / "upgrade-failures"));
}

// An attempt that cannot be put on record is not made: a build that kills the process
// would otherwise be retried at every start with no limit.
TEST_F(UpgradeTest, UnrecordableAttemptIsNotMade) {
    write_store(store_, user_content(OLD));
    write_store(shipped_, shipped_content(NEW));
    // A folder in the failure file's place: it reads as no count and cannot be replaced.
    fs::create_directories(store_ / "upgrade-failures");
    const std::string before = file_bytes(store_ / "data.mdb");
    bool build_started = false;
    static bool* started = nullptr;
    started = &build_started;
    set_upgrade_fault_hook_for_tests([](UpgradePoint point, std::string_view) {
        if (point == UpgradePoint::CarryOverStarted) *started = true;
        return false;
    });
    std::string log;
    EXPECT_EQ(upgrade(&log), UpgradeOutcome::Failed);
    EXPECT_FALSE(build_started);
    EXPECT_NE(log.find("[dict] 记不下换库失败次数: "), std::string::npos) << log;
    EXPECT_NE(log.find("[dict] 换新词库失败，照用原词库: "), std::string::npos) << log;
    EXPECT_EQ(file_bytes(store_ / "data.mdb"), before);
    EXPECT_FALSE(fs::exists(new_folder_));
    EXPECT_FALSE(fs::exists(store_ / "data.mdb.pre-upgrade"));
}

// A handle on the user's store that this process still holds elsewhere keeps the store
// open: its data file is not replaced under it, and the attempt counts as failed.
TEST_F(UpgradeTest, StoreStillOpenInThisProcessIsNotSwapped) {
    write_store(store_, user_content(OLD));
    write_store(shipped_, shipped_content(NEW));
    const std::string before = file_bytes(store_ / "data.mdb");
    auto other = lmdb::Env::open(store_, upgrade_env_options(store_env_options()));
    ASSERT_TRUE(other.has_value()) << other.error();
    std::string log;
    EXPECT_EQ(upgrade(&log), UpgradeOutcome::Failed);
    EXPECT_NE(log.find("[dict] 换新词库失败，照用原词库: "), std::string::npos) << log;
    EXPECT_EQ(failures_file(), "7 1");
    EXPECT_FALSE(fs::exists(new_folder_));
    EXPECT_FALSE(fs::exists(store_ / "data.mdb.pre-upgrade"));
    ASSERT_TRUE(other->close());
    EXPECT_EQ(file_bytes(store_ / "data.mdb"), before);

    // Once the handle is gone the next start goes through.
    EXPECT_EQ(upgrade(), UpgradeOutcome::Upgraded);
    EXPECT_EQ(read_store(store_)["meta"]["pinyin_table"], u32(NEW));
}

TEST_F(UpgradeTest, LeftoverBuildFolderIsReplaced) {
    write_store(store_, user_content(OLD));
    write_store(shipped_, shipped_content(NEW));
    fs::create_directories(new_folder_ / "junk");
    write_file(new_folder_ / "data.mdb", "not a store");
    ASSERT_EQ(upgrade(), UpgradeOutcome::Upgraded);
    EXPECT_FALSE(fs::exists(new_folder_));
    EXPECT_EQ(read_store(store_)["meta"]["pinyin_table"], u32(NEW));
}

}  // namespace
}  // namespace zelm::upgrade_testing
