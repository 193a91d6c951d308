#pragma once
// Showing a folder to the user in the system's file manager, and a web address in the
// user's browser. The program is started detached, with the folder or the address as its
// one argument, never through a command interpreter. Linux: xdg-open found on PATH;
// Windows: explorer.exe of the Windows folder, and the shell's opener for an address.
#include <filesystem>
#include <string_view>

#include "platform/result.h"

namespace zelm::platform {

// Starts the file manager on `folder` and does not wait for it; a failure to start it is
// the error (what the file manager then does is its own affair).
Result<void> open_folder(const std::filesystem::path& folder);

// Asks the system to open the web address `url` in the default browser; does not wait,
// and every failure is ignored. Only http and https addresses are handed over, so that
// no address names a local program or file.
void open_url(std::string_view url);

// Whether open_url hands `url` over: it starts with "http://" or "https://" (letters in
// any case) and holds no control character or space.
bool openable_url(std::string_view url);

}  // namespace zelm::platform
