#include "sync/tokens.h"

namespace zelm {
namespace {

std::unexpected<SyncFailure> failed(std::string text) { return std::unexpected(SyncFailure{0, std::move(text)}); }

// A file whose deviceId the load had to make up gets the id this run has been sending.
void keep_device_id(LoadedSyncState& file, const SyncState& mine) {
    if (file.device_id_generated) file.state.device_id = mine.device_id;
}

}  // namespace

SyncFailure sync_failure(const platform::http::Failure& f) {
    return SyncFailure{f.kind == platform::http::FailureKind::Status ? f.status : 0, f.text};
}

std::expected<void, SyncFailure> refresh_access_token(const std::filesystem::path& data_folder, SyncState& state,
                                                      const SyncClientOptions& options) {
    const std::string sent = state.refresh_token;
    auto reply = post_refresh(state.server_url, sent, options);
    if (reply) {
        auto auth = read_auth_response(reply->body);
        if (!auth) return failed(auth.error());
        auto lock = sync_state_lock();
        LoadedSyncState file = load_sync_state_file(data_folder);
        if (file.state.refresh_token.empty()) {
            // No account in the file: signed out meanwhile, and the new pair is not stored.
            // The same account with its tokens emptied: another run was refused the token
            // that this renewal used up, and the pair just issued is the only one in force.
            if (file.state.user_id.empty() || file.state.user_id != auth->user_id) return failed("未登录");
        } else if (file.state.refresh_token != sent) {
            // Another writer renewed or signed in meanwhile: its tokens are the ones in force.
            state = file.state;
            return {};
        }
        keep_device_id(file, state);
        file.state.access_token = auth->access_token;
        file.state.refresh_token = auth->refresh_token;
        file.state.user_id = auth->user_id;
        state = file.state;
        if (auto saved = save_sync_state(file.state, data_folder); !saved) return failed(saved.error());
        return {};
    }
    const auto& error = reply.error();
    if (error.kind != platform::http::FailureKind::Status || error.status != 401) {
        return std::unexpected(sync_failure(error));
    }
    auto lock = sync_state_lock();
    LoadedSyncState file = load_sync_state_file(data_folder);
    if (!file.state.refresh_token.empty() && file.state.refresh_token != sent) {
        state = file.state;
        return {};
    }
    // Without a readable file there is nothing newer than this run's own state to keep.
    SyncState expired = file.from_file ? file.state : state;
    if (file.from_file && file.device_id_generated) expired.device_id = state.device_id;
    expired.access_token.clear();
    expired.refresh_token.clear();
    state.access_token.clear();
    state.refresh_token.clear();
    if (auto saved = save_sync_state(expired, data_folder); !saved) return failed(saved.error());
    return failed("登录已过期，请重新登录");
}

}  // namespace zelm
