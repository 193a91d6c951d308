// The 同步与备份 page against zelm-devserver's sync service on loopback and a real store and
// config.json: login (wrong password, another account), registration, a sync run (also
// with a store that does not open), logout, the automatic sync and its interval, the
// backups through the dialogs answered from a file, the relative time of the last sync, and
// a slow server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "config/manager.h"
#include "data_page_fixture.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "sync/state.h"
#include "tabs/sync/sync_page.h"

namespace zelm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::DataPageFixture;
using ui::ProbeItem;
using ui::ProbeKind;

std::int64_t fixed_now = 0;
std::uint64_t fixed_clock() { return static_cast<std::uint64_t>(fixed_now); }

TEST(LastSyncTime, WholeUnitsAtTheirBoundsAndTheFutureAsNow) {
    fixed_now = 1'700'000'000;
    platform::set_unix_now_secs_source_for_tests(fixed_clock);
    const struct {
        std::optional<std::int64_t> ago;
        const char* text;
    } cases[] = {
        {std::nullopt, "（从未）"}, {0, "0 秒前"},        {59, "59 秒前"},     {60, "1 分钟前"},
        {3599, "59 分钟前"},       {3600, "1 小时前"},    {86399, "23 小时前"}, {86400, "1 天前"},
        {86400 * 400, "400 天前"}, {-5, "0 秒前"},       {-100000, "0 秒前"},
    };
    for (const auto& c : cases) {
        const auto at = c.ago ? std::optional<std::int64_t>(fixed_now - *c.ago) : std::nullopt;
        EXPECT_EQ(format_last_sync_time(at), c.text) << (c.ago ? std::to_string(*c.ago) : "none");
    }
    platform::set_unix_now_secs_source_for_tests(nullptr);
}

class SyncPage : public testing::DataPageTest {
protected:
    SyncPage() : DataPageTest("prefs-sync", testing::Headless::Options{880, 1400}) { config::reset_for_tests(); }
    ~SyncPage() override {
        wait_for_tasks();
        config::reset_for_tests();
    }

    // config.json as given, the store with a few learned words, the server, the page.
    void open_page(std::optional<std::string> config = R"({"auto_sync": false, "sync_interval_minutes": 30})") {
        if (config) {
            ASSERT_TRUE(platform::replace_file(f_.data_folder() / "config.json", *config));
        }
        ::testing::internal::CaptureStderr();
        (void)config::init(f_.data_folder());
        ::testing::internal::GetCapturedStderr();
        f_.make_store();
        f_.serve_demo();
        state_ = sync_page_state_new();
        frame();
    }
    bool enabled(std::string_view button) const {
        const auto item = find(ProbeKind::Button, button);
        return item && !item->disabled;
    }
    std::vector<std::string> card_titles() const {
        std::vector<std::string> out;
        for (const auto& item : f_.ui.all(ProbeKind::Text)) {
            if (item.x == 0) out.push_back(item.text);
        }
        return out;
    }
    // Until the task has ended with a message.
    bool finished() {
        return until([&] { return !statuses().empty() && !f_.ui.find(ProbeKind::Spinner, ""); });
    }
    void wait_for_tasks() {
        for (int i = 0; i < 4000 && state_.shared && state_.shared.use_count() > 1; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    SyncState stored() const { return load_sync_state(f_.data_folder()); }
    std::string config_text() const { return platform::read_file(f_.data_folder() / "config.json").value_or(""); }
    json config() const { return json::parse(config_text()); }

    SyncPageState state_;
    void draw() override { sync_page(state_); }
};

TEST_F(SyncPage, LoginFormWrongPasswordThenLoginAndAnotherAccount) {
    f_.sync_service().create_account("amy@example.com", "right");
    f_.sync_service().create_account("bob@example.com", "bobpass");
    open_page();
    EXPECT_EQ(card_titles(), (std::vector<std::string>{"登录 / 注册", "备份", "服务器"}));
    EXPECT_TRUE(shows(ProbeKind::Text, "登录后，词频学习数据会在多台电脑间同步"));
    ASSERT_TRUE(find(ProbeKind::Input, "同步服务器"));
    EXPECT_EQ(find(ProbeKind::Input, "同步服务器")->value, f_.server().base_url() + "/api");
    EXPECT_FALSE(shows(ProbeKind::Text, "改地址需重新登录后才生效"));
    EXPECT_EQ(state_.server_url, f_.server().base_url() + "/api");
    EXPECT_FALSE(enabled("登录"));
    EXPECT_FALSE(enabled("注册新账户"));
    // A blank and one character are enough; no format check.
    state_.email = " ";
    state_.password = "x";
    frame();
    EXPECT_TRUE(enabled("登录"));
    EXPECT_TRUE(enabled("注册新账户"));
    state_.password.clear();
    frame();
    EXPECT_FALSE(enabled("登录"));

    // The e-mail typed into its field.
    state_.email.clear();
    frame();
    ASSERT_TRUE(find(ProbeKind::Input, "邮箱"));
    f_.ui.click(*find(ProbeKind::Input, "邮箱"), draw_);
    f_.ui.type("amy@example.com", draw_);
    EXPECT_EQ(state_.email, "amy@example.com");
    state_.password = "wrong";
    frame();
    click(ProbeKind::Button, "登录");
    // From the frame after the click on, the buttons wait.
    frame();
    EXPECT_FALSE(enabled("登录"));
    ASSERT_TRUE(finished());
    ASSERT_EQ(statuses().size(), 1u);
    EXPECT_TRUE(statuses()[0].starts_with("⚠ 登录失败：")) << statuses()[0];
    EXPECT_EQ(state_.password, "wrong");
    EXPECT_TRUE(stored().access_token.empty());

    state_.password = "right";
    click(ProbeKind::Button, "登录");
    ASSERT_TRUE(until([&] { return statuses() == std::vector<std::string>{"✔ 登录成功"}; }));
    EXPECT_EQ(card_titles(), (std::vector<std::string>{"账户", "同步", "备份", "服务器"}));
    EXPECT_TRUE(shows(ProbeKind::Text, "amy@example.com"));
    EXPECT_TRUE(shows(ProbeKind::Text, "上次同步：（从未）"));
    EXPECT_TRUE(shows(ProbeKind::Text, "改地址需重新登录后才生效"));
    EXPECT_FALSE(stored().access_token.empty());
    EXPECT_EQ(stored().server_url, f_.server().base_url() + "/api");
    // The password is written nowhere.
    EXPECT_EQ(platform::read_file(f_.data_folder() / "sync_state.json").value_or("").find("right"), std::string::npos);

    // A sync run stores a cursor; a login as someone else starts from none.
    click(ProbeKind::Button, "立即同步");
    ASSERT_TRUE(until([&] { return !statuses().empty() && statuses()[0].starts_with("✔ 同步完成：推送 "); }));
    EXPECT_GT(stored().last_sync_at, 0);
    EXPECT_TRUE(find(ProbeKind::Text, "上次同步：0 秒前") || find(ProbeKind::Text, "上次同步：1 秒前"));
    click(ProbeKind::Button, "退出登录");
    frame();
    EXPECT_EQ(statuses(), std::vector<std::string>{"✔ 已退出"});
    EXPECT_EQ(card_titles(), (std::vector<std::string>{"登录 / 注册", "备份", "服务器"}));
    EXPECT_EQ(find(ProbeKind::Input, "邮箱")->value, "amy@example.com");
    EXPECT_EQ(state_.password, "right");
    EXPECT_FALSE(shows(ProbeKind::Text, "改地址需重新登录后才生效"));
    EXPECT_TRUE(stored().access_token.empty());
    EXPECT_EQ(stored().email, "amy@example.com");

    state_.email = "bob@example.com";
    state_.password = "bobpass";
    click(ProbeKind::Button, "登录");
    ASSERT_TRUE(until([&] { return statuses() == std::vector<std::string>{"✔ 登录成功"}; }));
    EXPECT_TRUE(shows(ProbeKind::Text, "bob@example.com"));
    EXPECT_TRUE(shows(ProbeKind::Text, "上次同步：（从未）"));
}

TEST_F(SyncPage, RegisterThenASyncRunWhoseStoreDoesNotOpen) {
    open_page();
    state_.email = "new@example.com";
    state_.password = "secret";
    click(ProbeKind::Button, "注册新账户");
    ASSERT_TRUE(until([&] { return statuses() == std::vector<std::string>{"✔ 注册并登录成功"}; }));
    EXPECT_TRUE(shows(ProbeKind::Text, "new@example.com"));

    // The store is gone and a file stands in its place.
    fs::remove_all(f_.store_folder());
    ASSERT_TRUE(platform::replace_file(f_.store_folder(), "not a store"));
    click(ProbeKind::Button, "立即同步");
    frame();
    // The run fails as soon as it tries the store, so on a busy machine it may have ended
    // before this frame was drawn; as long as the frame shows no outcome, the button waits
    // and the spinner turns.
    if (statuses().empty()) {
        EXPECT_FALSE(enabled("立即同步"));
        EXPECT_TRUE(f_.ui.find(ProbeKind::Spinner, ""));
    }
    ASSERT_TRUE(finished());
    ASSERT_EQ(statuses().size(), 1u);
    EXPECT_TRUE(statuses()[0].starts_with("⚠ 同步失败：")) << statuses()[0];
    EXPECT_TRUE(shows(ProbeKind::Text, "上次同步：（从未）"));
    EXPECT_TRUE(enabled("立即同步"));
}

TEST_F(SyncPage, ARefusedRefreshTurnsThePageToTheLoginForm) {
    f_.sync_service().create_account("amy@example.com", "right");
    open_page();
    state_.email = "amy@example.com";
    state_.password = "right";
    click(ProbeKind::Button, "登录");
    ASSERT_TRUE(until([&] { return statuses() == std::vector<std::string>{"✔ 登录成功"}; }));
    f_.sync_service().expire_access_tokens();
    f_.sync_service().revoke_refresh_tokens();
    click(ProbeKind::Button, "立即同步");
    ASSERT_TRUE(until([&] { return shows(ProbeKind::Text, "登录 / 注册"); }));
    EXPECT_EQ(statuses(), std::vector<std::string>{"⚠ 同步失败：登录已过期，请重新登录"});
}

TEST_F(SyncPage, AutomaticSyncAndItsInterval) {
    f_.sync_service().create_account("amy@example.com", "right");
    open_page(R"({"auto_sync": false, "sync_interval_minutes": 10})");
    state_.email = "amy@example.com";
    state_.password = "right";
    click(ProbeKind::Button, "登录");
    ASSERT_TRUE(until([&] { return statuses() == std::vector<std::string>{"✔ 登录成功"}; }));
    // An interval of no entry shows as 30 minutes and stays stored.
    ASSERT_TRUE(find(ProbeKind::Combo, "同步间隔"));
    auto combo = *find(ProbeKind::Combo, "同步间隔");
    EXPECT_EQ(combo.value, "30 分钟");
    EXPECT_TRUE(combo.disabled);
    f_.ui.click(combo, draw_);
    frame();
    EXPECT_FALSE(shows(ProbeKind::Option, "1 小时")) << "a greyed combo does not open";
    // The switch on: the combo takes input in the same frame, config.json has the value.
    click(ProbeKind::Switch, "自动同步");
    EXPECT_FALSE(find(ProbeKind::Combo, "同步间隔")->disabled);
    EXPECT_EQ(config()["auto_sync"], true);
    EXPECT_EQ(config()["sync_interval_minutes"], 10);
    click(ProbeKind::Combo, "同步间隔");
    frame();
    click(ProbeKind::Option, "1 小时");
    frame();
    EXPECT_EQ(find(ProbeKind::Combo, "同步间隔")->value, "1 小时");
    EXPECT_EQ(config()["sync_interval_minutes"], 60);
    click(ProbeKind::Switch, "自动同步");
    EXPECT_EQ(config()["auto_sync"], false);
    EXPECT_TRUE(find(ProbeKind::Combo, "同步间隔")->disabled);
}

TEST_F(SyncPage, BackupsThroughTheDialogs) {
    open_page();
    {
        auto store = f_.open_store();
        ASSERT_TRUE(platform::replace_file(f_.scratch().path() / "in.json",
                                           R"([{"code":"nihao","word":"你好","count":7}])"));
    }
    const fs::path out = f_.scratch().path() / "out.json";
    // Answers, one line per dialog: cancelled, cancelled, the import's file, the export's file.
    ASSERT_TRUE(platform::replace_file(f_.scratch().path() / "answers",
                                       "\n\n" + (f_.scratch().path() / "in.json").string() + "\n" + out.string() + "\n"));
    f_.scratch().env().set("ZELM_FILE_DIALOG_ANSWERS", (f_.scratch().path() / "answers").string());
    click(ProbeKind::Button, "导出…");
    frame();
    EXPECT_EQ(statuses(), std::vector<std::string>{"⚠ 已取消"});
    click(ProbeKind::Button, "从 JSON 导入…");
    frame();
    EXPECT_EQ(statuses(), std::vector<std::string>{"⚠ 已取消"});
    EXPECT_FALSE(fs::exists(out));
    click(ProbeKind::Button, "从 JSON 导入…");
    frame();
    EXPECT_EQ(statuses(), std::vector<std::string>{"✔ 已导入 1 条（跳过不高于本地值的条目）。IME 重启后生效"});
    click(ProbeKind::Button, "导出…");
    frame();
    EXPECT_EQ(statuses(), std::vector<std::string>{"✔ 已导出 1 条到 " + out.string()});
    const auto exported = json::parse(platform::read_file(out).value_or("null"));
    EXPECT_EQ(exported, json::parse(R"([{"code":"nihao","word":"你好","count":7}])"));
}

TEST_F(SyncPage, ASlowServerStallsNoFrame) {
    f_.sync_service().create_account("amy@example.com", "right");
    open_page();
    f_.server().add_fault({.path = "/api/auth/login", .delay_ms = 1500});
    state_.email = "amy@example.com";
    state_.password = "right";
    click(ProbeKind::Button, "登录");
    for (int i = 0; i < 5; ++i) {
        frame();
        EXPECT_TRUE(f_.ui.find(ProbeKind::Spinner, ""));
        EXPECT_FALSE(enabled("登录"));
    }
    ASSERT_TRUE(until([&] { return statuses() == std::vector<std::string>{"✔ 登录成功"}; }));
}

}  // namespace
}  // namespace zelm
