/*
 * Puts a live sync service and a signed-in client into one process. SetUp gives the service its
 * clock, mounts the routes and starts the server before it creates the account and writes the
 * sign-in to disk, because api() builds on the address of the started server. A test then seeds
 * the store with put_usage or put_tombstones and calls run(), which finds its tokens and server
 * address in folder_. What happened is read back from the report, the saved sync state or the
 * server's request log.
 */
#pragma once
// What the sync-run tests stand on: the sync service of zelm-devserver started in the test
// on 127.0.0.1:0, an account on it, a data folder signed in to it, and a real store.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "dev_server.h"
#include "dict/encoding.h"
#include "dict/usage.h"
#include "support/store_fixture.h"
#include "sync/run.h"
#include "sync/state.h"
#include "sync_folder.h"
#include "sync_routes.h"
#include "sync_service.h"

namespace zelm::testing {

class SyncServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each reading is one higher than the last (1000, 1001, 1002), so no two events the
        // service stamps share a time and the tests do not depend on the real clock.
        service_.set_clock([this] { return clock_.fetch_add(1); });
        devserver::mount_sync_service(server_, service_, "/api");
        ASSERT_TRUE(server_.start());
        tokens_ = service_.create_account("a@example.com", "pw");
        sign_in(folder_, tokens_, "dev-A");
        options_.timeouts.connect = std::chrono::milliseconds(2000);
        // Generous: several test binaries share the machine; the tests that want a time-out
        // shorten it themselves.
        options_.timeouts.no_progress = std::chrono::milliseconds(10000);
        options_.timeouts.overall = std::chrono::milliseconds(60000);
    }

    std::string api() const { return server_.base_url() + "/api"; }

    // Starts from a fresh SyncState, so a second sign-in to the same folder also resets the sync
    // cursor and every other field not set here. The server must be running, as api() is saved
    // along with the tokens.
    void sign_in(const SyncFolder& folder, const devserver::SyncService::Tokens& t, const std::string& device) {
        SyncState s;
        s.device_id = device;
        s.user_id = t.user_id;
        s.email = "a@example.com";
        s.access_token = t.access_token;
        s.refresh_token = t.refresh_token;
        s.server_url = api();
        ASSERT_TRUE(save_sync_state(s, folder.data()));
    }

    Result<SyncReport> run() { return run_sync(folder_.data(), store(), options_); }

    DictStorage& store() { return fx_.store(); }

    static void put_usage(DictStorage& store, const std::string& code, const std::string& word, std::uint32_t count,
                          std::uint64_t last_used) {
        auto txn = store.env.begin_write();
        ASSERT_TRUE(txn);
        const FrequencyBatchItem item{code, word, count, last_used, 0};
        ASSERT_TRUE(write_frequency_batch(store, *txn, std::span(&item, 1)));
        ASSERT_TRUE(txn->commit());
    }

    // Saves the tombstones with pushed = false, so unsent_tombstones counts them until something
    // marks them as pushed.
    static void put_tombstones(DictStorage& store, const std::vector<std::string>& keys, std::uint64_t deleted_at) {
        auto txn = store.env.begin_write();
        ASSERT_TRUE(txn);
        ASSERT_TRUE(record_tombstones(store, *txn, keys, UsageTombstone{deleted_at, false}));
        ASSERT_TRUE(txn->commit());
    }

    static std::vector<std::string> numbered_keys(std::size_t n) {
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < n; ++i) {
            char buf[32];
            // Padding to five digits makes the byte order of the keys match their numeric order up
            // to k:99999.
            std::snprintf(buf, sizeof buf, "k:%05zu", i);
            keys.emplace_back(buf);
        }
        return keys;
    }

    static std::size_t unsent_tombstones(const DictStorage& store) {
        auto all = list_usage_tombstones(store);
        EXPECT_TRUE(all);
        std::size_t n = 0;
        for (const auto& t : *all) n += t.pushed ? 0 : 1;
        return n;
    }

    // The requests the server saw on `path`.
    std::vector<devserver::LoggedRequest> requests_to(const std::string& path) const {
        std::vector<devserver::LoggedRequest> out;
        for (auto& r : server_.requests()) {
            // The whole path is compared, prefix included: "/api/sync/push" matches, "/sync/push"
            // does not.
            if (r.path == path) out.push_back(r);
        }
        return out;
    }

    std::vector<std::string> request_paths() const {
        std::vector<std::string> out;
        for (auto& r : server_.requests()) out.push_back(r.path);
        return out;
    }

    // Atomic because the service reads it while answering requests, as the test thread waits in
    // run(). Declared before service_, so it outlives the lambda that refers to it.
    std::atomic<std::int64_t> clock_{1000};
    SyncFolder folder_;
    FixtureStore fx_;
    devserver::SyncService service_;  // before the server, which ends first
    devserver::DevServer server_;
    devserver::SyncService::Tokens tokens_;
    SyncClientOptions options_;
};

}  // namespace zelm::testing
