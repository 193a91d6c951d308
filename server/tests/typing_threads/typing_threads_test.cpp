// Keys of several clients at once: in-process on one ServerState, and through the real
// zelm-server with its candidate window.
#include <atomic>
#include <thread>
#include <vector>

#include "support/server_fixture.h"
#include "tray_commands.h"
#include "typing/typing_fixture.h"
#include "typing_server/typing_server.h"

namespace zelm::testing {
namespace {

// What one client types, over and over: Wubi or pinyin letters, page turns, a highlight, a
// select, a digit, Space, BackSpace, an address and a Shift tap.
const std::vector<std::string> CLIENT_SCRIPTS[] = {
    {"type shi", "page next", "highlight 2", "key space"},
    {"type wq", "key 2", "type nihao", "key tab", "key space"},
    {"type shi", "key =", "key -", "select 3", "type zhong", "key backspace", "key escape"},
    {"type www.a", "key space", "key shift", "type hi", "key shift", "type wq", "key ,"},
};

// The key events of a script line: the letters of "type", one key for "key".
std::vector<std::uint32_t> events_of(const std::string& line) {
    std::vector<std::uint32_t> out;
    auto press_release = [&](std::uint32_t k) {
        out.push_back(k);
        out.push_back(k | KEY_EVENT_RELEASE);
    };
    if (line.starts_with("type ")) {
        for (char c : line.substr(5)) press_release(static_cast<unsigned char>(c));
    } else if (line == "key space") {
        press_release(' ');
    } else if (line == "key tab") {
        press_release(KEY_TAB);
    } else if (line == "key backspace") {
        press_release(KEY_BACKSPACE);
    } else if (line == "key escape") {
        press_release(KEY_ESCAPE);
    } else if (line == "key shift") {
        press_release(0xFFE1);
    } else if (line.starts_with("key ")) {
        press_release(static_cast<unsigned char>(line[4]));
    }
    return out;
}

class TypingThreads : public TypingTest {};

TEST_F(TypingThreads, ClientsAndTrayAtOnceInProcess) {
    start_server(R"({"input_mode": 3, "enabled_modes": ["wubi86", "pinyin", "mixed"]})");
    ServerState& s = state();
    std::atomic<bool> stop{false};
    std::atomic<int> outputs{0};
    std::vector<std::thread> clients;
    for (const auto& script : CLIENT_SCRIPTS) {
        clients.emplace_back([&, script] {
            for (int round = 0; round < 15; ++round) {
                for (const std::string& line : script) {
                    EngineOutput out;
                    if (line == "page next") {
                        out = on_change_page(s, false);
                    } else if (line.starts_with("highlight ")) {
                        out = on_highlight_candidate(s, static_cast<std::size_t>(line[10] - '0'));
                    } else if (line.starts_with("select ")) {
                        out = on_select_candidate(s, static_cast<std::size_t>(line[7] - '0'));
                    } else {
                        for (std::uint32_t e : events_of(line)) out = process_key_event(s, e);
                    }
                    // Whatever the others did meanwhile, an output is whole.
                    if (!out.rows.empty()) {
                        EXPECT_TRUE(out.preedit.has_value());
                    }
                    ++outputs;
                }
            }
        });
    }
    std::thread tray([&] {
        const std::uint32_t numbers[] = {41103, 41001, 41100, 41001, 41105, 41103};
        std::size_t i = 0;
        while (!stop) {
            (void)apply_tray_toggle(s, numbers[i++ % std::size(numbers)]);
            (void)redraw_composition(s);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (auto& t : clients) t.join();
    stop = true;
    tray.join();
    EXPECT_GT(outputs.load(), 0);

    // The state is whole afterwards: a fresh Wubi code commits as usual. (A code with one
    // word: what the clients committed may have reordered the words of shorter codes.)
    (void)apply_tray_toggle(s, 41100);
    s.ascii_mode = false;
    s.full_width = false;
    keys("Escape");
    EXPECT_EQ(commits(keys("vbg Space")), "好");
}

class TypingServerThreads : public TypingServer {};

TEST_F(TypingServerThreads, ClientsAndTrayAtOnceThroughTheServer) {
    folders_ = std::make_unique<ServerFolders>("tthreads", false);
    std::filesystem::create_directories(folders_->shipped_data_file().parent_path());
    std::filesystem::copy_file(typing_store_file(), folders_->shipped_data_file());
    ASSERT_TRUE(platform::replace_file(folders_->data() / "config.json",
                                       R"({"input_mode": 3, "enabled_modes": ["wubi86", "pinyin", "mixed"]})"));
    const auto server_log = folders_->scratch().path() / "server-stderr.txt";
    server_ = std::make_unique<ServerProcess>();
    ASSERT_TRUE(server_->start_and_connect(server_log));

    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (const auto& script : CLIENT_SCRIPTS) {
        clients.emplace_back([&, script] {
            frontend::ScriptOptions options;
            options.timeout_ms = 20000;
            frontend::ScriptRunner runner(options);
            (void)runner.run_line("start");
            for (int round = 0; round < 5; ++round) {
                for (const std::string& line : script) (void)runner.run_line(line);
            }
            if (runner.failed()) ++failures;
        });
    }
    std::thread tray([&] {
        frontend::ScriptOptions options;
        options.timeout_ms = 20000;
        frontend::ScriptRunner runner(options);
        for (int i = 0; i < 20; ++i) {
            (void)runner.run_line(i % 2 ? "tray 41100" : "tray 41103");
            (void)runner.run_line("tray 41001");
        }
        if (runner.failed()) ++failures;
    });
    for (auto& t : clients) t.join();
    tray.join();
    EXPECT_EQ(failures.load(), 0) << "a client got a bad reply or none";

    // Still serving, and whole: a Wubi code commits as usual.
    frontend::ScriptOptions options;
    frontend::ScriptRunner runner(options);
    (void)runner.run_line("start");
    (void)runner.run_line("tray 41100");
    (void)runner.run_line("clear");
    std::string status = runner.run_line("status");
    if (status.find("ascii=1") != std::string::npos) (void)runner.run_line("key ctrl+space");
    // A code with one word: what the clients committed may have reordered shorter codes.
    EXPECT_NE(runner.run_line("type vbg").find("preedit=vbg"), std::string::npos);
    EXPECT_NE(runner.run_line("key space").find("commit=好"), std::string::npos);
    (void)runner.run_line("shutdown");
    EXPECT_EQ(server_->wait(), 0);
    const std::string log = read_text(server_log);
    EXPECT_EQ(log.find("ThreadSanitizer"), std::string::npos) << log.substr(0, 4000);
}

}  // namespace
}  // namespace zelm::testing
