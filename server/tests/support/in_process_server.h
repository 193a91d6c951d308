#pragma once
// zelm-server's state and pipe inside the test process: the state built as the program
// builds it (on a store seeded from the fixture, with the recorder as candidate window),
// and its listener serving "ZelmIME" in the scratch runtime folder on a thread of the
// test. The test reaches it through the real pipe and may look into the state between
// requests; the monotonic clock is the test's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "config/manager.h"
#include "dict/preheat_cache.h"
#include "engine/engine.h"
#include "engine/engine_threads.h"
#include "pipe_server.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/pipe.h"
#include "server_main.h"
#include "server_state.h"
#include "support/server_fixture.h"

namespace zelm::testing {

inline std::atomic<std::int64_t> test_clock_ns{1'000'000'000'000};
inline platform::MonotonicClock::time_point test_clock_now() {
    return platform::MonotonicClock::time_point(std::chrono::nanoseconds(test_clock_ns.load()));
}

inline void reset_process_wide_state() {
    config::reset_for_tests();
    auto cache = preheat_cache();
    reset_preheat_cache(*cache);
    cache->enabled = true;
}

class InProcessServer {
public:
    explicit InProcessServer(const std::string& tag, const std::string& config_json = "{}") : folders_(tag) {
        reset_process_wide_state();
        platform::set_monotonic_source_for_tests(test_clock_now);
        write_config(config_json);
        auto mtime = platform::modification_time_ns(config_file());
        (void)config::init(folders_.data());
        EXPECT_EQ(seed_user_store(folders_.data(), folders_.program()), SeedOutcome::Seeded);
        auto built = build_server_state(folders_.data(), mtime ? std::optional(*mtime) : std::nullopt);
        if (!built) throw std::runtime_error(built.error());
        state_ = std::move(*built);
        auto listener = platform::PipeListener::listen(SERVER_PIPE_NAME);
        if (!listener) throw std::runtime_error(listener.error().text);
        listener_ = std::move(*listener);
        acceptor_ = std::thread([this] { accept_connections(listener_, state_, &stop_); });
    }

    InProcessServer(const InProcessServer&) = delete;
    InProcessServer& operator=(const InProcessServer&) = delete;

    // The test has closed its connections by now.
    ~InProcessServer() {
        stop_ = true;
        acceptor_.join();
        listener_.close();
        EXPECT_TRUE(eventually([] { return live_connections() == 0; })) << "a connection thread is still serving";
        state_.reset();
        EXPECT_TRUE(wait_for_engine_threads(std::chrono::seconds(60), 0)) << "an engine thread is still running";
        platform::set_monotonic_source_for_tests(nullptr);
        reset_process_wide_state();
    }

    ServerState& state() { return *state_; }
    const std::shared_ptr<ServerState>& shared_state() { return state_; }
    ServerFolders& folders() { return folders_; }
    fs::path config_file() const { return folders_.data() / "config.json"; }

    // Replaces config.json; its modification time moves one second past the last one.
    void write_config(const std::string& json) {
        std::ofstream(config_file(), std::ios::binary | std::ios::trunc) << json;
        last_config_ns_ += 1'000'000'000;
        ASSERT_TRUE(platform::set_modification_time_ns(config_file(), last_config_ns_));
    }
    // Replaces config.json and keeps the time it had.
    void write_config_same_time(const std::string& json) {
        std::ofstream(config_file(), std::ios::binary | std::ios::trunc) << json;
        ASSERT_TRUE(platform::set_modification_time_ns(config_file(), last_config_ns_));
    }

    void type(std::string_view letters) {
        std::lock_guard lock(state_->engine_lock);
        for (char c : letters) push_input_char(*state_->engine, static_cast<char32_t>(c));
    }
    std::string input() {
        std::lock_guard lock(state_->engine_lock);
        return state_->engine->input;
    }

    static void advance(std::chrono::milliseconds by) {
        test_clock_ns.fetch_add(std::chrono::nanoseconds(by).count());
    }

private:
    ServerFolders folders_;
    std::shared_ptr<ServerState> state_;
    platform::PipeListener listener_;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::int64_t last_config_ns_ = 1'600'000'000'000'000'000;
};

}  // namespace zelm::testing
