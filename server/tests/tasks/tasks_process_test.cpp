// The timed threads in a running zelm-server (a child process logging to server.log), on
// short timings given through ZELM_TASK_TIMING: the log's rotation and return, and the
// auto-sync and update-check threads against zelm-devserver in the test process.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "dev_server.h"
#include "support/server_fixture.h"
#include "sync/state.h"
#include "sync_routes.h"
#include "sync_service.h"
#include "update_routes.h"

namespace zelm {
namespace {

using namespace zelm::testing;
using namespace std::chrono_literals;

std::uint64_t size_of(const fs::path& file) {
    std::error_code ec;
    auto n = fs::file_size(file, ec);
    return ec ? 0 : n;
}

// Waits until `file` has kept its size for a while: the start-up's log lines are written.
void wait_until_quiet(const fs::path& file) {
    std::uint64_t last = size_of(file);
    int still = 0;
    ASSERT_TRUE(eventually(
        [&] {
            const std::uint64_t now = size_of(file);
            still = now == last && now > 0 ? still + 1 : 0;
            last = now;
            return still >= 100;  // a second without a change
        },
        30s));
}

// A config.json change that the configuration watch notices and logs.
void touch_config(const fs::path& data, int n) {
    std::ofstream(data / "config.json", std::ios::binary | std::ios::trunc)
        << R"({"preheat_enabled": false, "candidate_count": )" << n << "}";
    (void)platform::set_modification_time_ns(data / "config.json", 1'600'000'000'000'000'000 + n * 1'000'000'000LL);
}

constexpr std::string_view RELOAD_LINE = "[zelm-server] 配置变更已重载";

TEST(LogMaintenance, RotatesPastOneMebibyteAndReopens) {
    ServerFolders folders("logrot");
    folders.scratch().env().set("ZELM_TASK_TIMING", "log_maintenance=50/50,config_watch=50/50");
    touch_config(folders.data(), 1);
    ServerProcess server;
    ASSERT_TRUE(server.start_and_connect());
    const fs::path log = folders.log();
    const fs::path rotated = folders.data() / "server.log.1";
    wait_until_quiet(log);

    // Exactly the limit stays.
    fs::resize_file(log, 1048576);
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(fs::exists(rotated));
    EXPECT_EQ(size_of(log), 1048576u);

    // One byte more is moved aside, and the server writes to a fresh file.
    std::ofstream(log, std::ios::binary | std::ios::app) << "x";
    ASSERT_TRUE(eventually([&] { return fs::exists(rotated) && fs::exists(log); }, 10s));
    EXPECT_EQ(size_of(rotated), 1048577u);
    touch_config(folders.data(), 2);
    ASSERT_TRUE(eventually([&] { return count_lines_with(read_text(log), RELOAD_LINE) == 1; }, 10s))
        << read_text(log);
    EXPECT_EQ(count_lines_with(read_text(rotated), RELOAD_LINE), 0u);
}

TEST(LogMaintenance, ADeletedLogComesBack) {
    ServerFolders folders("logdel");
    folders.scratch().env().set("ZELM_TASK_TIMING", "log_maintenance=50/50,config_watch=50/50");
    touch_config(folders.data(), 1);
    ServerProcess server;
    ASSERT_TRUE(server.start_and_connect());
    const fs::path log = folders.log();
    ASSERT_TRUE(eventually([&] { return fs::exists(log); }));

    fs::remove(log);
    ASSERT_TRUE(eventually([&] { return fs::exists(log); }, 5s)) << "server.log never came back";
    touch_config(folders.data(), 2);
    ASSERT_TRUE(eventually([&] { return count_lines_with(read_text(log), RELOAD_LINE) == 1; }, 10s))
        << read_text(log);
}

TEST(LogMaintenance, NotStartedWhenStandardErrorLeadsSomewhere) {
    ServerFolders folders("logcon");
    folders.scratch().env().set("ZELM_TASK_TIMING", "log_maintenance=20/20");
    const fs::path console = folders.scratch().path() / "console.txt";
    ServerProcess server;
    ASSERT_TRUE(server.start_and_connect(console));
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(fs::exists(folders.log())) << "the log thread opened server.log beside a console";
    EXPECT_NE(read_text(console).find("[zelm-server] 启动"), std::string::npos);
}

TEST(TimedThreads, SyncAndUpdateCheckLogTheirOutcome) {
    devserver::SyncService service;
    devserver::DevServer sync_server;
    devserver::mount_sync_service(sync_server, service, "/api");
    ASSERT_TRUE(sync_server.start());
    devserver::DevServer update_server;
    devserver::mount_update_server(update_server, std::nullopt);
    ASSERT_TRUE(update_server.start());

    ServerFolders folders("timed");
    folders.scratch().env().set("ZELM_UPDATE_BASE_URL", update_server.base_url());
    folders.scratch().env().set("ZELM_TASK_TIMING", "auto_sync=100/100,update_check=100/60000");
    auto tokens = service.create_account("a@example.com", "pw");
    SyncState s;
    s.device_id = "dev-A";
    s.user_id = tokens.user_id;
    s.email = "a@example.com";
    s.access_token = tokens.access_token;
    s.refresh_token = tokens.refresh_token;
    s.server_url = sync_server.base_url() + "/api";
    ASSERT_TRUE(save_sync_state(s, folders.data()));
    std::ofstream(folders.data() / "config.json") << R"({"auto_sync": false})";

    ServerProcess server;
    ASSERT_TRUE(server.start_and_connect());
    const fs::path log = folders.log();
    ASSERT_TRUE(eventually([&] { return count_lines_with(read_text(log), "[zelm-server] 发现新版本") == 1; }, 20s))
        << read_text(log);
    EXPECT_EQ(count_lines_with(read_text(log), "[zelm-server] 发现新版本 1.0.10（当前 1.0.9）"), 1u);

    // Off: the thread wakes every period and sends nothing.
    std::this_thread::sleep_for(800ms);
    EXPECT_TRUE(sync_server.requests().empty());
    EXPECT_EQ(count_lines_with(read_text(log), "自动同步"), 0u);

    // Switched on (the configuration watch reloads the file), the next cycles sync.
    std::ofstream(folders.data() / "config.json", std::ios::trunc) << R"({"auto_sync": true})";
    (void)platform::set_modification_time_ns(folders.data() / "config.json", 1'700'000'000'000'000'000);
    ASSERT_TRUE(eventually([&] { return count_lines_with(read_text(log), "[zelm-server] 自动同步完成：推送 ") >= 2; },
                           30s))
        << read_text(log);
    EXPECT_FALSE(sync_server.requests().empty());
    server.kill();
}

}  // namespace
}  // namespace zelm
