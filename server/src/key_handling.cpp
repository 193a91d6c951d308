/*
 * Turns one key, or a selection, highlight or redraw request, into an EngineOutput. KeyRules::run
 * tries its rules in a fixed order and the first that applies returns, so moving a rule changes
 * what a key means. Most rules change the engine's input, reset the paging and format the
 * resulting rows; the output then says what to commit, what to show and whether the key was taken.
 * All of it works on the ServerState under engine_lock: the plain entry points take that lock, and
 * the "_held" ones expect their caller to have it.
 */
#include "key_handling.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "config/accessors.h"
#include "engine/learning.h"
#include "engine/selection.h"
#include "input/punctuation.h"
#include "input/traditional.h"
#include "page_rows.h"
#include "sessions.h"
#include "util/utf8.h"

namespace zelm {
namespace {

bool is_ascii_letter(std::uint32_t key) { return (key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z'); }
bool is_digit(std::uint32_t key) { return key >= '0' && key <= '9'; }
bool is_printable(std::uint32_t key) { return key >= 0x21 && key <= 0x7E; }
// The four ranges are the printable ASCII characters without digits and letters; space is outside
// them.
bool is_ascii_punctuation(std::uint32_t key) {
    return (key >= 0x21 && key <= 0x2F) || (key >= 0x3A && key <= 0x40) || (key >= 0x5B && key <= 0x60) ||
           (key >= 0x7B && key <= 0x7E);
}

EngineOutput empty_taken() {
    EngineOutput out;
    out.eaten = true;
    return out;
}

// A commit: the text in the script the user asked for, the key taken, nothing shown.
EngineOutput committed(std::string_view text) {
    EngineOutput out;
    // The English buffer fills in its commit itself to avoid this conversion, and the fifth-code
    // path in letter() calls it directly because its output also carries a new composition.
    out.commit = to_output_script(text);
    out.eaten = true;
    return out;
}

EngineOutput shows_preedit(std::string text) {
    EngineOutput out;
    out.preedit = std::move(text);
    out.eaten = true;
    return out;
}

// The rows of the current input, taken.
EngineOutput taken_with_rows(ServerState& state) {
    std::vector<CandidateRow> rows = get_candidates(*state.engine);
    const std::string input = state.engine->input;
    return format_candidate_rows(state, input, rows);
}

// A hint the engine left (a typing tip after a commit) shows with the next composition.
EngineOutput with_pending_hint(ServerState& state, EngineOutput out) {
    // A hint set by the rule itself wins. The pending one is only copied here, not cleared, and
    // without a preedit it stays unshown.
    if (out.preedit && !out.hint) out.hint = state.engine->pending_hint;
    return out;
}

// The name is what get_enabled_modes is searched for, so it must match that list's spelling
// exactly.
struct ModeKey {
    std::uint32_t key;
    InputMode mode;
    std::string_view name;
    std::string_view hint;
};
constexpr std::array<ModeKey, 4> MODE_KEYS = {{
    {'1', InputMode::Wubi98, "wubi98", "五笔98"},
    {'2', InputMode::Wubi86, "wubi86", "五笔86"},
    {'3', InputMode::Pinyin, "pinyin", "全拼"},
    {'4', InputMode::Mixed, "mixed", "混打"},
}};

// The texts of every candidate of every row: what a promoted word must rise above.
std::vector<std::string> all_texts(const std::vector<CandidateRow>& rows) {
    std::vector<std::string> out;
    for (const CandidateRow& r : rows) {
        for (const Candidate& c : r.candidates) out.push_back(c.text);
    }
    return out;
}

std::string full_width_form(char32_t c) {
    // Space needs its own case: 0x20 + 0xFEE0 would give U+FF00 instead of the ideographic space
    // U+3000. The others shift evenly, '!' 0x21 to U+FF01 and '~' 0x7E to U+FF5E.
    if (c == U' ') return utf8::encode(0x3000);
    if (c >= 0x21 && c <= 0x7E) return utf8::encode(c + 0xFEE0);
    return utf8::encode(c);
}

// Built for one key and dropped after run(). It holds references only, so the state and the key
// context must outlive it, and engine_lock must be held throughout.
class KeyRules {
public:
    KeyRules(ServerState& state, const KeyContext& key) : s_(state), engine_(*state.engine), k_(key) {}

    EngineOutput run() {
        const std::uint32_t key = k_.key;
        const std::uint32_t mods = k_.modifiers;
        const bool shift = mods & MOD_SHIFT;
        const bool control = mods & MOD_CONTROL;
        const bool alt = mods & MOD_ALT;

        // 1. A release changes nothing; the window stays while something is composed.
        if (k_.release) {
            // eaten stays false, so a release is never reported as taken, even when its press was.
            EngineOutput out;
            out.keep_window = s_.made_word_length != 0 || !engine_.input.empty();
            return out;
        }

        // 2. Word making in progress.
        if (const std::size_t length = s_.made_word_length; length != 0) {
            if (key == KEY_ESCAPE) {
                s_.made_word_length = 0;
                return empty_taken();
            }
            if (key == KEY_LEFT) return word_making_preview(s_, length + 1);
            // The subtraction cannot wrap: word_making_preview stores a length of at least 2 and
            // clamps what it is given here.
            if (key == KEY_RIGHT) return word_making_preview(s_, length - 1);
            // Cleared before the confirming keys are tested, so any other key ends word making and
            // is then handled by the rules below; a letter, for instance, starts a new input at
            // once.
            s_.made_word_length = 0;
            if (key == ' ' || key == '1' || key == KEY_RETURN) {
                EngineOutput out = empty_taken();
                // The word is worked out again from the stored length. If that fails the key is
                // still taken, just without the hint.
                if (auto made = propose_made_word(engine_, length)) {
                    commit_made_word(engine_, made->text);
                    out.status_hints.emplace_back("已造词");
                }
                return out;
            }
        }

        // 3. Control+= right after a commit starts word making on the last characters.
        if (k_.just_committed && key == '=' && control && !shift && !alt && engine_.input.empty()) {
            // Without a word to propose, the key falls through the Control rules and reaches the
            // application under rule 5.
            if (propose_made_word(engine_, 2)) return word_making_preview(s_, 2);
        }

        // 4. Control held.
        if (control) {
            // Coming before the mode keys, this gives Control+1 two meanings: with input it
            // promotes the candidate labelled 1, without input it selects a mode. Shift turns
            // promotion into forgetting.
            if (!alt && !engine_.input.empty()) {
                if (auto digit = unshifted_digit(key, shift)) return promote_or_forget(*digit, shift);
            }
            if (shift && (key == 'R' || key == 'r')) return switch_name_mode();
            if (!shift && !alt) {
                for (const ModeKey& m : MODE_KEYS) {
                    if (m.key != key) continue;
                    const std::vector<std::string> enabled = get_enabled_modes();
                    // A mode that is not enabled leaves the loop, and rule 5 passes the chord to
                    // the application.
                    if (std::find(enabled.begin(), enabled.end(), m.name) == enabled.end()) break;
                    (void)set_input_mode(static_cast<std::uint8_t>(m.mode));
                    // No typed input is lost here, because with input the same digit has already
                    // been taken as a promotion above.
                    reset_input(engine_);
                    reload_engine_config(engine_);
                    reset_paging(s_);
                    EngineOutput out = empty_taken();
                    out.status_hints.emplace_back(m.hint);
                    return out;
                }
            }
        }

        // 5. Other Control and Alt chords belong to the application.
        if (control || alt) return passed();

        // 6. The temporary English state takes every key.
        if (s_.english_buffer_active) return english_buffer_key(s_, key);

        // 7. With input, a key other than a letter first looks for the candidate it labels.
        if (!engine_.input.empty() && !is_ascii_letter(key)) {
            // Labels come before paging and punctuation, so a key that labels a shown candidate
            // selects it whatever else it could do.
            if (auto shown = shown_candidate_for_key(s_, key)) {
                if (auto word = commit_shown_candidate(s_, *shown)) return committed(*word);
                return passed();
            }
            // A digit that labels nothing is taken and the rows are shown again, which keeps it
            // from landing in the application in the middle of a composition.
            if (is_digit(key)) return taken_with_rows(s_);
            if ((key == '-' || key == '=') && !get_minus_equal_paging()) {
                const std::int32_t count = get_candidate_count();
                // With these paging keys switched off, a count of 6 swallows '-' and '=', while 5
                // or 9 lets them go on to special_key and be treated as punctuation.
                if (count < 7 && count != 5) return taken_with_rows(s_);
            }
            return special_key();
        }

        // 8. Without input.
        if (engine_.input.empty()) {
            if (is_digit(key) || (key >= KEY_KP_0 && key <= KEY_KP_9)) {
                // The mark is set on the state, whereas the punctuation test below reads the key's
                // own context, so this line does not affect the current key.
                s_.after_digit = true;
                return passed();
            }
            // A decimal number or a time types through as ASCII.
            if (k_.after_digit && (key == ',' || key == '.' || key == ':') && get_auto_english().punct_after_digit) {
                return passed();
            }
            if (!is_ascii_letter(key)) return special_key();
        }

        // 9. Letters.
        return letter(key, shift);
    }

private:
    // Not simply an empty output: while there is input, the reply still carries the composition
    // and its rows, with eaten false.
    EngineOutput passed() { return render_input(s_); }

    EngineOutput promote_or_forget(char32_t digit, bool forget) {
        if (auto shown = shown_candidate_for_key(s_, digit)) {
            const std::vector<CandidateRow>& rows = rows_shown(engine_);
            if (const Candidate* c = shown_source(*shown, rows)) {
                // Word and code are copied first: c points into the rows kept by the engine, and
                // the calls below take that same engine for changing.
                const std::string word = c->text;
                const std::string code = engine_.input;
                if (forget) {
                    forget_word_usage(engine_, code, word);
                } else {
                    const std::vector<std::string> competitors = all_texts(rows);
                    (void)promote_candidate(engine_, code, word, competitors);
                }
            }
        }
        // The list is fetched anew instead of taken from the kept rows, so that a changed ranking
        // can show. This also runs when the digit matched no candidate, and the paging starts over
        // either way.
        std::vector<CandidateRow> rows = get_candidates(engine_);
        reset_paging(s_);
        const std::string input = engine_.input;
        return format_candidate_rows(s_, input, rows);
    }

    EngineOutput switch_name_mode() {
        std::string_view hint;
        if (engine_.name_mode) {
            engine_.name_mode = false;
            hint = "常";
        } else {
            hint = "名";
            if (engine_.name_mode_enabled) engine_.name_mode = true;
        }
        EngineOutput out = render_input(s_);
        // render_input reports the key as not taken, so this has to follow it.
        out.eaten = true;
        out.status_hints.emplace_back(hint);
        return out;
    }

    EngineOutput page(PageDirection direction) { return query_candidates(s_, direction); }

    // 10. Keys that page, delete, commit or cancel while there is input.
    EngineOutput special_key() {
        // Without input, the paging, editing and cancelling keys belong to the application. The
        // symbols '-', '=', '[', ']' and '`' go on to other_key instead, where they can still
        // become Chinese punctuation.
        const std::uint32_t key = k_.key;
        const bool has_input = !engine_.input.empty();
        switch (key) {
        case KEY_PAGE_BACK_BRACKET: return has_input ? page(PageDirection::Back) : passed();
        case KEY_PAGE_FORWARD_BRACKET: return has_input ? page(PageDirection::Forward) : passed();
        case KEY_BACKSPACE: {
            if (!has_input) return passed();
            std::vector<CandidateRow> rows = pop_input_char(engine_);
            reset_paging(s_);
            // Deleting the last letter ends the composition, so the returned rows are dropped. The
            // key is still taken, or the application would delete a character of its own as well.
            if (engine_.input.empty()) return empty_taken();
            const std::string input = engine_.input;
            return format_candidate_rows(s_, input, rows);
        }
        case KEY_TAB: return has_input ? next_row() : passed();
        case KEY_RETURN: {
            if (!has_input) return passed();
            // Copied before reset_input empties it; Return commits the typed letters, not a
            // candidate.
            std::string raw = engine_.input;
            reset_input(engine_);
            reset_paging(s_);
            return committed(raw);
        }
        case KEY_ESCAPE:
            if (!has_input) return passed();
            reset_input(engine_);
            reset_paging(s_);
            return empty_taken();
        case KEY_UP:
        case KEY_DOWN:
            if (!has_input) return passed();
            if (get_arrow_keys_paging()) return page(key == KEY_UP ? PageDirection::Back : PageDirection::Forward);
            return other_key();
        case KEY_PAGE_UP:
        case KEY_PAGE_DOWN:
            if (!has_input) return passed();
            if (get_page_keys_paging()) return page(key == KEY_PAGE_UP ? PageDirection::Back : PageDirection::Forward);
            return other_key();
        case ' ':
            if (!has_input) return passed();
            return committed(commit_highlighted(s_));
        case '-':
        case '=':
            if (has_input && get_minus_equal_paging()) {
                return page(key == '-' ? PageDirection::Back : PageDirection::Forward);
            }
            return other_key();
        case '[':
        case ']':
            if (has_input) return page(key == '[' ? PageDirection::Back : PageDirection::Forward);
            return other_key();
        case '`':
            if (has_input) return next_row();
            return other_key();
        default: return other_key();
        }
    }

    // 11. Addresses, Shift symbols, "@" and punctuation.
    EngineOutput other_key() {
        const std::uint32_t key = k_.key;
        const bool shift = k_.modifiers & MOD_SHIFT;
        const std::string& input = engine_.input;
        if ((key == '.' || key == ':') && !input.empty()) {
            std::string text = input + static_cast<char>(key);
            if (is_url_prefix(text)) {
                reset_input(engine_);
                reset_paging(s_);
                start_english_buffer(s_, text);
                return shows_preedit(std::move(text));
            }
        }
        // '@' after input is held back from this rule so that the letters before it become the
        // start of an address. Without input, '@' may count as a Shift symbol first.
        if (is_printable(key) && shift && !(key == '@' && !input.empty())) {
            const AutoEnglishConfig auto_english = get_auto_english();
            if (auto_english.shift_symbol && is_shift_symbol(auto_english, key)) return auto_english_switch(s_, key);
        }
        if (key == '@') {
            std::string text = input + "@";
            reset_input(engine_);
            reset_paging(s_);
            start_english_buffer(s_, text);
            return shows_preedit(std::move(text));
        }
        if (is_ascii_punctuation(key)) {
            // Smart counts as Chinese here: this handler only runs in Chinese mode.
            if (get_punctuation_mode() == PunctuationMode::English) return passed();
            // Looked up before anything is committed, so a key without a Chinese mark leaves the
            // composition untouched.
            std::optional<std::string> mark = chinese_punctuation_for(key);
            if (!mark) return passed();
            // The highlighted candidate and the mark go out as one commit, in that order; with no
            // input only the mark is sent.
            std::string text = input.empty() ? std::string() : commit_highlighted(s_);
            text += *mark;
            clear_composition(engine_);
            reset_paging(s_);
            return committed(text);
        }
        return passed();
    }

    // 12. The row switch.
    EngineOutput next_row() {
        // The same list in another row: the rows kept for this input (see query_candidates).
        const std::vector<CandidateRow>& rows = rows_shown(engine_);
        const std::string input = engine_.input;
        // Within a page this only moves the active row. After the last row it turns to the next
        // page, and with fewer than two rows it shows the same list again.
        if (s_.row_count >= 2) {
            const std::size_t per_row = per_row_for(get_candidate_count());
            if (auto next = next_row_index(s_.row_count, per_row, s_.active_row)) {
                s_.active_row = *next;
                // The highlight of the row just left is not carried into the new one.
                s_.highlight = 0;
                return format_candidate_rows(s_, input, rows);
            }
            return page(PageDirection::Forward);
        }
        return format_candidate_rows(s_, input, rows);
    }

    // 9. A letter: a Shift capital may leave Chinese mode; a fifth Wubi code commits the
    // four before it; otherwise the letter joins the input.
    EngineOutput letter(std::uint32_t key, bool shift) {
        // Both the capital and Shift are required. A capital without Shift, as Caps Lock produces,
        // joins the input in lower case: 'A' 0x41 + 0x20 is 'a'.
        if (key >= 'A' && key <= 'Z' && shift && get_auto_english().shift_letter) {
            return auto_english_switch(s_, key);
        }
        const char32_t c = key >= 'A' && key <= 'Z' ? key + ('a' - 'A') : key;
        const WubiInputConfig wubi = get_wubi_input();
        const bool wubi_mode = is_wubi_mode(engine_);

        // The size is read before the new letter is added, so four codes are waiting and this key
        // is the fifth. If nothing can be committed, the letter is added in the ordinary way
        // below.
        if (wubi.fifth_code_commit && wubi_mode && engine_.input.size() == 4) {
            if (auto shown = highlighted_shown_candidate(s_)) {
                if (auto word = commit_shown_candidate(s_, *shown)) {
                    // Must follow the commit: added earlier, the letter would join the four old
                    // codes and change the candidates before the word is taken.
                    std::vector<CandidateRow> rows = push_input_char(engine_, c);
                    const std::string input = engine_.input;
                    EngineOutput out = format_candidate_rows(s_, input, rows);
                    // Set on the formatted output so that one reply both inserts the word and
                    // shows the composition begun by the new letter; committed() would show
                    // nothing.
                    out.commit = to_output_script(*word);
                    return out;
                }
            }
        }

        std::vector<CandidateRow> rows = push_input_char(engine_, c);
        reset_paging(s_);
        const std::string input = engine_.input;
        EngineOutput out = format_candidate_rows(s_, input, rows);
        // Here the size includes the new letter, so the fourth code itself can commit. The output
        // formatted above is then discarded.
        if (wubi.auto_commit_unique && wubi_mode && engine_.input.size() == 4 && shown_candidates_unique(s_, rows)) {
            return committed(commit_highlighted(s_));
        }
        return out;
    }

    ServerState& s_;
    Engine& engine_;
    const KeyContext& k_;
};

}  // namespace

bool is_url_prefix(std::string_view text) {
    constexpr std::array<std::string_view, 4> starts = {"http://", "https://", "www.", "ftp://"};
    for (std::string_view start : starts) {
        if (text.starts_with(start) || start.starts_with(text)) return true;
    }
    return text.find("://") != std::string_view::npos || text.find("www.") != std::string_view::npos ||
           text.find('@') != std::string_view::npos;
}

std::optional<char32_t> unshifted_digit(std::uint32_t symbol, bool shift) {
    if (!shift) {
        if (is_digit(symbol)) return static_cast<char32_t>(symbol);
        return std::nullopt;
    }
    // The US keyboard's digit row under Shift.
    constexpr std::string_view shifted = ")!@#$%^&*(";
    // Must precede the cast to char, which would cut a value such as 0x121 down to 0x21 and find
    // '!'.
    if (symbol > 0x7F) return std::nullopt;
    std::size_t at = shifted.find(static_cast<char>(symbol));
    if (at == std::string_view::npos) return std::nullopt;
    // The position in the string is the digit: ')' at 0 gives '0' and '!' at 1 gives '1'.
    return static_cast<char32_t>('0' + at);
}

// A caller that already holds engine_lock, for example to do more under the same hold, uses
// handle_key_held instead.
EngineOutput handle_key(ServerState& state, const KeyContext& key) {
    std::lock_guard lock(state.engine_lock);
    return handle_key_held(state, key);
}

EngineOutput handle_key_held(ServerState& state, const KeyContext& key) {
    return with_pending_hint(state, KeyRules(state, key).run());
}

EngineOutput render_input(ServerState& state) {
    // No input gives a default output: nothing to show and the key not taken. Callers that do take
    // the key set eaten afterwards.
    if (state.engine->input.empty()) return {};
    EngineOutput out = taken_with_rows(state);
    out.eaten = false;
    return out;
}

EngineOutput redraw_composition(ServerState& state) {
    std::lock_guard lock(state.engine_lock);
    return redraw_composition_held(state);
}

EngineOutput redraw_composition_held(ServerState& state) { return with_pending_hint(state, render_input(state)); }

EngineOutput redraw_after_toggle(ServerState& state) {
    std::lock_guard lock(state.engine_lock);
    return redraw_after_toggle_held(state);
}

EngineOutput redraw_after_toggle_held(ServerState& state) {
    EngineOutput out = with_pending_hint(state, render_input(state));
    // A toggle counts as taken even when there is no composition to redraw.
    out.eaten = true;
    return out;
}

EngineOutput on_select_candidate(ServerState& state, std::size_t index) {
    std::lock_guard lock(state.engine_lock);
    if (state.engine->input.empty()) return {};
    // An index without a shown candidate, or a commit that fails, ends in a plain redraw that is
    // not marked as taken.
    if (auto shown = shown_candidate_at_index(state, index)) {
        if (auto word = commit_shown_candidate(state, *shown)) return committed(*word);
    }
    return with_pending_hint(state, render_input(state));
}

EngineOutput on_highlight_candidate(ServerState& state, std::size_t index) {
    std::lock_guard lock(state.engine_lock);
    // Stored as given, without a range check, and even when there is no input.
    state.highlight = index;
    if (state.engine->input.empty()) return with_pending_hint(state, EngineOutput{.eaten = true});
    // The highlight moves over the list on screen (a front end may send one for every
    // candidate the pointer crosses): the rows kept for the input, as a page turn takes them.
    const std::vector<CandidateRow>& rows = rows_shown(*state.engine);
    const std::string input = state.engine->input;
    EngineOutput out = with_pending_hint(state, format_candidate_rows(state, input, rows));
    out.eaten = true;
    return out;
}

EngineOutput english_buffer_key(ServerState& state, std::uint32_t key) {
    // handle_key reaches this with engine_lock held, so the order is engine_lock first, then this
    // lock; taking them the other way round elsewhere could deadlock.
    std::lock_guard lock(state.english_buffer_lock);
    std::string& buffer = state.english_buffer;
    if (key == ' ' || key == KEY_RETURN) {
        // Typed as it is: an address is never converted to traditional characters.
        EngineOutput out;
        // Space ends the address and is sent with it; Return ends it and adds no line break.
        out.commit = std::move(buffer) + (key == ' ' ? " " : "");
        out.eaten = true;
        // A moved-from string has unspecified contents, so it is emptied explicitly before the
        // buffer can be used again.
        buffer.clear();
        state.english_buffer_active = false;
        return out;
    }
    if (key == KEY_BACKSPACE) {
        if (!buffer.empty()) buffer.pop_back();
        // Deleting the last character leaves the English state, so for a buffer of "@" one
        // Backspace returns to normal input.
        if (!buffer.empty()) return shows_preedit(buffer);
        state.english_buffer_active = false;
        return empty_taken();
    }
    if (key == KEY_ESCAPE) {
        buffer.clear();
        state.english_buffer_active = false;
        return empty_taken();
    }
    if (is_printable(key)) {
        buffer += static_cast<char>(key);
        return shows_preedit(buffer);
    }
    // Keys with no meaning here, such as arrows, are swallowed while the buffer holds text, which
    // keeps the caret from moving away from the shown address.
    if (!buffer.empty()) return shows_preedit(buffer);
    return {};
}

EngineOutput auto_english_switch(ServerState& state, char32_t character) {
    // The highlighted candidate has to be taken before clear_composition below. With input and
    // Shift+A, the commit is that candidate followed by "A", or by U+FF21 in full width.
    std::string text = state.engine->input.empty() ? std::string() : commit_highlighted(state);
    state.ascii_mode = true;
    reset_paging(state);
    text += state.full_width ? full_width_form(character) : utf8::encode(character);
    clear_composition(*state.engine);
    EngineOutput out = committed(text);
    out.status_hints.emplace_back("英");
    return out;
}

EngineOutput word_making_preview(ServerState& state, std::size_t length) {
    std::optional<MadeWord> made = propose_made_word(*state.engine, length);
    // No word for this length ends word making instead of leaving the previous preview up; the key
    // is still taken.
    if (!made) {
        state.made_word_length = 0;
        return empty_taken();
    }
    // With a history of 5 characters, 6 becomes 5 and 1 becomes 2. The inner max keeps the upper
    // bound from falling below 2, since std::clamp is undefined when its bounds are reversed.
    state.made_word_length = std::clamp<std::size_t>(length, 2, std::max<std::size_t>(made->history_len, 2));
    {
        std::lock_guard lock(state.shown_lock);
        // The preview row is not a candidate list, so entries left from an earlier one must not
        // stay selectable behind it.
        state.shown_candidates.clear();
    }
    state.row_count = 1;

    EngineOutput out;
    out.preedit = std::string(WORD_MAKING_PREEDIT);
    out.rows.push_back({"造词", {"1." + made->text + " " + made->code}});
    std::string hint;
    // Words that already exist come first: with two of them, 甲 and 乙, the hint begins "重码：甲 乙；"
    // and the key help follows. With none, it is the key help alone.
    if (!made->existing.empty()) {
        hint = "重码：";
        for (std::size_t i = 0; i < made->existing.size(); ++i) {
            if (i > 0) hint += ' ';
            hint += made->existing[i];
        }
        hint += "；";
    }
    hint += "←→ 增减字数，回车确认，Esc 取消";
    out.hint = std::move(hint);
    out.active_row = 0;
    out.eaten = true;
    return out;
}

}  // namespace zelm
