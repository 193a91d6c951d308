/*
 * Reads front-end requests from a pipe, runs each against the shared ServerState and writes the
 * reply. run_pipe_listener opens the pipe and accept_connections gives each client it takes on a
 * detached thread, which loops in serve_client through receive, parse_message and dispatch. A
 * failed read, a message that does not parse or a failed reply write ends the loop, and
 * client_thread then drops the sessions left over. Focus, caret and tray handlers answer first and
 * queue window work afterwards, so the front end does not wait for drawing. The connection count
 * and the caret position are process-wide atomics.
 */
#include "pipe_server.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "config/manager.h"
#include "platform/crash.h"
#include "platform/runtime_folder.h"
#include "reply_text.h"
#include "request_handlers.h"
#include "server_main.h"
#include "server_state.h"
#include "sessions.h"
#include "tray_commands.h"
#include "tray_menu.h"
#include "util/log.h"
#include "util/text.h"
#include "util/utf8.h"

namespace zelm {
namespace {

constexpr std::string_view TAG = "[zelm-server] ";

std::atomic<std::size_t> live_connection_count{0};

std::atomic<std::int32_t> input_x{0};
std::atomic<std::int32_t> input_y{0};

// Builds a little-endian number from its highest byte down: 01 80 00 00 gives 0x8001. The cast to
// unsigned char keeps a byte such as 0x80 from being sign-extended where char is signed. Four
// bytes must be there from `at`; parse_message makes sure of it with its length test.
std::uint32_t u32_at(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

std::u16string utf16_units(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // Testing i + 1 leaves out an odd last byte instead of reading past the end.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return units;
}

// A signed number of `bits` bits.
std::int32_t sign_extend(std::uint32_t value, int bits) {
    // Flipping the sign bit and then subtracting its weight gives the signed value. For 12 bits,
    // 0xFFF becomes 0x7FF and then 2047 - 2048 = -1, while 0x7FF becomes 0xFFF and then 4095 -
    // 2048 = 2047.
    const std::uint32_t sign = 1u << (bits - 1);
    return static_cast<std::int32_t>((value ^ sign)) - static_cast<std::int32_t>(sign);
}

std::string_view message_name(std::uint32_t msg) {
    switch (static_cast<MessageType>(msg)) {
    case MessageType::StartMaintenance: return "StartMaintenance";
    case MessageType::EndMaintenance: return "EndMaintenance";
    default: return "Unknown";
    }
}

// Writes a value-only reply.
bool reply_value(platform::PipeChannel& channel, std::uint32_t value) {
    return write_reply(channel, encode_reply(value));
}

// ascii_mode is read at the moment of the reply, so a change made earlier in the same request is
// already in the status text.
bool reply_status(platform::PipeChannel& channel, std::uint32_t value, const ServerState& state) {
    return write_reply(channel, encode_reply(value, status_text(state.ascii_mode.load())));
}

bool start_session(platform::PipeChannel& channel, ServerState& state, const PipeMessage& m,
                   std::vector<std::uint32_t>& sessions) {
    reload_config_if_changed(state);
    // fetch_add hands concurrent connections different numbers without a lock. The number goes
    // into the shared live set, into this connection's own list for the clean-up in client_thread,
    // and back to the front end as the reply value.
    const std::uint32_t id = state.next_session_id.fetch_add(1);
    {
        std::lock_guard lock(state.session_lock);
        state.live_sessions.insert(id);
    }
    sessions.push_back(id);
    log_line(TAG, "StartSession -> " + std::to_string(id) + " client=[" + loggable_client_name(m.payload_text) + "]");
    return reply_status(channel, id, state);
}

bool end_session(platform::PipeChannel& channel, ServerState& state, std::uint32_t id,
                 std::vector<std::uint32_t>& sessions) {
    log_line(TAG, "EndSession " + std::to_string(id));
    std::erase(sessions, id);
    {
        std::lock_guard lock(state.session_lock);
        state.live_sessions.erase(id);
    }
    return reply_value(channel, 0);
}

bool focus_in(platform::PipeChannel& channel, ServerState& state) {
    // The window is drawn below, once it is known whether the input stays.
    reload_config_if_changed(state, false);
    // Must run before the reply, whose status text reports ascii_mode as it stands after this
    // call. The result decides whether the kept composition is drawn again.
    const bool quick = on_focus_in(state);
    // The front end is answered first; the window follows.
    const bool written = reply_status(channel, 0, state);
    if (quick) {
        log_line(TAG, "快速切回，保留组字并重画候选窗");
        EngineOutput out = redraw_composition(state);
        out.ascii_mode = state.ascii_mode.load();
        queue_refresh_candidate_window(state, std::move(out));
    }
    return written;
}

bool focus_out(platform::PipeChannel& channel, ServerState& state) {
    on_focus_out(state);
    const bool written = reply_value(channel, 0);
    queue_hide_candidate_window(state);
    return written;
}

bool update_input_pos(platform::PipeChannel& channel, ServerState& state, std::uint32_t packed) {
    // A repeated position is answered like a new one but queues no window move.
    const bool moved = set_input_position(unpack_input_position(packed));
    const bool written = reply_value(channel, 0);
    if (moved) queue_move_candidate_window(state);
    return written;
}

bool tray_command(platform::PipeChannel& channel, ServerState& state, std::uint32_t number) {
    log_line(TAG, "TrayCommand " + std::to_string(number));
    // Toggles get the first look; the fixed numbers below are tried only when this did not handle
    // the command. A number that matches nothing is still answered with 1.
    TrayToggle toggle = apply_tray_toggle(state, number);
    if (!toggle.handled) {
        switch (number) {
        case TRAY_QUIT:
            log_line(TAG, "TrayCommand QUIT");
            end_server(state);
        case TRAY_RELOAD_SETTINGS:
            config::reload();
            reload_engine_settings(state);
            break;
        case TRAY_CHINESE_TO_ENGLISH: state.ascii_mode.store(true); break;
        case TRAY_ENGLISH_TO_CHINESE: state.ascii_mode.store(false); break;
        default: break;
        }
    }
    // Hints and program starts only after the front end has its answer.
    const bool written = reply_value(channel, 1);
    if (toggle.hint) queue_hint(state, std::move(*toggle.hint));
    if (!toggle.handled && number == TRAY_PREFERENCES) open_prefs({});
    if (!toggle.handled && number == TRAY_DICTIONARIES) open_prefs({"--tab", "dict"});
    return written;
}

// Puts the current ascii_mode on the output before it is sent. Key events do not pass through
// here: their output goes straight to write_engine_reply with the value process_key_event gave it.
bool engine_reply(platform::PipeChannel& channel, ServerState& state, EngineOutput out) {
    out.ascii_mode = state.ascii_mode.load();
    return write_engine_reply(channel, state, std::move(out));
}

// One request; false when the connection is to end.
bool dispatch(platform::PipeChannel& channel, ServerState& state, const PipeMessage& m,
              std::vector<std::uint32_t>& sessions) {
    switch (static_cast<MessageType>(m.msg)) {
    case MessageType::Echo: {
        const std::uint32_t result = on_echo(state, m.l_param);
        log_line(TAG, "Echo session=" + std::to_string(m.l_param) + " -> " + std::to_string(result));
        return reply_value(channel, result);
    }
    case MessageType::StartSession: return start_session(channel, state, m, sessions);
    case MessageType::EndSession: return end_session(channel, state, m.l_param, sessions);
    case MessageType::ProcessKeyEvent: {
        if (const KeyDebug mode = init_key_debug(); mode != KeyDebug::Off) {
            log_line(TAG, "key " + describe_key(m.w_param, mode) + " session=" + std::to_string(m.l_param));
        }
        return write_engine_reply(channel, state, process_key_event(state, m.w_param));
    }
    case MessageType::ShutdownServer:
        log_line(TAG, "收到关闭命令");
        end_server(state);
    case MessageType::FocusIn: return focus_in(channel, state);
    case MessageType::FocusOut: return focus_out(channel, state);
    case MessageType::UpdateInputPos: return update_input_pos(channel, state, m.w_param);
    case MessageType::StartMaintenance:
    case MessageType::EndMaintenance:
        log_line(TAG, "cmd " + std::string(message_name(m.msg)) + " (未实现，回 0)");
        return reply_value(channel, 0);
    case MessageType::CommitComposition: return engine_reply(channel, state, on_commit_composition(state));
    case MessageType::ClearComposition:
        state.made_word_length.store(0);
        return engine_reply(channel, state, on_clear_composition(state));
    case MessageType::TrayCommand: return tray_command(channel, state, m.w_param);
    case MessageType::SelectCandidateOnCurrentPage:
        return engine_reply(channel, state, on_select_candidate(state, m.w_param));
    case MessageType::HighlightCandidateOnCurrentPage:
        return engine_reply(channel, state, on_highlight_candidate(state, m.w_param));
    // Any non-zero w_param turns back, 0 turns forward.
    case MessageType::ChangePage: return engine_reply(channel, state, on_change_page(state, m.w_param != 0));
    case MessageType::QueryStatus:
        // Answered once the window has had what the requests before it drew: a front end
        // that asks for the status finds the window settled.
        settle_candidate_window(state);
        return reply_status(channel, 0, state);
    case MessageType::QueryMenu: return write_reply(channel, encode_reply(0, build_menu_reply(state)));
    }
    // Kinds outside the enum match no case and end up here: they get a plain 0 and the connection
    // goes on.
    return reply_value(channel, 0);
}

// Requests answered from the server's own state at once, without the engine or a file.
bool answered_at_once(std::uint32_t msg) {
    switch (static_cast<MessageType>(msg)) {
    case MessageType::Echo:
    case MessageType::EndSession:
    case MessageType::FocusOut:
    case MessageType::UpdateInputPos:
    case MessageType::StartMaintenance:
    case MessageType::EndMaintenance:
    case MessageType::QueryStatus: return true;
    default: return false;
    }
}

// Counts a connection for as long as it lives.
class ConnectionSlot {
public:
    ConnectionSlot() = default;
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;
    // Gives the place back only if it was taken and not handed over, which covers a client whose
    // thread failed to start.
    ~ConnectionSlot() {
        if (taken_) live_connection_count.fetch_sub(1);
    }
    // Reserves a place without passing the limit. A failed exchange reloads n with the current
    // count, so the loop condition tests the limit again: if two callers both see 254, one gets
    // the last place and the other then reads 255 and gives up.
    bool take() {
        std::size_t n = live_connection_count.load();
        while (n < MAX_LIVE_CONNECTIONS) {
            if (live_connection_count.compare_exchange_weak(n, n + 1)) {
                taken_ = true;
                return true;
            }
        }
        return false;
    }
    void hand_over() { taken_ = false; }

private:
    bool taken_ = false;
};

}  // namespace

std::optional<PipeMessage> parse_message(std::string_view bytes) {
    // Without the whole header the three reads below would run past the end. serve_client ends the
    // connection on the empty result.
    if (bytes.size() < 12) return std::nullopt;
    PipeMessage m;
    m.msg = u32_at(bytes, 0);
    m.w_param = u32_at(bytes, 4);
    m.l_param = u32_at(bytes, 8);
    const std::u16string units = utf16_units(bytes.substr(12));
    // Without a NUL, find gives npos and substr takes the whole payload.
    m.payload_text = utf8::from_utf16(std::u16string_view(units).substr(0, units.find(u'\0')));
    return m;
}

std::vector<std::string> split_payload(std::string_view payload_bytes) {
    const std::u16string units = utf16_units(payload_bytes);
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nul = units.find(u'\0', start);
        // On the last piece nul is npos, and substr cuts the huge length back to what is left.
        // There is one piece more than there are NULs: an empty payload gives one empty piece, and
        // a trailing NUL adds an empty piece at the end.
        pieces.push_back(utf8::from_utf16(std::u16string_view(units).substr(start, nul - start)));
        if (nul == std::u16string::npos) break;
        start = nul + 1;
    }
    return pieces;
}

std::string loggable_client_name(std::string_view name) {
    std::string out;
    const std::string_view trimmed = trim(name);
    for (std::size_t at = 0; at < trimmed.size();) {
        std::size_t len = 1;
        const char32_t c = utf8::decode_at(trimmed, at, &len);
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\u{%X}", static_cast<unsigned>(c));
            out += buf;
        } else {
            out.append(trimmed.substr(at, len));
        }
        at += len;
    }
    return out;
}

InputPosition unpack_input_position(std::uint32_t packed) {
    // Bit 31 asks for doubling, bits 0 to 11 hold x, bits 12 to 23 hold y, and bits 24 to 30 add 0
    // to 127 to y. In 0x80064064 both x and y read as 100 and are doubled; the fixed 5 is added
    // after that, giving (200, 205). Without bit 31 the result is (100, 105).
    const int shift = (packed >> 31) & 1;
    const std::int32_t x = sign_extend(packed & 0xFFF, 12);
    const std::int32_t y = sign_extend((packed >> 12) & 0xFFF, 12) + static_cast<std::int32_t>((packed >> 24) & 0x7F);
    // Shifting a negative value is multiplying it by two.
    return InputPosition{x * (1 << shift), y * (1 << shift) + 5};
}

InputPosition current_input_position() { return InputPosition{input_x.load(), input_y.load()}; }

bool set_input_position(InputPosition position) {
    const std::int32_t old_x = input_x.exchange(position.x);
    const std::int32_t old_y = input_y.exchange(position.y);
    return old_x != position.x || old_y != position.y;
}

std::size_t live_connections() { return live_connection_count.load(); }

void serve_client(platform::PipeChannel& channel, ServerState& state, std::vector<std::uint32_t>& sessions) {
    for (;;) {
        channel.set_timeout(platform::WAIT_FOREVER);
        auto got = channel.receive(MAX_MESSAGE_BYTES);
        if (!got) return;
        auto message = parse_message(got->bytes);
        if (!message) return;
        // After a key press the next request is the user's next key, far off: sleep at once.
        channel.set_receive_poll(answered_at_once(message->msg) ? NEXT_REQUEST_LOOK_US : 0);
        if (!dispatch(channel, state, *message, sessions)) return;
    }
}

void client_thread(std::shared_ptr<ServerState> state, platform::PipeChannel channel) {
    std::vector<std::uint32_t> sessions;
    serve_client(channel, *state, sessions);
    {
        std::lock_guard lock(state->session_lock);
        // Still in the list are the sessions this connection started and did not end itself.
        // Without this step they would stay in live_sessions after the client has gone.
        for (std::uint32_t id : sessions) state->live_sessions.erase(id);
    }
    channel.close();
}

void accept_connections(platform::PipeListener& listener, const std::shared_ptr<ServerState>& state,
                        const std::atomic<bool>* stop) {
    for (;;) {
        if (stop && stop->load()) return;
        auto channel = listener.accept(stop ? 100 : platform::WAIT_FOREVER);
        if (!channel) {
            // Another user's client has already been turned away by the platform; a time-out
            // only looks at `stop` again.
            if (channel.error().kind == platform::PipeFailure::Error) {
                // The short pause keeps a lasting accept error from spinning the loop at full
                // speed; other failures try again at once.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            continue;
        }
        // Lives for one pass of the loop, so leaving the pass without hand_over gives a taken
        // place back.
        ConnectionSlot slot;
        if (!slot.take()) {
            channel->close();  // over the instance limit: closed unanswered
            continue;
        }
        try {
            // The lambda owns the channel and a shared_ptr of its own, so the state lives at least
            // as long as the detached thread uses it.
            std::thread(
                [state, c = std::move(*channel)]() mutable {
                    // The slot was counted by the listener; give it back when the client goes.
                    struct Release {
                        ~Release() { live_connection_count.fetch_sub(1); }
                    } release;
                    client_thread(std::move(state), std::move(c));
                })
                .detach();
            // Reached only when the thread has started. That thread lowers the count itself, so
            // without this call the slot would lower it a second time.
            slot.hand_over();
        } catch (const std::system_error& e) {
            // No thread for this client: only its connection ends (the lambda, and the
            // channel moved into it, are gone with the failed start).
            log_line(TAG, std::string("无法为连接启动线程: ") + e.what());
        }
    }
}

void run_pipe_listener(std::shared_ptr<ServerState> state) {
    std::string where(SERVER_PIPE_NAME);
    if (auto folder = platform::runtime_folder()) where = (*folder / std::string(SERVER_PIPE_NAME)).string();
    log_line(TAG, "监听 " + where);
    for (;;) {
        auto listener = platform::PipeListener::listen(SERVER_PIPE_NAME, static_cast<int>(MAX_LIVE_CONNECTIONS));
        if (!listener) {
            log_line(TAG, "管道创建失败: " + listener.error().text);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            continue;
        }
        // Called without a stop flag, this keeps accepting; the outer loop is there to retry a
        // failed listen every 500 ms.
        accept_connections(*listener, state);
    }
}

}  // namespace zelm
