#pragma once
// The replies of the server pipe: a little-endian u32 value, optionally followed by text
// as UTF-16LE code units (no terminator). The text is key=value lines, each ended by "\n",
// and a last "." line; values are escaped so that one value is always one line.
//
// Every reply is written in one send, with a time-out: a client that stops reading loses
// its connection instead of holding a thread for ever. Nothing here takes a lock of the
// state while a reply is on its way, and the candidate window is told only after the
// reply has gone, so the window never delays the front end.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine_output.h"
#include "platform/pipe.h"

namespace zelm {

struct ServerState;

// How long a reply may wait for a client that does not read.
inline constexpr int REPLY_WRITE_TIMEOUT_MS = 5000;

// Backslash, line feed and carriage return as "\\", "\n" and "\r"; nothing else changes.
std::string escape_reply_value(std::string_view text);

// The reply text of an engine output (action, commit, status, ctx and config lines).
std::string engine_reply_text(const EngineOutput& output);

// The whole reply of an engine output: value 1 when the key was taken, else 0.
std::string build_reply_text(const EngineOutput& output);

// A reply buffer: the value, then `text` (UTF-8) as UTF-16LE code units.
std::string encode_reply(std::uint32_t value, std::string_view text = {});

// "action=status\nstatus.ascii_mode=<0|1>\n.\n"
std::string status_text(bool ascii_mode);

// Sends the whole buffer as one message; false when it could not be sent within
// REPLY_WRITE_TIMEOUT_MS. Later receives on the channel wait without a limit again.
bool write_reply(platform::PipeChannel& channel, std::string_view buffer);

// Builds and writes the reply of `output` (with the key-debug line when that is on), then
// hands the window its status hints and, unless the output keeps the window, its update or
// hide, whether or not the write succeeded; the window's thread draws them while this one
// goes on. False when the write failed: the connection then ends.
bool write_engine_reply(platform::PipeChannel& channel, ServerState& state, EngineOutput output);

// Whether keys are logged, decided once per process: ZELM_KEY_DEBUG set (to anything)
// logs each key's value; otherwise the marker zelm_tsf_debug in the local application
// data folder logs only the kind of each key.
enum class KeyDebug { Off, KeyValues, KeyKinds };
KeyDebug init_key_debug();

// The key part of the key-debug line: "wparam=0x<hex>" for KeyValues, else the key's kind
// ("字母", "数字", ...) followed by "+up", "+shift", "+ctrl", "+alt" as they apply.
std::string describe_key(std::uint32_t key_event, KeyDebug mode);

}  // namespace zelm
