// The candidate window where the pipe's client threads meet it: tray hints, caret moves,
// focus changes and row updates going through the one window link at once, against the
// recorder and against a recorder that has stopped reading. Run under ThreadSanitizer as
// well; the checks here are what must hold whatever the interleaving.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "connection.h"
#include "protocol.h"
#include "sessions.h"
#include "support/in_process_server.h"
#include "start_gate.h"

namespace zelm {
namespace {

using namespace zelm::testing;
using namespace std::chrono_literals;
using frontend::CallResult;
using frontend::make_request;
using frontend::MessageType;

template <class F>
std::string logged(F&& f) {
    ::testing::internal::CaptureStderr();
    f();
    return ::testing::internal::GetCapturedStderr();
}

// Rows of a few kilobytes, so that an update takes many bytes of the window pipe. `variant`
// makes them differ from the last ones, or the link would not send them again.
EngineOutput big_rows(int variant) {
    EngineOutput out;
    out.preedit = "nihao";
    const char* labels[] = {"拼音", "五笔86", "模糊 n↔l", "联想"};
    for (const char* label : labels) {
        DisplayRow row{label, {}};
        for (int i = 0; i < 15; ++i) {
            row.candidates.push_back(std::to_string(i + 1) + ".你好世界候选窗口的长文字第" + std::to_string(variant) + "号");
        }
        out.rows.push_back(std::move(row));
    }
    return out;
}

// A caret position of the UpdateInputPos packing: x = n, y = n + 5 once unpacked.
std::uint32_t caret(std::uint32_t n) { return (n & 0x7FF) | ((n & 0x7FF) << 12); }

// Sends a request, counting what did not come back as a reply and the slowest reply. After
// the first failure it sends nothing more: a server stuck on its window would make every
// later request wait out its time too.
class Client {
public:
    Client() : connection_(connect_server()) {}

    std::uint32_t call(MessageType kind, std::uint32_t w = 0) {
        if (failures_ > 0) return 0;
        const auto start = std::chrono::steady_clock::now();
        const CallResult r = connection_.call(make_request(kind, w));
        slowest_ = std::max(slowest_, std::chrono::steady_clock::now() - start);
        if (r.outcome != CallResult::Outcome::Reply) {
            ++failures_;
            if (first_error_.empty()) first_error_ = r.error.empty() ? "no reply in time" : r.error;
        }
        return r.reply.value;
    }

    int failures() const { return failures_; }
    const std::string& first_error() const { return first_error_; }
    std::chrono::steady_clock::duration slowest() const { return slowest_; }
    void close() { connection_.close(); }

private:
    frontend::ServerConnection connection_;
    int failures_ = 0;
    std::string first_error_;
    std::chrono::steady_clock::duration slowest_{};
};

// The lines the recorder wrote, each one message.
std::vector<std::string> record_lines(InProcessServer& server) {
    const fs::path record = server.folders().scratch().runtime() /
                            ("zelm-candidate-" + std::to_string(platform::current_process_id()) + ".jsonl");
    return lines_of(read_text(record));
}

// Everything the server wrote so far has been taken by the recorder.
void wait_for_recorder() {
    auto tap = frontend::WindowTap::connect(platform::current_process_id(), 3000);
    ASSERT_TRUE(tap) << tap.error().text;
    auto got = tap->query();
    ASSERT_TRUE(got) << got.error().text;
}

TEST(WindowThreads, HintsCaretMovesAndFocusChangesReachTheWindowAsWholeMessages) {
    InProcessServer server("wthr");
    server.type("ni");  // a quick FocusIn draws this input again
    refresh_candidate_window(server.state(), big_rows(0));
    constexpr int ROUNDS = 300;
    Client tray, focus;
    std::atomic<bool> clients_done{false};
    testing::StartGate start(3);

    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        start.arrive_and_wait();
        for (std::uint32_t i = 0; i < ROUNDS; ++i) {
            if (tray.call(MessageType::TrayCommand, 41001) != 1) ADD_FAILURE() << "tray " << i;
            if (i % 4 == 0) tray.call(MessageType::UpdateInputPos, caret(i));
        }
    });
    threads.emplace_back([&] {
        start.arrive_and_wait();
        for (std::uint32_t i = 0; i < ROUNDS; ++i) {
            focus.call(MessageType::UpdateInputPos, caret(1000 + i));
            if (i % 3 == 0) focus.call(MessageType::FocusOut);
            if (i % 3 == 1) focus.call(MessageType::FocusIn);
        }
    });
    // The key handling's updates, as typing sends them from yet another client.
    threads.emplace_back([&] {
        start.arrive_and_wait();
        for (int i = 1; !clients_done.load(); ++i) {
            refresh_candidate_window(server.state(), big_rows(i % 7));
            std::this_thread::yield();
        }
    });
    threads[0].join();
    threads[1].join();
    clients_done = true;
    threads[2].join();

    EXPECT_EQ(tray.failures(), 0) << tray.first_error();
    EXPECT_EQ(focus.failures(), 0) << focus.first_error();
    // An even number of toggles leaves full width as it was.
    EXPECT_FALSE(server.state().full_width.load());
    wait_for_recorder();

    const auto lines = record_lines(server);
    ASSERT_GT(lines.size(), static_cast<std::size_t>(ROUNDS / 2));
    std::size_t hints = 0, updates = 0, hides = 0;
    const std::set<std::string> row_sets = [] {
        std::set<std::string> s;
        for (int v = 0; v < 7; ++v) {
            nlohmann::json rows = nlohmann::json::array();
            for (const auto& r : big_rows(v).rows) {
                nlohmann::json texts = nlohmann::json::array();
                for (const auto& t : r.candidates) texts.push_back(t);
                rows.push_back({{"label", r.label}, {"texts", texts}});
            }
            s.insert(rows.dump());
        }
        return s;
    }();
    for (const auto& line : lines) {
        const auto m = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(m.is_object()) << "not one whole message: " << line.substr(0, 300);
        const std::string kind = m.value("kind", "");
        if (kind == "status") {
            ++hints;
            const std::string text = m.value("text", "");
            EXPECT_TRUE(text == "全" || text == "半") << line;
            // Beside a caret that some client put there: x from 0 to 2047, y 5 above it.
            EXPECT_GE(m.value("x", -1), 8) << line;
            EXPECT_LE(m.value("x", -1), 8 + 2047) << line;
        } else if (kind == "update") {
            ++updates;
            nlohmann::json rows = nlohmann::json::array();
            for (const auto& r : m.at("rows")) {
                nlohmann::json texts = nlohmann::json::array();
                for (const auto& c : r.at("candidates")) texts.push_back(c.at("text"));
                rows.push_back({{"label", r.at("label")}, {"texts", texts}});
            }
            // Either the large rows or what the quick FocusIn drew for "ni".
            if (m.value("input", "") == "nihao") {
                EXPECT_TRUE(row_sets.contains(rows.dump())) << line.substr(0, 300);
            } else {
                EXPECT_EQ(m.value("input", ""), "ni") << line.substr(0, 300);
            }
        } else {
            ++hides;
            EXPECT_EQ(line, R"({"kind":"hide"})");
        }
    }
    EXPECT_GT(hints, 0u);
    EXPECT_LE(hints, static_cast<std::size_t>(ROUNDS));
    EXPECT_GT(updates, 0u);
    EXPECT_GT(hides, 0u);
    tray.close();
    focus.close();
}

// A window that takes its connections and never reads them: thousands of hints fill its
// pipe on two connections while the replies keep coming at once.
TEST(WindowThreads, AWindowThatStopsReadingNeverHoldsTheReplies) {
    EnvOverride stall;
    stall.set("ZELM_CANDIDATE_STALL", "1");
    InProcessServer server("wstall");
    refresh_candidate_window(server.state(), big_rows(0));
    constexpr int HINTS = 2000;  // on each connection
    Client first, second;

    const std::string log = logged([&] {
        testing::StartGate start(2);
        auto run = [&](Client& client, std::uint32_t base) {
            start.arrive_and_wait();
            for (std::uint32_t i = 0; i < HINTS; ++i) {
                client.call(MessageType::TrayCommand, 41001);
                // The caret moves the shown rows: more bytes for the full pipe.
                if (i % 10 == 0) client.call(MessageType::UpdateInputPos, caret(base + i));
                if (i % 50 == 0) client.call(MessageType::FocusIn);
            }
        };
        std::thread a([&] { run(first, 0); });
        std::thread b([&] { run(second, 1); });
        a.join();
        b.join();
    });

    for (const Client* c : {&first, &second}) {
        EXPECT_EQ(c->failures(), 0) << c->first_error();
        EXPECT_LT(c->slowest(), 2s) << "a reply waited "
                                    << std::chrono::duration_cast<std::chrono::milliseconds>(c->slowest()).count()
                                    << " ms";
    }
    // The pipe did fill: a full pipe closes the link, and it connects again.
    EXPECT_GT(count_lines_with(log, "[zelm-server] 候选窗管道已连接"), 1u);
    EXPECT_EQ(count_lines_with(log, "重新拉起"), 0u);
    EXPECT_EQ(count_lines_with(log, "[zelm-server] TrayCommand 41001"), 2u * HINTS);
    // The server still answers, old connections and new.
    EXPECT_EQ(first.call(MessageType::QueryStatus), 0u);
    Client third;
    EXPECT_EQ(third.call(MessageType::TrayCommand, 41002), 1u);
    EXPECT_EQ(third.failures(), 0) << third.first_error();
    EXPECT_FALSE(server.state().full_width.load());
    first.close();
    second.close();
    third.close();
}

}  // namespace
}  // namespace zelm
