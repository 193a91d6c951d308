#pragma once
// zelm-query engine: one engine session over a store, driven by actions (arguments or
// lines of standard input). Each action is one entry of a small registry, so that an
// action can live in a file of its own:
//   register_engine_action({"name", "help", run})
// and each field of the `state` action likewise:
//   register_state_field(order, "name", value)
#include <charconv>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "query.h"
#include "util/result.h"

namespace zelm::query {

struct EngineSession {
    std::filesystem::path data_folder;  // where config.json lives
    bool owns_data_folder = false;      // a temporary folder, removed at the end
    std::unique_ptr<Engine> engine;
    bool comments = false;              // rows show each candidate's comment (--comments yes)
};

// The process's one session.
EngineSession& engine_session();

// Sets the session up from the options: the configuration in --data (or a temporary
// folder), every --set and then `settings` written into it, the engine opened on the store
// and configured, --comments read.
Result<void> start_engine_session(Context& ctx, const std::vector<std::string>& settings);
// Waits for the learn writer and every thread the session started; removes a temporary
// data folder.
void end_engine_session();

// Answers one action from the text after its name; a failure is answered "error: …".
using EngineActionFn = std::function<Result<std::vector<std::string>>(EngineSession&, std::string_view args)>;

struct EngineAction {
    std::string name;
    std::string help;  // "ARGS: what it answers"
    EngineActionFn run;
};

bool register_engine_action(EngineAction action);

// A field of `state`: name=value, fields in ascending `order`.
bool register_state_field(int order, std::string name, std::function<std::string(EngineSession&)> value);

// ---- helpers for actions ----

std::string yes_no(bool value);
// The words of an action's arguments, split at spaces.
std::vector<std::string> split_words(std::string_view args);
// A whole argument as a number of type T; `what` names it in the error.
template <class T>
Result<T> parse_number(const std::string& text, std::string_view what) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return fail(std::string(what) + " is no number: " + text);
    return value;
}
// A row as one field: its label, ":", its candidates' texts separated by spaces; with
// `comments` a candidate with a comment as text(comment).
std::string format_row(const CandidateRow& row, bool comments = false);
// Each row as a field, as the session's --comments asks.
std::vector<std::string> format_rows(const EngineSession& s, const std::vector<CandidateRow>& rows);
// KEY=VALUE: KEY a config.json key or dotted path (frequency.decay.enabled), VALUE JSON.
// Written through the one-setting update; the value must read back with the configuration
// reader.
Result<void> write_config_setting(std::string_view setting);

}  // namespace zelm::query
