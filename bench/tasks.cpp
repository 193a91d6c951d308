// A key press through zelm-server's pipe while its timed threads work, against the same
// key press on an idle server: the server state built in this process on a copy of the
// shipped store, its pipe served on a thread here, and the front end's request frames.
// - idle: nothing else runs;
// - during an auto-sync: run_auto_sync loops against zelm-devserver's sync service in this
//   process, each run pulling another device's 20,000 records and uploading them again;
// - during a flush: the frequency flush loops, each time over 5,000 keys changed since the
//   last one.
// Target: the p99 of the last two within 2 ms of the idle p99.
// - idle, back to back: the idle case without the typist's pause between keys. The pause
//   is what makes the idle p50 here about twice that of bench/keypress.cpp (which types
//   back to back): after 2 ms asleep the client's and the pipe thread's wake-ups are
//   slower (idle cores, cold caches), which this case shows apart from the server's work.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "background_tasks.h"
#include "bench_support.h"
#include "config/manager.h"
#include "connection.h"
#include "dev_server.h"
#include "dict/preheat_cache.h"
#include "engine/engine.h"
#include "engine/learning.h"
#include "pipe_server.h"
#include "platform/files.h"
#include "platform/pipe.h"
#include "protocol.h"
#include "scratch_folder.h"
#include "server_main.h"
#include "server_state.h"
#include "shipped_store.h"
#include "sync/requests.h"
#include "sync/state.h"
#include "sync_routes.h"
#include "sync_service.h"

namespace {

using namespace zelm;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int SYNC_RECORDS = 20000;
constexpr int DIRTY_KEYS = 5000;

// One server for the whole program: the state, its pipe, and a sync service with an
// account whose other device has used SYNC_RECORDS words.
class Server {
public:
    Server() {
        const fs::path seeded = bench::copy_shipped_store("tasks");
        fs::create_directories(data() / "zelm.lmdb");
        fs::copy_file(seeded / "zelm.lmdb" / "data.mdb", data() / "zelm.lmdb" / "data.mdb");
        fs::remove_all(seeded);
        scratch_.env().set("ZELM_PROGRAM_FOLDER", ZELM_BINARY_DIR);
        std::ofstream(data() / "config.json") << R"({"input_mode": 3})";
        (void)config::init(data());
        auto built = build_server_state(data(), std::nullopt);
        if (!built) {
            std::fprintf(stderr, "%s\n", built.error().c_str());
            std::exit(1);
        }
        state_ = *built;
        auto listener = platform::PipeListener::listen(SERVER_PIPE_NAME);
        if (!listener) {
            std::fprintf(stderr, "%s\n", listener.error().text.c_str());
            std::exit(1);
        }
        listener_ = std::move(*listener);
        acceptor_ = std::thread([this] { accept_connections(listener_, state_, &stop_); });

        devserver::mount_sync_service(sync_server_, service_, "/api");
        if (!sync_server_.start()) std::exit(1);
        auto tokens = service_.create_account("bench@example.com", "pw");
        std::vector<PushEntry> theirs;
        for (int i = 0; i < SYNC_RECORDS; ++i) {
            theirs.push_back({bench::synthetic_code(i) + ":" + bench::synthetic_word(i), 1 + i % 50, 1000 + i});
        }
        (void)service_.sync_push(tokens.user_id, nlohmann::json::parse(push_body("dev-B", theirs)));
        SyncState s;
        s.device_id = "dev-A";
        s.user_id = tokens.user_id;
        s.email = "bench@example.com";
        s.access_token = tokens.access_token;
        s.refresh_token = tokens.refresh_token;
        s.server_url = sync_server_.base_url() + "/api";
        (void)save_sync_state(s, data());

        // The preheat of the shipped store is over before anything is measured.
        while (preheat_cache()->is_preheating.load()) std::this_thread::sleep_for(10ms);
    }

    fs::path data() const { return scratch_.path() / "appdata" / "Zelm"; }
    ServerState& state() { return *state_; }

private:
    testing::ScratchFolder scratch_{"btasks"};
    std::shared_ptr<ServerState> state_;
    platform::PipeListener listener_;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    devserver::SyncService service_;
    devserver::DevServer sync_server_;
};

Server& server() {
    // Left to the end of the process, like the server's own state.
    static Server* s = new Server;
    return *s;
}

// Time spent in the flush itself (the engine lock's hold), summed over the rounds.
std::atomic<std::uint64_t> flush_ns{0};

// Key presses ("n", "i", Escape, over and over) timed one by one while `background` runs
// in a loop on a thread of its own, `pause` between keys.
template <class Background>
void key_presses(benchmark::State& state, Background background, std::chrono::microseconds pause = 2ms) {
    Server& s = server();
    std::atomic<bool> running{true};
    std::atomic<std::uint64_t> rounds{0};
    std::thread worker([&] {
        while (running.load()) {
            background(s);
            ++rounds;
        }
    });
    auto c = frontend::ServerConnection::connect("ZelmIME", 5000);
    if (!c) {
        state.SkipWithError("no pipe");
        running = false;
        worker.join();
        return;
    }
    (void)c->call(frontend::make_request(frontend::MessageType::StartSession));
    const std::uint32_t keys[] = {'n', 'i', 0xFF1B};
    std::vector<double> ns;
    std::size_t at = 0;
    for (auto _ : state) {
        const auto request = frontend::make_request(frontend::MessageType::ProcessKeyEvent, keys[at++ % 3]);
        const auto t0 = Clock::now();
        auto r = c->call(request);
        ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
        if (r.outcome != frontend::CallResult::Outcome::Reply) state.SkipWithError("a key was not answered");
        // A typist's pace: the threads get the time between keys, as they would.
        if (pause.count() != 0) std::this_thread::sleep_for(pause);
    }
    running = false;
    worker.join();
    c->close();
    bench::report_quantiles(state, ns);
    state.counters["background_rounds"] = static_cast<double>(rounds.load());
    if (const std::uint64_t spent = flush_ns.exchange(0); spent != 0 && rounds.load() != 0) {
        state.counters["flush_us"] = static_cast<double>(spent) / 1000.0 / static_cast<double>(rounds.load());
    }
}

void idle(Server&) { std::this_thread::sleep_for(10ms); }

void auto_sync(Server& s) {
    // From the start each time, so that every run pulls all the records again.
    reset_sync_cursor(s.data());
    auto report = run_auto_sync(s.data(), s.state());
    if (!report) std::fprintf(stderr, "sync: %s\n", report.error().c_str());
}

void flush_of_dirty_keys(Server& s) {
    static std::uint32_t count = 1;
    ++count;
    for (int i = 0; i < DIRTY_KEYS; ++i) {
        // The frequency cache has its own lock: the typist is not held up while these change.
        set_word_count(*s.state().engine, bench::synthetic_code(i), bench::synthetic_word(i), count);
    }
    const auto t0 = Clock::now();
    frequency_flush_cycle(s.state());
    flush_ns.fetch_add(static_cast<std::uint64_t>(std::chrono::nanoseconds(Clock::now() - t0).count()));
}

void BM_KeyPressIdle(benchmark::State& state) { key_presses(state, idle); }
void BM_KeyPressIdleBackToBack(benchmark::State& state) { key_presses(state, idle, 0us); }
void BM_KeyPressDuringAutoSync(benchmark::State& state) { key_presses(state, auto_sync); }
void BM_KeyPressDuringFlush(benchmark::State& state) { key_presses(state, flush_of_dirty_keys); }

BENCHMARK(BM_KeyPressIdle)->Unit(benchmark::kMicrosecond)->Iterations(3000);
BENCHMARK(BM_KeyPressIdleBackToBack)->Unit(benchmark::kMicrosecond)->Iterations(3000);
BENCHMARK(BM_KeyPressDuringAutoSync)->Unit(benchmark::kMicrosecond)->Iterations(3000);
BENCHMARK(BM_KeyPressDuringFlush)->Unit(benchmark::kMicrosecond)->Iterations(3000);

}  // namespace
