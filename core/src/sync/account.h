#pragma once
// The sync page's account operations: sign in or register with the sync service and keep
// the returned tokens in sync_state.json, or sign out by forgetting them (the service is
// not told). The request follows the client's rules for every sync request: https, or
// http to this machine only; time-outs; redirects within the origin only.
#include <filesystem>
#include <string>
#include <string_view>

#include "sync/requests.h"
#include "sync/state.h"
#include "util/result.h"

namespace zelm {

// HOSTNAME when set and valid text (empty counts), else COMPUTERNAME the same way, else
// "zelm-device".
std::string sync_device_name();

// The request body: compact JSON with device_id, device_name, email and password in
// this order.
std::string auth_request_body(std::string_view device_id, std::string_view device_name, std::string_view email,
                              std::string_view password);

// POST {base without trailing "/"}/auth/{action} with this installation's device id.
// On success the state file holds the new tokens, the account's user id and e-mail and
// the base address; the pull cursor starts again when the account is another one than
// the file's. The data folder is created when missing. Failures: the HTTP client's text,
// "Failed to read JSON: …" for an unreadable reply, the save's error; the state file is
// then left as it was. The password is sent, never stored.
Result<SyncState> auth_request(const std::filesystem::path& data_folder, std::string_view base, std::string_view action,
                               std::string_view email, std::string_view password, const SyncClientOptions& options = {});

Result<SyncState> login(const std::filesystem::path& data_folder, std::string_view base, std::string_view email,
                        std::string_view password, const SyncClientOptions& options = {});
// Registration ("register" is a word of the language, so the name says more).
Result<SyncState> register_account(const std::filesystem::path& data_folder, std::string_view base,
                                   std::string_view email, std::string_view password,
                                   const SyncClientOptions& options = {});

// Empties userId and both tokens; the device id, e-mail, cursor, switch and address stay.
Result<void> logout(const std::filesystem::path& data_folder);

}  // namespace zelm
