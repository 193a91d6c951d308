// The engine session's actions for choosing candidates, learning and word making, and the
// state fields of the commit history:
//   pick ROW INDEX     the server's commit: competitors are the texts before it in its row;
//                      select_candidate, then record_commit_usage with the typed input
//   choose TEXT        pick of the first candidate, row by row, whose text is TEXT
//   select ROW INDEX   select_candidate alone
//   record CODE WORD, forget CODE WORD, promote CODE WORD [COMPETITOR...] (yes/no),
//   flush (and wait for the writer), tombstones, propose N (text, code, history length,
//   then the words the code already has; or none), make WORD
#include <optional>

#include "engine/learning.h"
#include "engine/selection.h"
#include "engine_session.h"
#include "util/utf8.h"

namespace zelm::query {
namespace {

// Gives the engine session its actions for choosing candidates, for learning and for making words,
// plus the state fields of the commit history. pick and choose both end in pick_at, which selects
// a candidate and then records the commit; select stops after the selection, so the two halves can
// be observed apart. The remaining actions check their arguments and hand them to one or two
// engine functions. Their effects can be read back through the fields registered at the end.
Result<std::vector<std::string>> code_and_word(std::string_view args) {
    auto words = split_words(args);
    if (words.size() != 2) return fail("expected CODE WORD");
    return words;
}

// Both numbers count from zero: "0 2" is the third candidate of the first row. Only the form is
// checked here, not whether such a place exists; that is left to the code that uses the pair.
Result<std::pair<std::size_t, std::size_t>> place(std::string_view args) {
    auto words = split_words(args);
    if (words.size() != 2) return fail("expected ROW INDEX");
    auto row = parse_number<std::size_t>(words[0], "ROW");
    if (!row) return fail(row.error());
    auto index = parse_number<std::size_t>(words[1], "INDEX");
    if (!index) return fail(index.error());
    return std::pair{*row, *index};
}

// No text gives an answer without fields, which differs from one empty field for an empty text.
std::vector<std::string> answer_text(const std::optional<std::string>& text) {
    if (!text) return {};
    return {*text};
}

// row and index must refer to the rows passed in, because the competitors are read from them while
// the engine is asked for the same place by number. Index 2 makes candidates 0 and 1 the
// competitors; index 0 leaves none.
std::vector<std::string> pick_at(Engine& engine, const std::vector<CandidateRow>& rows, std::size_t row,
                                 std::size_t index) {
    std::vector<std::string> competitors;
    if (row < rows.size()) {
        const auto& candidates = rows[row].candidates;
        // The second bound keeps an index past the end of the row from reading beyond it. Such an
        // index, like a row out of range, still goes on to select_candidate, which decides the
        // answer.
        for (std::size_t i = 0; i < index && i < candidates.size(); ++i) competitors.push_back(candidates[i].text);
    }
    // Copied before the selection, because selecting can change the engine's input, and the commit
    // has to be recorded under the code that was typed.
    const std::string code = engine.input;
    auto text = select_candidate(engine, row, index);
    // Recorded only when something was committed; a selection without text leaves no trace in the
    // learning.
    if (text) record_commit_usage(engine, code, *text, competitors);
    return answer_text(text);
}

Result<std::vector<std::string>> pick(EngineSession& s, std::string_view args) {
    auto at = place(args);
    if (!at) return fail(at.error());
    return pick_at(*s.engine, rows_shown(*s.engine), at->first, at->second);
}

Result<std::vector<std::string>> choose(EngineSession& s, std::string_view text) {
    if (text.empty()) return fail("expected TEXT");
    // The rows are fetched once and handed on to pick_at, so the place found here and the
    // competitors taken there come from the same list.
    const auto rows = rows_shown(*s.engine);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& candidates = rows[r].candidates;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            // The whole text must match, spaces included, since the argument is not split into
            // words. The first match ends the search, so a text standing in two rows is picked
            // from the earlier one. No match is not an error: the answer just has no fields.
            if (candidates[i].text == text) return pick_at(*s.engine, rows, r, i);
        }
    }
    return std::vector<std::string>{};
}

Result<std::vector<std::string>> select(EngineSession& s, std::string_view args) {
    auto at = place(args);
    if (!at) return fail(at.error());
    return answer_text(select_candidate(*s.engine, at->first, at->second));
}

Result<std::vector<std::string>> record(EngineSession& s, std::string_view args) {
    auto w = code_and_word(args);
    if (!w) return fail(w.error());
    record_word_usage(*s.engine, (*w)[0], (*w)[1]);
    return std::vector<std::string>{};
}

Result<std::vector<std::string>> forget(EngineSession& s, std::string_view args) {
    auto w = code_and_word(args);
    if (!w) return fail(w.error());
    forget_word_usage(*s.engine, (*w)[0], (*w)[1]);
    return std::vector<std::string>{};
}

Result<std::vector<std::string>> promote(EngineSession& s, std::string_view args) {
    auto words = split_words(args);
    if (words.size() < 2) return fail("expected CODE WORD [COMPETITOR...]");
    // Everything from the third word on: "ab x y z" promotes "x" over "y" and "z", and with two
    // words the span is empty. The span only points into words, which therefore has to stay alive
    // and unchanged during the call.
    const std::span<const std::string> competitors(words.begin() + 2, words.end());
    return std::vector<std::string>{yes_no(promote_candidate(*s.engine, words[0], words[1], competitors))};
}

Result<std::vector<std::string>> flush(EngineSession& s, std::string_view) {
    // The cache has to be flushed before the wait. The other way round, the wait could end before
    // the counts flushed here had been written.
    flush_frequency_cache(*s.engine);
    flush_learn_writer(s.engine->learn_sender);
    return std::vector<std::string>{};
}

Result<std::vector<std::string>> tombstones(EngineSession& s, std::string_view) {
    apply_usage_tombstones(*s.engine);
    return std::vector<std::string>{};
}

Result<std::vector<std::string>> propose(EngineSession& s, std::string_view args) {
    auto n = parse_number<std::size_t>(std::string(args), "N");
    if (!n) return fail(n.error());
    auto made = propose_made_word(*s.engine, *n);
    // No proposal is a normal answer, unlike an N that cannot be parsed, which is an error.
    if (!made) return std::vector<std::string>{"none"};
    // The three fixed fields come first because the list after them varies in length: with two
    // existing words the answer has five fields, and with none it has three.
    std::vector<std::string> out{made->text, made->code, std::to_string(made->history_len)};
    for (auto& word : made->existing) out.push_back(std::move(word));
    return out;
}

Result<std::vector<std::string>> make(EngineSession& s, std::string_view word) {
    if (word.empty()) return fail("expected WORD");
    // The word is taken as the rest of the line, without splitting, and the list returned by the
    // engine is the answer as it stands.
    return commit_made_word(*s.engine, word);
}

// Runs at program start and adds to the same registry as the other action files, so these names
// must not be used there as well.
const bool registered = [] {
    register_engine_action({"pick", "ROW INDEX: commits it as the server does; the committed text", pick});
    register_engine_action({"choose", "TEXT: pick of the first candidate with that text; the committed text", choose});
    register_engine_action({"select", "ROW INDEX: select_candidate alone; the committed text", select});
    register_engine_action({"record", "CODE WORD: records one use through the learning filter", record});
    register_engine_action({"forget", "CODE WORD: forgets the word under the code", forget});
    register_engine_action({"promote", "CODE WORD [COMPETITOR...]: promotes the word; yes or no", promote});
    register_engine_action({"flush", ": flushes the frequency cache and waits for the writer", flush});
    register_engine_action({"tombstones", ": applies the usage deletions of the store", tombstones});
    register_engine_action({"propose", "N: the word proposed from the last N characters; none", propose});
    register_engine_action({"make", "WORD: makes the word; its codes", make});
    return true;
}();

// ---- state fields ----

std::string optional_text(const std::optional<std::string>& text) { return text.value_or(""); }

// Turns the code points back into UTF-8 with nothing between them, so the field reads as running
// text.
std::string run_together(const std::vector<char32_t>& chars) {
    std::string text;
    for (char32_t c : chars) utf8::append(text, c);
    return text;
}

// Numbered from 200 so that these fields follow those of the typed input and the configuration,
// whose numbers end at 180. A hint or word that is absent is shown like an empty one, with nothing
// after the equals sign.
const bool registered_fields = [] {
    register_state_field(200, "commits", [](EngineSession& s) { return std::to_string(s.engine->commit_count); });
    register_state_field(210, "hint", [](EngineSession& s) { return optional_text(s.engine->pending_hint); });
    register_state_field(220, "last", [](EngineSession& s) { return optional_text(s.engine->last_word); });
    register_state_field(230, "previous", [](EngineSession& s) { return optional_text(s.engine->previous_word); });
    register_state_field(240, "recent_chars", [](EngineSession& s) { return run_together(s.engine->recent_chars); });
    register_state_field(250, "committed_chars",
                         [](EngineSession& s) { return run_together(s.engine->committed_chars); });
    // The bar separates codes from text and is there even when both are empty, so the field then
    // reads "sentence=|".
    register_state_field(260, "sentence",
                         [](EngineSession& s) { return s.engine->sentence_codes + "|" + s.engine->sentence_text; });
    register_state_field(270, "made", [](EngineSession& s) {
        std::string text;
        // Each made word is written as code, version and word with colons between, and commas
        // separate the words: "ab:86:x,cd:98:y". Any version other than Wubi98 is shown as 86.
        for (const auto& made : s.engine->recent_commits) {
            if (!text.empty()) text.push_back(',');
            text += made.code + ":" + (made.version == WubiVersion::Wubi98 ? "98" : "86") + ":" + made.word;
        }
        return text;
    });
    return true;
}();

}  // namespace
}  // namespace zelm::query
