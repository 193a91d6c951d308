/*
 * Signs the user in, registers an account and signs out, keeping the result in the sync state
 * file. login and register_account differ only in the last part of the address; auth_request sends
 * the request, reads the reply and merges it into the state. The file is loaded twice: once for
 * the device id to send, and again under the lock once the reply is in. A failed request or an
 * unreadable reply returns before anything is saved.
 */
#include "sync/account.h"

#include <cstdlib>
#include <optional>

#include "json/writer.h"
#include "platform/files.h"
#include "platform/http.h"
#include "util/utf8.h"

namespace zelm {
namespace {

std::optional<std::string> text_variable(const char* name) {
    const char* value = std::getenv(name);
    // A variable that is not valid UTF-8 counts as unset, since its text goes into a JSON body.
    if (value == nullptr || !utf8::valid(value)) return std::nullopt;
    return std::string(value);
}

}  // namespace

std::string sync_device_name() {
    if (auto host = text_variable("HOSTNAME")) return *host;
    if (auto computer = text_variable("COMPUTERNAME")) return *computer;
    return "zelm-device";
}

std::string auth_request_body(std::string_view device_id, std::string_view device_name, std::string_view email,
                              std::string_view password) {
    json::Writer w;
    w.begin_object().key("device_id").string(device_id).key("device_name").string(device_name);
    w.key("email").string(email).key("password").string(password).end_object();
    return w.take();
}

Result<SyncState> auth_request(const std::filesystem::path& data_folder, std::string_view base, std::string_view action,
                               std::string_view email, std::string_view password, const SyncClientOptions& options) {
    // Loaded without the lock, which is taken only after the reply, so other writers of the state
    // do not wait for the network.
    const std::string device_id = load_sync_state_file(data_folder).state.device_id;
    while (base.ends_with('/')) base.remove_suffix(1);

    platform::http::Request request;
    request.method = platform::http::Method::Post;
    request.url = std::string(base) + "/auth/" + std::string(action);
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = auth_request_body(device_id, sync_device_name(), email, password);
    request.timeouts = options.timeouts;
    request.max_body_bytes = options.max_reply_bytes;
    auto reply = platform::http::send(request);
    if (!reply) return fail(reply.error().text);
    auto auth = read_auth_response(reply->body);
    if (!auth) return fail(auth.error());

    // The file is read again for the change: what another writer saved during the request
    // (the switch, a cursor) is kept. A device id made up by this load would not be the
    // one just sent, so the sent one is stored.
    auto lock = sync_state_lock();
    LoadedSyncState file = load_sync_state_file(data_folder);
    SyncState state = std::move(file.state);
    if (file.device_id_generated) state.device_id = device_id;
    // After logout the stored user_id is empty, so signing in again, even to the same account,
    // also restarts the pull from the beginning.
    if (auth->user_id != state.user_id) {
        // Another account: its records are pulled from the start.
        state.last_sync_at = 0;
        state.last_sync_key.clear();
    }
    // The address is stored without its trailing slashes, in the form used to build the request.
    state.server_url = std::string(base);
    state.email = std::string(email);
    state.user_id = std::move(auth->user_id);
    state.access_token = std::move(auth->access_token);
    state.refresh_token = std::move(auth->refresh_token);
    // On a fresh profile nothing has made the data folder yet, and the service has
    // already accepted the sign-in.
    if (auto made = platform::create_folders(data_folder); !made) return fail(made.error());
    if (auto saved = save_sync_state(state, data_folder); !saved) return fail(saved.error());
    return state;
}

Result<SyncState> login(const std::filesystem::path& data_folder, std::string_view base, std::string_view email,
                        std::string_view password, const SyncClientOptions& options) {
    return auth_request(data_folder, base, "login", email, password, options);
}

Result<SyncState> register_account(const std::filesystem::path& data_folder, std::string_view base,
                                   std::string_view email, std::string_view password,
                                   const SyncClientOptions& options) {
    return auth_request(data_folder, base, "register", email, password, options);
}

// Works on the local file only and sends nothing to the service. The server address, e-mail,
// device id and pull cursor stay in the state; the account id and both tokens go. The lock spans
// load and save, so a change by another holder of it cannot be lost in between.
Result<void> logout(const std::filesystem::path& data_folder) {
    auto lock = sync_state_lock();
    LoadedSyncState file = load_sync_state_file(data_folder);
    SyncState state = std::move(file.state);
    state.user_id.clear();
    state.access_token.clear();
    state.refresh_token.clear();
    return save_sync_state(state, data_folder);
}

}  // namespace zelm
