/*
 * Connects the sync service's methods to HTTP routes under a prefix. Two helper lambdas do the
 * shared work: body_route parses a JSON body for the auth calls, and authorised_route first
 * resolves the Authorization header to an account. The service's replies are then turned into
 * DevReply values. A control route lets tests end tokens early.
 */
#include "sync_routes.h"

#include <charconv>

namespace zelm::devserver {
namespace {

using nlohmann::json;

DevReply to_reply(const ServiceReply& r) { return DevReply::json(r.status, r.body); }

DevReply bad_request(const std::string& text) { return DevReply::json(400, {{"error", text}}); }

// A missing member or one that is not a boolean counts as false, so {"revoke":1} does nothing.
bool flag(const json& body, const char* name) {
    auto it = body.find(name);
    return it != body.end() && it->is_boolean() && it->get<bool>();
}

std::optional<std::int64_t> to_int(const std::string& text) {
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be one number: "", "12x" and a value too large for 64 bits all give
    // nullopt.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

}  // namespace

void mount_sync_service(DevServer& server, SyncService& service, const std::string& prefix) {
    auto body_route = [&server, &service, prefix](const std::string& path, auto call) {
        // The handler outlives this function, so it copies `call` but refers to the service, which
        // must live as long as requests are served.
        server.route("POST", prefix + path, [&service, call](const DevRequest& req, const Fault*) {
            auto body = json::parse(req.body, nullptr, false);
            if (body.is_discarded()) return bad_request("body is not JSON");
            return to_reply(call(service, body));
        });
    };
    body_route("/auth/register", [](SyncService& s, const json& b) { return s.auth_register(b); });
    body_route("/auth/login", [](SyncService& s, const json& b) { return s.auth_login(b); });
    body_route("/auth/refresh", [](SyncService& s, const json& b) { return s.auth_refresh(b); });

    auto authorised_route = [&server, &service, prefix](const std::string& method, const std::string& path, auto call) {
        server.route(method, prefix + path, [&service, call](const DevRequest& req, const Fault* fault) {
            // A missing header is passed on as an empty string. The account is settled before the
            // body is read, so a request without a valid one gets 401 even if its JSON is broken.
            auto account = service.account_of(req.header("Authorization").value_or(""));
            if (!account) return DevReply::json(401, {{"error", "unauthorized"}});
            return call(service, *account, req, fault);
        });
    };
    authorised_route("POST", "/sync/delete", [](SyncService& s, const std::string& account, const DevRequest& req, const Fault*) {
        auto body = json::parse(req.body, nullptr, false);
        if (body.is_discarded()) return bad_request("body is not JSON");
        return to_reply(s.sync_delete(account, body));
    });
    authorised_route("POST", "/sync/push", [](SyncService& s, const std::string& account, const DevRequest& req, const Fault*) {
        auto body = json::parse(req.body, nullptr, false);
        if (body.is_discarded()) return bad_request("body is not JSON");
        return to_reply(s.sync_push(account, body));
    });
    authorised_route("GET", "/sync/pull", [](SyncService& s, const std::string& account, const DevRequest& req, const Fault* fault) {
        // `since` is required, because its empty default fails to parse and gives a 400, while a
        // missing `limit` becomes 5000. A limit of 0 or less is refused, which also keeps the cast
        // to size_t below in range.
        auto since = to_int(req.param("since").value_or(""));
        auto limit = to_int(req.param("limit").value_or("5000"));
        if (!since || !limit || *limit <= 0) return bad_request("since and limit must be integers");
        PullOptions options;
        // These two knobs shape the page itself, so they are passed to the service; the server
        // plays the others on the finished reply.
        if (fault) {
            options.page_size = fault->page_size;
            options.endless = fault->endless;
        }
        return to_reply(s.sync_pull(account, *since, req.param("since_key").value_or(""),
                                    static_cast<std::size_t>(*limit), options));
    });

    server.control_route("POST", "/_dev/tokens", [&service](const DevRequest& req, const Fault*) {
        auto body = json::parse(req.body, nullptr, false);
        // A discarded parse is not an object either, so this one check covers broken JSON too.
        if (!body.is_object()) return bad_request("a JSON object");
        // Revoking includes expiring: {"expire":true} ends only the access tokens, {"revoke":true}
        // the refresh tokens as well.
        if (flag(body, "expire") || flag(body, "revoke")) service.expire_access_tokens();
        if (flag(body, "revoke")) service.revoke_refresh_tokens();
        return DevReply::json(200, {{"ok", true}});
    });
}

}  // namespace zelm::devserver
