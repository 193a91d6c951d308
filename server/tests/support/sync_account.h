#pragma once
// What the timed threads' tests sync against: zelm-devserver's sync service on loopback
// with one account, a data folder signed in to it as device "dev-A", and another device
// ("dev-B") whose uses and deletions the service holds. Also the flushes and typing that
// run beside a sync on threads of their own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "background_tasks.h"
#include "dev_server.h"
#include "engine/learn_writer.h"
#include "server_state.h"
#include "sync/requests.h"
#include "sync/state.h"
#include "sync_routes.h"
#include "sync_service.h"

namespace zelm::testing {

class SyncAccount {
public:
    // The client's time-outs: the tests that keep the engine busy on purpose give more.
    SyncAccount(std::chrono::milliseconds connect, std::chrono::milliseconds no_progress,
                std::chrono::milliseconds overall) {
        options_.timeouts.connect = connect;
        options_.timeouts.no_progress = no_progress;
        options_.timeouts.overall = overall;
    }

    // Starts the service and makes the account; call from SetUp.
    void start() {
        devserver::mount_sync_service(server_, service_, "/api");
        ASSERT_TRUE(server_.start());
        tokens_ = service_.create_account("a@example.com", "pw");
    }

    // Leaves `data` signed in to the account, as a sign-in would.
    void sign_in(const std::filesystem::path& data) const {
        SyncState s;
        s.device_id = "dev-A";
        s.user_id = tokens_.user_id;
        s.email = "a@example.com";
        s.access_token = tokens_.access_token;
        s.refresh_token = tokens_.refresh_token;
        s.server_url = server_.base_url() + "/api";
        ASSERT_TRUE(save_sync_state(s, data));
    }

    // Another device's uses or deletions, as the service holds them.
    void other_device_uses(std::span<const PushEntry> entries) {
        auto reply = service_.sync_push(tokens_.user_id, nlohmann::json::parse(push_body("dev-B", entries)));
        ASSERT_EQ(reply.status, 200) << reply.body.dump();
    }
    void other_device_deletes(std::span<const DeleteEntry> entries) {
        auto reply = service_.sync_delete(tokens_.user_id, nlohmann::json::parse(delete_body("dev-B", entries)));
        ASSERT_EQ(reply.status, 200) << reply.body.dump();
    }

    devserver::SyncService& service() { return service_; }
    devserver::DevServer& server() { return server_; }
    const devserver::SyncService::Tokens& tokens() const { return tokens_; }
    const SyncClientOptions& options() const { return options_; }
    std::size_t requests() const { return server_.requests().size(); }

private:
    devserver::SyncService service_;  // before the server, which ends first
    devserver::DevServer server_;
    devserver::SyncService::Tokens tokens_;
    SyncClientOptions options_;
};

// Runs `main_work` on this thread while each of `beside` runs over and over on a thread of
// its own; they stop once `main_work` has returned and each has run at least once.
inline void run_beside(const std::function<void()>& main_work, const std::vector<std::function<void()>>& beside) {
    std::atomic<bool> running{true};
    std::vector<std::thread> threads;
    for (const auto& work : beside) {
        threads.emplace_back([&running, &work] {
            do {
                work();
            } while (running.load());
        });
    }
    main_work();
    running = false;
    for (auto& t : threads) t.join();
}

// Writes what the server has learned to the store: the frequency flush, then the learn
// writer's queue.
inline void flush_to_store(ServerState& state) {
    frequency_flush_cycle(state);
    LearnSender sender;
    {
        std::lock_guard lock(state.engine_lock);
        sender = clone_learn_sender(*state.engine);
    }
    flush_learn_writer(sender);
}

}  // namespace zelm::testing
