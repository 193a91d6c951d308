#pragma once
// The names and access rules of our named pipes, kept apart from the pipe code so that the
// tests can read them back: Windows enforces the rules, and a test can at least show that
// the descriptor we hand to it says what we mean.
#include "wide.h"

#include <optional>
#include <string>
#include <string_view>

namespace zelm::platform::win32 {

// \\.\pipe\<user's SID>[\<meeting scope>]\<name>, or none for a name that is not one plain
// part (empty, ".", "..", a separator or NUL inside, too long). The SID and not the user
// name: a user name can be renamed, reused or set to anything by whoever starts a program,
// and another user could take such a name first.
std::optional<std::wstring> pipe_path(std::string_view name);

// The descriptor every pipe of ours is made with, as SDDL: full access for this user and
// SYSTEM, read and write for all application packages (the front end inside a sandboxed
// application of this user must be able to connect), nobody else; no inherited entries;
// and a low mandatory label with no-write-up, so that such a low-integrity front end
// passes the integrity check too.
std::wstring pipe_security_sddl(const std::wstring& user_sid);

// Whether the process runs as the current user: its token's user is ours. A process that
// cannot be opened or has ended counts as a stranger.
bool process_of_current_user(DWORD pid);

}  // namespace zelm::platform::win32
