// The sync and usage subcommands of zelm-query, run as real child processes against the
// sync service of zelm-devserver started in the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dev_server.h"
#include "dict/storage.h"
#include "platform/files.h"
#include "platform/process.h"
#include "scratch_folder.h"
#include "support/query_process.h"
#include "sync/state.h"
#include "sync_routes.h"
#include "sync_service.h"

namespace zelm::testing {
namespace {

namespace fs = std::filesystem;

// Runs each sync and usage subcommand as its own child process and checks its printed text and
// exit code, then the state file or the service's records. Every test gets a private folder under
// the temp directory, and APPDATA and LOCALAPPDATA point there, so the children find that data and
// not the user's. What one command leaves for the next lives in that folder or in service_, which
// the test shares with server_ in its own process. SetUp must have created the store and started
// the server before query() or base_url() is of use.
class SyncCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps test processes running at the same time apart, and the test name
        // keeps tests of one process apart.
        root_ = fs::temp_directory_path() / ("zelm-query-sync-" + std::to_string(platform::current_process_id()) + "-" +
                                             info->name());
        // Process ids are reused, so a folder left by an earlier run may bear the same name; its
        // old records would change the lists compared below.
        fs::remove_all(root_);
        fs::create_directories(root_ / "Zelm");
        env_.set("APPDATA", ScratchFolder::utf8(root_));
        env_.set("LOCALAPPDATA", ScratchFolder::utf8(root_ / "local"));
        ASSERT_TRUE(open_storage(store_dir()));  // a fresh store, closed again

        devserver::mount_sync_service(server_, service_, "/api");
        ASSERT_TRUE(server_.start());
    }
    void TearDown() override {
        server_.stop();
        // A store opened here keeps its shared lock with the process; Windows keeps a
        // folder that holds an open file.
        release_store_shared_locks_within(root_);
        (void)platform::remove_all(root_);
    }

    // The store lies beside data(), not inside it, which is why query() has to name it with
    // --store.
    fs::path store_dir() const { return root_ / "zelm.lmdb"; }
    fs::path data() const { return root_ / "Zelm"; }

    // Writes the tokens straight into the state file, without sync-login and without a request to
    // server_. Loading the state first keeps its other fields, such as server_url, as they were. A
    // failed ASSERT ends this helper only, not the test that called it.
    void sign_in() {
        auto t = service_.create_account("a@example.com", "pw");
        SyncState s = load_sync_state(data());
        s.device_id = "dev-q";
        s.user_id = t.user_id;
        s.access_token = t.access_token;
        s.refresh_token = t.refresh_token;
        ASSERT_TRUE(save_sync_state(s, data()));
    }

    // The store option goes in front of the subcommand name: {"usage-list"} becomes --store DIR
    // usage-list.
    QueryOutput query(std::vector<std::string> args) {
        args.insert(args.begin(), {"--store", store_dir().string()});
        return run_query(args);
    }

    fs::path root_;
    EnvOverride env_;
    // Declared before server_ and so destroyed after it, since the server's routes work on this
    // object.
    devserver::SyncService service_;
    devserver::DevServer server_;
};

TEST_F(SyncCommandsTest, UsageRecordsAndDeletionsAreSetListedAndSynced) {
    // A bad key gets its own error line and leaves the exit code at 0. The key a:b:c is valid, as
    // further colons belong to the word.
    auto set = query({"usage-set", "--count", "3", "--last-used", "100", "wq:你", "a:b:c", "nocolon"});
    EXPECT_EQ(set.code, 0);
    EXPECT_EQ(set.out, "wq:你\tok\na:b:c\tok\nnocolon\terror: 不是用法键（编码:词）\n");
    EXPECT_EQ(query({"usage-set", "--count", "9", "--last-used", "200", "wo:我"}).out, "wo:我\tok\n");
    // wo:我 was set last but is listed in the middle: the order is that of the keys, not of the
    // writes.
    EXPECT_EQ(query({"usage-list"}).out, "a:b:c\t3\t100\nwo:我\t9\t200\nwq:你\t3\t100\n");

    EXPECT_EQ(query({"usage-delete", "wq:你"}).out, "wq:你\tok\n");
    EXPECT_EQ(query({"usage-list"}).out, "a:b:c\t3\t100\nwo:我\t9\t200\n");
    auto tombstones = query({"tombstone-list"});
    ASSERT_EQ(tombstones.code, 0);
    // The middle field is the time of the deletion, which the test cannot know, so only the two
    // ends of the line are compared.
    ASSERT_TRUE(tombstones.out.starts_with("wq:你\t")) << tombstones.out;
    EXPECT_TRUE(tombstones.out.ends_with("\tunsent\n")) << tombstones.out;
    // A use older than the deletion cannot bring the word back.
    EXPECT_TRUE(query({"usage-set", "--count", "1", "--last-used", "50", "wq:你"}).out.starts_with("wq:你\terror: "));

    sign_in();
    auto run = query({"sync-run", "--server", server_.base_url() + "/api", "--timeout", "5"});
    EXPECT_EQ(run.code, 0);
    // Two live records (a:b:c and wo:我) and one deletion (wq:你) go up; a new account has nothing
    // to send back, hence both zeros.
    EXPECT_EQ(run.out, "推送 2 条，合并 0 条，推送删除 1 条，照别的端删除 0 条\n");
    EXPECT_TRUE(query({"tombstone-list"}).out.ends_with("\tsent\n"));
    // The service keeps the deletion as a record too: 2 live + 1 deleted = 3.
    EXPECT_EQ(service_.records(load_sync_state(data()).user_id).size(), 3u);
}

TEST_F(SyncCommandsTest, SyncStateShowsEveryFieldAndHidesTheTokens) {
    sign_in();
    auto shown = query({"sync-state"});
    EXPECT_EQ(shown.code, 0);
    const SyncState s = load_sync_state(data());
    EXPECT_EQ(shown.out, "deviceId\tdev-q\nuserId\t" + s.user_id +
                             "\nemail\t\naccessToken\tset\nrefreshToken\tset\nlastSyncAt\t0\nlastSyncKey\t\n"
                             "autoSyncEnabled\tfalse\nserverUrl\t" + s.server_url + "\n");
    EXPECT_EQ(shown.out.find(s.access_token), std::string::npos);
}

TEST_F(SyncCommandsTest, SyncRunFailuresPrintTheErrorAndExitWithOne) {
    auto signed_out = query({"sync-run", "--server", server_.base_url() + "/api"});
    EXPECT_EQ(signed_out.code, 1);
    EXPECT_EQ(signed_out.out, "error: 未登录\n");

    sign_in();
    auto refused = query({"sync-run", "--server", "http://example.com/api"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.out.starts_with("error: ")) << refused.out;
    // The log is still empty after two runs, so neither the signed-out run nor the refused address
    // led to a request here; sign_in() calls the service directly and leaves no entry either.
    EXPECT_TRUE(server_.requests().empty());

    // The answer is held back for 3 s against a timeout of 1 s, so the run has to give up first.
    server_.add_fault({.path = "/api/sync/pull", .delay_ms = 3000});
    auto slow = query({"sync-run", "--server", server_.base_url() + "/api", "--timeout", "1"});
    EXPECT_EQ(slow.code, 1);
    EXPECT_TRUE(slow.out.starts_with("error: 1 秒内没有收到数据")) << slow.out;
    // A timeout of 0 is bad usage, code 2, unlike a run that fails, code 1.
    EXPECT_EQ(query({"sync-run", "--timeout", "0"}).code, 2);
}

TEST_F(SyncCommandsTest, SignInRegisterAndSignOut) {
    const fs::path password = root_ / "password.txt";
    {
        // Binary mode keeps the \r\n on every system. The space and the non-ASCII text in the
        // password show later that only the line end is cut off.
        std::ofstream(password, std::ios::binary) << "pw 密码\r\nsecond line\n";
    }
    // The trailing slash is deliberate: the saved server_url and the addresses in the error texts
    // must come out without a doubled or trailing one.
    const std::string api = server_.base_url() + "/api/";
    // The same address twice in one run: the first creates the account, the second meets it and
    // gets 409, while the exit code stays 0.
    auto registered = run_query({"sync-register", "--server", api, "--password-file", password.string(), "b@example.com",
                                 "b@example.com"});
    EXPECT_EQ(registered.code, 0);
    const SyncState after_register = load_sync_state(data());
    EXPECT_EQ(registered.out, "b@example.com\tok\t" + after_register.user_id +
                                  "\nb@example.com\terror\tHTTP 状态 409（POST " + server_.base_url() +
                                  "/api/auth/register）\n");
    EXPECT_EQ(after_register.server_url, server_.base_url() + "/api");
    EXPECT_EQ(after_register.email, "b@example.com");

    auto logged_in = run_query({"sync-login", "--server", api, "--password-file", password.string(), "b@example.com",
                                "nobody@example.com"});
    EXPECT_EQ(logged_in.out, "b@example.com\tok\t" + after_register.user_id +
                                 "\nnobody@example.com\terror\tHTTP 状态 401（POST " + server_.base_url() +
                                 "/api/auth/login）\n");
    // Only the first line of the file is the password, and it reached the service.
    const auto log = server_.requests();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().body.find(R"("password":"pw 密码")"), std::string::npos) << log.back().body;
    EXPECT_EQ(service_.account_of("Bearer " + load_sync_state(data()).access_token), after_register.user_id);

    EXPECT_EQ(run_query({"sync-logout"}).out, "ok\n");
    // Signing out clears the token and the user id but keeps the e-mail and the device id.
    const SyncState out = load_sync_state(data());
    EXPECT_EQ(out.access_token, "");
    EXPECT_EQ(out.user_id, "");
    EXPECT_EQ(out.email, "b@example.com");
    EXPECT_EQ(out.device_id, after_register.device_id);

    // Leaving out the password file and naming one that does not exist both end with code 2,
    // whereas a refused account only gets an error line.
    EXPECT_EQ(run_query({"sync-login", "--server", api, "b@example.com"}).code, 2);
    EXPECT_EQ(run_query({"sync-login", "--server", api, "--password-file", (root_ / "none").string(), "b@example.com"}).code, 2);
}

}  // namespace
}  // namespace zelm::testing
