#pragma once
// The floor under every round trip through zelm-server's pipe: a bare request and reply of
// the sizes a status query has, between two threads over the same pipe layer, with nothing
// done in between and both ends sleeping at once, which is what waking the two sleeping
// threads costs. (The look for a quick answer is left out: one process looks with one thread
// at a time, so two ends in one process would not show what two processes get.) Shared by
// the server's benchmarks and the key-press round trip, which compare their figures with it
// in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "platform/pipe.h"

namespace zelm::bench {

inline void pipe_ping_pong(benchmark::State& state) {
    auto listener = platform::PipeListener::listen("pingpong");
    auto client = platform::connect_pipe("pingpong");
    if (!listener || !client) {
        state.SkipWithError("no pipe");
        return;
    }
    auto server = listener->accept(2000);
    if (!server) {
        state.SkipWithError("no pipe");
        return;
    }
    std::thread answering([&] {
        const std::string reply(72, 'r');  // about a status reply's size
        for (;;) {
            auto got = server->receive(4096);
            if (!got || got->bytes.empty()) return;
            if (!server->send(reply)) return;
        }
    });
    const std::string request(12, 'q');
    std::vector<double> ns;
    ns.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        (void)client->send(request);
        auto r = client->receive(std::size_t{1} << 20);
        ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
        if (!r) state.SkipWithError("no reply");
    }
    (void)client->send("");
    answering.join();
    report_quantiles(state, ns);
}

}  // namespace zelm::bench
