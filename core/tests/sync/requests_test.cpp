// The sync requests: body bytes, the pull's query, and the strict readers of the replies.
#include <gtest/gtest.h>

#include "dev_server.h"
#include "sync/requests.h"

namespace zelm::testing {
namespace {

TEST(SyncBodies, CompactWithKeysInAlphabeticalOrder) {
    // The key comes first in the initialiser but after deleted_at in the body, so the order
    // follows the names and not the fields. A time of 0 and a key with nothing before its colon
    // are sent as they are.
    const DeleteEntry deletions[] = {{"wq:你", 1700000000}, {":空码", 0}};
    EXPECT_EQ(delete_body("dev-1", deletions),
              R"({"device_id":"dev-1","entries":[{"deleted_at":1700000000,"key":"wq:你"},{"deleted_at":0,"key":":空码"}]})");
    // 4294967295 is the largest unsigned 32-bit value; it must come out in full and not as a
    // negative number.
    const PushEntry pushes[] = {{"a:\"引\"", 4294967295, 9}};
    EXPECT_EQ(push_body("dev-1", pushes),
              R"({"device_id":"dev-1","entries":[{"delta_count":4294967295,"key":"a:\"引\"","last_used":9}]})");
    // With nothing to push, the entries key is still there, holding an empty array.
    EXPECT_EQ(push_body("d", {}), R"({"device_id":"d","entries":[]})");
    // The argument holds a real line break, while the expected raw literal holds a backslash and
    // an n: the break must be escaped.
    EXPECT_EQ(refresh_body("rt-\n1"), R"({"refresh_token":"rt-\n1"})");
}

TEST(PullResponseReader, ReadsTheRecordByTheStrictRules) {
    // expected matters only for readable cases; the refused ones leave it at its default.
    struct Case {
        const char* name;
        const char* body;
        bool readable;
        PullResponse expected = {};
    };
    // One record for three spellings of the same reply: named keys, shuffled keys with unknown
    // ones among them, and arrays by position. The named forms give no deleted_at, which then
    // reads as 0.
    PullResponse one;
    one.entries = {PullEntry{"wq:你", 3, 10, 0}};
    one.server_timestamp = 99;
    one.has_more = true;
    one.next_since = 10;
    one.next_since_key = "wq:你";
    // The next cursor is left at its default, which is what both an absent and a null next_since
    // must give.
    PullResponse bare;
    bare.entries = {PullEntry{"a:b", 2, 0, 0}};
    bare.server_timestamp = 5;
    // Null is accepted for the next cursor but not for deleted_at, which may only be absent. An
    // entry in array form may stop early: ["a:b",2] reads with both times 0. 9223372036854775808
    // is 2^63, one more than a signed 64-bit integer holds, and is refused rather than wrapped.
    const Case cases[] = {
        {"everything",
         R"({"entries":[{"key":"wq:你","use_count":3,"last_used":10}],"server_timestamp":99,"has_more":true,"next_since":10,"next_since_key":"wq:你"})",
         true, one},
        {"keys in another order and unknown keys",
         R"({"next_since_key":"wq:你","x":{"y":[null]},"has_more":true,"next_since":10,"server_timestamp":99,"entries":[{"last_used":10,"use_count":3,"key":"wq:你","z":1}]})",
         true, one},
        {"the array forms", R"([[["wq:你",3,10,0]],99,true,10,"wq:你"])", true, one},
        {"no next cursor, entry times absent", R"({"entries":[{"key":"a:b","use_count":2}],"server_timestamp":5,"has_more":false})",
         true, bare},
        {"next cursor null", R"({"entries":[["a:b",2]],"server_timestamp":5,"has_more":false,"next_since":null,"next_since_key":null})",
         true, bare},
        {"server_timestamp missing", R"({"entries":[],"has_more":false})", false},
        {"entries missing", R"({"server_timestamp":1,"has_more":false})", false},
        {"has_more a text", R"({"entries":[],"server_timestamp":1,"has_more":"no"})", false},
        {"entries an object", R"({"entries":{},"server_timestamp":1,"has_more":false})", false},
        {"an entry without use_count", R"({"entries":[{"key":"a:b"}],"server_timestamp":1,"has_more":false})", false},
        {"deleted_at null", R"({"entries":[{"key":"a:b","use_count":1,"deleted_at":null}],"server_timestamp":1,"has_more":false})", false},
        {"a fractional count", R"({"entries":[{"key":"a:b","use_count":1.5}],"server_timestamp":1,"has_more":false})", false},
        {"a count past the signed range", R"({"entries":[{"key":"a:b","use_count":9223372036854775808}],"server_timestamp":1,"has_more":false})", false},
        {"a number for the key", R"({"entries":[{"key":5,"use_count":1}],"server_timestamp":1,"has_more":false})", false},
        {"a repeated key", R"({"entries":[],"server_timestamp":1,"server_timestamp":2,"has_more":false})", false},
        {"next_since a fraction", R"({"entries":[],"server_timestamp":1,"has_more":false,"next_since":1.5})", false},
        {"text after the value", R"({"entries":[],"server_timestamp":1,"has_more":false} [])", false},
        {"an empty body", "", false},
    };
    for (const auto& c : cases) {
        auto r = read_pull_response(c.body);
        EXPECT_EQ(r.has_value(), c.readable) << c.name << (r ? "" : ": " + r.error());
        // Both conditions are needed: a reply that was read although it should be refused has
        // already failed above, and comparing it with a default record would only add noise.
        if (r && c.readable) {
            EXPECT_EQ(*r, c.expected) << c.name;
        }
        if (!r) {
            EXPECT_TRUE(r.error().starts_with("Failed to read JSON: ")) << r.error();
        }
    }
    // Beyond the common prefix, the message must name the field that is missing.
    auto missing = read_pull_response(R"({"entries":[],"has_more":false})");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("server_timestamp"), std::string::npos) << missing.error();
}

TEST(AuthResponseReader, NeedsAllThreeTexts) {
    auto ok = read_auth_response(R"({"refresh_token":"r","user_id":"u","access_token":"a","extra":[1]})");
    ASSERT_TRUE(ok) << ok.error();
    // The fields are user id, access token and refresh token, in the order of the array form; the
    // named form above gives them in another order, so a mix-up would show.
    EXPECT_EQ(*ok, (AuthResponse{"u", "a", "r"}));
    EXPECT_EQ(*read_auth_response(R"(["u","a","r"])"), (AuthResponse{"u", "a", "r"}));
    // One reply for each way to fail: a text missing, a number, a null, an array that is too
    // short, and something that is not JSON at all.
    for (const char* bad : {R"({"access_token":"a","refresh_token":"r"})", R"({"user_id":1,"access_token":"a","refresh_token":"r"})",
                            R"({"user_id":"u","access_token":null,"refresh_token":"r"})", R"(["u","a"])", "<html>"}) {
        auto r = read_auth_response(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_TRUE(r.error().starts_with("Failed to read JSON: ")) << r.error();
    }
    EXPECT_NE(read_auth_response(R"({"access_token":"a","refresh_token":"r"})").error().find("user_id"), std::string::npos);
}

// Fixed replies stand in for the sync service here, so no account or valid token is needed; what
// counts is the request as the server logged it.
class SyncRequestsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The same empty last page for every query, so a test can send any cursor.
        server_.route("GET", "/api/sync/pull", [](const devserver::DevRequest&, const devserver::Fault*) {
            return devserver::DevReply::json(200, {{"entries", nlohmann::json::array()}, {"server_timestamp", 1}, {"has_more", false}});
        });
        server_.route("POST", "/api/sync/push", [](const devserver::DevRequest&, const devserver::Fault*) {
            return devserver::DevReply::json(200, {{"ok", true}});
        });
        ASSERT_TRUE(server_.start());
    }
    std::string base() const { return server_.base_url() + "/api"; }
    devserver::DevServer server_;
};

TEST_F(SyncRequestsTest, ThePullAsksWithTheFormEncodedCursor) {
    struct Case {
        std::int64_t since;
        const char* key;
        // In form encoding a space becomes + and a colon %3A, 中 becomes its three UTF-8 bytes E4
        // B8 AD, and ~ is escaped as %7E although plain URL encoding would leave it alone. A
        // negative since is sent unchanged, and an empty key keeps its parameter.
        const char* query;
    } cases[] = {
        {0, "", "since=0&since_key=&limit=5000"},
        {-7, "a b:中", "since=-7&since_key=a+b%3A%E4%B8%AD&limit=5000"},
        {1700000000, "x~y", "since=1700000000&since_key=x%7Ey&limit=5000"},
    };
    for (const auto& c : cases) {
        // Empties the log so that the single request found below belongs to this case.
        server_.clear_requests();
        auto r = sync_pull(base(), c.since, c.key, "at-1", {});
        ASSERT_TRUE(r) << r.error().text;
        auto log = server_.requests();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].path, "/api/sync/pull");
        EXPECT_EQ(log[0].query, c.query);
    }
}

TEST_F(SyncRequestsTest, SendsTheBearerTokenAndJsonBody) {
    const PushEntry pushes[] = {{"a:b", 1, 2}};
    auto r = sync_push(base(), "dev-9", pushes, "", {});
    ASSERT_TRUE(r) << r.error().text;
    auto log = server_.requests();
    ASSERT_EQ(log.size(), 1u);
    // Looking up a missing header in the map gives an empty text, so its check fails without
    // stopping the test.
    std::map<std::string, std::string> headers(log[0].headers.begin(), log[0].headers.end());
    // An empty token leaves "Bearer " alone (the server's parser drops the trailing space).
    EXPECT_EQ(headers["Authorization"], "Bearer");
    EXPECT_EQ(headers["Content-Type"], "application/json");
    // push_body can serve as the expected value because SyncBodies pins its exact bytes.
    EXPECT_EQ(log[0].body, push_body("dev-9", pushes));
}

// Sending and reading are separate steps: sync_pull reports success with the status and the raw
// body, and only read_pull_response refuses the empty text. A caller has to check both results.
TEST_F(SyncRequestsTest, A204PullIsASuccessWhoseEmptyBodyCannotBeRead) {
    server_.add_fault({.path = "/api/sync/pull", .status = 204});
    auto r = sync_pull(base(), 0, "", "at", {});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->status, 204);
    auto read = read_pull_response(r->body);
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().starts_with("Failed to read JSON: "));
}

}  // namespace
}  // namespace zelm::testing
