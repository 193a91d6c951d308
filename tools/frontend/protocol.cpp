/*
 * Turns requests into byte frames and checks replies against a strict grammar. parse_reply reads
 * the leading 32-bit value, decodes the rest from UTF-16LE to UTF-8 and hands the text to the
 * parser for its form. Those parsers take the lines in a fixed order through LineReader and refuse
 * what is missing, extra or misplaced; the first failure ends the parse and no partly filled Reply
 * gets out. The bytes carry no mark of their form, so the caller has to pass the one that
 * reply_form gives for the request.
 */
#include "protocol.h"

#include <charconv>

#include "util/text.h"
#include "util/utf8.h"

namespace zelm::frontend {
namespace {

// Lowest byte first whatever the machine's own order: 0x0102 goes out as 02 01 00 00.
void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The caller must make sure of four bytes; there is no check here. The cast to unsigned char keeps
// a byte of 0x80 or more from spreading its sign over the upper bits.
std::uint32_t get_u32(std::string_view b) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
    return v;
}

// Splits the text into its lines; it must end with a line feed.
Result<std::vector<std::string_view>> reply_lines(std::string_view text) {
    if (text.empty() || text.back() != '\n') return fail("reply text does not end with a line feed");
    // The final line feed is taken off first, so that the last piece is the "." line. The pieces
    // are views into `text`, which has to outlive them.
    auto lines = split(text.substr(0, text.size() - 1), '\n');
    if (lines.empty() || lines.back() != ".") return fail("reply text does not end with the line \".\"");
    return lines;
}

// Walks the lines once from front to back. The position moves only when a line matches, so after a
// failure or a peek the same line is still the next one.
class LineReader {
public:
    explicit LineReader(std::vector<std::string_view> lines) : lines_(std::move(lines)) {}
    bool done() const { return next_ >= lines_.size(); }
    // Gives an empty view at the end, which lets callers compare or test a prefix without asking
    // done() first.
    std::string_view peek() const { return done() ? std::string_view() : lines_[next_]; }
    // The next line, which must start with `key` followed by "="; returns the value.
    Result<std::string_view> value_of(std::string_view key) {
        if (done()) return fail("line " + std::string(key) + "= missing");
        std::string_view line = lines_[next_];
        // The size test guards the look at line[key.size()]. Asking for "=" right there tells
        // "ctx.preedit" from "ctx.preedit.cursor". The value itself may be empty.
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=') {
            return fail("expected " + std::string(key) + "= but got \"" + std::string(line) + "\"");
        }
        ++next_;
        return line.substr(key.size() + 1);
    }
    Result<void> exact(std::string_view line) {
        if (done() || lines_[next_] != line) {
            return fail("expected \"" + std::string(line) + "\" but got \"" + std::string(peek()) + "\"");
        }
        ++next_;
        return {};
    }

private:
    std::vector<std::string_view> lines_;
    std::size_t next_ = 0;
};

Result<bool> flag(std::string_view key, std::string_view value) {
    if (value == "0") return false;
    if (value == "1") return true;
    return fail(std::string(key) + " is \"" + std::string(value) + "\", not 0 or 1");
}

Result<std::uint64_t> decimal(std::string_view text) {
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars takes no plus sign, minus sign or leading space for an unsigned number, and the
    // end test refuses "12a". A number too large for 64 bits fails through `ec`.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return fail("\"" + std::string(text) + "\" is not a number");
    }
    return v;
}

// Counts code units, not characters: those above U+FFFF need a surrogate pair and count as 2, so
// one Chinese character of the basic plane plus U+1F600 makes 3.
std::size_t utf16_length(std::string_view utf8_text) {
    std::size_t n = 0;
    for (char32_t cp : utf8::to_u32(utf8_text)) n += cp > 0xFFFF ? 2 : 1;
    return n;
}

// Declares `var` in the surrounding scope for the lines that follow, so it cannot be wrapped in a
// block. It therefore needs a braced scope of its own, and each name can be used once per scope.
#define TRY(var, expr)                                  \
    auto var##_r = (expr);                              \
    if (!var##_r) return fail(var##_r.error());         \
    auto var = *var##_r

// The do-while makes one statement of it and keeps `r_` local, so it can be repeated in the same
// scope.
#define TRY_VOID(expr)                                  \
    do {                                                \
        auto r_ = (expr);                               \
        if (!r_) return fail(r_.error());               \
    } while (0)

// Accepts exactly three lines: "action=status", "status.ascii_mode=" with 0 or 1, and ".". The
// reply's leading value is not looked at here.
Result<void> parse_status(std::string_view text, Reply& reply) {
    TRY(lines, reply_lines(text));
    LineReader in(std::move(lines));
    TRY_VOID(in.exact("action=status"));
    TRY(ascii, in.value_of("status.ascii_mode"));
    TRY(ascii_on, flag("status.ascii_mode", ascii));
    reply.ascii_mode = ascii_on;
    TRY_VOID(in.exact("."));
    // reply_lines only makes sure that the last line is "."; an earlier "." would match above and
    // leave lines behind it, which this catches. The other two parsers end in the same way.
    if (!in.done()) return fail("text after the end line");
    return {};
}

Result<void> parse_engine(std::string_view text, Reply& reply) {
    if (reply.value > 1) return fail("engine reply value " + std::to_string(reply.value) + ", not 0 or 1");
    TRY(lines, reply_lines(text));
    LineReader in(std::move(lines));
    TRY(actions_text, in.value_of("action"));
    auto actions = split(actions_text, ',');
    // `a` steps through the list, past commit and ctx only where they are present.
    // "commit,status,config" moves it from 0 to 1 to 2, where config must stand last.
    std::size_t a = 0;
    const bool has_commit = a < actions.size() && actions[a] == "commit";
    if (has_commit) ++a;
    if (a >= actions.size() || actions[a] != "status") return fail("action list \"" + std::string(actions_text) + "\" lacks status in its place");
    ++a;
    const bool has_ctx = a < actions.size() && actions[a] == "ctx";
    if (has_ctx) ++a;
    // Also guards the index: when the list ends too early, `a` equals the size and the first half
    // already fails.
    if (a + 1 != actions.size() || actions[a] != "config") {
        return fail("action list \"" + std::string(actions_text) + "\" is not commit,status,ctx,config in order");
    }
    if (has_commit) {
        TRY(commit, in.value_of("commit"));
        TRY(unescaped, unescape_reply_value(commit));
        reply.commit = std::move(unescaped);
    } else if (in.peek().starts_with("commit=")) {
        return fail("commit line without commit in the action list");
    }
    TRY(ascii, in.value_of("status.ascii_mode"));
    TRY(ascii_on, flag("status.ascii_mode", ascii));
    TRY(composing, in.value_of("status.composing"));
    TRY(composing_on, flag("status.composing", composing));
    reply.ascii_mode = ascii_on;
    reply.composing = composing_on;
    // These three lines are compared whole, so a reply with any other value in them is refused.
    TRY_VOID(in.exact("status.disabled=0"));
    TRY_VOID(in.exact("status.full_shape=0"));
    TRY_VOID(in.exact("status.schema_id=zelm"));
    if (has_ctx) {
        TRY(preedit, in.value_of("ctx.preedit"));
        TRY(unescaped, unescape_reply_value(preedit));
        TRY(cursor, in.value_of("ctx.preedit.cursor"));
        auto parts = split(cursor, ',');
        // The three numbers have to be 0, n and n, with n the length of the preedit.
        if (parts.size() != 3 || parts[0] != "0") return fail("cursor \"" + std::string(cursor) + "\" is not 0,n,n");
        TRY(first, decimal(parts[1]));
        TRY(second, decimal(parts[2]));
        // Measured on the unescaped text, since an escaped backslash is two characters on the line
        // but one unit in the preedit. A preedit of "nih" needs the cursor 0,3,3.
        const std::size_t units = utf16_length(unescaped);
        if (first != units || second != units) {
            return fail("cursor \"" + std::string(cursor) + "\" does not match the preedit's " +
                        std::to_string(units) + " UTF-16 units");
        }
        // Works one way only: composing=1 without ctx lines is accepted.
        if (!composing_on) return fail("a preedit while status.composing=0");
        reply.preedit = std::move(unescaped);
    } else if (in.peek().starts_with("ctx.")) {
        return fail("ctx lines without ctx in the action list");
    }
    TRY_VOID(in.exact("config.inline_preedit=1"));
    TRY_VOID(in.exact("."));
    if (!in.done()) return fail("text after the end line");
    return {};
}

Result<void> parse_menu(std::string_view text, Reply& reply) {
    if (reply.value != 0) return fail("menu reply value " + std::to_string(reply.value) + ", not 0");
    TRY(lines, reply_lines(text));
    LineReader in(std::move(lines));
    TRY_VOID(in.exact("action=menu"));
    // Cannot run past the end: reply_lines has made sure of a final ".", and any line other than a
    // menu item fails in value_of.
    while (in.peek() != ".") {
        TRY(item, in.value_of("menu.item"));
        auto bar1 = item.find('|');
        // Only the first two bars divide the item, so the text may hold more of them: "3|c|a|b"
        // gives 3, "c" and "a|b". A missing first bar passes npos on, and the one test below
        // covers both.
        auto bar2 = bar1 == std::string_view::npos ? bar1 : item.find('|', bar1 + 1);
        if (bar2 == std::string_view::npos) return fail("menu item \"" + std::string(item) + "\" is not N|FLAG|TEXT");
        TRY(number, decimal(item.substr(0, bar1)));
        // decimal reads 64 bits; without this test the cast below would silently drop the upper
        // half.
        if (number > 0xFFFFFFFFu) return fail("menu item number too large");
        std::string_view flag_text = item.substr(bar1 + 1, bar2 - bar1 - 1);
        if (flag_text != "" && flag_text != "-" && flag_text != "c" && flag_text != "g") {
            return fail("menu item flag \"" + std::string(flag_text) + "\" unknown");
        }
        // The text is stored as it stands; menu items do not go through unescape_reply_value.
        reply.menu.push_back(MenuItem{static_cast<std::uint32_t>(number), std::string(flag_text),
                                      std::string(item.substr(bar2 + 1))});
    }
    TRY_VOID(in.exact("."));
    if (!in.done()) return fail("text after the end line");
    return {};
}

#undef TRY
#undef TRY_VOID

}  // namespace

// The text is given as UTF-8 and stored as UTF-16LE bytes, ready to be appended to the header as
// it is.
Request make_request(MessageType msg, std::uint32_t w_param, std::uint32_t l_param, std::string_view text) {
    return Request{static_cast<std::uint32_t>(msg), w_param, l_param, utf8::to_utf16le_bytes(text)};
}

// Three u32 fields, 12 bytes, and then the payload. No length is written, so the receiver has to
// learn it from the pipe message.
std::string encode_request(const Request& request) {
    std::string out;
    out.reserve(12 + request.payload.size());
    put_u32(out, request.msg);
    put_u32(out, request.w_param);
    put_u32(out, request.l_param);
    out += request.payload;
    return out;
}

// Steers only how long a call polls for its reply. A kind in the wrong list costs time but does
// not change what the call returns. Any number may be passed in; unknown ones reach the default.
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

// The same six kinds get ReplyForm::Engine in reply_form. None of them is in answered_at_once,
// which reply_look_us asks first.
bool answered_by_engine(std::uint32_t msg) {
    switch (static_cast<MessageType>(msg)) {
    case MessageType::ProcessKeyEvent:
    case MessageType::CommitComposition:
    case MessageType::ClearComposition:
    case MessageType::SelectCandidateOnCurrentPage:
    case MessageType::HighlightCandidateOnCurrentPage:
    case MessageType::ChangePage: return true;
    default: return false;
    }
}

// Depends on `w_param` only for TrayCommand, where quitting ends the server and so brings no
// reply. Kinds not listed are expected to answer with the bare value.
ReplyForm reply_form(std::uint32_t msg, std::uint32_t w_param) {
    switch (static_cast<MessageType>(msg)) {
    case MessageType::ShutdownServer:
        return ReplyForm::None;
    case MessageType::TrayCommand:
        return w_param == TRAY_QUIT ? ReplyForm::None : ReplyForm::Value;
    case MessageType::StartSession:
    case MessageType::FocusIn:
    case MessageType::QueryStatus:
        return ReplyForm::Status;
    case MessageType::ProcessKeyEvent:
    case MessageType::CommitComposition:
    case MessageType::ClearComposition:
    case MessageType::SelectCandidateOnCurrentPage:
    case MessageType::HighlightCandidateOnCurrentPage:
    case MessageType::ChangePage:
        return ReplyForm::Engine;
    case MessageType::QueryMenu:
        return ReplyForm::Menu;
    default:
        return ReplyForm::Value;
    }
}

Result<std::string> decode_utf16le_strict(std::string_view bytes) {
    if (bytes.size() % 2 != 0) return fail("reply text has an odd number of bytes");
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char32_t unit = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        // Must come before the high-surrogate branch: a proper low half is consumed there together
        // with its high half, so one met here stands alone.
        if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("unpaired low surrogate in the reply text");
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // Makes sure the two bytes of the second half exist before they are read.
            if (i + 3 >= bytes.size()) return fail("unpaired high surrogate in the reply text");
            char32_t low = static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
            if (low < 0xDC00 || low > 0xDFFF) return fail("unpaired high surrogate in the reply text");
            // Each half carries 10 bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            // Skips the low half; with the loop's own step the pair uses up four bytes.
            i += 2;
        }
        utf8::append(out, unit);
    }
    return out;
}

// Undoes the three escapes \\, \n and \r and refuses any other. A raw line feed cannot turn up in
// a value taken from a reply, because the text was split at line feeds before.
Result<std::string> unescape_reply_value(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\r') return fail("raw carriage return in a reply value");
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (i + 1 >= value.size()) return fail("reply value ends in a lone backslash");
        // Moves past the escaped character, so that it is not read again as the start of a new
        // escape: two backslashes and an n give a backslash and an n, not a line feed.
        char e = value[++i];
        if (e == '\\') {
            out.push_back('\\');
        } else if (e == 'n') {
            out.push_back('\n');
        } else if (e == 'r') {
            out.push_back('\r');
        } else {
            return fail(std::string("unknown escape \\") + e + " in a reply value");
        }
    }
    return out;
}

Result<Reply> parse_reply(ReplyForm form, std::string_view bytes) {
    Reply reply;
    reply.form = form;
    // With this form even an empty message is an error, since the expected end is a closed
    // connection, which never gets as far as parsing.
    if (form == ReplyForm::None) return fail("a reply came where none was due");
    // get_u32 reads four bytes unchecked, so this test has to stand before it.
    if (bytes.size() < 4) return fail("reply of " + std::to_string(bytes.size()) + " bytes, shorter than its value");
    reply.value = get_u32(bytes);
    std::string_view rest = bytes.substr(4);
    if (form == ReplyForm::Value) {
        if (!rest.empty()) return fail("value reply followed by " + std::to_string(rest.size()) + " more bytes");
        return reply;
    }
    auto text = decode_utf16le_strict(rest);
    if (!text) return fail(text.error());
    // None and Value have returned above, so the last branch is the menu. `text` stays alive
    // through the call because the parsers work on views into it; what they store in the reply are
    // strings of its own.
    Result<void> checked = form == ReplyForm::Status   ? parse_status(*text, reply)
                           : form == ReplyForm::Engine ? parse_engine(*text, reply)
                                                       : parse_menu(*text, reply);
    if (!checked) return fail(checked.error());
    return reply;
}

}  // namespace zelm::frontend
