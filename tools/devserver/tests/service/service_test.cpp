// zelm-devserver's sync service: tokens, the merge of pushed records and deletions, the
// order and cursor of pulls, and the fault and control routes over real HTTP.
#include <gtest/gtest.h>

#include "dev_server.h"
#include "platform/http.h"
#include "sync_routes.h"
#include "sync_service.h"

namespace zelm::devserver {
namespace {

using nlohmann::json;

// Drives the service directly, without HTTP, under a clock that each test moves by setting now_.
// SetUp makes one account, and the helpers act on it.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda reads the fixture's now_ on each call, so assigning now_ takes effect at the
        // next push or deletion.
        service_.set_clock([this] { return now_; });
        tokens_ = service_.create_account("a@example.com", "pw");
    }
    // The extra brace level makes entries an array holding one object, the shape merge_entries
    // asks for.
    ServiceReply push(const std::string& key, std::int64_t count, std::int64_t last_used) {
        return service_.sync_push(tokens_.user_id, {{"device_id", "d"},
                                                    {"entries", {{{"key", key}, {"delta_count", count}, {"last_used", last_used}}}}});
    }
    ServiceReply remove(const std::string& key, std::int64_t deleted_at) {
        return service_.sync_delete(tokens_.user_id,
                                    {{"device_id", "d"}, {"entries", {{{"key", key}, {"deleted_at", deleted_at}}}}});
    }
    // at() throws when the key has no record, so a missing record fails the test rather than
    // reading as zeros.
    UsageRecord record(const std::string& key) { return service_.records(tokens_.user_id).at(key); }

    std::int64_t now_ = 100;
    SyncService service_;
    SyncService::Tokens tokens_;
};

TEST_F(ServiceTest, TokensComeInPairsAndARefreshTokenIsGoodOnce) {
    EXPECT_EQ(service_.account_of("Bearer " + tokens_.access_token), tokens_.user_id);
    // The token is valid, but the "Bearer " prefix is missing.
    EXPECT_FALSE(service_.account_of(tokens_.access_token));
    auto renewed = service_.auth_refresh({{"refresh_token", tokens_.refresh_token}});
    ASSERT_EQ(renewed.status, 200);
    EXPECT_EQ(renewed.body["user_id"], tokens_.user_id);
    EXPECT_NE(renewed.body["access_token"], tokens_.access_token);
    // The first refresh erased this token, so using it a second time is refused.
    EXPECT_EQ(service_.auth_refresh({{"refresh_token", tokens_.refresh_token}}).status, 401);

    service_.expire_access_tokens();
    EXPECT_FALSE(service_.account_of("Bearer " + renewed.body["access_token"].get<std::string>()));
    // Expiring touched only access tokens, so the refresh token issued before it still works.
    auto again = service_.auth_refresh({{"refresh_token", renewed.body["refresh_token"]}});
    EXPECT_EQ(again.status, 200);
    service_.revoke_refresh_tokens();
    EXPECT_EQ(service_.auth_refresh({{"refresh_token", again.body["refresh_token"]}}).status, 401);

    // Logins depend on the account alone, so they work after both kinds of token have been wiped.
    EXPECT_EQ(service_.auth_login({{"email", "a@example.com"}, {"password", "no"}}).status, 401);
    EXPECT_EQ(service_.auth_login({{"email", "a@example.com"}, {"password", "pw"}}).status, 200);
    EXPECT_EQ(service_.auth_register({{"email", "a@example.com"}, {"password", "x"}}).status, 409);
    EXPECT_EQ(service_.auth_register({{"email", "b@example.com"}, {"password", "x"}}).status, 200);
}

TEST_F(ServiceTest, RecordsMergeByMaximumAndALaterUseRevives) {
    push("a:b", 5, 10);
    // Each field takes its own maximum: the count stays 5 from the first push, while last_used
    // rises to 20 from this one.
    push("a:b", 3, 20);
    EXPECT_EQ(record("a:b"), (UsageRecord{5, 20, 0, 100}));
    now_ = 101;
    remove("a:b", 30);
    remove("a:b", 25);  // an older deletion changes nothing
    // The deletion leaves count and last_used as they were; only deleted_at and updated_at differ
    // from the record above.
    EXPECT_EQ(record("a:b"), (UsageRecord{5, 20, 30, 101}));
    now_ = 102;
    push("a:b", 9, 28);  // a use from before the deletion keeps it deleted
    // 28 is not later than the deletion at 30, so the maximum rule applies: last_used becomes 28
    // and the record still counts as deleted.
    EXPECT_LE(record("a:b").last_used, 30);
    now_ = 103;
    push("a:b", 1, 40);  // used after the deletion: back, counted from this use
    // 40 is later than 30, so the count is replaced by 1 rather than kept at the higher earlier
    // value. deleted_at stays 30, and last_used above it is what marks the record as alive.
    EXPECT_EQ(record("a:b"), (UsageRecord{1, 40, 30, 103}));
    now_ = 104;
    push("a:b", 1, 40);  // nothing new: not touched
    EXPECT_EQ(record("a:b").updated_at, 103);
    // An empty entries array is acceptable by itself; the 400 comes from the missing device_id.
    EXPECT_EQ(service_.sync_push(tokens_.user_id, {{"entries", json::array()}}).status, 400);
}

TEST_F(ServiceTest, PullsGoInUpdateOrderStrictlyAfterTheCursor) {
    // Pushed out of key order on purpose: with equal times the key decides, so the order is a:1,
    // b:1, c:1 until a:1 is pushed again.
    for (const char* key : {"c:1", "a:1", "b:1"}) push(key, 1, 1);  // all at 100
    now_ = 200;
    push("a:1", 2, 2);  // moves to the end
    // The index now holds (100, b:1), (100, c:1), (200, a:1), so a page of two leaves a:1 for the
    // next.
    auto page = service_.sync_pull(tokens_.user_id, 0, "", 2, {});
    std::vector<std::string> keys;
    for (const auto& e : page.body["entries"]) keys.push_back(e["key"]);
    EXPECT_EQ(keys, (std::vector<std::string>{"b:1", "c:1"}));
    EXPECT_TRUE(page.body["has_more"]);
    EXPECT_EQ(page.body["next_since"], 100);
    EXPECT_EQ(page.body["next_since_key"], "c:1");
    EXPECT_EQ(page.body["server_timestamp"], 200);

    // Continues from the cursor the first page returned; c:1 must not appear again although its
    // time equals since.
    auto last = service_.sync_pull(tokens_.user_id, 100, "c:1", 2, {});
    ASSERT_EQ(last.body["entries"].size(), 1u);
    EXPECT_EQ(last.body["entries"][0], json({{"key", "a:1"}, {"use_count", 2}, {"last_used", 2}, {"deleted_at", 0}}));
    EXPECT_FALSE(last.body["has_more"]);

    // The cursor is the last record itself, so nothing lies after it and no next cursor is given.
    auto empty = service_.sync_pull(tokens_.user_id, 200, "a:1", 2, {});
    EXPECT_TRUE(empty.body["entries"].empty());
    EXPECT_FALSE(empty.body.contains("next_since"));

    // The page size wins over the larger limit the client asked for.
    auto capped = service_.sync_pull(tokens_.user_id, 0, "", 5000, PullOptions{1, false});
    EXPECT_EQ(capped.body["entries"].size(), 1u);
    // The cursor advances from 7 to 8 although no record was read.
    auto endless = service_.sync_pull(tokens_.user_id, 7, "", 5000, PullOptions{std::nullopt, true});
    EXPECT_TRUE(endless.body["has_more"]);
    EXPECT_EQ(endless.body["next_since"], 8);
}

// Parsing must be strict, because a misspelt knob that was ignored would leave a test running
// without the fault it meant to set.
TEST(FaultJson, RefusesUnknownKnobsAndWrongTypes) {
    std::string error;
    auto f = fault_from_json(json::parse(R"({"path":"/api/sync/pull","times":0,"status":302,"location":"/x","delay_ms":5,
        "cut_after":3,"pad_bytes":7,"body":"{}","page_size":2,"endless":true,"gzip":true})"), &error);
    ASSERT_TRUE(f) << error;
    EXPECT_EQ(f->times, 0);
    EXPECT_TRUE(f->gzip);
    EXPECT_EQ(f->cut_after, 3u);
    EXPECT_EQ(f->page_size, 2u);
    // In turn: no path, a path without its leading slash, a misspelt knob, a status given as text,
    // a status below 100, a negative length, a number and a string where a boolean belongs, and an
    // array in place of the object.
    for (const char* bad : {R"({"times":1})", R"({"path":"x"})", R"({"path":"/a","tiems":1})", R"({"path":"/a","status":"500"})",
                            R"({"path":"/a","status":99})", R"({"path":"/a","cut_after":-1})", R"({"path":"/a","endless":1})",
                            R"({"path":"/a","gzip":"yes"})", "[]"}) {
        EXPECT_FALSE(fault_from_json(json::parse(bad), &error)) << bad;
    }
}

// Checks over real HTTP how faults, the token control route and the request log work together. The
// log assertions below count every request made here, so adding or removing a call shifts their
// numbers.
TEST(DevServerRoutes, FaultsTokensAndTheLogOverHttp) {
    // Declared before the server and so destroyed after it; the routes are mounted with a
    // reference to it.
    SyncService service;
    DevServer server;
    mount_sync_service(server, service, "/api");
    ASSERT_TRUE(server.start());
    auto tokens = service.create_account("a@example.com", "pw");
    // An HTTP error status comes back as the result's error, so EXPECT_FALSE on a call means it
    // was refused and error().status tells how.
    const auto call = [&](platform::http::Method method, const std::string& path, const std::string& body,
                          const std::string& token = "") {
        platform::http::Request r;
        r.method = method;
        r.url = server.base_url() + path;
        r.body = body;
        if (!token.empty()) r.headers.push_back({"Authorization", "Bearer " + token});
        return platform::http::send(r);
    };
    using platform::http::Method;
    ASSERT_TRUE(call(Method::Post, "/_dev/fault", R"({"path":"/api/sync/pull","status":503,"times":2})"));
    EXPECT_FALSE(call(Method::Post, "/_dev/fault", R"({"path":"/api/sync/pull","bogus":1})"));
    // The fault was set for two times, so both of these meet it and the third request reaches the
    // service.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(call(Method::Get, "/api/sync/pull?since=0&since_key=&limit=5000", "", tokens.access_token).error().status, 503);
    EXPECT_TRUE(call(Method::Get, "/api/sync/pull?since=0&since_key=&limit=5000", "", tokens.access_token));

    // A times of 0 does not run out: three requests in a row fail, and only the reset ends it.
    ASSERT_TRUE(call(Method::Post, "/_dev/fault", R"({"path":"/api/sync/pull","status":500,"times":0})"));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(call(Method::Get, "/api/sync/pull?since=0&limit=1", "", tokens.access_token));
    ASSERT_TRUE(call(Method::Post, "/_dev/reset", ""));
    EXPECT_TRUE(call(Method::Get, "/api/sync/pull?since=0&limit=1", "", tokens.access_token));

    ASSERT_TRUE(call(Method::Post, "/_dev/tokens", R"({"expire":true})"));
    // The same token worked just above; the expire request is what turned it into a 401.
    EXPECT_EQ(call(Method::Get, "/api/sync/pull?since=0&limit=1", "", tokens.access_token).error().status, 401);
    EXPECT_TRUE(call(Method::Post, "/api/auth/refresh", R"({"refresh_token":")" + tokens.refresh_token + "\"}"));

    auto log = call(Method::Get, "/_dev/requests", "");
    ASSERT_TRUE(log);
    auto entries = json::parse(log->body);
    // Two requests answered 503, one good pull, three answered 500, one pull after the reset, one
    // 401 and the refresh make nine. The reset therefore leaves the log alone.
    ASSERT_EQ(entries.size(), 9u);  // control requests are not logged
    EXPECT_EQ(entries[0]["method"], "GET");
    EXPECT_EQ(entries[0]["path"], "/api/sync/pull");
    EXPECT_EQ(entries[0]["query"], "since=0&since_key=&limit=5000");
    EXPECT_EQ(entries[0]["headers"]["Authorization"], "Bearer ***");
    EXPECT_EQ(entries[8]["body"], R"({"refresh_token":"***"})");
    // The log anyone on this machine may read shows no password or token.
    // A sign-in with a wrong password: refused, and logged all the same.
    (void)call(Method::Post, "/api/auth/login", R"({"email":"a@example.com","password":"pw-secret"})");
    (void)call(Method::Get, "/api/sync/pull?since=0&token=qs-secret&limit=1", "", tokens.access_token);
    auto later = call(Method::Get, "/_dev/requests", "");
    ASSERT_TRUE(later);
    const json shown = json::parse(later->body);
    // The nine from before plus the refused login and the pull carrying a token in its query. That
    // pull uses an expired access token and is logged too.
    ASSERT_EQ(shown.size(), 11u);
    EXPECT_EQ(shown[9]["body"], R"({"email":"a@example.com","password":"***"})");
    EXPECT_EQ(shown[10]["query"], "since=0&token=***&limit=1");
    EXPECT_EQ(shown[10]["headers"]["Authorization"], "Bearer ***");
    // Searches the whole reply rather than single fields, so a secret showing up anywhere in the
    // log fails the test.
    for (const std::string& secret : {std::string("pw-secret"), std::string("qs-secret"), tokens.access_token,
                                     tokens.refresh_token}) {
        EXPECT_EQ(later->body.find(secret), std::string::npos) << secret;
    }
    // The tests' own view of the log keeps what was sent.
    bool raw = false;
    // Entry 0 is the first pull, whose header the HTTP view showed as "Bearer ***"; here the real
    // token must be found.
    const auto logged = server.requests();
    for (const auto& [name, value] : logged[0].headers) raw = raw || value == "Bearer " + tokens.access_token;
    EXPECT_TRUE(raw);
}

}  // namespace
}  // namespace zelm::devserver
