#pragma once
// Showing a folder to the user in the system's file manager. The program is started
// detached, with the folder as its one argument, never through a command interpreter.
// Linux: xdg-open found on PATH; Windows: explorer.exe of the Windows folder.
#include <filesystem>

#include "platform/result.h"

namespace zelm::platform {

// Starts the file manager on `folder` and does not wait for it; a failure to start it is
// the error (what the file manager then does is its own affair).
Result<void> open_folder(const std::filesystem::path& folder);

}  // namespace zelm::platform
