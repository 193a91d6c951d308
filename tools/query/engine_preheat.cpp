// The engine session's actions for the preheat and the background store jobs. The status
// file lands in the session's data folder (the folder of config.json).
#include <chrono>
#include <cstdio>
#include <thread>

#include "dict/preheat_cache.h"
#include "engine/background_jobs.h"
#include "engine/engine_threads.h"
#include "engine/preheat.h"
#include "engine_session.h"

namespace zelm::query {
namespace {

using Answer = Result<std::vector<std::string>>;

// Only starts the work: the empty answer does not mean that the jobs are done. A script that
// depends on their result follows this action with wait-jobs.
Answer background(EngineSession& s, std::string_view) {
    start_background_jobs(s.engine->store);
    return std::vector<std::string>{};
}

// Has no result to report at the start, so it answers no fields; wait-preheat gives the stage that
// the run reached.
Answer preheat(EngineSession& s, std::string_view) {
    start_preheat(s.engine->store);
    return std::vector<std::string>{};
}

Answer repreheat(EngineSession& s, std::string_view) {
    request_repreheat(s.engine->store);
    return std::vector<std::string>{};
}

Answer status(EngineSession&, std::string_view) {
    write_preheat_status();
    return std::vector<std::string>{};
}

Answer request(EngineSession& s, std::string_view) {
    // Taken once and kept, because the run below and the answer must speak of the same request; a
    // second take could find a different one.
    const PreheatRequest taken = take_preheat_request(s.data_folder);
    run_preheat_request(taken, s.engine->store);
    switch (taken) {
        case PreheatRequest::Status:
            return std::vector<std::string>{"status"};
        case PreheatRequest::Repreheat:
            return std::vector<std::string>{"repreheat"};
        case PreheatRequest::None:
            break;
    }
    return std::vector<std::string>{"none"};
}

Answer wait_preheat(EngineSession&, std::string_view) {
    // Fetched once, so that the flag polled below and the stage answered at the end come from the
    // same cache object.
    auto cache = preheat_cache();
    // The steady clock keeps the limit at 60 seconds even if the system time is changed during the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // With no preheat running the loop ends without sleeping. Passing the deadline is no error
    // either: the answer is then the stage at that moment.
    while (cache->is_preheating.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::vector<std::string>{"stage=" + std::to_string(cache->stage.load())};
}

Answer wait_jobs(EngineSession&, std::string_view) {
    // A timeout is an ordinary field of a successful answer, so it is not shown as "error: …".
    return std::vector<std::string>{wait_for_background_jobs(std::chrono::seconds(120)) ? "ok" : "timeout"};
}

Answer counts(EngineSession&, std::string_view) {
    const PreheatCounts c = count_preheat_cache();
    char memory[64];
    // Two decimals, where std::to_string would give six: 1.5 becomes memory_mb=1.50. The write is
    // bounded by the buffer's size.
    std::snprintf(memory, sizeof memory, "memory_mb=%.2f", c.memory_mb);
    return std::vector<std::string>{
        "user=" + std::to_string(c.user_freq_count),   "static=" + std::to_string(c.static_freq_count),
        "hot_codes=" + std::to_string(c.wubi_hot_code_count), "hot_entries=" + std::to_string(c.wubi_hot_entry_count),
        "total=" + std::to_string(c.total_count),     memory,
    };
}

// Initialising this constant is what registers the actions, so it happens during static
// initialisation and nothing has to call it.
const bool registered = [] {
    register_engine_action({"background", ": starts the background store jobs (once per process)", background});
    register_engine_action({"preheat", ": starts a preheat run", preheat});
    register_engine_action({"repreheat", ": stops a running preheat and starts one from empty maps", repreheat});
    register_engine_action({"status", ": writes preheat_status.json into the data folder", status});
    register_engine_action({"request", ": takes preheat_request from the data folder and runs it; status, repreheat or none",
                            request});
    register_engine_action({"wait-preheat", ": waits until no preheat runs (at most 60 s); stage=N", wait_preheat});
    register_engine_action({"wait-jobs", ": waits until every background job has ended (at most 120 s); ok or timeout",
                            wait_jobs});
    register_engine_action({"counts", ": the preheat cache's counts and memory estimate", counts});
    return true;
}();

}  // namespace
}  // namespace zelm::query
