#pragma once
// update/status.json, the one thing the about page learns a run from, and updater.log
// beside it. Each write replaces the status whole (a reader sees the old record or the new
// one, never a part) and adds a log line when the phase changed; nothing in it ever fails
// the run.
#include <cstdint>
#include <string>
#include <string_view>

#include "prefs_data/update_status.h"
#include "update_context.h"

namespace zelm::updater {

inline constexpr std::string_view STATUS_FILE = "status.json";
inline constexpr std::string_view LOG_FILE = "updater.log";
inline constexpr std::string_view OLD_LOG_FILE = "updater.log.1";
// A log larger than this is moved to updater.log.1 before the next line is added.
inline constexpr std::uint64_t LOG_ROTATE_BYTES = 1'048'576;

// The phases of a run, in the order a run writes them, with the message each carries
// (a failed run carries its error text instead).
enum class UpdatePhase { Checking, UpToDate, Downloading, Verifying, Installing, Done, Failed };
std::string_view phase_text(UpdatePhase phase);
std::string_view phase_message(UpdatePhase phase);  // empty for Failed

// Writes one record: `phase`, `message`, the context's version, `done`, `total` and the
// time, to status.json (through a temporary file that replaces it), then, when `phase`
// differs from the last logged one, the line "updated_at phase message version" to
// updater.log (moved to updater.log.1 first when larger than LOG_ROTATE_BYTES). Every
// failure inside is swallowed.
void write_status(UpdateContext& ctx, std::string_view phase, std::string_view message, std::uint64_t done,
                  std::uint64_t total);

// The compact JSON of a record, exactly as status.json holds it.
std::string encode_status(const Status& status);
// Its log line, line feed included; nothing quoted or escaped.
std::string log_line(const Status& status);

}  // namespace zelm::updater
