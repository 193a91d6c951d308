#pragma once
// sync_state.json in the data folder: what the cloud sync remembers between runs (this
// installation's id, the signed-in account and its tokens, the pull cursor, the sync
// page's switch, the sync service's address). Both programs read and write it, each
// replacing it whole; the tokens are stored protected (platform/protect.h) and held
// plain in memory.
//
// Within one process every load-change-save runs under sync_state_lock(), so two threads
// never write back each other's stale copy; between processes the writers re-read the
// file before they write (the token refresh and the end of a sync run).
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "util/result.h"

namespace zelm {

inline constexpr std::string_view SYNC_STATE_FILE = "sync_state.json";

struct SyncState {
    std::string device_id;
    std::string user_id;
    std::string email;
    std::string access_token;
    std::string refresh_token;
    std::int64_t last_sync_at = 0;
    std::string last_sync_key;
    bool auto_sync_enabled = false;
    std::string server_url;

    bool operator==(const SyncState&) const = default;
};

// The file's text as it stands (tokens in their stored form, nothing filled in): an
// object whose nine keys may come in any order or be missing, other keys skipped, or an
// array of up to nine values in field order. A repeated key, a wrong type, null, text
// after the value or bytes that are not UTF-8 make it unreadable.
Result<SyncState> read_sync_state_text(std::string_view text);
// The file's layout: the nine keys in field order, two-space indent, no final line end.
std::string write_sync_state_text(const SyncState& state);

struct LoadedSyncState {
    SyncState state;
    bool device_id_generated = false;  // the file held none; the load made one
    bool from_file = false;            // the file was there and readable
};

// Loads the file: a missing or unreadable file reads as the defaults. An empty deviceId
// becomes "dev-" and the clock's nanoseconds since 1970; an empty serverUrl the default
// sync address. A token that cannot be unprotected here reads as no token. Never writes.
LoadedSyncState load_sync_state_file(const std::filesystem::path& data_folder);
SyncState load_sync_state(const std::filesystem::path& data_folder);

// Replaces the file whole (owner-only). An existing file that cannot be read as a sync
// state is first kept as sync_state.json.bad. The data folder is not created.
Result<void> save_sync_state(const SyncState& state, const std::filesystem::path& data_folder);

// Held around each load-change-save of this process; save_sync_state takes it too.
std::unique_lock<std::recursive_mutex> sync_state_lock();

}  // namespace zelm
