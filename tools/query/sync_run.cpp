// zelm-query sync-run [--server URL] [--timeout SECS]: one sync run of the store given by
// --store DIR with the account of the data folder (the APPDATA rule). --server first saves
// that address as the sync service's; --timeout sets the longest wait without progress.
// Prints the report, or "error: TEXT" and exits with 1.
#include <cstdio>

#include "platform/files.h"
#include "platform/http.h"
#include "platform/paths.h"
#include "sync/run.h"
#include "sync/state.h"
#include "sync_support.h"

namespace zelm::query {
namespace {

SyncClientOptions& run_options() {
    static SyncClientOptions options;
    return options;
}

Result<void> prepare(Context& ctx) {
    auto secs = timeout_option(ctx);
    if (!secs) return fail(secs.error());
    if (*secs) run_options().timeouts.no_progress = std::chrono::seconds(**secs);
    return open_usage_store(ctx);
}

int error_line(const std::string& text) {
    std::printf("error: %s\n", printable_field(text).c_str());
    return 1;
}

Result<void> save_server(const std::string& url) {
    if (auto allowed = platform::http::check_address(url); !allowed) return allowed;
    const auto folder = platform::data_folder();
    if (auto made = platform::create_folders(folder); !made) return made;
    auto lock = sync_state_lock();
    SyncState s = load_sync_state(folder);
    s.server_url = url;
    return save_sync_state(s, folder);
}

int run(Context& ctx) {
    if (const std::string* server = ctx.option("server")) {
        if (auto saved = save_server(*server); !saved) return error_line(saved.error());
    }
    auto report = run_sync(platform::data_folder(), usage_store(), run_options());
    if (!report) return error_line(report.error());
    std::printf("%s\n", format_sync_report(*report).c_str());
    return 0;
}

const bool registered = register_subcommand({
    .name = "sync-run",
    .help = "no input: one sync run of the store (--store DIR) with the data folder's account",
    .options = {"server", "timeout"},
    .prepare = prepare,
    .answer = nullptr,
    .run = run,
});

}  // namespace
}  // namespace zelm::query
