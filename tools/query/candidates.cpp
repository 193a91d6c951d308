// zelm-query candidates: the rows the engine shows for whole inputs.
//   zelm-query --store DIR candidates [--mode N] [--data DIR] [--set KEY=VALUE]...
//                                     [--comments yes] [INPUT...]
// A session as `engine` sets it up (--mode N is --set input_mode=N). Each input starts a
// fresh composition (reset_input, clear_composition), its characters are pushed one by
// one, and the rows of the last push are the answer; an empty input answers the rows of
// the empty input.
#include "engine/engine.h"
#include "engine_session.h"
#include "query.h"
#include "util/utf8.h"

namespace zelm::query {
namespace {

Result<void> prepare(Context& ctx) {
    std::vector<std::string> settings;
    if (const auto* mode = ctx.option("mode")) settings.push_back("input_mode=" + *mode);
    return start_engine_session(ctx, settings);
}

std::vector<std::string> answer(Context&, const std::string& input) {
    EngineSession& s = engine_session();
    Engine& engine = *s.engine;
    reset_input(engine);
    clear_composition(engine);
    std::vector<CandidateRow> rows;
    if (input.empty()) {
        rows = get_candidates(engine);
    } else {
        for (char32_t c : utf8::to_u32(input)) rows = push_input_char(engine, c);
    }
    return format_rows(s, rows);
}

void finish(Context&) { end_engine_session(); }

const bool registered = register_subcommand({
    .name = "candidates",
    .help = "the rows for each whole input in an engine session over the store (--store DIR); "
            "--mode N sets input_mode, --comments yes adds each comment as text(comment)",
    .options = {"mode", "data", "set", "comments"},
    .prepare = prepare,
    .answer = answer,
    .run = nullptr,
    .finish = finish,
    .flush_each_answer = false,
});

}  // namespace
}  // namespace zelm::query
