// The engine session's actions for the typed input, the configuration, the learned
// counts and the learn writer, and the state fields they show.
#include "config/accessors.h"
#include "config/manager.h"
#include "dict/preheat_cache.h"
#include "engine/engine.h"
#include "engine_session.h"
#include "util/utf8.h"

namespace zelm::query {
namespace {

// Gives the engine session its actions for typing, settings, learned counts and the learn writer,
// together with the state fields that show their effect. Actions with arguments split and parse
// them completely before they touch the engine, so a malformed line changes nothing. The typing
// actions that show rows answer with the input as first field and one field for each row after it.
// Two constants at namespace scope run the registrations at program start, before any session
// exists.
std::vector<std::string> input_and_rows(const EngineSession& s, const std::vector<CandidateRow>& rows) {
    std::vector<std::string> out{s.engine->input};
    for (auto& field : format_rows(s, rows)) out.push_back(std::move(field));
    return out;
}

// Both too few and too many words are refused, so a word containing a space cannot be given to
// these actions. form is only the text shown in the error.
Result<std::vector<std::string>> words_exactly(std::string_view args, std::size_t n, std::string_view form) {
    auto words = split_words(args);
    if (words.size() != n) return fail("expected " + std::string(form));
    return words;
}

// ---- the typed input ----

Result<std::vector<std::string>> type(EngineSession& s, std::string_view text) {
    std::vector<CandidateRow> rows;
    // The text is decoded first so that the engine receives whole characters, not bytes. Each push
    // replaces rows, so the answer shows the rows after the last character. Empty text pushes
    // nothing: the answer is then the input alone, without rows, even if the engine already holds
    // input.
    for (char32_t c : utf8::to_u32(text)) rows = push_input_char(*s.engine, c);
    return input_and_rows(s, rows);
}

Result<std::vector<std::string>> pop(EngineSession& s, std::string_view) {
    auto rows = pop_input_char(*s.engine);
    return input_and_rows(s, rows);
}

Result<std::vector<std::string>> reset(EngineSession& s, std::string_view) {
    reset_input(*s.engine);
    return std::vector<std::string>{};
}

Result<std::vector<std::string>> clear(EngineSession& s, std::string_view) {
    clear_composition(*s.engine);
    return std::vector<std::string>{};
}

// ---- the configuration ----

Result<std::vector<std::string>> set(EngineSession& s, std::string_view setting) {
    // A refused setting returns here, before either reload. Otherwise both reloads are needed, in
    // this order: the first makes the configuration manager take up the written setting, the
    // second carries it from there into the open engine.
    if (auto ok = write_config_setting(setting); !ok) return fail(ok.error());
    config::reload();
    reload_engine_config(*s.engine);
    return std::vector<std::string>{"ok"};
}

// ---- learned counts ----

Result<std::vector<std::string>> count(EngineSession& s, std::string_view args) {
    auto w = words_exactly(args, 2, "CODE WORD");
    if (!w) return fail(w.error());
    return std::vector<std::string>{std::to_string(get_word_count(*s.engine, (*w)[0], (*w)[1]))};
}

Result<std::vector<std::string>> entry(EngineSession& s, std::string_view args) {
    auto w = words_exactly(args, 2, "CODE WORD");
    if (!w) return fail(w.error());
    // Declared outside the block so that the entry outlives the lock, which then covers only the
    // lookup and not the formatting.
    std::optional<FrequencyEntry> e;
    {
        std::lock_guard lock(s.engine->frequency_cache.mutex);
        e = cache_entry(s.engine->frequency_cache.cache, (*w)[0], (*w)[1]);
    }
    // Tells a word the cache does not hold, answered with one field, from an entry with a count of
    // zero, answered with two.
    if (!e) return std::vector<std::string>{"none"};
    return std::vector<std::string>{std::to_string(e->count), std::to_string(e->last_used)};
}

Result<std::vector<std::string>> set_count(EngineSession& s, std::string_view args) {
    auto w = words_exactly(args, 3, "CODE WORD N");
    if (!w) return fail(w.error());
    // Parsed before set_word_count is called, so a bad N leaves the learned count as it was.
    auto n = parse_number<std::uint32_t>((*w)[2], "N");
    if (!n) return fail(n.error());
    set_word_count(*s.engine, (*w)[0], (*w)[1], *n);
    return std::vector<std::string>{};
}

Result<std::vector<std::string>> merge(EngineSession& s, std::string_view args) {
    auto w = words_exactly(args, 4, "CODE WORD COUNT LAST_USED");
    if (!w) return fail(w.error());
    auto n = parse_number<std::uint32_t>((*w)[2], "COUNT");
    if (!n) return fail(n.error());
    auto t = parse_number<std::uint64_t>((*w)[3], "LAST_USED");
    if (!t) return fail(t.error());
    // The merge takes a span of records, and this single local one is passed as a span of length
    // one; it has to live until the call returns. "ab x 3 100" gives code "ab", word "x", count 3
    // and last use 100.
    const UserFrequencyEntry record{(*w)[0], (*w)[1], *n, *t};
    merge_into_frequency_cache(*s.engine, std::span(&record, 1));
    return std::vector<std::string>{};
}

Result<std::vector<std::string>> score(EngineSession& s, std::string_view args) {
    auto w = words_exactly(args, 3, "CODE WORD NOW");
    if (!w) return fail(w.error());
    auto now = parse_number<std::uint64_t>((*w)[2], "NOW");
    if (!now) return fail(now.error());
    // The decay settings are copied before the lock is taken, so the cache is held only for the
    // scoring itself. NOW comes from the input and not from the clock, which lets a score be asked
    // for at any chosen moment.
    const DecayConfig decay = get_frequency_config().decay;
    std::lock_guard lock(s.engine->frequency_cache.mutex);
    return std::vector<std::string>{
        std::to_string(decayed_score(s.engine->frequency_cache.cache, (*w)[0], (*w)[1], decay, *now))};
}

Result<std::vector<std::string>> wait_writer(EngineSession& s, std::string_view) {
    // Waits only for what was already sent to the writer. Counts still sitting in the frequency
    // cache are not pushed out here; the "flush" action does that first and then waits.
    flush_learn_writer(s.engine->learn_sender);
    return std::vector<std::string>{};
}

// The constant exists to run the lambda during static initialisation. The results of the
// registrations are not looked at, so an action name must be unique across all source files: a
// second one under the same name would be dropped without a message.
const bool registered = [] {
    register_engine_action({"type", "TEXT: pushes each character; the input, then the rows", type});
    register_engine_action({"pop", ": removes the last character; the input, then the rows", pop});
    register_engine_action({"reset", ": empties the input", reset});
    register_engine_action({"clear", ": forgets the learning context", clear});
    register_engine_action({"set", "KEY=VALUE: writes the setting and reloads; ok", set});
    register_engine_action({"count", "CODE WORD: the learned count", count});
    register_engine_action({"entry", "CODE WORD: count and last use, or none", entry});
    register_engine_action({"set-count", "CODE WORD N: sets the learned count", set_count});
    register_engine_action({"merge", "CODE WORD COUNT LAST_USED: merges a record into the cache", merge});
    register_engine_action({"score", "CODE WORD NOW: the score with the configured decay", score});
    register_engine_action({"wait-writer", ": waits until the learn writer has written what was sent", wait_writer});
    return true;
}();

// ---- state fields ----

std::string join(const std::vector<std::string>& parts) {
    // Puts commas only between parts, so one part stands alone and an empty list gives empty text;
    // the state line then shows, for example, "wubi=" with nothing after it.
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text.push_back(',');
        text += parts[i];
    }
    return text;
}

// The numbers set the place in the state answer, not the order of these lines. Steps of ten leave
// room to put a field between two others without renumbering.
const bool registered_fields = [] {
    register_state_field(10, "input", [](EngineSession& s) { return s.engine->input; });
    // Shown as the number of the enumerator, as is "shuangpin" below, so reordering either enum
    // changes this output.
    register_state_field(20, "mode", [](EngineSession& s) {
        return std::to_string(static_cast<int>(settings_snapshot(*s.engine).input_mode));
    });
    register_state_field(30, "wubi", [](EngineSession& s) {
        std::vector<std::string> names;
        // Whatever is not Wubi86 is shown as 98, so a further version would need its own case
        // here.
        for (WubiVersion v : active_wubi_versions(*s.engine)) names.push_back(v == WubiVersion::Wubi86 ? "86" : "98");
        return join(names);
    });
    register_state_field(40, "wubi_mode", [](EngineSession& s) { return yes_no(is_wubi_mode(*s.engine)); });
    register_state_field(50, "fuzzy", [](EngineSession& s) { return yes_no(settings_snapshot(*s.engine).fuzzy_enabled); });
    register_state_field(60, "rules", [](EngineSession& s) {
        std::vector<std::string> names;
        // Lists the names of the enabled rules only, in the order the engine holds them; a rule
        // switched off leaves no trace in the field.
        for (const auto& rule : s.engine->fuzzy_rules) {
            if (rule.enabled) names.push_back(rule.name);
        }
        return join(names);
    });
    register_state_field(70, "shuangpin", [](EngineSession& s) {
        return std::to_string(static_cast<int>(s.engine->shuangpin.kind));
    });
    register_state_field(80, "learning_on", [](EngineSession& s) { return yes_no(s.engine->learning_on); });
    register_state_field(90, "learning_enabled",
                         [](EngineSession& s) { return yes_no(settings_snapshot(*s.engine).learning_enabled); });
    register_state_field(100, "name_mode", [](EngineSession& s) { return yes_no(s.engine->name_mode); });
    register_state_field(110, "name_mode_enabled", [](EngineSession& s) { return yes_no(s.engine->name_mode_enabled); });
    register_state_field(120, "show_tone", [](EngineSession& s) { return yes_no(s.engine->show_tone); });
    register_state_field(130, "tombstone_version",
                         [](EngineSession& s) { return std::to_string(s.engine->applied_usage_version); });
    register_state_field(140, "tombstones", [](EngineSession& s) {
        // The count is read under the mutex that belongs to the tombstones, and the lock lasts
        // until the text is built. "dirty" below does the same with the mutex of the frequency
        // cache.
        std::lock_guard lock(s.engine->applied_tombstones.mutex);
        return std::to_string(s.engine->applied_tombstones.deleted_at.size());
    });
    register_state_field(150, "cache", [](EngineSession& s) { return std::to_string(frequency_cache_len(*s.engine)); });
    register_state_field(160, "dirty", [](EngineSession& s) {
        std::lock_guard lock(s.engine->frequency_cache.mutex);
        return std::to_string(s.engine->frequency_cache.cache.dirty_size());
    });
    // The two preheat fields read the cache behind preheat_cache(), not the session's engine,
    // which is why the session parameter has no name.
    register_state_field(170, "preheat_enabled", [](EngineSession&) { return yes_no(preheat_cache()->enabled.load()); });
    register_state_field(180, "preheat_stage", [](EngineSession&) { return std::to_string(preheat_cache()->stage.load()); });
    return true;
}();

}  // namespace
}  // namespace zelm::query
