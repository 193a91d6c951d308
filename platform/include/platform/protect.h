#pragma once
// Secrets kept on disk for the signed-in user only: DPAPI on Windows; here AES-256-GCM
// under a random key in a 0600 file of the local application-data folder. The protected
// form is text: the Base64 of a versioned header followed by the sealed bytes, so a
// reader can tell it from a value that was stored in the clear.
#include <string>
#include <string_view>

#include "platform/result.h"

namespace zelm::platform {

// The protected text of `secret`. Fails rather than return the secret unprotected.
Result<std::string> protect_secret(std::string_view secret);

// True when `stored` has the form that protect_secret writes.
bool is_protected_secret(std::string_view stored);

// The secret inside a protected text; an error when it cannot be opened here (another
// user's or another machine's key, a damaged value).
Result<std::string> unprotect_secret(std::string_view stored);

}  // namespace zelm::platform
