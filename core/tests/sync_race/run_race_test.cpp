// Another writer of sync_state.json (the other program, or a sign-in) landing while a sync
// run waits on the service: the run keeps what that writer saved.
#include <gtest/gtest.h>

#include <thread>

#include "sync/tokens.h"
#include "sync_server.h"

namespace zelm::testing {
namespace {

class RunRaceTest : public SyncServerTest {
protected:
    // Runs `meanwhile` on another thread as soon as the service has seen a request to
    // `path` (which a delay fault holds open), while the sync run goes on here.
    Result<SyncReport> run_with(const std::string& path, const std::function<void()>& meanwhile) {
        std::thread other([&] {
            for (int i = 0; i < 5000 && requests_to(path).empty(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            meanwhile();
        });
        auto r = run();
        other.join();
        return r;
    }
};

TEST_F(RunRaceTest, ASignOutDuringTheRenewalIsNotUndone) {
        service_.expire_access_tokens();
    server_.add_fault({.path = "/api/auth/refresh", .delay_ms = 2000});
    auto r = run_with("/api/auth/refresh", [&] {
        auto lock = sync_state_lock();
        SyncState s = load_sync_state(folder_.data());
        s.user_id.clear();
        s.access_token.clear();
        s.refresh_token.clear();
        ASSERT_TRUE(save_sync_state(s, folder_.data()));
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "未登录");
    SyncState after = load_sync_state(folder_.data());
    EXPECT_TRUE(after.access_token.empty());
    EXPECT_TRUE(after.refresh_token.empty());
    EXPECT_TRUE(requests_to("/api/sync/push").empty());
}

TEST_F(RunRaceTest, TwoRunsRenewingAtOnceKeepTheUserSignedInWithTheNewPair) {
    put_usage(store(), "wq", "你", 3, 50);
    service_.expire_access_tokens();
    // The service renews this run's token at once, but its answer comes slowly: meanwhile
    // the other run is refused the token this one has used up.
    server_.add_fault({.path = "/api/auth/refresh", .trickle_ms = 1500});
    Result<SyncReport> other_run = fail("not run");
    // The other run has a store of its own, in a folder of its own.
    const auto other_folder = fresh_test_folder("zelm-other-run");
    {
        auto other_store = open_storage(other_folder / "zelm.lmdb");
        ASSERT_TRUE(other_store) << other_store.error();
        auto r = run_with("/api/auth/refresh",
                          [&] { other_run = run_sync(folder_.data(), *other_store, options_); });
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->pushed, 1u);
    }
    remove_test_folder(other_folder);
    ASSERT_FALSE(other_run);
    EXPECT_EQ(other_run.error(), "登录已过期，请重新登录");

    // The account is still signed in, with the pair the service issued last.
    SyncState after = load_sync_state(folder_.data());
    EXPECT_EQ(after.user_id, tokens_.user_id);
    EXPECT_FALSE(after.access_token.empty());
    EXPECT_FALSE(after.refresh_token.empty());
    EXPECT_NE(after.refresh_token, tokens_.refresh_token);
    auto next = run();
    ASSERT_TRUE(next) << next.error();
    auto renewed = service_.auth_refresh({{"refresh_token", load_sync_state(folder_.data()).refresh_token}});
    EXPECT_EQ(renewed.status, 200) << "the saved refresh token is the one in force";
}

TEST_F(RunRaceTest, TokensRenewedByTheOtherProgramAreAdoptedWithoutARequest) {
        put_usage(store(), "wq", "你", 3, 50);
    service_.expire_access_tokens();
    server_.add_fault({.path = "/api/sync/pull", .delay_ms = 2000});
    SyncState renewed_by_other;
    auto r = run_with("/api/sync/pull", [&] {
        // The other program renews with the same refresh token first and saves its pair.
        auto reply = service_.auth_refresh({{"refresh_token", tokens_.refresh_token}});
        ASSERT_EQ(reply.status, 200);
        auto lock = sync_state_lock();
        renewed_by_other = load_sync_state(folder_.data());
        renewed_by_other.access_token = reply.body["access_token"];
        renewed_by_other.refresh_token = reply.body["refresh_token"];
        renewed_by_other.auto_sync_enabled = true;
        ASSERT_TRUE(save_sync_state(renewed_by_other, folder_.data()));
    });
    ASSERT_TRUE(r) << r.error();
    // This run's refresh was refused (the token was used up), so it took the file's pair.
    EXPECT_EQ(request_paths(), (std::vector<std::string>{"/api/sync/pull", "/api/auth/refresh", "/api/sync/pull",
                                                         "/api/sync/push"}));
    SyncState after = load_sync_state(folder_.data());
    EXPECT_EQ(after.access_token, renewed_by_other.access_token);
    EXPECT_EQ(after.refresh_token, renewed_by_other.refresh_token);
    EXPECT_TRUE(after.auto_sync_enabled);
    EXPECT_GT(after.last_sync_at, 0);
}

TEST_F(RunRaceTest, ACursorIsNotSavedOntoAnotherAccount) {
        put_usage(store(), "wq", "你", 3, 50);
    server_.add_fault({.path = "/api/sync/push", .delay_ms = 2000});
    auto other = service_.create_account("b@example.com", "pw");
    auto r = run_with("/api/sync/push", [&] {
        auto lock = sync_state_lock();
        SyncState s = load_sync_state(folder_.data());
        s.user_id = other.user_id;
        s.email = "b@example.com";
        s.access_token = other.access_token;
        s.refresh_token = other.refresh_token;
        s.last_sync_at = 0;
        ASSERT_TRUE(save_sync_state(s, folder_.data()));
    });
    ASSERT_TRUE(r) << r.error();
    SyncState after = load_sync_state(folder_.data());
    EXPECT_EQ(after.user_id, other.user_id);
    EXPECT_EQ(after.access_token, other.access_token);
    EXPECT_EQ(after.last_sync_at, 0);
}

TEST_F(RunRaceTest, TheCursorIsSavedOntoTheFileAsItIsAtTheEnd) {
        put_usage(store(), "wq", "你", 3, 50);
    server_.add_fault({.path = "/api/sync/push", .delay_ms = 2000});
    auto r = run_with("/api/sync/push", [&] {
        auto lock = sync_state_lock();
        SyncState s = load_sync_state(folder_.data());
        s.auto_sync_enabled = true;
        s.email = "changed@example.com";
        ASSERT_TRUE(save_sync_state(s, folder_.data()));
    });
    ASSERT_TRUE(r) << r.error();
    SyncState after = load_sync_state(folder_.data());
    EXPECT_TRUE(after.auto_sync_enabled);
    EXPECT_EQ(after.email, "changed@example.com");
    EXPECT_GT(after.last_sync_at, 0);
    EXPECT_EQ(after.last_sync_key, "");
}

}  // namespace
}  // namespace zelm::testing
