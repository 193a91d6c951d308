#pragma once
// The start and the end of zelm-server. server_main runs, in order: the single-instance
// claim (a second copy ends silently), the log file when standard error leads nowhere,
// the crash hook, the configuration, the seeding of the user's store from the shipped
// one, the server state, the background threads, and the pipe on the main thread.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "util/result.h"

namespace zelm {

struct ServerState;

inline constexpr std::string_view SINGLE_INSTANCE_NAME = "ZelmServerSingleton";
inline constexpr std::string_view RELEASE_NAME = "zelm-ime@1.0.9";
inline constexpr std::string_view CRASH_ENVIRONMENT = "production";
// A log larger than this is moved to server.log.1 at the start.
inline constexpr std::uint64_t LOG_ROTATE_BYTES = 1048576;

// The program's entry; returns only on the early exits (a second instance, a failed
// engine start), with the process's exit code.
int server_main();

// Moves the log to server.log.1 (replacing it) when it is larger than LOG_ROTATE_BYTES.
// Failures are ignored.
void rotate_log_file(const std::filesystem::path& log);

// Makes `log` (created owner-only) the end of standard error, for this process and the
// programs it starts.
Result<void> open_log_file(const std::filesystem::path& log);

// What the seeding of the user's store did.
enum class SeedOutcome {
    Seeded,         // the shipped store is now the user's
    Kept,           // the user's store opens: left to the upgrade, which keeps its data
    NoShipped,      // no shipped store in the program folder
    StoreBusy,      // another program has the store open
    Failed,         // logged; the user's store is as the failure left it
};

// Puts a copy of the shipped store <program folder>/data/zelm.lmdb/data.mdb in place of
// the user's <data folder>/zelm.lmdb/data.mdb when the user's is missing, empty or does
// not open; a damaged one is kept as data.mdb.bak. Runs only while it holds zelm.lock
// exclusively, so no other program has the store open. Resets the sync cursor after a
// seed: the new store holds none of the records synced so far.
SeedOutcome seed_user_store(const std::filesystem::path& data_folder, const std::filesystem::path& program_folder);

// Clears the sync cursor (lastSyncAt, lastSyncKey) when it is set, so that the next sync
// pulls everything again.
void reset_sync_cursor(const std::filesystem::path& data_folder);

// Opens the engine on <data folder>/zelm.lmdb and builds the state around it: settings,
// background store jobs, the candidate window, the initial mode. `config_mtime` is the
// modification time config.json had before the configuration was loaded.
Result<std::shared_ptr<ServerState>> build_server_state(const std::filesystem::path& data_folder,
                                                        std::optional<std::int64_t> config_mtime);

// Writes what the engine has learned and waits until the learn writer has committed it;
// the engine lock is not held while waiting.
void flush_before_exit(ServerState& state);

// The orderly end, for ShutdownServer, the tray's quit and a request to end from outside
// (a logout's SIGTERM, SIGINT, SIGHUP; the end of the Windows session): what was learned
// is written, the candidate window is hidden and its link closed, the single-instance
// claim is given up, and the process exits with code 0. Two ends at once make one: the
// second waits for the process to go.
[[noreturn]] void end_server(ServerState& state);

// The main thread's loop once the server runs: it sleeps until a request to end comes
// from outside, then ends the server in order. Requests to end that came before are
// answered at once.
[[noreturn]] void serve_until_end_requested(ServerState& state);

// Logs a crash with the release, the environment and where it happened.
void report_crash(std::string_view location);
// Installs report_crash for fatal signals and std::terminate.
void install_crash_hook();

}  // namespace zelm
