// zelm-frontend's scripts against a small stand-in server that speaks the reply grammar,
// with a real zelm-candidate recording the window messages that the stand-in sends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "connection.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "scratch_folder.h"
#include "script.h"
#include "util/utf8.h"

namespace zelm::frontend {
namespace {

using namespace std::chrono_literals;

// Reads from the highest byte down, so 02 80 00 00 gives 0x8002. The cast to unsigned char matters
// where char is signed: 0x80 would otherwise be extended to 0xFFFFFF80 and spoil the upper bits.
// The caller must make sure that 4 bytes follow `at`.
std::uint32_t u32_at(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

// The three words keep their order on the wire, which the brace initialisation in serve() relies
// on.
struct Frame {
    std::uint32_t msg = 0, w = 0, l = 0;
    std::string payload;  // UTF-8
    // The release bit travels in the same word as the key, so a press is a key message without
    // that bit.
    bool press() const { return msg == 0x8004 && !(w & KEY_RELEASE); }
};

// With no text this is the whole of a value reply; the status and engine replies below put their
// lines after the same 4 bytes.
std::string value_reply(std::uint32_t value, std::string_view text = {}) {
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out + utf8::to_utf16le_bytes(text);
}

std::string status_reply(std::uint32_t value, bool ascii) {
    return value_reply(value, std::string("action=status\nstatus.ascii_mode=") + (ascii ? "1" : "0") + "\n.\n");
}

// Builds a reply that the real parser accepts, so the action line must name the same parts that
// are written further down, in the same order. The composing flag is derived from the preedit:
// empty means 0. Commit and preedit are inserted without escaping, so they must hold no backslash
// or line break.
std::string engine_reply(bool eaten, const std::optional<std::string>& commit, const std::string& preedit, bool ascii) {
    std::string t = "action=";
    if (commit) t += "commit,";
    t += "status,";
    if (!preedit.empty()) t += "ctx,";
    t += "config\n";
    if (commit) t += "commit=" + *commit + "\n";
    t += std::string("status.ascii_mode=") + (ascii ? "1" : "0") + "\n";
    t += std::string("status.composing=") + (preedit.empty() ? "0" : "1") + "\n";
    t += "status.disabled=0\nstatus.full_shape=0\nstatus.schema_id=zelm\n";
    if (!preedit.empty()) {
        // size() counts bytes while the cursor counts UTF-16 units. The two agree for ASCII, so
        // preedits passed here must be plain ASCII.
        t += "ctx.preedit=" + preedit + "\nctx.preedit.cursor=0," + std::to_string(preedit.size()) + "," +
             std::to_string(preedit.size()) + "\n";
    }
    t += "config.inline_preedit=1\n.\n";
    return value_reply(eaten ? 1 : 0, t);
}

// Silent sends no reply and keeps the connection open, which makes the client wait until its
// time-out. Hangup ends the connection at once, and its window messages are not sent.
struct Answer {
    enum Kind { Reply, Silent, Hangup } kind = Reply;
    std::string bytes;
    std::vector<std::string> window;  // sent to the recorder after the reply, as the server does
};

// Listens on ZelmIME in the test's runtime folder and answers each frame with what the
// handler says. Connections are served one after another.
class StandInServer {
public:
    using Handler = std::function<Answer(const Frame&)>;

    // The pipe is listening before the constructor returns, so a script started right afterwards
    // finds the server even if the thread has not yet run.
    explicit StandInServer(Handler handler) : handler_(std::move(handler)) {
        auto listener = platform::PipeListener::listen("ZelmIME");
        EXPECT_TRUE(listener.has_value()) << listener.error().text;
        if (listener) listener_ = std::move(*listener);
        // The thread starts in the body and not in the initialiser list, because run() uses
        // members declared after thread_, such as stop_ and mutex_, which must be built first.
        thread_ = std::thread([this] { run(); });
    }
    // The thread has to be joined before the members it uses are destroyed. It notices stop_
    // because accept() and receive() wait for a short time and then return to their loops.
    ~StandInServer() {
        stop_ = true;
        thread_.join();
    }

    // Returns a copy made under the lock, as the server thread may still be adding frames.
    std::vector<Frame> frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    int connections() const { return connections_; }

    // Sends a window message now, outside any request.
    void send_window(const std::string& message) {
        // The lock is needed because the test thread and the server thread share the one window
        // connection.
        std::lock_guard lock(mutex_);
        to_window(message);
    }

private:
    void run() {
        while (!stop_) {
            auto channel = listener_.accept(50);
            // A wait that ran out and a failed accept are treated alike: look at stop_ and try
            // again.
            if (!channel) continue;
            ++connections_;
            // Blocks until this client has gone, so a second connection is counted only after the
            // first has ended.
            serve(*channel);
        }
    }

    void serve(platform::PipeChannel& channel) {
        channel.set_timeout(50);
        while (!stop_) {
            auto got = channel.receive(4096);
            if (!got) {
                // A time-out just means that the client is idle, and the loop goes round to look
                // at stop_. Another error ends this connection and lets run() accept the next.
                if (got.error().kind == platform::PipeFailure::TimedOut) continue;
                return;
            }
            // One receive is taken as one whole frame. Fewer than 12 bytes cannot hold the header,
            // so the connection is dropped before u32_at() could read past the end.
            if (got->bytes.size() < 12) return;
            Frame f{u32_at(got->bytes, 0), u32_at(got->bytes, 4), u32_at(got->bytes, 8),
                    utf8::from_utf16le_bytes(got->bytes.substr(12))};
            Answer a;
            {
                // The handler runs with the lock held, so it must not call frames() or
                // send_window(): std::mutex cannot be locked twice by one thread. The block ends
                // before the reply is sent, because the lock is taken again below for the window
                // messages.
                std::lock_guard lock(mutex_);
                frames_.push_back(f);
                a = handler_(f);
            }
            if (a.kind == Answer::Hangup) return;
            if (a.kind == Answer::Reply && !channel.send(a.bytes)) return;
            // The next frame is not read until these messages have gone out. The answer to a later
            // QueryStatus thus tells the client that the window messages of the request before it
            // were already sent.
            std::lock_guard lock(mutex_);
            for (const auto& m : a.window) to_window(m);
        }
    }

    // Must be called with mutex_ held. The connection is opened at the first message and kept for
    // later ones; its name ends in this process's id, the same name that SetUp() gives the
    // recorder. If connecting fails the message is dropped.
    void to_window(const std::string& message) {
        if (!window_.is_open()) {
            auto c = platform::connect_pipe("zelm-candidate-" + std::to_string(platform::current_process_id()));
            if (!c) return;
            window_ = std::move(*c);
        }
        // After a failed send the connection is closed so that the next message opens a new one.
        // The failed message is not sent again.
        if (!window_.send(message)) window_.close();
    }

    Handler handler_;
    platform::PipeListener listener_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    // Guards frames_, window_ and whatever state the handler keeps. The two atomics are read
    // without it.
    std::mutex mutex_;
    std::vector<Frame> frames_;
    platform::PipeChannel window_;
};

// Makes one row, labelled 1 and active, with all texts as its candidates, so {"你", "尼"} is later
// printed as ">[1] 你 尼". The texts go into the JSON without escaping and must hold no quote or
// backslash.
std::string update_message(const std::string& input, const std::vector<std::string>& texts) {
    std::string rows;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) rows += ",";
        rows += R"({"text":")" + texts[i] + R"("})";
    }
    return R"({"kind":"update","rows":[{"candidates":[)" + rows + R"(],"label":"1","tabs":0}],"input":")" + input +
           R"(","x":0,"y":5,"style":{},"active_row":0,"rare_font_hint":false})";
}

// A toy engine: letters go to the input, Space commits the first candidate, releases
// pass; tray 40013 and 40014 switch English mode and show a hint.
class ToyEngine {
public:
    // The server keeps its own copy of the engine, so input and mode start afresh with each server
    // and last across its connections.
    Answer operator()(const Frame& f) {
        switch (f.msg) {
        case 0x8002:
            return {Answer::Reply, status_reply(5, ascii_)};
        case 0x8011:
            return {Answer::Reply, status_reply(0, ascii_)};
        case 0x8001:
            // Echo gives 5 only for session 5, the number handed out at the start. A test that
            // reads value=5 has thereby shown that the client kept the session and sent it.
            return {Answer::Reply, value_reply(f.l == 5 ? 5 : 0)};
        case 0x8003:
        case 0x8007:
            return {Answer::Reply, value_reply(0)};
        case 0x8005:
            return {Answer::Hangup, ""};
        case 0x800D:
            if (f.w == 40001) return {Answer::Hangup, ""};
            // 40013 turns English mode on with the hint 英, 40014 turns it off with 中. The reply
            // itself is a bare value; the hint travels by the window pipe.
            if (f.w == 40013 || f.w == 40014) {
                ascii_ = f.w == 40013;
                return {Answer::Reply, value_reply(1), {std::string(R"({"kind":"status","text":")") +
                                                        (ascii_ ? "英" : "中") + R"(","x":8,"y":30,"color":16777215})"}};
            }
            return {Answer::Reply, value_reply(1)};
        case 0x8012:
            return {Answer::Reply, value_reply(0, "action=menu\nmenu.item=40013||● 中文\nmenu.item=0|-|\n"
                                                  "menu.item=0|g|泽岚 v1.0.9\n.\n")};
        case 0x8004: {
            // The low 16 bits are the key; the modifier and release bits above them are cut off so
            // that the key can be compared.
            const std::uint32_t key = f.w & 0xFFFF;
            // A release is reported as not eaten and changes nothing, but its reply still carries
            // the current preedit and mode.
            if (!f.press()) return {Answer::Reply, engine_reply(false, std::nullopt, input_, ascii_)};
            if (key >= 'a' && key <= 'z') {
                input_.push_back(static_cast<char>(key));
                return {Answer::Reply, engine_reply(true, std::nullopt, input_, ascii_),
                        {update_message(input_, {"你", "尼"})}};
            }
            // The input is cleared before the reply is built, and the reply therefore says
            // composing=0 with no ctx lines. A Space with no input falls through and is reported
            // as not eaten.
            if (key == 0x20 && !input_.empty()) {
                input_.clear();
                return {Answer::Reply, engine_reply(true, std::string("你"), "", ascii_), {R"({"kind":"hide"})"}};
            }
            return {Answer::Reply, engine_reply(false, std::nullopt, input_, ascii_)};
        }
        default:
            return {Answer::Reply, value_reply(0)};
        }
    }

private:
    std::string input_;
    bool ascii_ = false;
};

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The recorder of "this server": the stand-in runs in the test process.
        const std::string name = "zelm-candidate-" + std::to_string(platform::current_process_id());
        auto pid = platform::spawn_process(ZELM_CANDIDATE_PROGRAM, {name});
        ASSERT_TRUE(pid.has_value()) << pid.error();
        recorder_ = *pid;
        // Waits up to 500 times 10 ms, about 5 seconds, for the recorder's tap pipe to answer. The
        // connection made by the probe is a temporary and is dropped at once.
        for (int i = 0; i < 500 && !platform::connect_pipe(name + ".tap"); ++i) std::this_thread::sleep_for(10ms);
    }
    void TearDown() override {
        // The recorder's name depends on the test process's id, which is the same for the next
        // test run in this process. Waiting after the kill makes sure that the old recorder has
        // gone before a new one takes the name.
        platform::kill_process(recorder_);
        platform::wait_process(recorder_);
    }

    // Runs a script; returns the output lines and sets `code`.
    std::vector<std::string> run(const std::string& script, int& code, int timeout_ms = 2000) {
        std::istringstream in(script);
        std::ostringstream out;
        ScriptOptions options;
        options.timeout_ms = timeout_ms;
        code = run_script(in, out, options);
        std::vector<std::string> lines;
        std::istringstream split(out.str());
        for (std::string line; std::getline(split, line);) lines.push_back(line);
        return lines;
    }

    // As a member it is built before SetUp() and destroyed after TearDown(), so it outlives the
    // recorder process.
    testing::ScratchFolder scratch_{"fe"};
    platform::ProcessId recorder_;
};

TEST_F(SessionTest, ScriptPrintsEachActionsRepliesAndTheWindow) {
    StandInServer server{ToyEngine()};
    int code = -1;
    auto lines = run("start tester\n"
                     "# a comment, and a blank line\n"
                     "\n"
                     "type ni\n"
                     "key space\n"
                     "tray 40013\n"
                     "status\n"
                     "menu\n"
                     "echo\n"
                     "end\n"
                     "shutdown\n",
                     code);
    EXPECT_EQ(code, 0);
    // The comment and the blank line print nothing. "key space" shows value=1 although its release
    // was answered with 0, since the press decides. Actions whose reply is a bare value print no
    // ascii field, so the mode set by the tray command first shows at "status".
    const std::vector<std::string> expected = {
        "start tester\tvalue=5\tascii=0\twindow=hidden",
        "type ni\tvalue=1\tpreedit=ni\tascii=0\twindow=>[1] 你 尼",
        "key space\tvalue=1\tcommit=你\tascii=0\twindow=hidden",
        "tray 40013\tvalue=1\thint=英\twindow=hidden",
        "status\tvalue=0\tascii=1\twindow=hidden",
        "menu\tvalue=0\titem=40013||● 中文\titem=0|-|\titem=0|g|泽岚 v1.0.9\twindow=hidden",
        "echo\tvalue=5\twindow=hidden",
        "end\tvalue=0\twindow=hidden",
        "shutdown\twindow=hidden\tclosed",
    };
    EXPECT_EQ(lines, expected);

    // What the server got: each action's frames, then a QueryStatus, on one connection.
    std::vector<std::string> got;
    for (const auto& f : server.frames()) {
        // Messages are written as their offset from 0x8000, so 2 is the start and 17 is
        // QueryStatus (0x8011).
        got.push_back(std::to_string(f.msg - 0x8000) + ":" + std::to_string(f.w) + ":" + std::to_string(f.l) +
                      (f.payload.empty() ? "" : ":" + f.payload));
    }
    const std::uint32_t R = KEY_RELEASE;
    // The start frame carries session 0, and the key, echo and end frames after it carry the 5
    // that the server returned. 110 and 105 are "n" and "i". "status" appears as two frames of 17,
    // its own and the one that follows an action; the shutdown has none after it, since the server
    // hangs up.
    const std::vector<std::string> frames = {
        "2:0:0:tester", "17:0:0",
        "4:110:5", "4:" + std::to_string(110 | R) + ":5", "4:105:5", "4:" + std::to_string(105 | R) + ":5", "17:0:0",
        "4:32:5", "4:" + std::to_string(32 | R) + ":5", "17:0:0",
        "13:40013:0", "17:0:0",
        "17:0:0", "17:0:0",
        "18:0:0", "17:0:0",
        "1:0:5", "17:0:0",
        "3:0:5", "17:0:0",
        "5:0:0",
    };
    EXPECT_EQ(got, frames);
    EXPECT_EQ(server.connections(), 1);
}

TEST_F(SessionTest, ValuePreeditAndAsciiComeFromTheLastPressCommitsFromAll) {
    // Every press commits its letter; releases answer with another preedit that must not show.
    StandInServer server([](const Frame& f) -> Answer {
        if (f.msg == 0x8004) {
            const char c = static_cast<char>(f.w & 0xFF);
            if (f.press()) return {Answer::Reply, engine_reply(true, std::string(1, c), "p", false)};
            return {Answer::Reply, engine_reply(false, std::nullopt, "release", true)};
        }
        return {Answer::Reply, f.msg == 0x8011 || f.msg == 0x8002 ? status_reply(1, false) : value_reply(0)};
    });
    int code = -1;
    auto lines = run("start\ntype ab\nrelease a\n", code);
    EXPECT_EQ(code, 0);
    // "type ab" gets four replies. The commits "a" and "b" are joined, while value, preedit and
    // mode come from the press of "b" and not from the release after it. "release a" holds no
    // press, so its one reply is shown.
    EXPECT_EQ(lines, (std::vector<std::string>{"start\tvalue=1\tascii=0\twindow=hidden",
                                               "type ab\tvalue=1\tcommit=ab\tpreedit=p\tascii=0\twindow=hidden",
                                               "release a\tvalue=0\tpreedit=release\tascii=1\twindow=hidden"}));
}

TEST_F(SessionTest, BadReplyIsAnErrorAndTheNextActionConnectsAgain) {
    StandInServer server([](const Frame& f) -> Answer {
        if (f.msg == 0x8004) {
            // The cursor counts bytes, not UTF-16 units.
            std::string t = "action=status,ctx,config\nstatus.ascii_mode=0\nstatus.composing=1\nstatus.disabled=0\n"
                            "status.full_shape=0\nstatus.schema_id=zelm\nctx.preedit=你\nctx.preedit.cursor=0,3,3\n"
                            "config.inline_preedit=1\n.\n";
            return {Answer::Reply, value_reply(1, t)};
        }
        return {Answer::Reply, f.msg == 0x8011 ? status_reply(0, false) : value_reply(0)};
    });
    int code = -1;
    auto lines = run("press a\nstatus\n", code);
    // One bad reply makes the whole run return 1, even though the status action after it succeeds.
    EXPECT_EQ(code, 1);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("press a\twindow=hidden\terror=")) << lines[0];
    EXPECT_NE(lines[0].find("cursor"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "status\tvalue=0\tascii=0\twindow=hidden");
    // The connection that brought the bad reply is given up, and "status" opens the second one.
    EXPECT_EQ(server.connections(), 2);
}

TEST_F(SessionTest, SilentServerTimesOutAndAHangupIsReportedAsClosed) {
    StandInServer server([](const Frame& f) -> Answer {
        if (f.msg == 0x8006) return {Answer::Silent, ""};
        if (f.msg == 0x800C) return {Answer::Hangup, ""};
        return {Answer::Reply, f.msg == 0x8011 ? status_reply(0, false) : value_reply(0)};
    });
    int code = -1;
    // The limit of 300 ms replaces the default of 2000 ms in run(); the unanswered "focus in"
    // (0x8006) is the request that uses it up.
    auto lines = run("focus out\nfocus in\nclear\nfocus out\n", code, 300);
    EXPECT_EQ(code, 1) << "a time-out fails the run";
    EXPECT_EQ(lines, (std::vector<std::string>{"focus out\tvalue=0\twindow=hidden", "focus in\twindow=hidden\ttimeout",
                                               "clear\twindow=hidden\tclosed", "focus out\tvalue=0\twindow=hidden"}));
    // The first connection serves "focus out" and "focus in" and ends with the time-out, the
    // second ends with the hang-up on "clear", and the third serves the last action.
    EXPECT_EQ(server.connections(), 3);
}

TEST_F(SessionTest, HangupWhereNoReplyIsDueIsNoFailure) {
    StandInServer server{ToyEngine()};
    int code = -1;
    // Both tray 40001 and the shutdown have ReplyForm::None, so "closed" is how they are meant to
    // end and the code stays 0. The status between them has to connect again.
    auto lines = run("tray 40001\nstatus\nshutdown\n", code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"tray 40001\twindow=hidden\tclosed", "status\tvalue=0\tascii=0\twindow=hidden",
                                               "shutdown\twindow=hidden\tclosed"}));
}

TEST_F(SessionTest, ReplyWhereNoneIsDueIsAnError) {
    StandInServer server([](const Frame& f) -> Answer {
        // The value reply sent here would be right for other tray commands. It is an error for
        // 40001 because no reply is due there.
        return {Answer::Reply, f.msg == 0x8011 ? status_reply(0, false) : value_reply(1)};
    });
    int code = -1;
    auto lines = run("tray 40001\n", code);
    EXPECT_EQ(code, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("tray 40001\twindow=hidden\terror=")) << lines[0];
}

TEST_F(SessionTest, HistoryBeforeConnectingSetsTheWindowButPrintsNoHints) {
    StandInServer server{ToyEngine()};
    // Both messages reach the recorder before the script connects to it. The old hint must not be
    // credited to the first action, but the update must still set the window.
    server.send_window(R"({"kind":"status","text":"旧","x":0,"y":0,"color":0})");
    server.send_window(update_message("wo", {"我"}));
    int code = -1;
    auto lines = run("focus out\ntray 40014\n", code);
    EXPECT_EQ(code, 0);
    // "focus out" causes no window message, so the row with 我 can come only from the history. The
    // hint from tray 40014 is new and is printed, and the window stays as it was.
    EXPECT_EQ(lines, (std::vector<std::string>{"focus out\tvalue=0\twindow=>[1] 我",
                                               "tray 40014\tvalue=1\thint=中\twindow=>[1] 我"}));
}

// No StandInServer is made here, so connecting fails and the status line carries an error without
// a window field. The second line being printed shows that the script went on.
TEST_F(SessionTest, NoServerIsAnErrorAndActionErrorsDoNotStopTheScript) {
    int code = -1;
    auto lines = run("status\nbogus\n", code);
    EXPECT_EQ(code, 1);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("status\terror=")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("bogus\terror=unknown action")) << lines[1];
}

TEST_F(SessionTest, BenchTimesEveryKeyRequest) {
    StandInServer server{ToyEngine()};
    ScriptOptions options;
    auto result = run_bench({"ni", "hao"}, 3, options);
    // ASSERT, because the lines below dereference the result.
    ASSERT_TRUE(result.has_value()) << result.error();
    // (2 letters + Space + 3 letters + Space) x press and release x 3 rounds.
    EXPECT_EQ(result->keys, 7u * 2 * 3);
    // These limits hold whatever the machine's speed: the percentiles must be in order, and the
    // slowest request must take at least one whole microsecond.
    EXPECT_LE(result->p50_us, result->p99_us);
    EXPECT_LE(result->p99_us, result->max_us);
    EXPECT_GT(result->max_us, 0u);
}

}  // namespace
}  // namespace zelm::frontend
