// zelm-query engine: one session of the candidate engine.
//   zelm-query --store DIR engine [--data DIR] [--set KEY=VALUE]... [--comments yes] [ACTION...]
// The session initialises the configuration from DATA (default: a temporary folder),
// applies the --set settings, reloads it, opens the engine on the store and applies the
// configuration to it. Each action then gives one line, flushed at once: the action, a
// TAB, its results (rows as format_row writes them). At the end the session waits for the
// learn writer and every thread it started.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>

#include "config/config_json.h"
#include "config/manager.h"
#include "engine/engine_threads.h"
#include "engine/learning.h"
#include "engine_session.h"
#include "json/tree.h"
#include "platform/process.h"
#include "query.h"

namespace zelm::query {
namespace {

// Runs one engine session from start to end and dispatches its actions. start_engine_session sets
// up the configuration and then the engine, answer looks up each line's first word in the action
// registry and runs it on the shared session, and end_engine_session saves what was learned and
// cleans up. Actions and state fields arrive through the register functions, called while the
// program's static objects are initialised. The row formatting and the setting writer further down
// serve the actions.
std::map<std::string, EngineAction>& actions() {
    static std::map<std::string, EngineAction> registry;
    return registry;
}

struct StateField {
    int order;
    std::string name;
    std::function<std::string(EngineSession&)> value;
};

// A static inside the function is built at the first call. Registrations come from the static
// initialisers of several source files, whose order among each other is not fixed, so a plain
// global vector could be used before it was constructed.
std::vector<StateField>& state_fields() {
    static std::vector<StateField> fields;
    return fields;
}

// Builds only the path; start_engine_session creates the folder. The process id together with a
// random number keeps sessions running side by side apart.
std::filesystem::path fresh_temp_folder() {
    std::random_device seed;
    const auto name = "zelm-query-engine-" + std::to_string(platform::current_process_id()) + "-" +
                      std::to_string(seed());
    return std::filesystem::temp_directory_path() / name;
}

Result<void> prepare(Context& ctx) { return start_engine_session(ctx, {}); }

std::vector<std::string> answer(Context&, const std::string& line) {
    // Only the first space separates: "type a b" runs "type" with "a b", inner space kept. Without
    // a space, find gives npos, substr then takes the whole line as the name, and the arguments
    // are empty.
    const auto space = line.find(' ');
    const std::string name = line.substr(0, space);
    const std::string_view args = space == std::string::npos ? std::string_view{} : std::string_view(line).substr(space + 1);
    auto it = actions().find(name);
    if (it == actions().end()) return {"error: unknown action " + name};
    auto result = it->second.run(engine_session(), args);
    if (!result) return {"error: " + result.error()};
    return *result;
}

void finish(Context&) { end_engine_session(); }

const bool registered = register_subcommand({
    .name = "engine",
    .help = "one engine session over the store (--store DIR); each input an action: type TEXT, pop, reset, "
            "clear, set KEY=VALUE, state, count CODE WORD, entry CODE WORD, set-count CODE WORD N, "
            "merge CODE WORD COUNT LAST_USED, score CODE WORD NOW, wait-writer, rows, name on|off, "
            "learned CODE 86|98, pick ROW INDEX, choose TEXT, select ROW INDEX, record CODE WORD, "
            "forget CODE WORD, promote CODE WORD [COMPETITOR...], flush, tombstones, propose N, make WORD, "
            "background, preheat, repreheat, status, request, wait-preheat, wait-jobs, counts",
    .options = {"data", "set", "comments"},
    .prepare = prepare,
    .answer = answer,
    .run = nullptr,
    .finish = finish,
    .flush_each_answer = true,
});

// ---- the state action ----

Result<std::vector<std::string>> state(EngineSession& s, std::string_view) {
    // The sort works on a copy, so the registry keeps its registration order. Sorting by the order
    // number makes the output independent of which source file registered first; fields with equal
    // numbers stay in registration order.
    auto fields = state_fields();
    std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
    std::vector<std::string> out;
    for (const auto& f : fields) out.push_back(f.name + "=" + f.value(s));
    return out;
}

const bool registered_state = register_engine_action({"state", ": the session's state as name=value fields", state});

}  // namespace

EngineSession& engine_session() {
    static EngineSession s;
    return s;
}

// The order of steps matters: the folder must exist before the configuration is initialised in it,
// the settings must be written before the reload, and the engine gets the configuration last. The
// caller's settings are written after the --set ones, so they win where both name the same key. A
// return with an error leaves the session without an engine.
Result<void> start_engine_session(Context& ctx, const std::vector<std::string>& settings) {
    EngineSession& s = engine_session();
    if (!ctx.store) return fail("needs --store DIR");
    if (const auto* comments = ctx.option("comments")) {
        if (*comments != "yes" && *comments != "no") return fail("--comments takes yes or no");
        s.comments = *comments == "yes";
    }
    if (const auto* data = ctx.option("data")) {
        s.data_folder = *data;
    } else {
        s.data_folder = fresh_temp_folder();
        // Marks the folder for removal in end_engine_session. A folder given with --data is never
        // marked and so outlives the session.
        s.owns_data_folder = true;
    }
    std::error_code ec;
    std::filesystem::create_directories(s.data_folder, ec);
    if (ec) return fail("cannot create " + s.data_folder.string() + ": " + ec.message());
    (void)config::init(s.data_folder);
    for (const auto& setting : ctx.option_values("set")) {
        if (auto ok = write_config_setting(setting); !ok) return fail("--set " + setting + ": " + ok.error());
    }
    for (const auto& setting : settings) {
        if (auto ok = write_config_setting(setting); !ok) return fail(setting + ": " + ok.error());
    }
    config::reload();
    auto engine = open_engine(*ctx.store);
    if (!engine) return fail("no engine: " + engine.error());
    s.engine = std::move(*engine);
    reload_engine_config(*s.engine);
    return {};
}

void end_engine_session() {
    EngineSession& s = engine_session();
    // The engine is null when the start failed before opening it; the threads and the temporary
    // folder are still dealt with below.
    if (s.engine) {
        // As the server's shutdown: the counts still in the cache, then the writer's queue.
        flush_frequency_cache(*s.engine);
        flush_learn_writer(s.engine->learn_sender);
        // The writer ends once the last sending end is gone.
        s.engine.reset();
    }
    (void)wait_for_engine_threads(std::chrono::minutes(10));
    // Removal comes after the wait above, so the session's threads have had time to end before the
    // folder goes. The error code keeps a failed removal from throwing; it is then ignored.
    if (s.owns_data_folder) {
        std::error_code ec;
        std::filesystem::remove_all(s.data_folder, ec);
    }
}

bool register_engine_action(EngineAction action) {
    // The name is copied out first because it becomes the map key while the action itself is moved
    // into the map. emplace does not replace: for a name already taken the first action stays and
    // the result is false.
    std::string name = action.name;
    return actions().emplace(std::move(name), std::move(action)).second;
}

// Always returns true; names are not compared, so two fields with one name would both be shown.
bool register_state_field(int order, std::string name, std::function<std::string(EngineSession&)> value) {
    state_fields().push_back(StateField{order, std::move(name), std::move(value)});
    return true;
}

std::string yes_no(bool value) { return value ? "yes" : "no"; }

// Runs of spaces count as one separator and give no empty words: " ni  hao " becomes "ni" and
// "hao". Only the space character separates, so a tab stays inside its word. The words are copies
// and do not depend on args.
std::vector<std::string> split_words(std::string_view args) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < args.size()) {
        while (i < args.size() && args[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < args.size() && args[i] != ' ') ++i;
        if (i > start) words.emplace_back(args.substr(start, i - start));
    }
    return words;
}

// No space follows the colon: label "a" with candidates "x" (comment "c") and "y" gives "a:x(c)
// y", or "a:x y" with comments off. A candidate without a comment gets no brackets.
std::string format_row(const CandidateRow& row, bool comments) {
    std::string text = row.label + ":";
    for (std::size_t i = 0; i < row.candidates.size(); ++i) {
        if (i > 0) text.push_back(' ');
        const Candidate& c = row.candidates[i];
        text += c.text;
        if (comments && c.comment) text += "(" + *c.comment + ")";
    }
    return text;
}

std::vector<std::string> format_rows(const EngineSession& s, const std::vector<CandidateRow>& rows) {
    std::vector<std::string> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(format_row(row, s.comments));
    return out;
}

Result<void> write_config_setting(std::string_view setting) {
    // The first equals sign splits, so the value may contain more of them. The value must be JSON:
    // a string needs its quotes, as in a.b="x", while true and 5 stand bare.
    const auto eq = setting.find('=');
    if (eq == std::string_view::npos || eq == 0) return fail("expected KEY=VALUE");
    const std::string_view key = setting.substr(0, eq);
    auto value = json::parse_strict(setting.substr(eq + 1));
    if (!value) return fail("the value is no JSON: " + value.error());

    std::vector<std::string> path;
    // Cuts the key at its dots: for "a.b" the first round takes "a" and moves start to 2, the
    // second finds no dot, takes the rest, "b", and ends.
    for (std::size_t start = 0;;) {
        const auto dot = key.find('.', start);
        path.emplace_back(key.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }

    // The callback returns nothing, so a failure inside it leaves through this variable. Each
    // early return comes before config is assigned, which keeps the configuration as it was.
    std::string problem;
    auto written = config::update([&](EngineConfig& config) {
        auto tree = config_to_value(config);
        if (!tree) {
            problem = tree.error();
            return;
        }
        json::Value* node = &*tree;
        for (const auto& name : path) {
            // Only keys already in the tree can be set; a misspelt key is reported and not added.
            if (!node->is_object() || !node->contains(name)) {
                problem = "unknown key " + std::string(key);
                return;
            }
            node = &(*node)[name];
        }
        *node = *value;
        // The edited tree goes through its text form so that the same reader that parses a
        // config.json judges the new value. config is replaced only once that has succeeded.
        auto read_back = deserialize_engine_config(json::to_text(*tree));
        if (!read_back) {
            problem = read_back.error();
            return;
        }
        config = std::move(*read_back);
    });
    // Tested before the result of update, which knows nothing of a callback that gave up early and
    // so cannot report it.
    if (!problem.empty()) return fail(problem);
    if (!written) return fail(written.error());
    return {};
}

}  // namespace zelm::query
