#pragma once
// The tray menu's toggles and mode switches on the server's state, and the menu text as
// the state stands. The hint a toggle shows is handed back instead of shown, so that the
// dispatcher sends it only after the front end has its reply.
#include <cstdint>
#include <optional>
#include <string>

namespace zelm {

struct ServerState;

struct TrayToggle {
    bool handled = false;             // the number is one of 41001-41003, 41100-41105
    std::optional<std::string> hint;  // to show near the caret after the reply
};

// 41001 full width, 41002 name mode, 41003 traditional output (saved in config.json),
// 41100 + n the input mode n when it is enabled (41102 and a mode not enabled change
// nothing). Any other number is not handled and changes nothing.
TrayToggle apply_tray_toggle(ServerState& state, std::uint32_t number);

// The QueryMenu text: the modes and switches as they are now.
std::string build_menu_reply(ServerState& state);

}  // namespace zelm
