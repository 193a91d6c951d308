// zelm-server as the front end meets it: started as a program on a scratch data folder,
// asked through the real pipe with the front end's own library, and read back through its
// log. One instance per user, its log file and rotation, every request kind, bad frames,
// session numbers, the key-debug lines and the two ways it ends.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "connection.h"
#include "dict/storage.h"
#include "dict/usage.h"
#include "platform/end_request.h"
#include "platform/files.h"
#include "protocol.h"
#include "support/server_fixture.h"

namespace zelm {
namespace {

using namespace zelm::testing;
using frontend::CallResult;
using frontend::make_request;
using frontend::MessageType;
using frontend::ReplyForm;

std::string header(std::uint32_t msg, std::uint32_t w = 0, std::uint32_t l = 0) {
    return frontend::encode_request(frontend::Request{msg, w, l, {}});
}

CallResult call(frontend::ServerConnection& c, MessageType kind, std::uint32_t w = 0, std::uint32_t l = 0,
                std::string_view text = {}) {
    return c.call(make_request(kind, w, l, text));
}

// How long the server waits for a client to take a reply.
constexpr auto REPLY_TIMEOUT = 5s;

std::uint32_t value(const CallResult& r) {
    EXPECT_EQ(r.outcome, CallResult::Outcome::Reply) << r.error;
    return r.reply.value;
}

class RunningServer : public ::testing::Test {
protected:
    // The log as it stands, once it holds `part` (or after a wait for it).
    std::string log_with(std::string_view part, const fs::path& file = {}) {
        const fs::path f = file.empty() ? folders_.log() : file;
        eventually([&] { return read_text(f).find(part) != std::string::npos; }, 10s);
        return read_text(f);
    }

    ServerFolders folders_{"srv"};
    ServerProcess server_;
};

TEST_F(RunningServer, AnswersEveryKind) {
    ASSERT_TRUE(server_.start_and_connect());
    auto c = connect_server();

    auto started = call(c, MessageType::StartSession, 0, 0, "  记事本.exe ");
    ASSERT_EQ(value(started), 1u);
    EXPECT_EQ(started.reply.form, ReplyForm::Status);
    EXPECT_FALSE(started.reply.ascii_mode);
    EXPECT_EQ(value(call(c, MessageType::Echo, 0, 1)), 1u);
    EXPECT_EQ(value(call(c, MessageType::Echo, 0, 99)), 0u);

    struct Case {
        const char* name;
        MessageType kind;
        std::uint32_t w;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"QueryStatus", MessageType::QueryStatus, 0, 0},
        {"FocusIn", MessageType::FocusIn, 0, 0},
        {"FocusOut", MessageType::FocusOut, 0, 0},
        {"UpdateInputPos", MessageType::UpdateInputPos, 0x00064064, 0},
        {"StartMaintenance", MessageType::StartMaintenance, 0, 0},
        {"EndMaintenance", MessageType::EndMaintenance, 0, 0},
        {"CommitComposition with nothing typed", MessageType::CommitComposition, 0, 0},
        {"ClearComposition", MessageType::ClearComposition, 0, 1},
        {"ProcessKeyEvent", MessageType::ProcessKeyEvent, 0xFFE3, 0},
        {"SelectCandidateOnCurrentPage", MessageType::SelectCandidateOnCurrentPage, 0, 0},
        {"HighlightCandidateOnCurrentPage", MessageType::HighlightCandidateOnCurrentPage, 0, 1},
        {"ChangePage", MessageType::ChangePage, 1, 0},
        {"TrayCommand unknown", MessageType::TrayCommand, 12345, 1},
    };
    for (const auto& k : cases) {
        // The front end's reader checks each reply's whole grammar for its kind.
        auto r = call(c, k.kind, k.w, 1);
        ASSERT_EQ(r.outcome, CallResult::Outcome::Reply) << k.name << ": " << r.error;
        EXPECT_EQ(r.reply.value, k.expected) << k.name;
    }

    // The commit and clear replies are the shortest engine reply.
    auto commit = call(c, MessageType::CommitComposition);
    EXPECT_FALSE(commit.reply.commit);
    EXPECT_FALSE(commit.reply.preedit);
    EXPECT_FALSE(commit.reply.composing);

    // English mode by the tray, seen by QueryStatus and by the engine replies.
    EXPECT_EQ(value(call(c, MessageType::TrayCommand, 40013)), 1u);
    EXPECT_TRUE(call(c, MessageType::QueryStatus).reply.ascii_mode);
    EXPECT_TRUE(call(c, MessageType::ClearComposition).reply.ascii_mode);
    auto menu = call(c, MessageType::QueryMenu);
    ASSERT_EQ(value(menu), 0u);
    ASSERT_FALSE(menu.reply.menu.empty());
    EXPECT_EQ(menu.reply.menu.front().number, 40014u);
    EXPECT_EQ(menu.reply.menu.back().text, "泽岚 v1.0.9");
    EXPECT_EQ(value(call(c, MessageType::TrayCommand, 40014)), 1u);
    EXPECT_FALSE(call(c, MessageType::QueryStatus).reply.ascii_mode);

    // Kinds outside the table: the value 0 alone.
    for (std::uint32_t kind : {0u, 0x8000u, 0x8013u, 0xFFFFFFFFu}) {
        auto r = c.call_frame(header(kind), ReplyForm::Value);
        EXPECT_EQ(value(r), 0u) << std::hex << kind;
    }

    EXPECT_EQ(value(call(c, MessageType::EndSession, 0, 1)), 0u);
    EXPECT_EQ(value(call(c, MessageType::Echo, 0, 1)), 0u);
    // An unknown number changes nothing.
    EXPECT_EQ(value(call(c, MessageType::EndSession, 0, 777)), 0u);

    const std::string log = log_with("EndSession 777");
    EXPECT_EQ(count_lines_with(log, "[zelm-server] 启动"), 1u);
    EXPECT_EQ(count_lines_with(log, "[zelm-server] StartSession -> 1 client=[记事本.exe]"), 1u) << log;
    EXPECT_EQ(count_lines_with(log, "[zelm-server] Echo session=1 -> 1"), 1u);
    EXPECT_EQ(count_lines_with(log, "[zelm-server] Echo session=99 -> 0"), 1u);
    EXPECT_EQ(count_lines_with(log, "[zelm-server] cmd StartMaintenance (未实现，回 0)"), 1u);
    EXPECT_EQ(count_lines_with(log, "[zelm-server] cmd EndMaintenance (未实现，回 0)"), 1u);
    EXPECT_EQ(count_lines_with(log, "[zelm-server] TrayCommand 40013"), 1u);
    EXPECT_EQ(count_lines_with(log, "[zelm-server] EndSession 1"), 1u);
    // Keys are not logged unless asked for.
    EXPECT_EQ(count_lines_with(log, "] key "), 0u);
}

TEST_F(RunningServer, BadFramesNeverCrashIt) {
    ASSERT_TRUE(server_.start_and_connect());

    // Exactly twelve bytes are a whole request.
    auto c = connect_server();
    EXPECT_EQ(c.call_frame(header(0x8011), ReplyForm::Status).outcome, CallResult::Outcome::Reply);

    // Eleven bytes, or none, end the connection without a reply.
    for (std::string bad : {header(0x8011).substr(0, 11), std::string()}) {
        auto d = connect_server();
        EXPECT_EQ(d.call_frame(bad, ReplyForm::Status).outcome, CallResult::Outcome::Closed) << bad.size();
    }

    // 5000 bytes: the first 4096 are the request, the rest is dropped, and the next request
    // on the connection is read whole.
    std::string big = header(0x8002);
    for (int i = 0; i < 2494; ++i) big += std::string("x\0", 2);
    ASSERT_EQ(big.size(), 5000u);
    EXPECT_GT(value(c.call_frame(big, ReplyForm::Status)), 0u);
    EXPECT_EQ(c.call_frame(header(0x8011), ReplyForm::Status).outcome, CallResult::Outcome::Reply);
    const std::string log = log_with("client=[xxx");
    EXPECT_NE(log.find("client=[" + std::string(2042, 'x') + "]"), std::string::npos);

    // An odd byte is dropped; an unpaired surrogate reads as U+FFFD; control characters are
    // written escaped, so the name cannot fake a line of its own.
    std::string named = header(0x8002) + std::string("a\0\x00\xD8" "b\0\n\0[\0", 10) + "z";
    EXPECT_GT(value(c.call_frame(named, ReplyForm::Status)), 0u);
    const std::string log2 = log_with("client=[a");
    EXPECT_NE(log2.find("client=[a\uFFFDb\\u{A}[]"), std::string::npos) << log2;

    // Still serving.
    auto e = connect_server();
    EXPECT_EQ(e.call(make_request(MessageType::QueryStatus)).outcome, CallResult::Outcome::Reply);
}

TEST_F(RunningServer, SessionNumbers) {
    ASSERT_TRUE(server_.start_and_connect());

    // Many connections at once: every number is new.
    constexpr int THREADS = 8, EACH = 25;
    std::vector<std::vector<std::uint32_t>> got(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            auto c = connect_server();
            for (int i = 0; i < EACH; ++i) got[t].push_back(value(call(c, MessageType::StartSession)));
        });
    }
    for (auto& t : threads) t.join();
    std::set<std::uint32_t> all;
    for (const auto& g : got) all.insert(g.begin(), g.end());
    EXPECT_EQ(all.size(), static_cast<std::size_t>(THREADS * EACH));
    EXPECT_EQ(*all.begin(), 1u);
    EXPECT_EQ(*all.rbegin(), static_cast<std::uint32_t>(THREADS * EACH));

    // A session dies with the connection that started it, not with another one.
    auto keeper = connect_server();
    const std::uint32_t kept = value(call(keeper, MessageType::StartSession));
    std::uint32_t gone = 0;
    {
        auto brief = connect_server();
        gone = value(call(brief, MessageType::StartSession));
        EXPECT_EQ(value(call(keeper, MessageType::Echo, 0, gone)), gone);
    }
    EXPECT_TRUE(eventually([&] { return value(call(keeper, MessageType::Echo, 0, gone)) == 0; }));
    EXPECT_EQ(value(call(keeper, MessageType::Echo, 0, kept)), kept);
    // Ended by a request from another connection.
    auto other = connect_server();
    EXPECT_EQ(value(call(other, MessageType::EndSession, 0, kept)), 0u);
    EXPECT_EQ(value(call(keeper, MessageType::Echo, 0, kept)), 0u);
}

TEST_F(RunningServer, SecondInstanceLeavesSilently) {
    ASSERT_TRUE(server_.start_and_connect());

    ServerProcess second;
    const fs::path err = folders_.scratch().path() / "second.err";
    ASSERT_TRUE(second.start(err));
    EXPECT_EQ(second.wait(), 0);
    EXPECT_EQ(read_text(err), "");
    // The first one's background work may still be logging; nothing of the second is there.
    const std::string log = read_text(folders_.log());
    EXPECT_EQ(count_lines_with(log, "[zelm-server] 启动"), 1u) << log;
    EXPECT_EQ(count_lines_with(log, "[CONFIG] init: 初始化配置管理器"), 1u) << log;
    // The first one serves on.
    auto c = connect_server();
    EXPECT_EQ(value(call(c, MessageType::StartSession)), 1u);
}

TEST_F(RunningServer, KilledServersSocketIsTakenOverByTheNextOne) {
    ASSERT_TRUE(server_.start_and_connect());
    server_.kill();
    ASSERT_TRUE(platform::path_exists(folders_.scratch().runtime() / "ZelmIME"));
    ServerProcess next;
    ASSERT_TRUE(next.start_and_connect());
    auto c = connect_server();
    EXPECT_EQ(value(call(c, MessageType::StartSession)), 1u);
}

TEST_F(RunningServer, LogFileRotatesAboveOneMebibyte) {
    struct Case {
        const char* name;
        std::uint64_t size;
        bool rotated;
    };
    for (const Case& c : {Case{"exactly 1 MiB stays", 1048576, false}, Case{"one byte more moves", 1048577, true}}) {
        SCOPED_TRACE(c.name);
        ServerFolders folders("rot");
        ASSERT_TRUE(platform::replace_file(folders.log(), std::string(c.size, '#')));
        ASSERT_TRUE(platform::replace_file(folders.data() / "server.log.old", "old"));
        ServerProcess server;
        ASSERT_TRUE(server.start_and_connect());
        const fs::path rotated = folders.data() / "server.log.1";
        if (c.rotated) {
            EXPECT_EQ(platform::file_size(rotated).value_or(0), c.size);
            EXPECT_EQ(read_text(folders.log()).rfind("[zelm-server] 启动", 0), 0u);
        } else {
            EXPECT_FALSE(platform::path_exists(rotated));
            const std::string log = read_text(folders.log());
            EXPECT_GT(log.size(), c.size);
            EXPECT_NE(log.find("[zelm-server] 启动"), std::string::npos);
        }
        EXPECT_FALSE(platform::path_exists(folders.data() / "server.log.old"));
    }
}

TEST_F(RunningServer, NewLogIsTheOwnersAlone) {
    // Standard error on the null device or closed: both count as leading nowhere.
    for (auto how : {platform::ChildStandardError::Null, platform::ChildStandardError::Closed}) {
        ServerFolders folders("own");
        ServerProcess server;
        ASSERT_TRUE(server.start_and_connect({}, how));
        const auto perms = fs::status(folders.log()).permissions();
        EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
        EXPECT_NE(read_text(folders.log()).find("[zelm-server] 启动"), std::string::npos);
    }
}

TEST_F(RunningServer, ConsoleStandardErrorKeepsTheLog) {
    const fs::path err = folders_.scratch().path() / "console.err";
    ASSERT_TRUE(server_.start_and_connect(err));
    auto c = connect_server();
    value(call(c, MessageType::StartSession, 0, 0, "console"));
    const std::string log = log_with("client=[console]", err);
    EXPECT_NE(log.find("[zelm-server] 启动"), std::string::npos);
    EXPECT_NE(log.find("StartSession -> 1 client=[console]"), std::string::npos);
    EXPECT_FALSE(platform::path_exists(folders_.log()));
}

// The key lines of the debug log, asked for by ZELM_KEY_DEBUG (any value, the empty one too)
// or by the front end's marker file in the local application data.
void expect_key_debug_lines(bool by_environment, const char* key_line) {
    ServerFolders folders("kdbg");
    if (by_environment) {
        folders.scratch().env().set("ZELM_KEY_DEBUG", "");
    } else {
        fs::create_directories(folders.scratch().path() / "local");
        ASSERT_TRUE(platform::replace_file(folders.scratch().path() / "local" / "zelm_tsf_debug", ""));
    }
    ServerProcess server;
    ASSERT_TRUE(server.start_and_connect());
    auto c = connect_server();
    auto r = call(c, MessageType::ProcessKeyEvent, 0x10061, 5);
    ASSERT_EQ(r.outcome, CallResult::Outcome::Reply) << r.error;
    eventually([&] { return read_text(folders.log()).find("pkt=") != std::string::npos; }, 10s);
    const std::string log = read_text(folders.log());
    EXPECT_EQ(count_lines_with(log, key_line), 1u) << log;
    // A lower-case letter with Shift held is typed: one letter of input with its candidate.
    EXPECT_EQ(count_lines_with(log, "[zelm-server]   -> eaten=true commit=0字 preedit=1码 cand_n=1 pkt=382B"), 1u)
        << log;
}

TEST_F(RunningServer, KeyDebugLinesByTheEnvironment) {
    expect_key_debug_lines(true, "[zelm-server] key wparam=0x10061 session=5");
}

TEST_F(RunningServer, KeyDebugLinesByTheMarkerFile) {
    expect_key_debug_lines(false, "[zelm-server] key 字母+shift session=5");
}

TEST_F(RunningServer, ShutdownEndsItWithoutAReply) {
    for (std::uint32_t how : {0x8005u, 0x800Du}) {
        ServerFolders folders("stop");
        ServerProcess server;
        ASSERT_TRUE(server.start_and_connect());
        auto c = connect_server();
        value(call(c, MessageType::StartSession));
        auto r = how == 0x8005u ? c.call(make_request(MessageType::ShutdownServer))
                                : c.call(make_request(MessageType::TrayCommand, 40001));
        EXPECT_EQ(r.outcome, CallResult::Outcome::Closed);
        EXPECT_EQ(server.wait(), 0);
        const std::string log = read_text(folders.log());
        EXPECT_EQ(count_lines_with(log, how == 0x8005u ? "[zelm-server] 收到关闭命令" : "[zelm-server] TrayCommand QUIT"),
                  1u)
            << log;
    }
}

TEST_F(RunningServer, AnEndRequestFromOutsideSavesWhatWasLearnedAndEndsInOrder) {
    struct Case {
        const char* name;
        platform::EndRequest request;
    };
    const Case cases[] = {
        {"SIGTERM (a logout)", platform::EndRequest::Terminate},
        {"SIGINT", platform::EndRequest::Interrupt},
        {"SIGHUP", platform::EndRequest::HangUp},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ServerFolders folders("end");
        ASSERT_TRUE(platform::replace_file(folders.data() / "config.json", R"({"input_mode": 0})"));
        ServerProcess server;
        ASSERT_TRUE(server.start_and_connect());
        auto c = connect_server();
        value(call(c, MessageType::StartSession));
        // 你 chosen under wq: a count the frequency flush would write only minutes later.
        for (std::uint32_t key : {std::uint32_t{'w'}, std::uint32_t{'q'}}) value(call(c, MessageType::ProcessKeyEvent, key));
        auto chosen = call(c, MessageType::ProcessKeyEvent, ' ');
        ASSERT_EQ(chosen.reply.commit, "你");
        call(c, MessageType::QueryStatus);

        auto sent = platform::send_end_request(platform::ProcessId{server.pid()}, k.request);
        ASSERT_TRUE(sent) << sent.error() << "\n" << read_text(folders.log());
        EXPECT_EQ(server.wait(), 0) << "ended by the signal itself, without saving";
        const std::string log = read_text(folders.log());
        EXPECT_EQ(count_lines_with(log, "[zelm-server] 收到结束请求 "), 1u) << log;
        // The claim is given up with its file; the window's link was closed.
        EXPECT_FALSE(platform::path_exists(folders.scratch().runtime() / "ZelmServerSingleton.lock"));
        {
            auto store = open_storage(folders.store());
            ASSERT_TRUE(store) << store.error();
            bool saved = false;
            for (const auto& r : list_user_frequencies(*store)) saved |= r.code == "wq" && r.word == "你" && r.use_count >= 1;
            EXPECT_TRUE(saved) << "the learned count was lost";
        }

        // A new server starts at once and finds the count in the store.
        ServerProcess next;
        ASSERT_TRUE(next.start_and_connect());
        auto d = connect_server();
        EXPECT_EQ(value(call(d, MessageType::StartSession)), 1u);
        d.close();
        next.kill();
    }
}

TEST_F(RunningServer, ClientThatNeverReadsLosesOnlyItsConnection) {
    ASSERT_TRUE(server_.start_and_connect());
    // Its sends give up soon, so the rest of the test runs while the server's reply to it
    // is still waiting.
    auto connected = frontend::ServerConnection::connect("ZelmIME", 200);
    ASSERT_TRUE(connected);
    auto stuck = std::move(*connected);
    // Requests without reading a reply, until the pipe holds no more in either direction:
    // the server has stopped taking requests for a whole second, stuck in a reply.
    const std::string query = header(0x8011);
    int sent = 0;
    auto last_taken = std::chrono::steady_clock::now();
    const auto give_up = last_taken + 60s;
    while (std::chrono::steady_clock::now() - last_taken < 1s && std::chrono::steady_clock::now() < give_up) {
        if (stuck.send_raw(query)) {
            ++sent;
            last_taken = std::chrono::steady_clock::now();
        }
    }
    ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the pipe never filled up";

    // Meanwhile everyone else is answered at once: the stuck reply holds no lock.
    auto other = connect_server();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(value(call(other, MessageType::StartSession)), 1u);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);

    // After its time-out the server lets go of the stuck connection, with the requests it
    // never took. (Reading earlier would make room for the stuck reply and free it.)
    std::this_thread::sleep_for(REPLY_TIMEOUT + 1s);
    int replies = 0;
    CallResult r;
    const auto until = std::chrono::steady_clock::now() + 30s;
    do {
        r = stuck.read_reply(ReplyForm::Status);
        replies += r.outcome == CallResult::Outcome::Reply;
    } while ((r.outcome == CallResult::Outcome::Reply || r.outcome == CallResult::Outcome::TimedOut) &&
             std::chrono::steady_clock::now() < until);
    EXPECT_EQ(r.outcome, CallResult::Outcome::Closed);
    EXPECT_LT(replies, sent);
}

TEST_F(RunningServer, HostileClientsLeaveItServing) {
    ASSERT_TRUE(server_.start_and_connect());
    std::mt19937 random(20261217);

    // A thousand connections held open at once: those beyond the instance limit are closed.
    std::vector<frontend::ServerConnection> held;
    for (int i = 0; i < 1000; ++i) {
        auto c = frontend::ServerConnection::connect("ZelmIME", 2000);
        if (c) held.push_back(std::move(*c));
    }
    std::size_t answered = 0;
    for (auto& c : held) {
        auto r = c.call(make_request(MessageType::QueryStatus));
        answered += r.outcome == CallResult::Outcome::Reply;
    }
    EXPECT_GE(answered, 200u);
    EXPECT_LE(answered, 255u);
    held.clear();

    // Random frames of random lengths on a few connections, each sent without waiting.
    for (int round = 0; round < 200; ++round) {
        auto c = frontend::ServerConnection::connect("ZelmIME", 2000);
        if (!c) continue;
        const std::size_t n = random() % 6000;
        std::string bytes(n, '\0');
        for (auto& b : bytes) b = static_cast<char>(random());
        if (n >= 4 && round % 2 == 0) {
            // A known kind with random arguments.
            const std::uint32_t kind = 0x8001 + random() % 18;
            if (kind == 0x8005 || kind == 0x800D) continue;  // those end the process or start programs
            for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>((kind >> (8 * i)) & 0xFF);
        }
        (void)c->send_raw(bytes);
    }

    EXPECT_TRUE(eventually([] {
        auto c = frontend::ServerConnection::connect("ZelmIME", 2000);
        if (!c) return false;
        auto r = c->call(make_request(MessageType::StartSession));
        return r.outcome == CallResult::Outcome::Reply && r.reply.value > 0;
    }));
}

}  // namespace
}  // namespace zelm
