#pragma once
// The sync service's requests as the sync run makes them, and the JSON records that
// travel with them: the token refresh, the deletion upload, the paged pull and the usage
// upload. Bodies are compact JSON with the keys of each object in alphabetical order;
// replies are read by the strict record rules (keys in any order, unknown keys skipped,
// the array form accepted, nothing but white space after the value).
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http.h"
#include "util/result.h"

namespace zelm {

struct AuthResponse {
    std::string user_id;
    std::string access_token;
    std::string refresh_token;

    bool operator==(const AuthResponse&) const = default;
};

struct PullEntry {
    std::string key;
    std::int64_t use_count = 0;
    std::int64_t last_used = 0;   // 0 when absent
    std::int64_t deleted_at = 0;  // 0 when absent: not deleted

    bool operator==(const PullEntry&) const = default;
};

struct PullResponse {
    std::vector<PullEntry> entries;
    std::int64_t server_timestamp = 0;
    bool has_more = false;
    std::optional<std::int64_t> next_since;        // absent or null: none
    std::optional<std::string> next_since_key;     // absent or null: none

    bool operator==(const PullResponse&) const = default;
};

struct PushEntry {
    std::string key;
    std::int64_t delta_count = 0;  // the record's whole use count
    std::int64_t last_used = 0;
};

struct DeleteEntry {
    std::string key;
    std::int64_t deleted_at = 0;
};

// What every sync request runs with: time-outs, the largest reply read (decoded), and the
// most pages one run pulls.
struct SyncClientOptions {
    platform::http::Timeouts timeouts;
    std::uint64_t max_reply_bytes = 32ULL * 1024 * 1024;
    std::size_t max_pages = 1000;
};

inline constexpr std::size_t SYNC_CHUNK_SIZE = 2000;
inline constexpr std::int64_t PULL_PAGE_LIMIT = 5000;

using SyncReply = platform::http::HttpResult<platform::http::Response>;

// The request bodies.
std::string refresh_body(std::string_view refresh_token);
std::string delete_body(std::string_view device_id, std::span<const DeleteEntry> entries);
std::string push_body(std::string_view device_id, std::span<const PushEntry> entries);

// The requests; `base` is the sync address, the path is appended to it as it stands.
SyncReply post_refresh(std::string_view base, std::string_view refresh_token, const SyncClientOptions& options);
SyncReply sync_delete(std::string_view base, std::string_view device_id, std::span<const DeleteEntry> entries,
                      std::string_view access_token, const SyncClientOptions& options);
SyncReply sync_push(std::string_view base, std::string_view device_id, std::span<const PushEntry> entries,
                    std::string_view access_token, const SyncClientOptions& options);
SyncReply sync_pull(std::string_view base, std::int64_t since, std::string_view since_key,
                    std::string_view access_token, const SyncClientOptions& options);

// The replies; an unreadable body is "Failed to read JSON: " and the reader's message.
Result<AuthResponse> read_auth_response(std::string_view body);
Result<PullResponse> read_pull_response(std::string_view body);

}  // namespace zelm
