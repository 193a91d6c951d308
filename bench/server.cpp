// zelm-server as the front end sees it, run from the build folder (its program folder, with
// the shipped store and zelm-candidate beside it) on a scratch data folder whose store is
// already seeded: the time from the program's start to the answer of the first
// StartSession (within 200 ms), and the round trip of QueryStatus (p99 within 50 µs) on a
// server that has finished its start-up preheat, and again right after the start, while
// the preheat still reads the store beside the pipe. Beside them, the bare pipe's round
// trip between two threads, as the floor under those figures.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "pipe_ping_pong.h"
#include "connection.h"
#include "platform/files.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "protocol.h"
#include "scratch_folder.h"

namespace {

using namespace zelm;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path SERVER = fs::path(ZELM_BINARY_DIR) / "zelm-server";

// A scratch data folder holding a copy of the shipped store where the server seeds it.
struct SeededFolders {
    testing::ScratchFolder scratch{"bsrv"};
    SeededFolders() {
        const fs::path seeded = bench::copy_shipped_store("server");
        const fs::path store = scratch.path() / "appdata" / "Zelm" / "zelm.lmdb";
        fs::create_directories(store);
        fs::copy_file(seeded / "zelm.lmdb" / "data.mdb", store / "data.mdb");
        fs::remove_all(seeded);
        scratch.env().set("ZELM_PROGRAM_FOLDER", std::nullopt);
    }
    ~SeededFolders() { (void)platform::end_processes_by_path(fs::path(ZELM_BINARY_DIR) / "zelm-candidate"); }
};

platform::ProcessId start_server() {
    platform::SpawnOptions o;
    o.standard_error = platform::ChildStandardError::Null;
    auto pid = platform::spawn_process(SERVER, {}, o);
    if (!pid) {
        std::fprintf(stderr, "%s\n", pid.error().c_str());
        std::exit(1);
    }
    return *pid;
}

// The start-up preheat has ended when its status file says it is no longer running.
bool preheat_done(const fs::path& data_folder) {
    const std::string text = platform::read_file(data_folder / "preheat_status.json").value_or("");
    const std::size_t at = text.find("\"is_preheating\"");
    return at != std::string::npos && text.find("false", at) < text.find(',', at);
}

frontend::ServerConnection connect_when_up() {
    for (;;) {
        if (auto c = frontend::ServerConnection::connect("ZelmIME", 5000)) return std::move(*c);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void stop_server(frontend::ServerConnection& c, platform::ProcessId pid) {
    (void)c.call(frontend::make_request(frontend::MessageType::ShutdownServer));
    (void)platform::wait_process(pid);
}

void BM_StartToFirstSession(benchmark::State& state) {
    for (auto _ : state) {
        SeededFolders folders;  // a fresh data folder; its store needs no seeding
        const auto started = Clock::now();
        const platform::ProcessId pid = start_server();
        auto c = connect_when_up();
        auto r = c.call(frontend::make_request(frontend::MessageType::StartSession));
        const auto answered = Clock::now();
        if (r.outcome != frontend::CallResult::Outcome::Reply || r.reply.value != 1) {
            state.SkipWithError("StartSession was not answered");
        }
        state.SetIterationTime(std::chrono::duration<double>(answered - started).count());
        stop_server(c, pid);
    }
}
BENCHMARK(BM_StartToFirstSession)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// QueryStatus timed one by one on connection `c`.
void time_query_status(benchmark::State& state, frontend::ServerConnection& c) {
    const auto request = frontend::make_request(frontend::MessageType::QueryStatus);
    std::vector<double> ns;
    ns.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto r = c.call(request);
        ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
        if (r.outcome != frontend::CallResult::Outcome::Reply) state.SkipWithError("QueryStatus was not answered");
    }
    bench::report_quantiles(state, ns);
}

void BM_QueryStatusRoundTrip(benchmark::State& state) {
    SeededFolders folders;
    const platform::ProcessId pid = start_server();
    auto c = connect_when_up();
    const fs::path data = folders.scratch.path() / "appdata" / "Zelm";
    for (int i = 0; i < 1200 && !preheat_done(data); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!preheat_done(data)) state.SkipWithError("the start-up preheat never ended");
    time_query_status(state, c);
    stop_server(c, pid);
}
BENCHMARK(BM_QueryStatusRoundTrip)->Unit(benchmark::kMicrosecond)->Iterations(20000);

void BM_QueryStatusRoundTripDuringPreheat(benchmark::State& state) {
    SeededFolders folders;
    const platform::ProcessId pid = start_server();
    auto c = connect_when_up();
    time_query_status(state, c);
    stop_server(c, pid);
}
BENCHMARK(BM_QueryStatusRoundTripDuringPreheat)->Unit(benchmark::kMicrosecond)->Iterations(20000);

// The floor under the QueryStatus figures (bench/pipe_ping_pong.h).
void BM_PipePingPong(benchmark::State& state) {
    testing::ScratchFolder scratch{"bpp"};
    bench::pipe_ping_pong(state);
}
BENCHMARK(BM_PipePingPong)->Unit(benchmark::kMicrosecond)->Iterations(20000);

}  // namespace
