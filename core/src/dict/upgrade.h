#pragma once
// Upgrading the user's store from the store that ships with every release.
//
// At each start of zelm-server, before the store is opened, upgrade_shipped_dictionary
// compares the shipped code tables' version (meta pinyin_table) with the user's. When
// they differ it takes the store's lock file exclusively (refused while any process has
// the store open: the upgrade then waits for a later start), builds a new store in the
// folder "<store>.new" beside the store with the user's data carried over, and renames
// its data file over the user's. The previous data file stays as "data.mdb.pre-upgrade"
// for a week.
//
// The user's data is never at risk: until the rename the old store is untouched, and
// the rename replaces the data file whole. Every attempt is counted in
// "upgrade-failures" before the build starts and the count is cleared on success, so a
// build that keeps failing, or keeps killing the process, is given up after three tries
// for that shipped version. Nothing here ever stops the start: failures are logged and
// the old store stays in use.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "dict/lmdb.h"
#include "util/result.h"

namespace zelm {

inline constexpr std::string_view PRE_UPGRADE_FILE = "data.mdb.pre-upgrade";
inline constexpr std::string_view UPGRADE_FAILURES_FILE = "upgrade-failures";
// How long the previous data file is kept after a swap.
inline constexpr std::int64_t PRE_UPGRADE_MAX_AGE_NS = 604800LL * 1000000000LL;
// A shipped version is tried only while fewer failures than this are recorded for it.
inline constexpr std::uint32_t UPGRADE_FAILURE_LIMIT = 3;

enum class UpgradeOutcome {
    Stopped,   // nothing to do, or not possible now (store open elsewhere, ...): no log line
    Upgraded,  // the new store is in place
    Failed,    // logged; the old store stays in use
};

// Runs the whole upgrade for the store folder `path` (the ".db" extension rule applies).
// Reports through the log only; the outcome is for tests.
UpgradeOutcome upgrade_shipped_dictionary(const std::filesystem::path& path);

// The shipped store of a program folder: <program>/../Resources/zelm.lmdb, else
// <program>/data/zelm.lmdb, whichever first holds a data.mdb file.
std::optional<std::filesystem::path> find_shipped_store(const std::filesystem::path& program_folder);

// The failure count recorded for `version`: 0 when the file is missing, unreadable,
// malformed or about another version.
std::uint32_t read_upgrade_failures(const std::filesystem::path& store, std::uint32_t version);
// Raises that count by one (a count kept for another version is replaced). False, after
// a log line, when the file could not be written.
bool record_upgrade_failure(const std::filesystem::path& store, std::uint32_t version);

// Whether the data file of the store folder `store` can be used: it opens read-only
// (without a lock file), holds every page its newest meta page names, and a read
// transaction begins. Reads nothing past the meta pages before the size check, so a file
// cut short is refused instead of crashing the reader. Nobody may have the store open for
// writing meanwhile (the caller holds zelm.lock exclusively).
Result<void> check_store_readable(const std::filesystem::path& store);

// The user's store opened read-write with the settings of a normal open, without its
// shared lock and without creating databases.
Result<lmdb::Env> open_user_env_for_upgrade(const std::filesystem::path& store);

// "<name>.new" (".new" for an empty name).
std::string new_store_dir_name(std::string_view folder_name);

// Keeps the old data file as data.mdb.pre-upgrade (a hard link, else a copy), moves the
// new one in by a rename and clears the leftovers; gives back `carried`.
Result<std::uint64_t> swap_in_new_store(const std::filesystem::path& store, const std::filesystem::path& new_folder,
                                        std::uint64_t carried);

}  // namespace zelm
