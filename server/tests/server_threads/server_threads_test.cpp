// Where the pipe's client threads meet on the one server state. Run under ThreadSanitizer
// as well; the checks here are what must hold whatever the interleaving.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/accessors.h"
#include "connection.h"
#include "protocol.h"
#include "support/in_process_server.h"
#include "start_gate.h"

namespace zelm {
namespace {

using namespace zelm::testing;
using frontend::CallResult;
using frontend::make_request;
using frontend::MessageType;

// Several client threads, each on a connection of its own, send requests to one server inside the
// test process, and the shared state is checked once they are joined. The first two tests count
// bad replies in an atomic, and the last two use a start gate to make the requests overlap.
// Between them they check that session ids stay unique, that no toggle is lost and that one
// configuration change is reloaded once, which is read from the captured standard error.
template <class F>
std::string logged(F&& f) {
    ::testing::internal::CaptureStderr();
    f();
    return ::testing::internal::GetCapturedStderr();
}

TEST(ServerThreads, ClientsComingAndGoing) {
    InProcessServer server("thr");
    constexpr int THREADS = 8, ROUNDS = 30;
    // Sized before the threads start, and each thread appends only to its own element, so no lock
    // is needed.
    std::vector<std::vector<std::uint32_t>> sessions(THREADS);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            auto c = connect_server();
            for (int i = 0; i < ROUNDS; ++i) {
                // Counts any outcome other than a reply and passes the value on, so calls can be
                // nested in the checks.
                auto ok = [&](const CallResult& r) {
                    if (r.outcome != CallResult::Outcome::Reply) ++failures;
                    return r.reply.value;
                };
                const std::uint32_t id = ok(c.call(make_request(MessageType::StartSession)));
                sessions[t].push_back(id);
                // Echo answers with the id while the session lives, and with 0 once it has ended,
                // as checked further down.
                if (ok(c.call(make_request(MessageType::Echo, 0, id))) != id) ++failures;
                ok(c.call(make_request(MessageType::FocusIn)));
                // Gives every call its own position, since i stays below 64: thread 2 in round 5
                // sends 133.
                ok(c.call(make_request(MessageType::UpdateInputPos, static_cast<std::uint32_t>(t * 64 + i))));
                ok(c.call(make_request(MessageType::QueryStatus)));
                if (i % 5 == 0) ok(c.call(make_request(MessageType::TrayCommand, 41001)));
                ok(c.call(make_request(i % 2 ? MessageType::CommitComposition : MessageType::ClearComposition)));
                ok(c.call(make_request(MessageType::FocusOut)));
                // Rounds 0, 3, 6 and so on end their session themselves. The others leave it to
                // the closing of the connection, as round 19 does.
                if (i % 3 == 0) {
                    ok(c.call(make_request(MessageType::EndSession, 0, id)));
                    if (ok(c.call(make_request(MessageType::Echo, 0, id))) != 0) ++failures;
                }
                if (i % 10 == 9) {
                    // Gone with its sessions; a new connection goes on.
                    c.close();
                    c = connect_server();
                }
            }
            c.close();
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    std::set<std::uint32_t> all;
    for (const auto& s : sessions) all.insert(s.begin(), s.end());
    // 8 threads times 30 rounds make 240 ids; fewer in the set would mean an id was handed out
    // twice, even after its first session ended.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(THREADS * ROUNDS));
    // Every connection is gone, and its sessions with it.
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(server.state().session_lock);
        return server.state().live_sessions.empty();
    }));
}

// Tray toggles from two front ends at once: each flip counts, so an even number of them
// leaves full width and the output script as they were, in the state and in config.json.
TEST(ServerThreads, TogglesFromTwoClientsAreNeverLost) {
    InProcessServer server("thrtog", R"({"output_traditional": false})");
    constexpr int THREADS = 2, ROUNDS = 150;
    // Holds both clients until each is connected, so that their toggles really overlap.
    testing::StartGate start(THREADS);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&] {
            auto c = connect_server();
            start.arrive_and_wait();
            for (int i = 0; i < ROUNDS; ++i) {
                // Each number is sent 2 times 150, or 300 times. A single lost flip would leave
                // 299, an odd number, and the setting turned on.
                for (std::uint32_t number : {41001u, 41003u}) {
                    auto r = c.call(make_request(MessageType::TrayCommand, number));
                    if (r.outcome != CallResult::Outcome::Reply || r.reply.value != 1) ++failures;
                }
            }
            c.close();
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_FALSE(server.state().full_width.load());
    EXPECT_FALSE(get_output_traditional());
    // Parsing without exceptions turns a half-written file into a value that is no object, which
    // the next line catches.
    const auto file = nlohmann::json::parse(read_text(server.config_file()), nullptr, false);
    ASSERT_TRUE(file.is_object());
    // The default is true, so a missing key fails as well.
    EXPECT_EQ(file.value("output_traditional", true), false);
}

TEST(ServerThreads, OneConfigChangeIsReloadedOnce) {
    InProcessServer server("thrcfg", R"({"input_mode": 0})");
    constexpr int THREADS = 6;
    std::vector<frontend::ServerConnection> connections;
    // Connected before the file changes, so that each thread has just one request left to send at
    // the gate.
    for (int t = 0; t < THREADS; ++t) connections.push_back(connect_server());
    server.write_config(R"({"input_mode": 3})");

    testing::StartGate start(THREADS);
    const std::string log = logged([&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                // Mixes the two requests that look for a changed file, three threads each.
                auto r = connections[t].call(make_request(t % 2 ? MessageType::FocusIn : MessageType::StartSession));
                EXPECT_EQ(r.outcome, CallResult::Outcome::Reply);
            });
        }
        // Joined inside the capture, so that no thread's log line is missed.
        for (auto& t : threads) t.join();
    });
    EXPECT_EQ(count_lines_with(log, "[zelm-server] 配置变更已重载（输入模式变化=true）"), 1u) << log;
    // Counts reload lines with any ending: a second reload would find the mode already changed and
    // might log false, which the line above would not count.
    EXPECT_EQ(count_lines_with(log, "配置变更已重载"), 1u);
    EXPECT_EQ(get_input_mode(), InputMode::Pinyin);
    for (auto& c : connections) c.close();
}

}  // namespace
}  // namespace zelm
