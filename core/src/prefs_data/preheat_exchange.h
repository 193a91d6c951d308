#pragma once
// The files through which zelm-prefs and zelm-server talk about the preheat, in the data
// folder (the folder of config.json):
//   preheat_request       written here: "repreheat" (preheat again) or "status" (write a
//                         report), no line break; the server reads and deletes it every 0.5 s.
//   preheat_status.json   written by the server through a temporary file and a rename:
//                         one PreheatSnapshot.
#include <filesystem>
#include <optional>

#include "dict/preheat_snapshot.h"

namespace zelm {

// Asks the server for a new preheat (`repreheat` set) or for a report. The file is
// replaced whole, so the server never reads it half-written. A pending "repreheat" is
// never turned into a mere "status". A failure to write is dropped.
void write_preheat_request(const std::filesystem::path& data_dir, bool repreheat);

// The snapshot in preheat_status.json; none when the file is missing, unreadable or
// malformed.
std::optional<PreheatSnapshot> read_preheat_status(const std::filesystem::path& data_dir);

}  // namespace zelm
