// zelm-candidate as a real child process: what it records, what its tap hands back, how it
// takes the server again after a disconnect, and its switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "connection.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "scratch_folder.h"

namespace zelm::recorder {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::PipeFailure;

const fs::path PROGRAM = ZELM_CANDIDATE_PROGRAM;

std::string read_text(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The recorder watches the process whose id ends its pipe name. The owner here is
        // another recorder: one whose pipe name ends in no number watches no one and runs
        // until it is ended, a program of the system under test on every system (a wine
        // process cannot end a POSIX program it started, which would then hold the test's
        // output open). Its runtime folder is its own, so it shows in none of the files
        // looked at here.
        testing::EnvOverride elsewhere;
        elsewhere.set("ZELM_RUNTIME_DIR", testing::ScratchFolder::utf8(scratch_.path() / "owner"));
        auto owner = platform::spawn_process(PROGRAM, {"owner"});
        ASSERT_TRUE(owner.has_value());
        owner_ = *owner;
        name_ = "zelm-candidate-" + std::to_string(owner_.value);
    }
    void TearDown() override {
        if (recorder_.value > 0) {
            platform::kill_process(recorder_);
            platform::wait_process(recorder_);
        }
        platform::kill_process(owner_);
        platform::wait_process(owner_);
    }

    // Starts the recorder and waits until its tap answers.
    void start() {
        auto pid = platform::spawn_process(PROGRAM, {name_});
        ASSERT_TRUE(pid.has_value()) << pid.error();
        recorder_ = *pid;
        for (int i = 0; i < 500; ++i) {
            if (platform::connect_pipe(name_ + ".tap")) return;
            std::this_thread::sleep_for(10ms);
        }
        FAIL() << "the recorder's tap never came up";
    }

    platform::PipeChannel window() {
        auto c = platform::connect_pipe(name_, platform::ConnectOptions{.timeout_ms = 2000});
        EXPECT_TRUE(c.has_value()) << c.error().text;
        return c ? std::move(*c) : platform::PipeChannel();
    }

    frontend::WindowTap tap() {
        auto t = frontend::WindowTap::connect(owner_.value, 2000);
        EXPECT_TRUE(t.has_value()) << t.error().text;
        return t ? std::move(*t) : frontend::WindowTap();
    }

    std::vector<std::string> query(frontend::WindowTap& t) {
        auto got = t.query();
        EXPECT_TRUE(got.has_value()) << got.error().text;
        return got.value_or(std::vector<std::string>{});
    }

    // The recorder's exit code, waiting up to a few seconds for it to end by itself.
    std::optional<int> ended_by_itself() {
        for (int i = 0; i < 500; ++i) {
            if (!platform::process_running(recorder_)) {
                auto code = platform::wait_process(recorder_);
                recorder_ = {};
                return code ? std::optional<int>(*code) : std::nullopt;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    testing::ScratchFolder scratch_{"rec"};
    platform::ProcessId owner_;
    platform::ProcessId recorder_;
    std::string name_;
};

TEST_F(RecorderTest, RecordsEachMessageAsOneLineInOrderAndTheTapMissesNothingEarlier) {
    start();
    auto w = window();
    auto t = tap();
    const std::vector<std::string> sent = {
        R"({"kind":"update","rows":[],"input":"ni","x":1,"y":2})",
        "two\nlines",
        R"({"kind":"hide"})",
    };
    for (const auto& m : sent) ASSERT_TRUE(w.send(m).has_value());
    // Asked right after the sends: the recorder has to take what still waits in its pipe.
    EXPECT_EQ(query(t), sent);
    EXPECT_EQ(query(t), std::vector<std::string>{});
    ASSERT_TRUE(w.send(R"({"kind":"status","text":"中"})").has_value());
    EXPECT_EQ(query(t), std::vector<std::string>{R"({"kind":"status","text":"中"})"});

    EXPECT_EQ(read_text(scratch_.runtime() / (name_ + ".jsonl")),
              sent[0] + "\n" + "two\\nlines\n" + sent[2] + "\n" + R"({"kind":"status","text":"中"})" + "\n");
    EXPECT_EQ(read_text(scratch_.runtime() / "zelm-candidate-starts.log"),
              std::to_string(recorder_.value) + "\t" + name_ + "\n");
}

TEST_F(RecorderTest, EachTapConnectionStartsFromTheFirstMessage) {
    start();
    auto w = window();
    ASSERT_TRUE(w.send("a").has_value());
    auto first = tap();
    EXPECT_EQ(query(first), std::vector<std::string>{"a"});
    ASSERT_TRUE(w.send("b").has_value());
    auto second = tap();
    EXPECT_EQ(query(second), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(query(first), std::vector<std::string>{"b"});
}

TEST_F(RecorderTest, TakesTheServerAgainAfterADisconnectAndServesTwoAtOnce) {
    start();
    auto t = tap();
    {
        auto w = window();
        ASSERT_TRUE(w.send("before").has_value());
    }
    auto again = window();
    ASSERT_TRUE(again.send("after").has_value());
    auto other = window();
    ASSERT_TRUE(other.send("other").has_value());
    // Messages of different connections have no order among them; all are there.
    auto got = query(t);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"after", "before", "other"}));
}

TEST_F(RecorderTest, ReplacesAStaleSocketAndEndsWithItsOwner) {
    // A recorder that was killed leaves its sockets behind.
    start();
    platform::kill_process(recorder_);
    platform::wait_process(recorder_);
    recorder_ = {};
    ASSERT_TRUE(fs::exists(fs::symlink_status(scratch_.runtime() / name_)));
    EXPECT_EQ(platform::connect_pipe(name_).error().kind, PipeFailure::Missing);

    start();
    auto w = window();
    ASSERT_TRUE(w.send("x").has_value());
    platform::kill_process(owner_);
    platform::wait_process(owner_);
    auto code = ended_by_itself();
    ASSERT_TRUE(code.has_value()) << "the recorder outlived its owner";
    EXPECT_EQ(*code, 0);
    EXPECT_FALSE(fs::exists(scratch_.runtime() / name_));
    EXPECT_FALSE(fs::exists(scratch_.runtime() / (name_ + ".tap")));
}

TEST_F(RecorderTest, ExitAfterEndsOnceThatManyMessagesAreRecorded) {
    scratch_.env().set("ZELM_CANDIDATE_EXIT_AFTER", "2");
    start();
    auto w = window();
    ASSERT_TRUE(w.send("1").has_value());
    ASSERT_TRUE(w.send("2").has_value());
    auto code = ended_by_itself();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(read_text(scratch_.runtime() / (name_ + ".jsonl")), "1\n2\n");
    // Gone: the server's next write fails and the connection is dropped.
    auto late = w.send("3");
    EXPECT_FALSE(late.has_value());
}

TEST_F(RecorderTest, StallAcceptsButNeverReads) {
    scratch_.env().set("ZELM_CANDIDATE_STALL", "1");
    start();
    auto w = window();
    w.set_nonblocking(true);
    bool full = false;
    const std::string update(2000, 'u');
    for (int i = 0; i < 100000 && !full; ++i) {
        auto sent = w.send(update);
        if (!sent) {
            EXPECT_EQ(sent.error().kind, PipeFailure::WouldBlock);
            full = true;
        }
    }
    EXPECT_TRUE(full) << "a stalled window must let the pipe fill up";
    auto t = tap();
    EXPECT_EQ(query(t), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(scratch_.runtime() / (name_ + ".jsonl")));
}

TEST(RecorderArgumentsTest, NeedsExactlyOnePlainPipeName) {
    testing::ScratchFolder scratch("recargs");
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"a", "b"},
                             std::vector<std::string>{"x/y"}}) {
        auto pid = platform::spawn_process(PROGRAM, args);
        ASSERT_TRUE(pid.has_value());
        EXPECT_EQ(platform::wait_process(*pid).value_or(-1), 2);
    }
}

}  // namespace
}  // namespace zelm::recorder
