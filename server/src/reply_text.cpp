/*
 * Builds the replies the front end gets and sends them. engine_reply_text turns an EngineOutput
 * into key=value lines closed by a line with a single dot, and encode_reply puts a 4-byte number
 * in front and converts the text to UTF-16LE. write_engine_reply ties this together: the reply
 * first, then the hints, then the window's new rows. The key debug mode, fixed on first use,
 * decides whether keys and reply sizes are logged and in how much detail.
 */
#include "reply_text.h"

#include <cstdlib>

#include "platform/files.h"
#include "platform/paths.h"
#include "server_state.h"
#include "sessions.h"
#include "util/log.h"
#include "util/utf8.h"

namespace zelm {
namespace {

std::size_t utf16_units(std::string_view text) {
    std::size_t units = 0;
    // A character above U+FFFF takes a surrogate pair and counts as 2. The preedit cursor is given
    // in these units, matching the UTF-16 of the reply.
    for (char32_t c : utf8::to_u32(text)) units += c > 0xFFFF ? 2 : 1;
    return units;
}

KeyDebug decide_key_debug() {
    // The variable need only exist, even empty, and it wins over the marker file.
    if (std::getenv("ZELM_KEY_DEBUG") != nullptr) return KeyDebug::KeyValues;
    // Only the folder LOCALAPPDATA names, not the platform's fallbacks: the marker is a
    // switch the user sets there on purpose.
    if (const char* local = std::getenv("LOCALAPPDATA"); local != nullptr && *local != '\0') {
        if (platform::path_exists(std::filesystem::path(local) / "zelm_tsf_debug")) return KeyDebug::KeyKinds;
    }
    return KeyDebug::Off;
}

std::string_view key_kind(std::uint32_t key) {
    if ((key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z')) return "字母";
    if (key >= '0' && key <= '9') return "数字";
    switch (key) {
    case 0xFF08: return "退格";
    case 0xFF09: return "Tab";
    case 0xFF0D: return "回车";
    case 0xFF1B: return "Esc";
    case 0xFF55:
    case 0xFF56: return "翻页键";
    case 0x20: return "空格";
    default: break;
    }
    if (key >= 0xFF51 && key <= 0xFF54) return "方向键";
    if (key >= 0xFFE1 && key <= 0xFFEA) return "修饰键";
    if ((key >= 0x21 && key <= 0x2F) || (key >= 0x3A && key <= 0x40) || (key >= 0x5B && key <= 0x60) ||
        (key >= 0x7B && key <= 0x7E)) {
        return "标点";
    }
    return "其它";
}

}  // namespace

// Values sit on lines of their own, so a raw line break would end one early. Going byte by byte
// cannot split a character, since the multi-byte characters of UTF-8 hold no ASCII bytes.
std::string escape_reply_value(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string engine_reply_text(const EngineOutput& output) {
    std::string t = "action=";
    if (output.commit) t += "commit,";
    t += "status,";
    if (output.preedit) t += "ctx,";
    // config comes last without a comma, so the entries before it can each bring their own: a
    // preedit without a commit gives action=status,ctx,config.
    t += "config\n";
    if (output.commit) t += "commit=" + escape_reply_value(*output.commit) + "\n";
    t += output.ascii_mode ? "status.ascii_mode=1\n" : "status.ascii_mode=0\n";
    // keep_window counts as composing even when there is no preedit.
    t += (output.preedit || output.keep_window) ? "status.composing=1\n" : "status.composing=0\n";
    t += "status.disabled=0\nstatus.full_shape=0\nstatus.schema_id=zelm\n";
    if (output.preedit) {
        const std::string n = std::to_string(utf16_units(*output.preedit));
        t += "ctx.preedit=" + escape_reply_value(*output.preedit) + "\n";
        // The preedit "ni" gives 0,2,2: the cursor stands at the end.
        t += "ctx.preedit.cursor=0," + n + "," + n + "\n";
    }
    t += "config.inline_preedit=1\n.\n";
    return t;
}

std::string build_reply_text(const EngineOutput& output) {
    return encode_reply(output.eaten ? 1 : 0, engine_reply_text(output));
}

std::string encode_reply(std::uint32_t value, std::string_view text) {
    std::string out;
    // Two output bytes for each UTF-8 byte is the upper bound, reached by ASCII text.
    out.reserve(4 + text.size() * 2);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    utf8::append_utf16le_bytes(out, text);
    return out;
}

std::string status_text(bool ascii_mode) {
    return ascii_mode ? "action=status\nstatus.ascii_mode=1\n.\n" : "action=status\nstatus.ascii_mode=0\n.\n";
}

bool write_reply(platform::PipeChannel& channel, std::string_view buffer) {
    // The limit holds for this send only. It is lifted again afterwards, because the same channel
    // next waits for a request that may be long in coming.
    channel.set_timeout(REPLY_WRITE_TIMEOUT_MS);
    const bool sent = channel.send(buffer).has_value();
    channel.set_timeout(platform::WAIT_FOREVER);
    return sent;
}

bool write_engine_reply(platform::PipeChannel& channel, ServerState& state, EngineOutput output) {
    // Encoded first, because the hints and then the output itself are moved away below.
    const std::string buffer = build_reply_text(output);
    if (init_key_debug() != KeyDebug::Off) {
        log_line("[zelm-server] ",
                 std::string("  -> eaten=") + (output.eaten ? "true" : "false") +
                     " commit=" + std::to_string(output.commit ? utf8::char_count(*output.commit) : 0) +
                     "字 preedit=" + std::to_string(output.preedit ? utf8::char_count(*output.preedit) : 0) +
                     "码 cand_n=" + std::to_string(output.page_candidates ? output.page_candidates->size() : 0) +
                     " pkt=" + std::to_string(buffer.size()) + "B");
    }
    const bool written = write_reply(channel, buffer);
    // Hints the key raised (英, 中, 全, 半, a mode's name, 已造词) go out after the reply too,
    // before the window's new rows.
    for (std::string& hint : output.status_hints) queue_hint(state, std::move(hint));
    if (!output.keep_window) queue_refresh_candidate_window(state, std::move(output));
    return written;
}

KeyDebug init_key_debug() {
    // A local static is set once, even when several connection threads call at the same time, so
    // later changes to the variable or the marker have no effect in this process.
    static const KeyDebug mode = decide_key_debug();
    return mode;
}

std::string describe_key(std::uint32_t key_event, KeyDebug mode) {
    if (mode == KeyDebug::KeyValues) {
        static constexpr char HEX[] = "0123456789ABCDEF";
        std::string digits;
        std::uint32_t v = key_event;
        // The test comes last so that 0 still gives one digit.
        do {
            digits.insert(digits.begin(), HEX[v & 0xF]);
            v >>= 4;
        } while (v != 0);
        return "wparam=0x" + digits;
    }
    // The low 16 bits give the kind and higher bits the modifiers: 0x50020 reads 空格+shift+ctrl.
    // Which letter or digit it was stays out of the log.
    std::string out(key_kind(key_event & 0xFFFF));
    if (key_event & 0x40000000) out += "+up";
    if (key_event & 0x10000) out += "+shift";
    if (key_event & 0x40000) out += "+ctrl";
    if (key_event & 0x80000) out += "+alt";
    return out;
}

}  // namespace zelm
