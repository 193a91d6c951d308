/*
 * Answers account and sync requests from maps held in memory, all guarded by one mutex.
 * Registration, login and refresh record token pairs that point to a user id; account_of turns a
 * bearer header back into that id, which the sync calls take. Pushes and deletions run through
 * merge_entries, which differs only in the merge function it is given, and each changed record
 * moves in the account's by_update index. Pulls walk that index, so records and by_update must
 * change together. Methods ending in _locked expect the caller to hold the mutex, which is not
 * recursive.
 */
#include "sync_service.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace zelm::devserver {
namespace {

using nlohmann::json;

ServiceReply error_reply(int status, const std::string& text) { return ServiceReply{status, json{{"error", text}}}; }

// Each of the 32 digits takes the low four bits of a fresh draw: a draw ending in binary 1010
// gives "a". The generator is per thread, so this needs no lock.
std::string random_token(const char* prefix) {
    thread_local std::mt19937_64 rng{std::random_device{}()};
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out(prefix);
    for (int i = 0; i < 32; ++i) out.push_back(HEX[rng() & 15]);
    return out;
}

// Null means the body is not an object or lacks the name; a member holding JSON null still gives a
// pointer, so callers check the type. The pointer reaches into body and lasts no longer than it.
const json* member(const json& body, const char* name) {
    if (!body.is_object()) return nullptr;
    auto it = body.find(name);
    return it == body.end() ? nullptr : &*it;
}

std::optional<std::string> text_member(const json& body, const char* name) {
    const json* v = member(body, name);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<std::int64_t> integer_member(const json& body, const char* name) {
    const json* v = member(body, name);
    if (!v || !v->is_number_integer()) return std::nullopt;
    // The library keeps large positive integers as unsigned, and reading one above INT64_MAX as
    // signed would turn it negative; 9223372036854775808 is refused here instead.
    if (v->is_number_unsigned() && v->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return v->get<std::int64_t>();
}

}  // namespace

// The clock is later called with mutex_ held, so it must not call back into the service.
void SyncService::set_clock(Clock clock) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

std::int64_t SyncService::now() const {
    std::lock_guard lock(mutex_);
    return now_locked();
}

std::int64_t SyncService::now_locked() const {
    if (clock_) return clock_();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Adds a pair without dropping earlier ones, so several logins of one user stay in force side by
// side.
SyncService::Tokens SyncService::issue_locked(const std::string& user_id) {
    Tokens t{user_id, random_token("at-"), random_token("rt-")};
    access_tokens_[t.access_token] = user_id;
    refresh_tokens_[t.refresh_token] = user_id;
    return t;
}

ServiceReply SyncService::tokens_reply(const Tokens& t) const {
    return ServiceReply{200, json{{"access_token", t.access_token}, {"refresh_token", t.refresh_token}, {"user_id", t.user_id}}};
}

ServiceReply SyncService::auth_register(const json& body) {
    auto email = text_member(body, "email");
    auto password = text_member(body, "password");
    // An empty password is accepted; an empty e-mail is not.
    if (!email || !password || email->empty()) return error_reply(400, "email and password required");
    std::lock_guard lock(mutex_);
    // Must come before the operator[] below, which would hand back an existing account and let its
    // id and password be overwritten.
    if (accounts_.contains(*email)) return error_reply(409, "account exists");
    Account& a = accounts_[*email];
    a.user_id = "user-" + std::to_string(next_user_++);
    a.password = *password;
    return tokens_reply(issue_locked(a.user_id));
}

ServiceReply SyncService::auth_login(const json& body) {
    auto email = text_member(body, "email");
    auto password = text_member(body, "password");
    if (!email || !password) return error_reply(400, "email and password required");
    std::lock_guard lock(mutex_);
    auto it = accounts_.find(*email);
    // An unknown e-mail and a wrong password get the same reply.
    if (it == accounts_.end() || it->second.password != *password) return error_reply(401, "wrong email or password");
    return tokens_reply(issue_locked(it->second.user_id));
}

ServiceReply SyncService::auth_refresh(const json& body) {
    auto token = text_member(body, "refresh_token");
    if (!token) return error_reply(400, "refresh_token required");
    std::lock_guard lock(mutex_);
    auto it = refresh_tokens_.find(*token);
    if (it == refresh_tokens_.end()) return error_reply(401, "refresh token not valid");
    // Copied because the erase below destroys the string the iterator points to.
    const std::string user = it->second;
    refresh_tokens_.erase(it);  // good once
    return tokens_reply(issue_locked(user));
}

// The scheme must match exactly, case and single space included; a bare token or "bearer x" finds
// no account.
std::optional<std::string> SyncService::account_of(std::string_view authorization_header) const {
    constexpr std::string_view BEARER = "Bearer ";
    if (!authorization_header.starts_with(BEARER)) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto it = access_tokens_.find(std::string(authorization_header.substr(BEARER.size())));
    if (it == access_tokens_.end()) return std::nullopt;
    return it->second;
}

// Accounts are keyed by e-mail, so finding one by id is a linear scan. The pointer is to a map
// node, which stays put when other accounts are added.
SyncService::Account* SyncService::account_by_id_locked(const std::string& user_id) {
    for (auto& [email, a] : accounts_) {
        if (a.user_id == user_id) return &a;
    }
    return nullptr;
}

void SyncService::touch_locked(Account& account, const std::string& key, UsageRecord& record, std::int64_t now) {
    // The index entry is found by the old time, so it must go before updated_at changes. Otherwise
    // a key moved from 100 to 200 would stay listed at both times.
    account.by_update.erase({record.updated_at, key});
    record.updated_at = now;
    account.by_update.insert({record.updated_at, key});
}

ServiceReply SyncService::merge_entries(const std::string& user_id, const json& body, const char* entry_form,
                                        const std::function<bool(const json&, UsageRecord&)>& merge) {
    const json* entries = member(body, "entries");
    if (!text_member(body, "device_id") || !entries || !entries->is_array()) return error_reply(400, "device_id and entries required");
    std::lock_guard lock(mutex_);
    Account* account = account_by_id_locked(user_id);
    if (!account) return error_reply(401, "no such account");
    // Read once, so every record changed by this body gets the same updated_at and by_update
    // orders them by key.
    const std::int64_t now = now_locked();
    // Entries are applied as they are read: those ahead of an unreadable one stay merged when the
    // 400 is returned.
    for (const json& e : *entries) {
        auto key = text_member(e, "key");
        if (!key) return error_reply(400, entry_form);
        // An unknown key starts as an all-zero record, so the merge functions need no separate
        // case for it.
        auto [it, fresh] = account->records.try_emplace(*key);
        UsageRecord& r = it->second;
        const UsageRecord before = r;
        if (!merge(e, r)) {
            // Without this the key would stay in records with no entry in by_update.
            if (fresh) account->records.erase(it);
            return error_reply(400, entry_form);
        }
        // Indexed at time 0 first, so that touch_locked finds a pair to move. A new record whose
        // merged values are all zero stays at time 0.
        if (fresh) account->by_update.insert({r.updated_at, *key});
        // The merge functions leave updated_at alone, so a difference means new values. Pushing
        // the same entry again changes nothing and does not send the record to clients anew.
        if (!(r == before)) touch_locked(*account, *key, r, now);
    }
    return ServiceReply{200, json{{"ok", true}}};
}

ServiceReply SyncService::sync_delete(const std::string& user_id, const json& body) {
    return merge_entries(user_id, body, "each entry needs key and deleted_at", [](const json& e, UsageRecord& r) {
        auto deleted_at = integer_member(e, "deleted_at");
        if (!deleted_at) return false;
        // Only the deletion time moves, and only forward: 30 followed by 25 stays 30. The record
        // itself remains, so pulls can report the deletion.
        r.deleted_at = std::max(r.deleted_at, *deleted_at);
        return true;
    });
}

ServiceReply SyncService::sync_push(const std::string& user_id, const json& body) {
    return merge_entries(user_id, body, "each entry needs key, delta_count and last_used", [](const json& e, UsageRecord& r) {
        auto count = integer_member(e, "delta_count");
        auto last_used = integer_member(e, "last_used");
        if (!count || !last_used) return false;
        // A use at the very second of the deletion still counts as deleted.
        const bool dead = r.deleted_at > 0 && r.last_used <= r.deleted_at;
        if (dead && *last_used > r.deleted_at) {
            // Used again after the deletion: the count starts from this use, not from the
            // count the deletion wiped out.
            r.count = *count;
            r.last_used = *last_used;
        } else {
            // The pushed count is compared, not added: 5 followed by 3 stays 5, so a repeated push
            // does no harm.
            r.count = std::max(r.count, *count);
            r.last_used = std::max(r.last_used, *last_used);
        }
        return true;
    });
}

ServiceReply SyncService::sync_pull(const std::string& user_id, std::int64_t since, const std::string& since_key,
                                    std::size_t limit, const PullOptions& options) {
    std::lock_guard lock(mutex_);
    Account* account = account_by_id_locked(user_id);
    if (!account) return error_reply(401, "no such account");
    const std::int64_t now = now_locked();
    // Ignores the records and the limit; since 7 answers with next_since 8, so a client that
    // follows the cursor never reaches an end.
    if (options.endless) {
        return ServiceReply{200, json{{"entries", json::array()}, {"server_timestamp", now}, {"has_more", true},
                                      {"next_since", since + 1}, {"next_since_key", ""}}};
    }
    if (options.page_size) limit = std::min(limit, *options.page_size);
    json entries = json::array();
    // upper_bound gives the first pair greater than the cursor, so the record the cursor names is
    // not sent again. Records sharing its second but with a later key still follow.
    auto it = account->by_update.upper_bound({since, since_key});
    const std::pair<std::int64_t, std::string>* last = nullptr;
    // The iterator stops at the end or at the first record that did not fit, which is what
    // has_more reads afterwards.
    for (; it != account->by_update.end() && entries.size() < limit; ++it) {
        const UsageRecord& r = account->records.at(it->second);
        entries.push_back(json{{"key", it->second}, {"use_count", r.count}, {"last_used", r.last_used}, {"deleted_at", r.deleted_at}});
        last = &*it;
    }
    json reply{{"entries", std::move(entries)}, {"server_timestamp", now}, {"has_more", it != account->by_update.end()}};
    // An empty page carries no cursor, so the client has to keep the one it sent.
    if (last) {
        reply["next_since"] = last->first;
        reply["next_since_key"] = last->second;
    }
    return ServiceReply{200, std::move(reply)};
}

// Refresh tokens are left alone, so a client can still renew its pair.
void SyncService::expire_access_tokens() {
    std::lock_guard lock(mutex_);
    access_tokens_.clear();
}

void SyncService::revoke_refresh_tokens() {
    std::lock_guard lock(mutex_);
    refresh_tokens_.clear();
}

SyncService::Tokens SyncService::create_account(const std::string& email, const std::string& password) {
    std::lock_guard lock(mutex_);
    Account& a = accounts_[email];
    // Only a just-made account has no id. An existing one keeps its password, and the one passed
    // in is not compared.
    if (a.user_id.empty()) {
        a.user_id = "user-" + std::to_string(next_user_++);
        a.password = password;
    }
    return issue_locked(a.user_id);
}

// Returns a copy made under the lock; an unknown user gives an empty map.
std::map<std::string, UsageRecord> SyncService::records(const std::string& user_id) const {
    std::lock_guard lock(mutex_);
    for (const auto& [email, a] : accounts_) {
        if (a.user_id == user_id) return a.records;
    }
    return {};
}

}  // namespace zelm::devserver
