// zelm-query sync-state: the data folder's sync state as the sync run loads it, one
// "key<TAB>value" line per field in the file's order; the tokens only as "set" or "empty".
#include <cstdio>

#include "platform/paths.h"
#include "sync/state.h"
#include "sync_support.h"

namespace zelm::query {
namespace {

int show(Context&) {
    const SyncState s = load_sync_state(platform::data_folder());
    const auto token = [](const std::string& t) { return std::string(t.empty() ? "empty" : "set"); };
    const std::pair<const char*, std::string> fields[] = {
        {"deviceId", s.device_id},
        {"userId", s.user_id},
        {"email", s.email},
        {"accessToken", token(s.access_token)},
        {"refreshToken", token(s.refresh_token)},
        {"lastSyncAt", std::to_string(s.last_sync_at)},
        {"lastSyncKey", s.last_sync_key},
        {"autoSyncEnabled", s.auto_sync_enabled ? "true" : "false"},
        {"serverUrl", s.server_url},
    };
    for (const auto& [key, value] : fields) std::printf("%s\t%s\n", key, printable_field(value).c_str());
    return 0;
}

const bool registered = register_subcommand({
    .name = "sync-state",
    .help = "no input: the data folder's sync state, key TAB value, tokens as set or empty",
    .options = {},
    .prepare = nullptr,
    .answer = nullptr,
    .run = show,
});

}  // namespace
}  // namespace zelm::query
