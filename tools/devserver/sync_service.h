#pragma once
// The sync service of zelm-devserver: accounts, token pairs and each account's usage
// records, answering the requests of the sync client and the account operations.
//
// - A token pair is issued per registration, login or refresh; a refresh token is good
//   once. Tests can make every access token issued so far answer 401 (expire), and every
//   refresh token too (revoke).
// - Records {count, last_used, deleted_at, updated_at} per account and key, merged by
//   maximum; a use later than the record's deletion revives it with the pushed count.
// - A pull lists the records ordered by (updated_at, key) strictly after the cursor;
//   the next cursor is the page's last record.
// - The clock can be replaced, so tests decide what updated_at and server_timestamp are.
// All members may be called from any thread.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace zelm::devserver {

struct ServiceReply {
    int status = 200;
    nlohmann::json body;  // an object
};

struct UsageRecord {
    std::int64_t count = 0;
    std::int64_t last_used = 0;
    std::int64_t deleted_at = 0;
    std::int64_t updated_at = 0;

    bool operator==(const UsageRecord&) const = default;
};

struct PullOptions {
    std::optional<std::size_t> page_size;  // caps the client's limit
    bool endless = false;                  // empty pages, has_more always, the cursor moving on
};

class SyncService {
public:
    using Clock = std::function<std::int64_t()>;

    // Unix seconds; the real clock unless a test set another.
    void set_clock(Clock clock);
    std::int64_t now() const;

    // The account operations; bodies as the client sends them.
    ServiceReply auth_register(const nlohmann::json& body);
    ServiceReply auth_login(const nlohmann::json& body);
    ServiceReply auth_refresh(const nlohmann::json& body);

    // The account of a bearer access token still in force.
    std::optional<std::string> account_of(std::string_view authorization_header) const;

    ServiceReply sync_delete(const std::string& account, const nlohmann::json& body);
    ServiceReply sync_push(const std::string& account, const nlohmann::json& body);
    ServiceReply sync_pull(const std::string& account, std::int64_t since, const std::string& since_key,
                           std::size_t limit, const PullOptions& options);

    void expire_access_tokens();
    void revoke_refresh_tokens();

    // For tests: a token pair for an account made on the spot (or logged into again).
    struct Tokens {
        std::string user_id;
        std::string access_token;
        std::string refresh_token;
    };
    Tokens create_account(const std::string& email, const std::string& password);
    std::map<std::string, UsageRecord> records(const std::string& user_id) const;

private:
    struct Account {
        std::string user_id;
        std::string password;
        std::map<std::string, UsageRecord> records;
        std::set<std::pair<std::int64_t, std::string>> by_update;  // (updated_at, key)
    };

    // Merges each entry of a push or deletion body into its record with `merge` (false:
    // the entry is unreadable, the body is refused with `entry_form`).
    ServiceReply merge_entries(const std::string& user_id, const nlohmann::json& body, const char* entry_form,
                               const std::function<bool(const nlohmann::json&, UsageRecord&)>& merge);
    Tokens issue_locked(const std::string& user_id);
    ServiceReply tokens_reply(const Tokens& t) const;
    void touch_locked(Account& account, const std::string& key, UsageRecord& record, std::int64_t now);
    Account* account_by_id_locked(const std::string& user_id);
    std::int64_t now_locked() const;

    mutable std::mutex mutex_;
    Clock clock_;
    std::map<std::string, Account> accounts_;             // by e-mail
    std::map<std::string, std::string> access_tokens_;   // token -> user id
    std::map<std::string, std::string> refresh_tokens_;  // token -> user id
    std::uint64_t next_user_ = 1;
};

}  // namespace zelm::devserver
