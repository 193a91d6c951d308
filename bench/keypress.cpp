// The round trip of one key press through zelm-server: the server runs as its own process
// on the shipped store in a fresh data folder, with its candidate window (the recorder)
// attached, and the front end's connection sends ProcessKeyEvent and waits for the reply.
// Each mix is typed once to warm the server, then timed key by key, over 1 and 4
// connections. All sessions share the one engine and its one composition, as the front
// ends of several applications do, and a user types into one application at a time: the
// four connections take turns by word (a code or word with its Space, a sentence, one
// round of page turns, one digit choice), so the composition holds what one of them typed
// while every connection's keys meet the server's threads, and a word of one follows a word
// of another at once. Aim: p99 at most 300 µs for every mix, and Wubi's p99 within twice
// that of the bare pipe's round trip between two threads (BM_PipePingPong, in the same run).
//
// Last, the server's resident memory before and after 10,000 connections, each opened,
// used for one key and closed (eight at a time): it should stay within 15 MB of where it
// was.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "connection.h"
#include "pipe_ping_pong.h"
#include "platform/files.h"
#include "platform/process.h"
#include "protocol.h"

namespace {

using namespace zelm;
using frontend::CallResult;
using frontend::MessageType;
using frontend::ServerConnection;

namespace fs = std::filesystem;

// zelm-server started for this program, shut down at its end.
class Server {
public:
    Server() {
        folder_ = fs::temp_directory_path() / ("zelm-bench-keypress-" + std::to_string(platform::current_process_id()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "appdata" / "Zelm");
        fs::create_directories(folder_ / "local");
        fs::create_directories(folder_ / "run");
        (void)platform::replace_file(folder_ / "appdata" / "Zelm" / "config.json",
                                     R"({"input_mode": 0, "enabled_modes": ["wubi86", "pinyin", "mixed"]})");
        ::setenv("APPDATA", (folder_ / "appdata").c_str(), 1);
        ::setenv("LOCALAPPDATA", (folder_ / "local").c_str(), 1);
        ::setenv("ZELM_RUNTIME_DIR", (folder_ / "run").c_str(), 1);
        ::unsetenv("ZELM_KEY_DEBUG");
        // The program folder is the build folder: the shipped store in data/, the recorder
        // as zelm-candidate beside the server.
        const fs::path program = fs::path(ZELM_BINARY_DIR) / "zelm-server";
        platform::SpawnOptions options;
        options.standard_error = platform::ChildStandardError::Null;
        auto pid = platform::spawn_process(program, {}, options);
        if (!pid) fail("cannot start " + program.string() + ": " + pid.error());
        pid_ = *pid;
        bool up = false;
        for (int i = 0; i < 600 && !up; ++i) {
            up = ServerConnection::connect(frontend::SERVER_PIPE, 1000).has_value();
            if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!up) fail("zelm-server never served its pipe");
        // Warm means after the start-up preheat of the store: until then a background job
        // competes with every key.
        const fs::path status = folder_ / "appdata" / "Zelm" / "preheat_status.json";
        for (int i = 0; i < 1200 && !preheat_done(status); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    platform::ProcessId pid() const { return pid_; }

    ~Server() {
        if (auto c = ServerConnection::connect(frontend::SERVER_PIPE, 3000)) {
            (void)c->call(frontend::make_request(MessageType::ShutdownServer));
        }
        (void)platform::wait_process(pid_);
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

private:
    static bool preheat_done(const fs::path& status) {
        const std::string text = platform::read_file(status).value_or("");
        const std::size_t at = text.find("\"is_preheating\"");
        return at != std::string::npos && text.find("false", at) < text.find(',', at);
    }

    [[noreturn]] void fail(const std::string& why) {
        std::fprintf(stderr, "%s\n", why.c_str());
        if (pid_.value > 0) (void)platform::kill_process(pid_);
        std::exit(1);
    }

    fs::path folder_;
    platform::ProcessId pid_;
};

Server& server() {
    static Server s;
    return s;
}

// One connection with a session of its own.
class Client {
public:
    Client() {
        auto c = ServerConnection::connect(frontend::SERVER_PIPE, 5000);
        if (!c) return;
        connection_ = std::move(*c);
        auto started = connection_.call(frontend::make_request(MessageType::StartSession, 0, 0, "bench"));
        if (started.outcome == CallResult::Outcome::Reply) session_ = started.reply.value;
    }
    bool ok() const { return connection_.is_open() && session_ != 0 && !failed_; }

    // Press and release; the press timed into `times` when given.
    void key(std::uint32_t event, std::vector<double>* times) {
        const auto t0 = std::chrono::steady_clock::now();
        call(event);
        const auto t1 = std::chrono::steady_clock::now();
        if (times) times->push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
        call(event | frontend::KEY_RELEASE);
    }
    void type(const std::string& letters, std::vector<double>* times) {
        for (char c : letters) key(static_cast<unsigned char>(c), times);
    }

private:
    void call(std::uint32_t event) {
        if (!connection_.is_open()) {
            failed_ = true;
            return;
        }
        auto r = connection_.call(frontend::make_request(MessageType::ProcessKeyEvent, event, session_));
        if (r.outcome != CallResult::Outcome::Reply) failed_ = true;
    }

    ServerConnection connection_;
    std::uint32_t session_ = 0;
    bool failed_ = false;
};

enum class Mix { Wubi, PinyinWords, Sentences, PageTurns, DigitChoices };

constexpr std::uint32_t CONTROL = frontend::KEY_CONTROL;
constexpr std::uint32_t ESCAPE = 0xFF1B;

std::vector<std::string> read_column(const char* file, int column, std::size_t min_len, std::size_t max_len) {
    std::ifstream in(fs::path(ZELM_SOURCE_DIR) / "data" / file);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        std::size_t from = 0;
        for (int i = 0; i < column && from != std::string::npos; ++i) {
            from = line.find('\t', from);
            if (from != std::string::npos) ++from;
        }
        if (from == std::string::npos) continue;
        std::string field = line.substr(from, line.find('\t', from) - from);
        field.erase(std::remove(field.begin(), field.end(), ' '), field.end());
        if (field.size() < min_len || field.size() > max_len) continue;
        if (!std::all_of(field.begin(), field.end(), [](char c) { return c >= 'a' && c <= 'z'; })) continue;
        out.push_back(std::move(field));
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

const std::vector<std::string>& wubi_codes() {
    static const auto codes = bench::spread(read_column("wubi86.txt", 0, 2, 4), 200);
    return codes;
}
const std::vector<std::string>& pinyin_words() {
    static const auto words = bench::spread(read_column("pinyin_words.txt", 1, 4, 10), 200);
    return words;
}

// The order in which the connections type their words: word k of connection i comes when
// every connection before it has typed its word k, and all have typed word k - 1.
class Turns {
public:
    explicit Turns(std::size_t connections) : connections_(connections) {}

    // Holds the keyboard for one word of one connection while it lives.
    class Turn {
    public:
        Turn(Turns* turns, std::size_t who) : turns_(turns) {
            if (!turns_) return;
            std::unique_lock lock(turns_->mutex_);
            const std::size_t mine = turns_->taken_[who]++ * turns_->connections_ + who;
            turns_->changed_.wait(lock, [&] { return turns_->next_ == mine; });
        }
        ~Turn() {
            if (!turns_) return;
            {
                std::lock_guard lock(turns_->mutex_);
                ++turns_->next_;
            }
            turns_->changed_.notify_all();
        }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        Turns* turns_;
    };

private:
    std::size_t connections_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;
    std::vector<std::size_t> taken_ = std::vector<std::size_t>(connections_, 0);
};

// The mode key, the mix typed once; the presses timed into `times` when given. With
// `turns`, every word waits for the turn of connection `who`.
void type_mix(Client& c, Mix mix, std::vector<double>* times, Turns* turns = nullptr, std::size_t who = 0) {
    using Turn = Turns::Turn;
    const auto mode_key = [&](std::uint32_t key) {
        Turn turn(turns, who);
        c.key(key, nullptr);
    };
    switch (mix) {
    case Mix::Wubi:
        mode_key(CONTROL | '2');
        for (const auto& code : wubi_codes()) {
            Turn turn(turns, who);
            c.type(code, times);
            c.key(' ', times);
        }
        break;
    case Mix::PinyinWords:
        mode_key(CONTROL | '3');
        for (const auto& word : pinyin_words()) {
            Turn turn(turns, who);
            c.type(word, times);
            c.key(' ', times);
        }
        break;
    case Mix::Sentences:
        mode_key(CONTROL | '3');
        for (const auto& s : bench::typed_sentences()) {
            Turn turn(turns, who);
            c.type(s, times);
            c.key(' ', times);
        }
        break;
    case Mix::PageTurns:
        mode_key(CONTROL | '3');
        for (const char* input : {"shi", "ji", "yi", "zhi", "li", "qi", "xi", "fu"}) {
            Turn turn(turns, who);
            c.type(input, nullptr);
            for (int i = 0; i < 4; ++i) c.key('=', times);
            for (int i = 0; i < 2; ++i) c.key('-', times);
            c.key(ESCAPE, nullptr);
        }
        break;
    case Mix::DigitChoices:
        mode_key(CONTROL | '3');
        for (std::size_t i = 0; i < pinyin_words().size(); i += 4) {
            Turn turn(turns, who);
            c.type(pinyin_words()[i], nullptr);
            c.key(static_cast<std::uint32_t>('2' + i % 3), times);
            c.key(ESCAPE, nullptr);
        }
        break;
    }
}

void BM_KeyPress(benchmark::State& state, Mix mix) {
    server();
    const auto connections = static_cast<std::size_t>(state.range(0));
    {
        Client warm;
        if (!warm.ok()) {
            state.SkipWithError("no connection");
            return;
        }
        type_mix(warm, mix, nullptr);
    }
    std::vector<double> all;
    bool failed = false;
    for (auto _ : state) {
        std::vector<std::vector<double>> times(connections);
        std::vector<int> ok(connections, 0);
        std::vector<std::thread> threads;
        Turns turns(connections);
        for (std::size_t i = 0; i < connections; ++i) {
            threads.emplace_back([&, i] {
                Client c;
                // A connection that failed still takes its turns, so the others go on.
                type_mix(c, mix, &times[i], &turns, i);
                ok[i] = c.ok();
            });
        }
        for (auto& t : threads) t.join();
        for (std::size_t i = 0; i < connections; ++i) {
            failed = failed || !ok[i];
            all.insert(all.end(), times[i].begin(), times[i].end());
        }
    }
    if (failed) {
        state.SkipWithError("a connection failed");
        return;
    }
    bench::report_quantiles(state, all);
    state.counters["max_us"] = all.empty() ? 0.0 : *std::max_element(all.begin(), all.end()) / 1000.0;
    state.counters["keys"] = static_cast<double>(all.size());
}

// The floor under the mixes, measured beside them.
void BM_PipePingPong(benchmark::State& state) {
    server();  // the runtime folder of this run
    bench::pipe_ping_pong(state);
}
BENCHMARK(BM_PipePingPong)->Unit(benchmark::kMicrosecond)->Iterations(20000);

// The resident memory of a process, in MB as the kernel counts it; 0 when unknown.
double resident_mb(platform::ProcessId pid) {
    std::ifstream status("/proc/" + std::to_string(pid.value) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return static_cast<double>(std::strtol(line.c_str() + 6, nullptr, 10)) / 1024.0;
    }
    return 0.0;
}

// `count` connections, `at_once` of them open at a time, each with a session, one key
// (a letter and its release) and closed.
bool churn(std::size_t count, std::size_t at_once) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < at_once; ++t) {
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < count; i = next++) {
                Client c;
                c.key(static_cast<std::uint32_t>('a' + i % 26), nullptr);
                if (!c.ok()) failed = true;
            }
        });
    }
    for (auto& t : threads) t.join();
    return !failed;
}

void BM_ConnectionChurnMemory(benchmark::State& state) {
    const platform::ProcessId pid = server().pid();
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto at_once = static_cast<std::size_t>(state.range(1));
    // A first round makes what the server keeps for good once it has had connections.
    if (!churn(200, 8)) state.SkipWithError("a connection failed");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double before = resident_mb(pid);
    for (auto _ : state) {
        if (!churn(count, at_once)) state.SkipWithError("a connection failed");
    }
    // The connections' threads end after their clients have gone.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double after = resident_mb(pid);
    state.counters["rss_before_mb"] = before;
    state.counters["rss_after_mb"] = after;
    state.counters["growth_mb"] = after - before;
    std::printf("zelm-server resident memory: %.1f MB before %zu connections, %.1f MB after them\n", before, count,
                after);
}

#define KEYPRESS_BENCH(name, mix) \
    BENCHMARK_CAPTURE(BM_KeyPress, name, mix)->Arg(1)->Arg(4)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond)

KEYPRESS_BENCH(wubi_codes_space, Mix::Wubi);
KEYPRESS_BENCH(pinyin_words_space, Mix::PinyinWords);
KEYPRESS_BENCH(pinyin_sentences_space, Mix::Sentences);
KEYPRESS_BENCH(page_turns, Mix::PageTurns);
KEYPRESS_BENCH(digit_choices, Mix::DigitChoices);
BENCHMARK(BM_ConnectionChurnMemory)->Args({10000, 8})->Args({10000, 64})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
