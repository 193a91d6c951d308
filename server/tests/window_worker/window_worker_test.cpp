// The candidate window's own thread on the server's state in the test process, with the
// recorder as the window: what it draws of the jobs handed to it while it is held up, in
// which order, what it drops, and that a request on the pipe never waits for it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connection.h"
#include "protocol.h"
#include "sessions.h"
#include "support/in_process_server.h"

namespace zelm {
namespace {

using namespace zelm::testing;
using namespace std::chrono_literals;
using frontend::CallResult;
using frontend::make_request;
using frontend::MessageType;

class Recorder {
public:
    Recorder() {
        EXPECT_TRUE(eventually([&] {
            auto t = frontend::WindowTap::connect(platform::current_process_id(), 3000);
            if (t) tap_ = std::move(*t);
            return tap_.is_open();
        })) << "the recorder's tap never came up";
    }
    // Each message since the last look, shortened to its kind and its text or input.
    std::vector<std::string> news() {
        auto got = tap_.query();
        EXPECT_TRUE(got) << (got ? "" : got.error().text);
        std::vector<std::string> out;
        for (const auto& line : got.value_or(std::vector<std::string>{})) {
            const auto m = nlohmann::json::parse(line, nullptr, false);
            if (!m.is_object()) {
                out.push_back("not one message: " + line);
                continue;
            }
            const std::string kind = m.value("kind", "");
            if (kind == "status") out.push_back("hint " + m.value("text", ""));
            if (kind == "update") out.push_back("show " + m.value("input", "") + " at " + std::to_string(m.value("x", 0)));
            if (kind == "hide") out.push_back("hide");
        }
        return out;
    }

private:
    frontend::WindowTap tap_;
};

EngineOutput rows_for(const std::string& input) {
    EngineOutput out;
    out.preedit = input;
    out.rows = {DisplayRow{"拼音", {"1." + input + "一", "2." + input + "二"}}};
    return out;
}

// Holds the window lock, so that the window's thread stops at the first job it takes;
// then everything handed over waits in its queue.
class HeldWindow {
public:
    explicit HeldWindow(ServerState& state) : state_(state), lock_(state.window_lock) {
        queue_hint(state_, "先");
        EXPECT_TRUE(eventually([&] { return state_.window_worker.waiting() == 0; }))
            << "the window's thread never took its first job";
    }
    void release() { lock_.unlock(); }

private:
    ServerState& state_;
    std::unique_lock<std::mutex> lock_;
};

TEST(WindowWorker, OnlyTheLatestStateOfTheWindowIsDrawnAndHintsKeepTheirPlace) {
    InProcessServer server("wwork");
    Recorder recorder;
    ServerState& state = server.state();
    WindowWorker& worker = state.window_worker;

    set_input_position(InputPosition{0, 0});
    HeldWindow held(state);
    const std::uint64_t dropped_before = worker.dropped();
    queue_refresh_candidate_window(state, rows_for("a"));
    queue_hint(state, "英");
    queue_move_candidate_window(state);  // "a" is still waiting: it reads the caret itself
    queue_refresh_candidate_window(state, rows_for("b"));  // "a" is stale now
    queue_hint(state, "中");
    queue_hide_candidate_window(state);                  // so is "b"
    set_input_position(InputPosition{40, 50});
    queue_refresh_candidate_window(state, rows_for("c"));  // and the hide
    EXPECT_EQ(worker.waiting(), 3u);
    EXPECT_EQ(worker.dropped() - dropped_before, 4u);
    held.release();
    settle_candidate_window(state);
    EXPECT_EQ(recorder.news(), (std::vector<std::string>{"hint 先", "hint 英", "hint 中", "show c at 40"}));

    // With nothing waiting, a move is drawn: the rows go to the new caret.
    set_input_position(InputPosition{70, 50});
    queue_move_candidate_window(state);
    settle_candidate_window(state);
    EXPECT_EQ(recorder.news(), (std::vector<std::string>{"show c at 70"}));

    // The operations that wait for the window keep the same order with what is queued.
    HeldWindow again(state);
    queue_hint(state, "全");
    std::thread waiting([&] { hide_candidate_window(state); });
    EXPECT_TRUE(eventually([&] { return worker.waiting() == 2; }));
    again.release();
    waiting.join();
    EXPECT_EQ(recorder.news(), (std::vector<std::string>{"hint 先", "hint 全", "hide"}));

    // Hidden, with nothing on its way: a hide or a move changes nothing and waits for nothing.
    const std::uint64_t applied = worker.applied();
    const std::uint64_t dropped = worker.dropped();
    queue_hide_candidate_window(state);
    queue_move_candidate_window(state);
    EXPECT_EQ(worker.waiting(), 0u);
    EXPECT_EQ(worker.dropped() - dropped, 2u);
    settle_candidate_window(state);
    EXPECT_EQ(worker.applied(), applied);
    EXPECT_TRUE(recorder.news().empty());
    set_input_position(InputPosition{0, 0});
}

TEST(WindowWorker, AWindowFarBehindLosesItsOldestHints) {
    InProcessServer server("wlag");
    Recorder recorder;
    ServerState& state = server.state();
    HeldWindow held(state);
    const std::size_t extra = 10;
    for (std::size_t i = 0; i < MAX_WAITING_WINDOW_JOBS + extra; ++i) queue_hint(state, std::to_string(i));
    EXPECT_EQ(state.window_worker.waiting(), MAX_WAITING_WINDOW_JOBS);
    held.release();
    settle_candidate_window(state);
    const auto got = recorder.news();
    ASSERT_EQ(got.size(), MAX_WAITING_WINDOW_JOBS + 1);
    EXPECT_EQ(got[0], "hint 先");
    EXPECT_EQ(got[1], "hint " + std::to_string(extra));
    EXPECT_EQ(got.back(), "hint " + std::to_string(MAX_WAITING_WINDOW_JOBS + extra - 1));
}

// A connection's next request is read while the window is still busy with what its last
// reply handed over; QueryStatus is answered once the window has it all.
TEST(WindowWorker, RequestsGoOnWhileTheWindowIsBusy) {
    InProcessServer server("wbusy");
    Recorder recorder;
    ServerState& state = server.state();
    auto c = connect_server();
    auto call = [&](MessageType kind, std::uint32_t w = 0) {
        const CallResult r = c.call(make_request(kind, w));
        EXPECT_EQ(r.outcome, CallResult::Outcome::Reply) << r.error;
        return r.reply.value;
    };
    set_input_position(InputPosition{0, 0});
    refresh_candidate_window(state, rows_for("ni"));

    HeldWindow held(state);
    EXPECT_EQ(call(MessageType::TrayCommand, 41001), 1u);  // full width on, with its hint
    EXPECT_EQ(call(MessageType::UpdateInputPos, 0x00064064), 0u);
    EXPECT_EQ(call(MessageType::FocusOut), 0u);
    EXPECT_EQ(call(MessageType::TrayCommand, 41001), 1u);
    // Each request hands its work over after its reply. The move is dropped behind the hide.
    EXPECT_TRUE(eventually([&] { return state.window_worker.waiting() == 3; })) << state.window_worker.waiting();

    std::atomic<bool> answered{false};
    std::thread status([&] {
        call(MessageType::QueryStatus);
        answered = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(answered.load()) << "QueryStatus was answered before the window had its work";
    held.release();
    status.join();
    EXPECT_EQ(recorder.news(), (std::vector<std::string>{"show ni at 0", "hint 先", "hint 全", "hide", "hint 半"}));
    c.close();
}

// Jobs still waiting when a worker goes are drawn before its thread ends.
TEST(WindowWorker, WhatWaitsIsDrawnBeforeTheThreadEnds) {
    InProcessServer server("wend");
    Recorder recorder;
    ServerState& state = server.state();
    set_input_position(InputPosition{0, 0});
    {
        WindowWorker worker(state.window_lock, state.window);
        std::unique_lock held(state.window_lock);
        (void)worker.post(WindowJob{WindowJob::Kind::Hint, {}, "先"});
        EXPECT_TRUE(eventually([&] { return worker.waiting() == 0; }));
        WindowJob show;
        show.kind = WindowJob::Kind::Show;
        show.update = LastUpdate{"d", {DisplayRow{"拼音", {"1.的"}}}, 0, false, std::nullopt};
        (void)worker.post(std::move(show));
        (void)worker.post(WindowJob{WindowJob::Kind::Hint, {}, "半"});
        EXPECT_EQ(worker.waiting(), 2u);
        held.unlock();
    }
    EXPECT_EQ(recorder.news(), (std::vector<std::string>{"hint 先", "show d at 0", "hint 半"}));
}

}  // namespace
}  // namespace zelm
