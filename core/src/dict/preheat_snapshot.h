#pragma once
// The picture of the preheat cache that zelm-server leaves in preheat_status.json for
// zelm-prefs, and the names of the two preheat exchange files in the data folder. Both
// programs read and write these files with this one unit.
#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.h"
#include "json/writer.h"
#include "util/result.h"

namespace zelm {

inline constexpr std::string_view PREHEAT_REQUEST_FILE = "preheat_request";
inline constexpr std::string_view PREHEAT_STATUS_FILE = "preheat_status.json";
inline constexpr std::string_view PREHEAT_REQUEST_REPREHEAT = "repreheat";
inline constexpr std::string_view PREHEAT_REQUEST_STATUS = "status";

struct PreheatSnapshot {
    bool enabled = false;
    std::string status_text;
    bool is_preheating = false;
    std::uint64_t user_freq_count = 0;
    std::uint64_t static_freq_count = 0;
    std::uint64_t wubi_hot_code_count = 0;
    std::uint64_t wubi_hot_entry_count = 0;
    std::uint64_t total_count = 0;
    double memory_mb = 0.0;
    std::uint64_t updated_at = 0;  // seconds since 1970-01-01 UTC

    bool operator==(const PreheatSnapshot&) const = default;
};

// All ten members required, in any order, or the array of the ten values in this order;
// memory_mb may be written as an integer.
Result<PreheatSnapshot> preheat_snapshot_from_json(const json::Value& v);
Result<PreheatSnapshot> read_preheat_snapshot(std::string_view bytes);
// The ten members in the order above (the server writes the file with Layout::Pretty).
void write_preheat_snapshot(const PreheatSnapshot& s, json::Writer& writer);

}  // namespace zelm
