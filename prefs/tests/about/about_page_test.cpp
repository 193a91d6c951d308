// The 关于 page against zelm-devserver on loopback: the check lines (a newer release, none,
// a version the updater would refuse, an unreadable manifest, no server), the automatic
// check and its switch, the upgrade warning with its backup and the address a download
// opens, and the upgrade itself through the service stand-in and update/status.json:
// 1060, 1056, stale records, the 20 s line, progress, a retry in the same second, final
// phases and one start of zelm-server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "config/manager.h"
#include "data_page_fixture.h"
#include "platform/clock.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "sync/server_address.h"
#include "tabs/about/about_page.h"
#include "update_routes.h"
#include "url_opener.h"

namespace zelm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::DataPageFixture;
using ui::ProbeItem;
using ui::ProbeKind;

// Seconds added to the real time. Setting it forward takes the page past a time limit without a
// sleep; the fixture's constructor sets it back to 0, so a shift does not carry over into the next
// test.
std::atomic<std::uint64_t> clock_offset{0};
// Whole Unix seconds, fractions dropped. Two events within one second therefore carry the same
// number, which is the case ARetryInTheSameSecondIgnoresTheFailureBefore is about.
std::uint64_t shifted_clock() {
    return static_cast<std::uint64_t>(
               std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count()) +
           clock_offset.load();
}

// Without `exe_url` the release keeps an empty "downloads" object: a release that exists but
// brings no installer.
json release(const std::string& version, std::optional<std::string> exe_url) {
    json r{{"version", version},     {"build", 1},   {"release_date", "2026-01-02"}, {"min_os_version", "10"},
           {"release_notes", "修正若干问题。"}, {"downloads", json::object()}};
    if (exe_url) r["downloads"]["exe"] = {{"url", *exe_url}, {"size", 10}, {"checksum", std::string(64, 'a')}};
    return r;
}

// The top-level "version" repeats that of `latest`. The "windows" key is left out altogether
// unless a release is given, and where both are present the page goes by "windows" (the "windows
// first" case of CheckLines).
json manifest_with(const json& latest, std::optional<json> windows = std::nullopt) {
    json m{{"version", latest["version"]}, {"latest", latest}, {"history", json::array()}};
    if (windows) m["windows"] = *windows;
    return m;
}

// 1.0.10 with an official installer.
json offered_manifest() { return manifest_with(release("1.0.10", official_download_prefix() + "ZelmIME-Setup-1.0.10.exe")); }

// Each test puts its files and manifest in place, opens the page, then draws frames until the page
// shows the expected state. The program folder, the browser's record and the config all live in
// the scratch folder, while the clock source and the config module are global to the process and
// so are reset on both sides of a test.
class AboutPage : public testing::DataPageTest {
protected:
    AboutPage() : DataPageTest("prefs-about", testing::Headless::Options{880, 1400}) {
        config::reset_for_tests();
        platform::set_unix_now_secs_source_for_tests(shifted_clock);
        clock_offset = 0;
        f_.scratch().env().set("ZELM_PROGRAM_FOLDER", program_folder().string());
        fs::create_directories(program_folder());
    }
    ~AboutPage() override {
        // A count above 1 means that something besides this fixture, such as a running check,
        // still holds the check's state. The wait, 4000 × 5 ms or 20 s at most, comes before the
        // resets below and before the members and the base class with its scratch folder are
        // destroyed.
        for (int i = 0; i < 4000 && state_.check.use_count() > 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        platform::set_unix_now_secs_source_for_tests(nullptr);
        config::reset_for_tests();
    }

    void write_script(const fs::path& file, const std::string& body) {
        // A failed ASSERT_TRUE leaves only this helper: the test is marked as failed but its body
        // runs on. The same holds for the other void helpers here.
        ASSERT_TRUE(platform::replace_file(file, "#!/bin/sh\n" + body + "\n"));
        fs::permissions(file, fs::perms::owner_all);
    }
    fs::path program_folder() { return f_.scratch().path() / "programs"; }
    fs::path opened_file() { return browser_.record(); }
    // The zelm-server script appends one line per start, so the number of lines is the number of
    // starts.
    fs::path server_starts() { return f_.scratch().path() / "server-starts"; }
    // The browser's stand-in writes down what it was asked to open.
    std::vector<std::string> opened() { return browser_.opened(); }

    void open_page(const std::string& config = R"({"auto_check_update": true})") {
        ASSERT_TRUE(platform::replace_file(f_.data_folder() / "config.json", config));
        ::testing::internal::CaptureStderr();
        (void)config::init(f_.data_folder());
        ::testing::internal::GetCapturedStderr();
        // A new state forgets the checks and upgrades of the one before. With auto_check_update
        // on, the frames drawn from it start a check without a click.
        state_ = about_page_state_new();
        frame();
    }
    void serve_manifest(const json& manifest) {
        f_.put_file("/releases/manifest.json", manifest.dump());
        f_.serve_root();
    }
    // The updater service's program: a script that ends at once.
    void install_updater(bool executable = true) {
        write_script(program_folder() / "zelm-updater", "exit 0");
        // write_script has just granted all owner rights; this takes the execute right away again,
        // so the file is present but cannot be started.
        if (!executable) fs::permissions(program_folder() / "zelm-updater", fs::perms::owner_read | fs::perms::owner_write);
        write_script(program_folder() / "zelm-server", "echo started >> '" + server_starts().string() + "'");
    }
    // `updated_at` decides whether the page believes the record: one older than the page's request
    // is ignored. The version is fixed at 1.0.10, the release that offered_manifest puts on offer.
    void write_status(const std::string& phase, const std::string& message, std::uint64_t updated_at, std::uint64_t done = 0,
                      std::uint64_t total = 0) {
        fs::create_directories(program_folder() / "update");
        ASSERT_TRUE(platform::replace_file(program_folder() / "update" / "status.json",
                                           json{{"phase", phase}, {"message", message}, {"version", "1.0.10"}, {"done", done},
                                                {"total", total}, {"updated_at", updated_at}}
                                               .dump()));
    }

    bool check_done() {
        // Both conditions are needed. The button alone could be enabled before a check has begun,
        // and a status line alone could be left from an earlier check while the next one still
        // runs.
        return until([&] { return !statuses().empty() && shows(ProbeKind::Button, "立即检查") && !find(ProbeKind::Button, "立即检查")->disabled; });
    }
    // The page with the demo release on offer and the warning confirmed: the service asked.
    void request_upgrade() {
        // Call install_updater before this. The page offers 立即升级 when the updater's file is
        // present, even if it is not executable; without the file it offers 前往下载 and the first
        // click below finds no button.
        serve_manifest(offered_manifest());
        open_page();
        ASSERT_TRUE(check_done());
        click(ProbeKind::Button, "立即升级");
        frame();
        click(ProbeKind::Button, "继续升级");
        frame();
    }

    // Built after the base class, so `f_` is ready for use here, and before the constructor's body
    // runs.
    testing::UrlOpenerStandIn browser_{f_.scratch().path(), f_.scratch().path() / "opened"};
    AboutPageState state_;
    // Reads `state_` afresh on each frame, so a test changes to a new page by assigning to
    // `state_`.
    void draw() override { about_page(state_); }
};

TEST_F(AboutPage, CheckLines) {
    const std::string official = official_download_prefix() + "ZelmIME-Setup.exe";
    // The running version is 1.0.9. Versions compare number by number: 1.0.10 is newer, although
    // it sorts before 1.0.9 as text. A "latest" without an installer is not offered (1.2.0 gives
    // "up to date"), whereas a "windows" release without one is (1.1.0). A version must have
    // exactly the three-number form, so 2.0 and 1.0.10-beta are format errors, not older or newer
    // releases.
    const struct {
        const char* label;
        std::string manifest;  // "": no server at all
        const char* line;
        const char* offered;   // the new-version row, or ""
    } cases[] = {
        {"newer", manifest_with(release("1.0.10", official)).dump(), "✔ 发现新版本 1.0.10 (当前 1.0.9)", "新版本 1.0.10"},
        {"windows first", manifest_with(release("1.0.9", official), release("1.1.0", std::nullopt)).dump(),
         "✔ 发现新版本 1.1.0 (当前 1.0.9)", "新版本 1.1.0"},
        {"same", manifest_with(release("1.0.9", official)).dump(), "✔ 当前已是最新版 (1.0.9)", ""},
        {"no installer", manifest_with(release("1.2.0", std::nullopt)).dump(), "✔ 当前已是最新版 (1.0.9)", ""},
        {"two parts", manifest_with(release("2.0", official)).dump(), "⚠ 检查失败：更新清单格式不对", ""},
        {"suffix", manifest_with(release("1.0.10-beta", official)).dump(), "⚠ 检查失败：更新清单格式不对", ""},
        {"unreadable", R"({"version":"1.0.10"})", "⚠ 检查失败：解析应用更新清单失败", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        f_.put_file("/releases/manifest.json", c.manifest);
        // The first case starts the server; the later ones only replace the file it serves.
        if (!f_.server_running()) f_.serve_root();
        state_ = about_page_state_new();
        spawn_update_check(state_.check);
        ASSERT_TRUE(check_done());
        // Compares the whole list, so a second status line would fail the case too.
        EXPECT_EQ(statuses(), std::vector<std::string>{c.line});
        if (*c.offered) {
            EXPECT_TRUE(shows(ProbeKind::Text, c.offered));
            EXPECT_TRUE(shows(ProbeKind::Text, "修正若干问题。"));
        } else {
            EXPECT_FALSE(shows(ProbeKind::Button, "前往下载"));
            EXPECT_FALSE(shows(ProbeKind::Button, "立即升级"));
        }
    }
}

TEST_F(AboutPage, AFailedCheckKeepsTheOfferAndTheCardsShowWithoutAServer) {
    // No server is expected on this port, so the request itself fails instead of bringing back an
    // HTTP status.
    f_.scratch().env().set("ZELM_UPDATE_BASE_URL", "http://127.0.0.1:9");
    open_page();
    ASSERT_TRUE(check_done());
    ASSERT_EQ(statuses().size(), 1u);
    EXPECT_TRUE(statuses()[0].starts_with("⚠ 检查失败：HTTP 请求失败 ")) << statuses()[0];
    EXPECT_TRUE(shows(ProbeKind::Text, "泽岚输入法"));
    EXPECT_TRUE(shows(ProbeKind::Text, "版本 1.0.9"));
    EXPECT_TRUE(shows(ProbeKind::Button, "访问官网"));
    EXPECT_TRUE(shows(ProbeKind::Text, "感谢使用泽岚输入法"));

    serve_manifest(offered_manifest());
    click(ProbeKind::Button, "立即检查");
    ASSERT_TRUE(check_done());
    EXPECT_TRUE(shows(ProbeKind::Text, "新版本 1.0.10"));
    f_.server().add_fault({.path = "/releases/manifest.json", .status = 500});
    click(ProbeKind::Button, "立即检查");
    // check_done could be satisfied by the line of the successful check before; waiting for the
    // failure text makes sure that the new result has arrived.
    ASSERT_TRUE(until([&] { return !statuses().empty() && statuses()[0].starts_with("⚠ 检查失败："); }));
    EXPECT_TRUE(shows(ProbeKind::Text, "新版本 1.0.10")) << "the earlier manifest stays";
}

TEST_F(AboutPage, TheSwitchStartsTheOneAutomaticCheck) {
    serve_manifest(offered_manifest());
    open_page(R"({"auto_check_update": false})");
    // Several frames, so that an automatic check would have had its chance to start despite the
    // switch.
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_TRUE(statuses().empty());
    EXPECT_EQ(f_.requests_for("/releases/manifest.json"), 0u);
    click(ProbeKind::Switch, "自动检查更新");
    ASSERT_TRUE(check_done());
    EXPECT_EQ(f_.requests_for("/releases/manifest.json"), 1u);
    // The flip must reach the file, not just memory. A missing file reads as "" and fails here as
    // well.
    EXPECT_NE(platform::read_file(f_.data_folder() / "config.json").value_or("").find("\"auto_check_update\": true"),
              std::string::npos);
    // Off and on again: the automatic check of this process has run.
    click(ProbeKind::Switch, "自动检查更新");
    click(ProbeKind::Switch, "自动检查更新");
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(f_.requests_for("/releases/manifest.json"), 1u);
}

TEST_F(AboutPage, WithoutTheUpdaterTheWarningLeadsToTheDownload) {
    const std::string official = official_download_prefix() + "ZelmIME-Setup-1.0.10.exe";
    // Only the installer under the official prefix is opened directly. Another host, a file:
    // address or no installer at all leads to the product site instead.
    const struct {
        const char* label;
        std::optional<std::string> exe;
        std::string opened;
    } cases[] = {
        {"official", official, official},
        {"elsewhere", std::string("https://evil.example/ZelmIME-Setup.exe"), product_site_url()},
        {"a program", std::string("file:///C:/Windows/System32/calc.exe"), product_site_url()},
        {"none (the windows release)", std::nullopt, product_site_url()},
    };
    serve_manifest(offered_manifest());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Removes the record of the previous case, since the comparison below expects exactly one
        // address. On the first pass there is no file, which fs::remove accepts.
        fs::remove(opened_file());
        // The case without an installer has to go through "windows": a "latest" without one would
        // not be offered, and there would be no button to click.
        f_.put_file("/releases/manifest.json", (c.exe ? manifest_with(release("1.0.10", c.exe))
                                                      : manifest_with(release("1.0.9", official), release("1.0.10", std::nullopt)))
                                                    .dump());
        state_ = about_page_state_new();
        ASSERT_TRUE(check_done());
        click(ProbeKind::Button, "前往下载");
        frame();
        EXPECT_FALSE(shows(ProbeKind::Button, "前往下载")) << "the button waits while the warning shows";
        EXPECT_TRUE(shows(ProbeKind::Button, "导出词频备份…"));
        click(ProbeKind::Button, "继续升级");
        frame();
        EXPECT_EQ(opened(), std::vector<std::string>{c.opened});
        // On the download path, confirming the warning opens an address and never asks the
        // service.
        EXPECT_EQ(state_.upgrade.kind, UpgradeView::Kind::NotRequested);
    }
}

TEST_F(AboutPage, TheWarningsBackupAndCancel) {
    serve_manifest(offered_manifest());
    // A single empty line is one empty answer, which the file dialog takes as cancelled.
    ASSERT_TRUE(platform::replace_file(f_.scratch().path() / "answers", "\n"));
    f_.scratch().env().set("ZELM_FILE_DIALOG_ANSWERS", (f_.scratch().path() / "answers").string());
    open_page();
    ASSERT_TRUE(check_done());
    click(ProbeKind::Button, "前往下载");
    frame();
    EXPECT_TRUE(shows(ProbeKind::Text, "升级后头一次启动会整理词库：学习记录（词频）照样保留，五笔码拼起来的学句、编码不合五笔规则的导入词会清掉，原词库留底一周。稳妥起见先导出词频备份，有问题可以在「同步与备份」里导入。"));
    click(ProbeKind::Button, "导出词频备份…");
    frame();
    // The last line, because the result of the update check stands before it.
    EXPECT_EQ(statuses().back(), "⚠ 已取消");
    EXPECT_TRUE(shows(ProbeKind::Button, "继续升级")) << "the warning stays open";
    click(ProbeKind::Button, "取消");
    frame();
    EXPECT_FALSE(shows(ProbeKind::Button, "继续升级"));
    // Cancelling the warning also clears the line its backup left behind.
    EXPECT_FALSE(shows(ProbeKind::Status, "⚠ 已取消"));
    EXPECT_TRUE(shows(ProbeKind::Button, "前往下载"));
    EXPECT_FALSE(fs::exists(opened_file()));
}

TEST_F(AboutPage, AServiceThatIsNotThereOrRunsAlready) {
    // Not executable: the service does not exist (1060).
    install_updater(false);
    request_upgrade();
    EXPECT_EQ(statuses().back(), "⚠ 升级没有完成：升级服务启动不了（错误 1060）");
    EXPECT_TRUE(shows(ProbeKind::Button, "重试"));
    EXPECT_TRUE(shows(ProbeKind::Button, "前往下载"));

    // Its instance lock held: running already (1056), which counts as started.
    install_updater(true);
    fs::create_directories(program_folder() / "update");
    auto lock = platform::FileLock::exclusive_try(program_folder() / "update" / "updater.lock");
    // The first test is that the attempt worked, the second that the lock was obtained. `lock`
    // lives to the end of the test, so the retry finds it held.
    ASSERT_TRUE(lock && *lock);
    // The retry asks the service at once, without showing the warning a second time.
    click(ProbeKind::Button, "重试");
    frame();
    EXPECT_EQ(state_.upgrade.kind, UpgradeView::Kind::Requested);
    EXPECT_TRUE(shows(ProbeKind::Text, "正在请求升级…"));
    EXPECT_FALSE(shows(ProbeKind::Button, "立即升级")) << "no second request in this process";
}

TEST_F(AboutPage, ProgressFromFreshRecordsOnly) {
    install_updater();
    // A record of an earlier run.
    write_status("failed", "上次的失败", platform::unix_now_secs() - 100);
    request_upgrade();
    EXPECT_EQ(state_.upgrade.kind, UpgradeView::Kind::Requested);
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_TRUE(shows(ProbeKind::Text, "正在请求升级…"));
    EXPECT_FALSE(shows(ProbeKind::Status, "⚠ 升级没有完成：上次的失败"));

    // Taken after the request, so records with this time are not older than it and count as fresh
    // in every step.
    const std::uint64_t now = platform::unix_now_secs();
    // A bar needs a total: 0 of 0 shows none. 512 of 1024 gives 50%, and 2048 of 1024 would be
    // 200% but stops at 100%. A phase the page does not know still shows its message.
    const struct {
        const char* phase;
        std::uint64_t done, total;
        const char* bar;  // "": none
    } steps[] = {
        {"checking", 0, 0, ""},
        {"downloading", 0, 0, ""},
        {"downloading", 512, 1024, "50%"},
        {"downloading", 2048, 1024, "100%"},
        {"a-phase-of-the-future", 0, 0, ""},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.phase) + " " + s.bar);
        // Phase and counts make each message different, so the wait below cannot be met by the
        // text of the step before.
        const std::string message = std::string("正在") + s.phase + " " + std::to_string(s.done) + "/" + std::to_string(s.total);
        write_status(s.phase, message, now, s.done, s.total);
        ASSERT_TRUE(until([&] { return shows(ProbeKind::Text, message); }));
        ASSERT_TRUE(until([&] { return (f_.ui.all(ProbeKind::Progress).size() == (*s.bar ? 1u : 0u)); }));
        if (*s.bar) {
            EXPECT_TRUE(shows(ProbeKind::Progress, s.bar));
        }
        EXPECT_TRUE(f_.ui.find(ProbeKind::Spinner, ""));
    }
    // A record that does not read: waiting again; after 20 s the line with the download.
    ASSERT_TRUE(platform::replace_file(program_folder() / "update" / "status.json", "{broken"));
    ASSERT_TRUE(until([&] { return shows(ProbeKind::Text, "正在请求升级…"); }));
    // Moves the clock alone. The request keeps its time and is now at least 21 s old, just over
    // the limit of 20.
    clock_offset = 21;
    ASSERT_TRUE(until([&] { return shows(ProbeKind::Status, "⚠ 升级服务没有回应，请改用下载安装"); }));
    EXPECT_TRUE(shows(ProbeKind::Button, "前往下载"));
}

TEST_F(AboutPage, ARetryInTheSameSecondIgnoresTheFailureBefore) {
    install_updater();
    request_upgrade();
    const std::uint64_t now = platform::unix_now_secs();
    write_status("failed", "下载失败", now);
    ASSERT_TRUE(until([&] { return shows(ProbeKind::Status, "⚠ 升级没有完成：下载失败"); }));
    // Polling has stopped: a later record is not read.
    write_status("downloading", "正在下载", now);
    // Enough frames for a page that was still polling to pick up the new record.
    for (int i = 0; i < 40; ++i) frame();
    EXPECT_TRUE(shows(ProbeKind::Status, "⚠ 升级没有完成：下载失败"));
    // Puts the failure back, so the retry meets a failed record written in the very second it is
    // made.
    write_status("failed", "下载失败", now);
    click(ProbeKind::Button, "重试");
    // The retry is dated one second after the record already reported. If that record says 100,
    // the request says 101, so the old failure counts as earlier than the request even while the
    // clock still shows 100.
    EXPECT_EQ(state_.request_at, now + 1);
    for (int i = 0; i < 40; ++i) frame();
    EXPECT_TRUE(shows(ProbeKind::Text, "正在请求升级…"));
    EXPECT_FALSE(shows(ProbeKind::Status, "⚠ 升级没有完成：下载失败"));
}

TEST_F(AboutPage, DoneStartsTheServerOnceAndUptodateEnds) {
    install_updater();
    request_upgrade();
    write_status("done", "完成", platform::unix_now_secs());
    ASSERT_TRUE(until([&] { return shows(ProbeKind::Status, "✔ 已升级到 1.0.10，重新打开偏好设置后生效"); }));
    EXPECT_TRUE(shows(ProbeKind::Button, "重新打开偏好设置"));
    // The "done" record stays on disk during these frames, so a page that started the server on
    // each reading would start it again.
    for (int i = 0; i < 60; ++i) frame();
    for (int i = 0; i < 100 && !fs::exists(server_starts()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Leaves time for a second start to write its line, which the comparison below would then
    // show.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(testing::lines_of_file(server_starts()), std::vector<std::string>{"started"});

    AboutPageState other;
    // Puts the page straight into the waiting state without a service; the request time is set
    // before the record is written, so the record counts as fresh.
    other.upgrade = UpgradeView{UpgradeView::Kind::Requested, {}};
    other.request_at = platform::unix_now_secs();
    write_status("uptodate", "已是最新", platform::unix_now_secs());
    // From here frames draw `other`, captured by reference, so none may be drawn once this test's
    // body has ended.
    draw_ = [&] { about_page(other); };
    ASSERT_TRUE(until([&] { return other.upgrade.kind == UpgradeView::Kind::Reported; }));
    EXPECT_EQ(other.upgrade.status.phase, "uptodate");
    // The fixture's destructor waits only for the check of `state_`, so this one is waited for
    // here, for 1 s at most.
    for (int i = 0; i < 100 && other.check.use_count() > 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Started by the next test as "this program --tab about" (with only this case chosen by
// GTEST_FILTER): it writes down the command line it was started with.
TEST(RelaunchProbe, WritesItsCommandLine) {
    const char* record = std::getenv("ZELM_RELAUNCH_RECORD");
    // In an ordinary run the variable is not set and the case is skipped.
    if (record == nullptr) GTEST_SKIP() << "only as the relaunched program";
    // The arguments as the program received them, each ended by a NUL.
    std::string line;
    for (const auto& arg : ::testing::internal::GetArgvs()) line += arg + '\0';
    ASSERT_TRUE(platform::replace_file(record, line));
}

TEST(Relaunch, StartsThisProgramOnItsAboutPageThenEnds) {
    testing::ScratchFolder scratch("prefs-relaunch");
    const fs::path record = scratch.path() / "cmdline";
    scratch.env().set("ZELM_RELAUNCH_RECORD", record.string());
    // The started program inherits this and runs the probe alone; without it, it would run this
    // test too and start yet another copy. GoogleTest reads the variable at startup, so the
    // selection of the current run does not change.
    scratch.env().set("GTEST_FILTER", "RelaunchProbe.*");
    int ended = 0;
    // The callback takes the place of ending the program, so the test survives and can count that
    // it is called exactly once.
    relaunch_on_about([&] { ++ended; });
    EXPECT_EQ(ended, 1);
    for (int i = 0; i < 1000 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string line = platform::read_file(record).value_or("");
    // The length is given because a string built from the literal alone would stop at the first
    // NUL: "--tab" and "about" with a NUL each make 6 + 6 = 12 characters.
    EXPECT_TRUE(line.ends_with(std::string("--tab\0about\0", 12))) << line;
}

}  // namespace
}  // namespace zelm
