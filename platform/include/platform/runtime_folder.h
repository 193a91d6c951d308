#pragma once
// The per-user folder where running programs meet: the sockets that stand in for named
// pipes, the single-instance locks and the files of the candidate-window recorder.
//
// Here: $ZELM_RUNTIME_DIR when set, else $XDG_RUNTIME_DIR/zelm, else zelm-<uid> in the temp
// folder. It is created with mode 0700; a folder that is a link or belongs to another user
// is refused (someone could read or fake our pipes there), and wider modes are tightened.
// On Windows, where pipes and mutexes live in the kernel's own name spaces, it is
// <local appdata>\Zelm\run, created with an owner-only ACL.
#include <filesystem>

#include "platform/result.h"

namespace zelm::platform {

Result<std::filesystem::path> runtime_folder();

}  // namespace zelm::platform
