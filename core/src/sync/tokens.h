#pragma once
// Renewing the access token, and settling a race over the refresh token with the other
// program (or another run) without a lock between processes: after the service answers,
// the state file is read again, and the new tokens are stored only while the file still
// holds the refresh token that was sent.
#include <expected>
#include <filesystem>
#include <string>

#include "platform/http.h"
#include "sync/requests.h"
#include "sync/state.h"

namespace zelm {

// A failure of a sync step: the text the user or the log sees, and the HTTP status when the
// service answered with one (0 for every other failure), which the run tests for 401 and 404.
struct SyncFailure {
    int status = 0;
    std::string text;
};

SyncFailure sync_failure(const platform::http::Failure& f);

// On success `state` holds the tokens to use: the new pair, or the state the file holds
// when another writer signed in or refreshed meanwhile. Failures:
// - the service refuses the refresh token (401) and the file holds it still, or none:
//   both tokens are emptied in the file and in `state`, "登录已过期，请重新登录";
// - the service renews, but the file holds no account any more (signed out meanwhile):
//   "未登录", nothing stored. A file that still holds the account, its tokens emptied by
//   another run that was refused the token this renewal used up, gets the new pair;
// - an unreadable reply, a failed save, any other failure of the request.
std::expected<void, SyncFailure> refresh_access_token(const std::filesystem::path& data_folder, SyncState& state,
                                                      const SyncClientOptions& options = {});

}  // namespace zelm
