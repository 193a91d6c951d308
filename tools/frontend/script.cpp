/*
 * Turns script lines into request frames, sends them over a connection that stays open between
 * lines, and reports each action as one TAB-separated output line. Planning does no I/O:
 * plan_action yields the complete list of frames or an error, and ScriptRunner::run_line then
 * sends them in order, gathers the replies in Fields and at the end asks the window tap. The
 * connection, the tap, the window state and the session id live in the runner, so an action
 * depends on the lines before it. The benchmark uses none of this state: it opens its own
 * connection and session and times key requests directly.
 */
#include "script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <istream>
#include <ostream>
#include <thread>

#include "keys.h"
#include "util/text.h"

namespace zelm::frontend {
namespace {

// A number in decimal or, after "0x", in hexadecimal.
Result<std::uint32_t> parse_u32(std::string_view text) {
    int base = 10;
    // The length test leaves a bare "0x" to the decimal branch, where it fails at the "x"; "0x1F"
    // gives 31.
    if (text.size() > 2 && (text.starts_with("0x") || text.starts_with("0X"))) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint32_t v = 0;
    // from_chars skips no blanks and takes no sign for an unsigned type, so "-1" fails. Comparing
    // end with the end of the text rejects "12a", and a value above 32 bits sets ec.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return fail("\"" + std::string(text) + "\" is not a number up to 4294967295");
    }
    return v;
}

// Blanks are dropped before the digits are paired, so "0 180" and "01 80" both give the bytes 01
// 80. A text without digits gives an empty frame, not an error.
Result<std::string> parse_hex_bytes(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == '\t') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return fail("raw: \"" + std::string(1, c) + "\" is not a hexadecimal digit");
        digits.push_back(c);
    }
    if (digits.size() % 2 != 0) return fail("raw: an odd number of hexadecimal digits");
    std::string bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        // stoi cannot throw here: the loop above let through hexadecimal digits alone, and the
        // even count makes each substring two digits long, 0 to 255.
        bytes.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Little-endian, built from the highest byte down: 04 80 00 00 gives 0x8004. The caller must pass
// at least 4 bytes, as nothing here checks the length.
std::uint32_t read_u32(std::string_view b) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
    return v;
}

// Takes the frame, the reply form and the press flag from the same request, so that the three
// cannot disagree.
Step step_for(const Request& r) {
    const bool press = r.msg == static_cast<std::uint32_t>(MessageType::ProcessKeyEvent) && !(r.w_param & KEY_RELEASE);
    return Step{encode_request(r), reply_form(r), press};
}

// The key and its modifier bits travel in w_param, the session in l_param.
Step key_step(std::uint32_t key_event, std::uint32_t session) {
    return step_for(make_request(MessageType::ProcessKeyEvent, key_event, session));
}

// The line without leading blanks and trailing line-end characters; inner and trailing
// blanks matter to "type".
std::string_view strip(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return line;
}

}  // namespace

// The optionals keep "absent" apart from zero or empty: a reply value of 0 prints as "value=0",
// while a missing value prints no field.
struct ScriptRunner::Fields {
    std::optional<std::uint32_t> value;
    std::optional<std::string> commit;
    std::optional<std::string> preedit;
    std::optional<bool> ascii;
    std::vector<MenuItem> items;
    std::vector<std::string> hints;
    std::optional<std::string> window;
    bool closed = false;
    bool timeout = false;
    std::optional<std::string> error;

    // The order of these appends is the field order of the output format. The action is escaped
    // too, so a TAB inside it cannot pass for a field separator. A bar in an item's text is not
    // escaped; the text comes last, so a reader must split at the first two bars.
    std::string line(std::string_view action) const {
        std::string out = escape_field(action);
        auto add = [&](const std::string& field) { out += "\t" + field; };
        if (value) add("value=" + std::to_string(*value));
        if (commit) add("commit=" + escape_field(*commit));
        if (preedit) add("preedit=" + escape_field(*preedit));
        if (ascii) add(std::string("ascii=") + (*ascii ? "1" : "0"));
        for (const auto& item : items) {
            add("item=" + std::to_string(item.number) + "|" + item.flag + "|" + escape_field(item.text));
        }
        for (const auto& hint : hints) add("hint=" + escape_field(hint));
        if (window) add("window=" + escape_field(*window));
        if (closed) add("closed");
        if (timeout) add("timeout");
        if (error) add("error=" + escape_field(*error));
        return out;
    }
};

namespace {

// Fills value, preedit and ascii from the reply that speaks for the action.
void take_reply(ScriptRunner::Fields& f, const Reply& reply) {
    // commit is left alone: run_line has already joined it from the replies of the action, while
    // these fields speak for one reply.
    f.value = reply.value;
    f.preedit.reset();
    f.ascii.reset();
    if (reply.form == ReplyForm::Status || reply.form == ReplyForm::Engine) f.ascii = reply.ascii_mode;
    if (reply.form == ReplyForm::Engine) f.preedit = reply.preedit;
    if (reply.form == ReplyForm::Menu) f.items = reply.menu;
}

}  // namespace

// Doubling the backslash keeps the output reversible: a real TAB becomes "\t", while a backslash
// followed by "t" becomes "\\t". Going byte by byte is fine for UTF-8, whose multi-byte sequences
// contain no ASCII bytes. A carriage return passes unchanged.
std::string escape_field(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// An error discards the whole plan, so a line that fails halfway, such as "type" with a character
// that has no key, sends nothing at all.
Result<ActionPlan> plan_action(std::string_view line, std::uint32_t session) {
    line = strip(line);
    // The verb ends at the first space; a TAB does not end it. Without a space, substr(0, npos)
    // takes the whole line.
    const auto space = line.find(' ');
    const std::string verb(line.substr(0, space));
    // The argument as written (for type and start, blanks inside it count).
    const std::string_view arg = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    // Two views of the argument: word is trimmed for numbers, keys and keywords, arg keeps its
    // blanks. "type a " therefore types a space after the "a".
    const std::string_view word = trim(arg);
    ActionPlan plan;
    auto no_argument = [&]() -> Result<void> {
        if (!word.empty()) return fail(verb + " takes no argument");
        return {};
    };
    auto number = [&]() -> Result<std::uint32_t> {
        if (word.empty()) return fail(verb + " needs a number");
        return parse_u32(word);
    };
    // An explicit 0 is taken as given; the current session stands in just for a missing argument.
    auto session_or_given = [&]() -> Result<std::uint32_t> {
        if (word.empty()) return session;
        return parse_u32(word);
    };
    auto simple = [&](MessageType msg, std::uint32_t w = 0, std::uint32_t l = 0) -> Result<ActionPlan> {
        plan.steps.push_back(step_for(make_request(msg, w, l)));
        return plan;
    };

    if (verb == "start") {
        plan.steps.push_back(step_for(make_request(MessageType::StartSession, 0, 0, arg)));
        // Makes run_line store the reply value as the session. No other action changes it, so
        // after "end" later keys still carry the old id until the next start.
        plan.starts_session = true;
        return plan;
    }
    if (verb == "end" || verb == "echo") {
        auto id = session_or_given();
        if (!id) return fail(id.error());
        return simple(verb == "end" ? MessageType::EndSession : MessageType::Echo, 0, *id);
    }
    if (verb == "type") {
        if (arg.empty()) return fail("type needs a text");
        for (char c : arg) {
            auto key = key_for_char(c);
            if (!key) return fail(key.error());
            // Press and release alternate per character: "ab" becomes four steps, a down, a up, b
            // down, b up.
            plan.steps.push_back(key_step(*key, session));
            plan.steps.push_back(key_step(*key | KEY_RELEASE, session));
        }
        return plan;
    }
    if (verb == "key" || verb == "press" || verb == "release") {
        auto key = parse_key_desc(word);
        if (!key) return fail(key.error());
        // "key" passes both tests and gives two steps; "press" and "release" each fail one and
        // give a single step.
        if (verb != "release") plan.steps.push_back(key_step(*key, session));
        if (verb != "press") plan.steps.push_back(key_step(*key | KEY_RELEASE, session));
        return plan;
    }
    if (verb == "select" || verb == "highlight" || verb == "pos" || verb == "tray") {
        auto n = number();
        if (!n) return fail(n.error());
        MessageType msg = verb == "select"      ? MessageType::SelectCandidateOnCurrentPage
                          : verb == "highlight" ? MessageType::HighlightCandidateOnCurrentPage
                          : verb == "pos"       ? MessageType::UpdateInputPos
                                                : MessageType::TrayCommand;
        return simple(msg, *n);
    }
    if (verb == "page") {
        if (word == "next") return simple(MessageType::ChangePage, 0);
        if (word == "back") return simple(MessageType::ChangePage, 1);
        return fail("page takes next or back");
    }
    if (verb == "focus") {
        if (word == "in") return simple(MessageType::FocusIn);
        if (word == "out") return simple(MessageType::FocusOut);
        return fail("focus takes in or out");
    }
    struct Bare {
        const char* verb;
        MessageType msg;
    };
    for (const auto& b : {Bare{"status", MessageType::QueryStatus}, Bare{"menu", MessageType::QueryMenu},
                          Bare{"commit", MessageType::CommitComposition}, Bare{"clear", MessageType::ClearComposition},
                          Bare{"shutdown", MessageType::ShutdownServer}}) {
        if (verb == b.verb) {
            // Without this check "status 5" would run as "status" and hide the mistake.
            if (auto ok = no_argument(); !ok) return fail(ok.error());
            return simple(b.msg);
        }
    }
    if (verb == "raw") {
        auto bytes = parse_hex_bytes(arg);
        if (!bytes) return fail(bytes.error());
        Step step;
        step.frame = *bytes;
        // The server ends the connection on a frame shorter than its header.
        step.form = bytes->size() < 12 ? ReplyForm::None : reply_form(read_u32(*bytes), read_u32(bytes->substr(4)));
        // The length test must come first: it guarantees the 8 bytes that the two reads need. For
        // 04 80 00 00 61 00 00 00 01 00 00 00 the kind is 0x8004 and w_param is 0x61 without the
        // release bit, so this raw frame counts as a key press.
        step.key_press = bytes->size() >= 12 &&
                         read_u32(*bytes) == static_cast<std::uint32_t>(MessageType::ProcessKeyEvent) &&
                         !(read_u32(bytes->substr(4)) & KEY_RELEASE);
        plan.steps.push_back(std::move(step));
        return plan;
    }
    if (verb == "sleep") {
        auto ms = number();
        if (!ms) return fail(ms.error());
        // The cap of one hour is applied while the number is still unsigned, so the cast to int
        // cannot turn a large value negative.
        plan.sleep_ms = static_cast<int>(std::min<std::uint32_t>(*ms, 3'600'000));
        return plan;
    }
    return fail("unknown action \"" + verb + "\"");
}

Result<void> ScriptRunner::ensure_connected() {
    if (server_.is_open()) return {};
    auto connected = ServerConnection::connect(options_.pipe_name, options_.timeout_ms);
    if (!connected) return fail(connected.error().text);
    server_ = std::move(*connected);
    return {};
}

void ScriptRunner::drop_connection() { server_.close(); }

bool ScriptRunner::refresh_window(std::vector<std::string>& hints) {
    // Without a connection the pid is -1. An open tap is then kept and asked as before, since
    // nothing shows that the server changed, but a new tap cannot be opened.
    const long pid = server_.is_open() ? server_.server_pid() : -1;
    // A server started anew has a recorder of its own.
    if (tap_.is_open() && pid > 0 && pid != tap_pid_) tap_.close();
    bool fresh = false;
    if (!tap_.is_open()) {
        if (pid <= 0) return false;
        auto tap = WindowTap::connect(pid, options_.timeout_ms);
        if (!tap) return false;
        tap_ = std::move(*tap);
        tap_pid_ = pid;
        // The new recorder replays its history from the beginning, so it must be applied to an
        // empty state and not on top of what the former server showed.
        window_ = WindowState();
        fresh = true;
    }
    auto messages = tap_.query();
    // A failed query does not fail the run; it leaves out the window field. Closing the tap makes
    // a later call connect afresh and rebuild the state from the history.
    if (!messages) {
        tap_.close();
        return false;
    }
    for (const auto& m : *messages) {
        // apply must run even for a fresh tap, because it updates window_. Its result has two
        // levels, and both must hold a value before the hint text is read.
        auto hint = window_.apply(m);
        // A fresh tap answers with the whole history: it only sets the window's state.
        if (hint && *hint && !fresh) hints.push_back(**hint);
    }
    return true;
}

// A request that got no reply: the connection is dropped (the next action connects
// again); a time-out or an error fails the run, the server hanging up does not.
void ScriptRunner::note_end(Fields& f, const CallResult& r, std::string_view what) {
    // After a time-out a late reply could still arrive on the old pipe and be taken for the answer
    // to the next request. A hang-up returns before failed_ is set, so a script may end the server
    // and still exit with 0.
    drop_connection();
    if (r.outcome == CallResult::Outcome::Closed) {
        f.closed = true;
        return;
    }
    failed_ = true;
    if (r.outcome == CallResult::Outcome::TimedOut) {
        f.timeout = true;
    } else {
        f.error = std::string(what) + r.error;
    }
}

std::string ScriptRunner::run_line(std::string_view raw_line) {
    const std::string_view line = strip(raw_line);
    // The emptiness test must precede front(), which needs a character. As strip removed the
    // leading blanks, an indented "#" also starts a comment.
    if (trim(line).empty() || line.front() == '#') return {};
    Fields f;
    auto plan = plan_action(line, session_);
    if (!plan) {
        failed_ = true;
        f.error = plan.error();
        return f.line(line);
    }
    // A sleep has no steps, so control falls through to refresh_window, and hints that arrived
    // during the pause are printed on the sleep's own line.
    if (plan->sleep_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(plan->sleep_ms));

    std::optional<Reply> speaking;  // the reply whose value, preedit and ascii are printed
    bool pressed = false;
    bool stopped = false;
    for (const auto& step : plan->steps) {
        if (!server_.is_open()) {
            auto ok = ensure_connected();
            if (!ok) {
                f.error = ok.error();
                failed_ = true;
                stopped = true;
                break;
            }
            // A new connection: what the window shows now is the starting point, unprinted.
            std::vector<std::string> ignored;
            // This also opens the tap before the first frame goes out. Were it first opened after
            // the action, the action's hints would count as history and be lost.
            refresh_window(ignored);
        }
        CallResult r = server_.call_frame(step.frame, step.form);
        if (r.outcome == CallResult::Outcome::Reply) {
            if (plan->starts_session) session_ = r.reply.value;
            if (r.reply.commit) f.commit = f.commit.value_or("") + *r.reply.commit;
            // Until a press has been answered, the latest reply wins; from then on only another
            // press replaces it. For "type ab" the reply to a's press is kept through a's release,
            // then b's press replaces it and b's release does not. pressed must be updated after
            // this test.
            if (step.key_press || !pressed) speaking = r.reply;
            pressed = pressed || step.key_press;
            continue;
        }
        stopped = true;
        note_end(f, r, "");
        break;
    }
    // Runs after a stop as well, so replies received before a failed step are still printed beside
    // the error.
    if (speaking) take_reply(f, *speaking);

    // Let the server finish the window update that follows its reply, then ask the tap.
    if (!stopped && server_.is_open() && !plan->steps.empty()) {
        // The reply serves as a signal alone: its value and status are not printed. After a stop
        // this is skipped, because the connection was already dropped and asking again would be a
        // new failure.
        CallResult status = server_.call(make_request(MessageType::QueryStatus));
        if (status.outcome != CallResult::Outcome::Reply) note_end(f, status, "QueryStatus: ");
    }
    if (refresh_window(f.hints)) f.window = window_.describe();
    return f.line(line);
}

int run_script(std::istream& script, std::ostream& out, const ScriptOptions& options) {
    ScriptRunner runner(options);
    std::string line;
    // A failed line does not end the script. The failure is remembered in the runner and decides
    // the exit code even if later lines succeed. Flushing per line lets a reader see each answer
    // before the next action runs.
    while (std::getline(script, line)) {
        std::string output = runner.run_line(line);
        if (!output.empty()) out << output << "\n" << std::flush;
    }
    return runner.failed() ? 1 : 0;
}

// The first error ends the benchmark without a partial result, so a returned result covers all
// rounds.
Result<BenchResult> run_bench(const std::vector<std::string>& inputs, int rounds, const ScriptOptions& options) {
    auto server = ServerConnection::connect(options.pipe_name, options.timeout_ms);
    if (!server) return fail(server.error().text);
    auto started = server->call(make_request(MessageType::StartSession, 0, 0, "zelm-frontend bench"));
    if (started.outcome != CallResult::Outcome::Reply) return fail("StartSession failed: " + started.error);
    const std::uint32_t session = started.reply.value;
    std::vector<std::uint64_t> times_us;
    auto send_key = [&](std::uint32_t key) -> Result<void> {
        for (std::uint32_t event : {key, key | KEY_RELEASE}) {
            // The steady clock is not moved by changes of the system time. Building the request
            // lies inside the measured span along with the round trip.
            auto t0 = std::chrono::steady_clock::now();
            auto r = server->call(make_request(MessageType::ProcessKeyEvent, event, session));
            auto t1 = std::chrono::steady_clock::now();
            if (r.outcome == CallResult::Outcome::TimedOut) return fail("timeout");
            if (r.outcome != CallResult::Outcome::Reply) return fail(r.error.empty() ? "connection closed" : r.error);
            times_us.push_back(static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count()));
        }
        return {};
    };
    for (int round = 0; round < rounds; ++round) {
        for (const auto& input : inputs) {
            for (char c : input) {
                auto key = key_for_char(c);
                if (!key) return fail(key.error());
                if (auto ok = send_key(*key); !ok) return fail(ok.error());
            }
            // The Space adds a press and a release of its own: an input of two characters gives 6
            // timings per round.
            if (auto ok = send_key(0x20); !ok) return fail(ok.error());
        }
    }
    server->call(make_request(MessageType::EndSession, 0, session));
    BenchResult result;
    result.keys = times_us.size();
    // rank and back() need at least one timing; with zero rounds or no inputs the result keeps its
    // zeros.
    if (times_us.empty()) return result;
    std::sort(times_us.begin(), times_us.end());
    // Nearest rank.
    auto rank = [&](double p) {
        // Adding just under 1 before truncating rounds up, yet leaves a whole product as it is
        // despite tiny floating-point excess. With 5 timings, p = 0.50 gives 3.499999, so the
        // third smallest; with 200, p = 0.99 gives 198.999999, so number 198, at index 197.
        auto n = static_cast<std::size_t>(p * static_cast<double>(times_us.size()) + 0.999999);
        return times_us[std::clamp<std::size_t>(n, 1, times_us.size()) - 1];
    };
    result.p50_us = rank(0.50);
    result.p99_us = rank(0.99);
    result.max_us = times_us.back();
    return result;
}

}  // namespace zelm::frontend
