#pragma once
// The server pipe as the front end speaks it: the request frames it sends and the replies
// it reads back, checked line by line and unescaped.
//
// A request is a 12-byte header (message kind, w_param, l_param; little-endian u32 each)
// followed by an optional UTF-16LE payload. A reply is a u32 value, optionally followed by
// UTF-16LE key=value lines that end with a "." line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace zelm::frontend {

enum class MessageType : std::uint32_t {
    Echo = 0x8001,
    StartSession = 0x8002,
    EndSession = 0x8003,
    ProcessKeyEvent = 0x8004,
    ShutdownServer = 0x8005,
    FocusIn = 0x8006,
    FocusOut = 0x8007,
    UpdateInputPos = 0x8008,
    StartMaintenance = 0x8009,
    EndMaintenance = 0x800A,
    CommitComposition = 0x800B,
    ClearComposition = 0x800C,
    TrayCommand = 0x800D,
    SelectCandidateOnCurrentPage = 0x800E,
    HighlightCandidateOnCurrentPage = 0x800F,
    ChangePage = 0x8010,
    QueryStatus = 0x8011,
    QueryMenu = 0x8012,
};

// The w_param of ProcessKeyEvent: an X keysym in bits 0-15 and these modifier bits.
inline constexpr std::uint32_t KEY_SHIFT = 0x10000;
inline constexpr std::uint32_t KEY_CAPS_LOCK = 0x20000;
inline constexpr std::uint32_t KEY_CONTROL = 0x40000;
inline constexpr std::uint32_t KEY_ALT = 0x80000;
inline constexpr std::uint32_t KEY_RELEASE = 0x40000000;

// The tray command that quits the server: like ShutdownServer it gets no reply.
inline constexpr std::uint32_t TRAY_QUIT = 40001;

struct Request {
    std::uint32_t msg = 0;
    std::uint32_t w_param = 0;
    std::uint32_t l_param = 0;
    std::string payload;  // the bytes after the header, as sent
};

// A request whose payload is `text` as UTF-16LE code units, without a terminator.
Request make_request(MessageType msg, std::uint32_t w_param = 0, std::uint32_t l_param = 0,
                     std::string_view text = {});

// The frame as it goes on the pipe.
std::string encode_request(const Request& request);

// How the server answers a request.
enum class ReplyForm {
    None,    // no reply: the server ends (ShutdownServer, tray command 40001)
    Value,   // the 4-byte value alone
    Status,  // the value and the status text
    Engine,  // the value (1: the key was taken) and the engine lines
    Menu,    // the value 0 and the tray menu
};
// Requests that the server answers from its own state at once, without the engine or a
// file: their reply is worth looking for before going to sleep.
bool answered_at_once(std::uint32_t msg);
// Requests that the engine answers (a key, a choice, a page, a highlight, a commit or a
// clear): their reply takes the engine's time, from tens to a few hundred microseconds.
bool answered_by_engine(std::uint32_t msg);
ReplyForm reply_form(std::uint32_t msg, std::uint32_t w_param);
inline ReplyForm reply_form(const Request& r) { return reply_form(r.msg, r.w_param); }

struct MenuItem {
    std::uint32_t number = 0;
    std::string flag;  // "", "-" separator, "c" checked, "g" greyed
    std::string text;
};

struct Reply {
    ReplyForm form = ReplyForm::Value;
    std::uint32_t value = 0;
    bool ascii_mode = false;             // Status and Engine
    bool composing = false;              // Engine
    std::optional<std::string> commit;   // Engine, unescaped
    std::optional<std::string> preedit;  // Engine, unescaped
    std::vector<MenuItem> menu;          // Menu
};

// Reads a whole reply of the given form, checking every line: their order, the fixed
// lines, an action list that matches the lines present, the preedit cursor against the
// unescaped preedit's length in UTF-16 units, the final "." and nothing after it.
Result<Reply> parse_reply(ReplyForm form, std::string_view bytes);

// Undoes the escapes of reply values: "\\\\" for a backslash, "\\n" for a line feed, "\\r"
// for a carriage return. Any other backslash, and a raw carriage return, is an error.
Result<std::string> unescape_reply_value(std::string_view value);

// UTF-16LE bytes to UTF-8; an odd length or an unpaired surrogate is an error.
Result<std::string> decode_utf16le_strict(std::string_view bytes);

}  // namespace zelm::frontend
