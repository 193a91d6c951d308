#pragma once
// A folder that only this user (the service's account) may change, for files that a
// privileged program reads back and acts on: anyone else who could write there could swap
// a file between its check and its use.
#include <filesystem>

#include "platform/result.h"

namespace zelm::platform {

// Creates `folder` (and missing parents) for its owner alone: mode 0700 here, an ACL for
// this user and SYSTEM on Windows. A folder that exists already is left as it is.
Result<void> create_private_folder(const std::filesystem::path& folder);

// Success when `folder` is a folder and no link, belongs to this user, and no one else may
// write in it: no group or other write bit here; on Windows its owner is this user,
// SYSTEM or the Administrators group, and no one else is granted a right to change it.
// The failure says which, naming the folder.
Result<void> check_private_folder(const std::filesystem::path& folder);

}  // namespace zelm::platform
