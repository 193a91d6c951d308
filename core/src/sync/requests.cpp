/*
 * Builds the sync service's HTTP requests and decodes its replies. Each sender assembles a Request
 * from the shared helpers, adds the access token where the call needs one, and returns what the
 * HTTP client gives; it neither retries nor looks at the reply's body. Decoding is a separate
 * step: the caller passes the body to the matching read function, which checks the JSON text, then
 * the record's keys, then each value, and stops at the first failure.
 */
#include "sync/requests.h"

#include <array>

#include "dict/record_json.h"
#include "json/reader.h"
#include "json/writer.h"

namespace zelm {
namespace {

using platform::http::Method;
using platform::http::Request;

// Base and path are joined without a separator. Each path here starts with "/", so a base ending
// in "/" would give a double slash.
Request sync_request(Method method, std::string_view base, std::string_view path, const SyncClientOptions& options) {
    Request r;
    r.method = method;
    r.url = std::string(base) + std::string(path);
    r.timeouts = options.timeouts;
    r.max_body_bytes = options.max_reply_bytes;
    return r;
}

Request json_post(std::string_view base, std::string_view path, std::string body, const SyncClientOptions& options) {
    Request r = sync_request(Method::Post, base, path, options);
    r.headers.push_back({"Content-Type", "application/json"});
    r.body = std::move(body);
    return r;
}

// Appends a header without looking for an existing one, so it must be called once per request.
void add_bearer(Request& r, std::string_view access_token) {
    r.headers.push_back({"Authorization", "Bearer " + std::string(access_token)});
}

// The pointer is followed unchecked, so this is only for keys the field table requires; a key that
// may be absent has to be tested for null first.
Result<std::string> text_field(const json::Value* v, std::string_view name) { return json::get_string(*v, name); }

// The positions in these key lists are used as indexes by the readers, which pair them with arrays
// of destinations. A key moved here without its destination would put a value in the wrong member.
constexpr std::array<std::string_view, 3> AUTH_KEYS = {"user_id", "access_token", "refresh_token"};
constexpr std::array<std::string_view, 4> ENTRY_KEYS = {"key", "use_count", "last_used", "deleted_at"};
// The field table is built from the key list so that both share one order; true marks a key that
// may be missing.
constexpr std::array<record_json::FieldName, 4> ENTRY_FIELDS = {{
    {ENTRY_KEYS[0]}, {ENTRY_KEYS[1]}, {ENTRY_KEYS[2], true}, {ENTRY_KEYS[3], true}}};
constexpr std::array<std::string_view, 5> PULL_KEYS = {"entries", "server_timestamp", "has_more", "next_since",
                                                       "next_since_key"};
constexpr std::array<record_json::FieldName, 5> PULL_FIELDS = {{
    {PULL_KEYS[0]}, {PULL_KEYS[1]}, {PULL_KEYS[2]}, {PULL_KEYS[3], true}, {PULL_KEYS[4], true}}};

Result<PullEntry> read_pull_entry(const json::Value& v) {
    auto f = record_json::fields(v, "PullEntry", ENTRY_FIELDS);
    if (!f) return fail(f.error());
    PullEntry e;
    auto key = text_field((*f)[0], ENTRY_KEYS[0]);
    if (!key) return fail(key.error());
    e.key = std::move(*key);
    // The destinations start at the second key, hence the i - 1 below: key 1, "use_count", goes to
    // slot 0, and key 3, "deleted_at", to slot 2.
    std::int64_t* ints[] = {&e.use_count, &e.last_used, &e.deleted_at};
    for (std::size_t i = 1; i < 4; ++i) {
        // A missing optional key shows up as a null pointer, and the member keeps its initial 0. A
        // key that is present goes to get_i64 whatever its value.
        if (!(*f)[i]) continue;
        auto n = json::get_i64(*(*f)[i], ENTRY_KEYS[i]);
        if (!n) return fail(n.error());
        *ints[i - 1] = *n;
    }
    return e;
}

Result<json::Value> parse_reply(std::string_view body) { return json::parse_strict(body); }

// Gives both reply readers the same prefix. read_pull_entry returns its bare error and leaves the
// wrapping to read_pull_response, so the prefix appears once.
std::unexpected<std::string> unreadable(const std::string& why) { return fail("Failed to read JSON: " + why); }

}  // namespace

std::string refresh_body(std::string_view refresh_token) {
    json::Writer w;
    w.begin_object().key("refresh_token").string(refresh_token).end_object();
    return w.take();
}

// For device "d" and one entry with key "k" deleted at 5 the result is
// {"device_id":"d","entries":[{"deleted_at":5,"key":"k"}]}. An empty span still writes "entries"
// as an empty array.
std::string delete_body(std::string_view device_id, std::span<const DeleteEntry> entries) {
    json::Writer w;
    w.begin_object().key("device_id").string(device_id).key("entries").begin_array();
    for (const auto& e : entries) w.begin_object().key("deleted_at").integer(e.deleted_at).key("key").string(e.key).end_object();
    w.end_array().end_object();
    return w.take();
}

// Key "k" with count 3, last used at 9, becomes {"delta_count":3,"key":"k","last_used":9} inside
// the entries array. The chained calls fix the key order, so a new key has to be inserted at its
// alphabetical place.
std::string push_body(std::string_view device_id, std::span<const PushEntry> entries) {
    json::Writer w;
    w.begin_object().key("device_id").string(device_id).key("entries").begin_array();
    for (const auto& e : entries) {
        w.begin_object().key("delta_count").integer(e.delta_count).key("key").string(e.key);
        w.key("last_used").integer(e.last_used).end_object();
    }
    w.end_array().end_object();
    return w.take();
}

// No bearer header is added: the refresh token in the body is the credential, which lets this call
// work when the access token has expired.
SyncReply post_refresh(std::string_view base, std::string_view refresh_token, const SyncClientOptions& options) {
    return platform::http::send(json_post(base, "/auth/refresh", refresh_body(refresh_token), options));
}

// Sends all entries in one request; cutting a long list into chunks is the caller's job.
SyncReply sync_delete(std::string_view base, std::string_view device_id, std::span<const DeleteEntry> entries,
                      std::string_view access_token, const SyncClientOptions& options) {
    Request r = json_post(base, "/sync/delete", delete_body(device_id, entries), options);
    add_bearer(r, access_token);
    return platform::http::send(r);
}

SyncReply sync_push(std::string_view base, std::string_view device_id, std::span<const PushEntry> entries,
                    std::string_view access_token, const SyncClientOptions& options) {
    Request r = json_post(base, "/sync/push", push_body(device_id, entries), options);
    add_bearer(r, access_token);
    return platform::http::send(r);
}

SyncReply sync_pull(std::string_view base, std::int64_t since, std::string_view since_key,
                    std::string_view access_token, const SyncClientOptions& options) {
    Request r = sync_request(Method::Get, base, "/sync/pull", options);
    // Both halves of the cursor are always sent, an empty since_key included. The limit asks for a
    // page size; the reply's entry count is not checked against it.
    r.query = {{"since", std::to_string(since)}, {"since_key", std::string(since_key)},
               {"limit", std::to_string(PULL_PAGE_LIMIT)}};
    add_bearer(r, access_token);
    return platform::http::send(r);
}

Result<AuthResponse> read_auth_response(std::string_view body) {
    auto v = parse_reply(body);
    if (!v) return unreadable(v.error());
    auto f = record_json::fields(*v, "AuthResponse", AUTH_KEYS);
    if (!f) return unreadable(f.error());
    AuthResponse a;
    std::string* out[] = {&a.user_id, &a.access_token, &a.refresh_token};
    for (std::size_t i = 0; i < 3; ++i) {
        auto t = text_field((*f)[i], AUTH_KEYS[i]);
        if (!t) return unreadable(t.error());
        *out[i] = std::move(*t);
    }
    return a;
}

Result<PullResponse> read_pull_response(std::string_view body) {
    auto v = parse_reply(body);
    if (!v) return unreadable(v.error());
    auto f = record_json::fields(*v, "PullResponse", PULL_FIELDS);
    if (!f) return unreadable(f.error());
    PullResponse p;
    // Required by the field table, so the pointer can be followed. The reference points into the
    // parsed value v, which must outlive the loop.
    const json::Value& entries = *(*f)[0];
    if (!entries.is_array()) return unreadable("entries：须为数组，实为 " + std::string(json::type_name(entries)));
    p.entries.reserve(entries.size());
    for (const json::Value& item : entries) {
        // One bad entry makes the whole page unreadable rather than being skipped, so the caller
        // never merges part of a page.
        auto e = read_pull_entry(item);
        if (!e) return unreadable(e.error());
        p.entries.push_back(std::move(*e));
    }
    auto ts = json::get_i64(*(*f)[1], PULL_KEYS[1]);
    if (!ts) return unreadable(ts.error());
    p.server_timestamp = *ts;
    auto more = json::get_bool(*(*f)[2], PULL_KEYS[2]);
    if (!more) return unreadable(more.error());
    p.has_more = *more;
    // Two cases count as none: a missing key, seen as a null pointer, and a key holding JSON null.
    // The pointer test must come first, since the second test follows it. The same goes for
    // next_since_key, which is read independently, so a reply may carry one without the other.
    if ((*f)[3] && !(*f)[3]->is_null()) {
        auto since = json::get_i64(*(*f)[3], PULL_KEYS[3]);
        if (!since) return unreadable(since.error());
        p.next_since = *since;
    }
    if ((*f)[4] && !(*f)[4]->is_null()) {
        auto key = json::get_string(*(*f)[4], PULL_KEYS[4]);
        if (!key) return unreadable(key.error());
        p.next_since_key = std::move(*key);
    }
    return p;
}

}  // namespace zelm
