#pragma once
// The two records kept per usage key (code ":" word): the learned use of a word under a
// code in `user_frequency`, and the deletion record in `usage_deleted` that lets the
// deletion reach the sync server and keeps an older use from bringing the word back.
#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.h"
#include "util/result.h"

namespace zelm {

struct FrequencyRecord {
    std::uint32_t use_count = 0;
    std::uint64_t last_used = 0;  // seconds since 1970-01-01 UTC

    bool operator==(const FrequencyRecord&) const = default;
};

struct UsageTombstone {
    std::uint64_t deleted_at = 0;  // seconds since 1970-01-01 UTC
    bool pushed = false;           // already sent to the sync server

    bool operator==(const UsageTombstone&) const = default;
};

// {"use_count":N,"last_used":N}
std::string serialize_frequency_record(const FrequencyRecord& r);
Result<FrequencyRecord> read_frequency_record(std::string_view bytes);
Result<FrequencyRecord> frequency_record_from_json(const json::Value& v);

// The mark that learned counts changed in the store without a tombstone, in `meta` under
// "usage_changed": how many such changes there were (wrapping from 4294967295 to 0) and
// the time of the last reset of every count (seconds since 1970; 0: none). A running
// engine compares it with the mark it followed last.
struct UsageChangeMark {
    std::uint32_t version = 0;
    std::uint64_t reset_at = 0;

    bool operator==(const UsageChangeMark&) const = default;
};

// 12 bytes: the version (4) and the reset time (8), each least significant byte first.
std::string serialize_usage_change_mark(const UsageChangeMark& m);
// A value shorter than 12 bytes is unreadable; longer ones are read by their first 12.
Result<UsageChangeMark> read_usage_change_mark(std::string_view bytes);

// {"deleted_at":N,"pushed":B}
std::string serialize_usage_tombstone(const UsageTombstone& t);
Result<UsageTombstone> read_usage_tombstone(std::string_view bytes);
Result<UsageTombstone> usage_tombstone_from_json(const json::Value& v);

}  // namespace zelm
