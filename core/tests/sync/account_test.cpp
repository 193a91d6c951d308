// Sign-in, registration and sign-out against the sync service of zelm-devserver: the
// request's exact body, the base address without its trailing slashes, the cursor kept
// for the same account and reset for another, a refused or unreadable reply that leaves
// sync_state.json byte for byte as it was, the address rule and time-outs, a fresh
// profile, and what sign-out keeps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <span>

#include "dev_server.h"
#include "json/reader.h"
#include "sync/account.h"
#include "sync_folder.h"
#include "sync_routes.h"
#include "sync_service.h"

namespace zelm::testing {
namespace {

namespace fs = std::filesystem;

// HOSTNAME and COMPUTERNAME as a test sets them, restored afterwards.
class HostNames {
public:
    // A value of nullopt stands for an unset variable, which is a different case from one set to
    // the empty text.
    void set(const char* name, const std::optional<std::string>& value) { env_.set(name, value); }

private:
    EnvOverride env_;
};

// Each test gets its own server, with the sync service mounted under "/api", and its own data
// folder. The service knows one account, a, from the start; a second one exists only where a test
// registers it.
class AccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        devserver::mount_sync_service(server_, service_, "/api");
        ASSERT_TRUE(server_.start());
        service_.create_account("a@example.com", "pw-a");
        // These limits are wide enough for a local server to answer well inside them. The
        // silent-server case lowers no_progress for itself.
        options_.timeouts.connect = std::chrono::milliseconds(2000);
        options_.timeouts.no_progress = std::chrono::milliseconds(10000);
        options_.timeouts.overall = std::chrono::milliseconds(60000);
        // The device name goes into the request body, so it is pinned here; otherwise the exact
        // body comparisons would depend on the machine that runs the tests.
        names_.set("HOSTNAME", "desk-1");
        names_.set("COMPUTERNAME", std::nullopt);
    }

    std::string api() const { return server_.base_url() + "/api"; }
    fs::path data() const { return folder_.data(); }

    // An empty base means api(), so an empty address cannot be tested through this helper.
    // options_ is read at the time of the call, so a test may change the time-outs between two
    // sign-ins.
    Result<SyncState> sign_in(const std::string& email, const std::string& password, std::string base = {}) {
        return login(data(), base.empty() ? api() : base, email, password, options_);
    }

    // Copies of the logged sign-in and registration requests, in log order. The log is not cleared
    // in these tests, so a count covers everything since SetUp. A path with a doubled slash after
    // "/api" does not match the prefix and is left out.
    std::vector<devserver::LoggedRequest> auth_requests() const {
        std::vector<devserver::LoggedRequest> out;
        for (auto& r : server_.requests()) {
            if (r.path.starts_with("/api/auth/")) out.push_back(r);
        }
        return out;
    }

    // Members are destroyed in reverse order, so server_ goes before the service_ its routes were
    // mounted with, and before the folder and the host names.
    HostNames names_;
    SyncFolder folder_;
    devserver::SyncService service_;
    devserver::DevServer server_;
    SyncClientOptions options_;
};

TEST_F(AccountTest, SignInSendsTheBodyAndStoresTheTokens) {
    // Saving a state first fixes the device id, without which the whole body could not be
    // compared. The auto-sync flag is turned on to show that signing in keeps it.
    SyncState before = load_sync_state(data());
    before.device_id = "dev-42";
    before.auto_sync_enabled = true;
    ASSERT_TRUE(save_sync_state(before, data()));

    auto state = sign_in("a@example.com", "pw \"a\" 密码");
    ASSERT_FALSE(state);  // a wrong password, sent unchanged
    auto signed_in = sign_in("a@example.com", "pw-a");
    ASSERT_TRUE(signed_in) << signed_in.error();

    const auto sent = auth_requests();
    // The refused attempt is logged too, so two calls make exactly two requests: a wrong password
    // is not tried again.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].path, "/api/auth/login");
    // The quotes in the password arrive escaped as \" while the Chinese characters stay as plain
    // UTF-8, and the keys stand in alphabetical order without spaces.
    EXPECT_EQ(sent[0].body,
              R"({"device_id":"dev-42","device_name":"desk-1","email":"a@example.com","password":"pw \"a\" 密码"})");
    EXPECT_EQ(sent[1].body, R"({"device_id":"dev-42","device_name":"desk-1","email":"a@example.com","password":"pw-a"})");
    // Stays empty when the header is missing, so the comparison below fails in that case too.
    std::string content_type;
    for (const auto& [name, value] : sent[1].headers) {
        if (name == "Content-Type") content_type = value;
    }
    EXPECT_EQ(content_type, "application/json");

    // The tokens read back through the state file are ones the service honours.
    const SyncState loaded = load_sync_state(data());
    EXPECT_EQ(loaded, *signed_in);
    // account_of is given the whole header value, "Bearer " included, and must name the same user
    // the state file does.
    EXPECT_EQ(service_.account_of("Bearer " + loaded.access_token), loaded.user_id);
    EXPECT_FALSE(loaded.refresh_token.empty());
    EXPECT_EQ(loaded.device_id, "dev-42");
    EXPECT_EQ(loaded.email, "a@example.com");
    EXPECT_EQ(loaded.server_url, api());
    EXPECT_TRUE(loaded.auto_sync_enabled);
    // The password is never stored.
    EXPECT_EQ(folder_.read_state().find("pw-a"), std::string::npos);
}

TEST_F(AccountTest, TrailingSlashesAreDroppedFromTheAddressAndTheFile) {
    // Three slashes, so that dropping just one is not enough. A slash left over would give a path
    // starting with "/api//", which auth_requests() leaves out, and the count below would be 0.
    auto state = sign_in("a@example.com", "pw-a", api() + "///");
    ASSERT_TRUE(state) << state.error();
    ASSERT_EQ(auth_requests().size(), 1u);
    EXPECT_EQ(auth_requests()[0].path, "/api/auth/login");
    EXPECT_EQ(load_sync_state(data()).server_url, api());
}

TEST_F(AccountTest, TheCursorStartsAgainOnlyForAnotherAccount) {
    auto first = sign_in("a@example.com", "pw-a");
    ASSERT_TRUE(first) << first.error();
    SyncState synced = *first;
    // No sync runs here, so the cursor is written by hand. Values other than 0 and the empty text
    // let a kept cursor be told from a reset one.
    synced.last_sync_at = 77;
    synced.last_sync_key = "wq:你";
    ASSERT_TRUE(save_sync_state(synced, data()));

    auto again = sign_in("a@example.com", "pw-a");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->last_sync_at, 77);
    EXPECT_EQ(again->last_sync_key, "wq:你");
    // A new access token shows that the second sign-in really took the service's reply, rather
    // than handing back the saved state.
    EXPECT_NE(again->access_token, first->access_token);

    // Registering also signs in: the new account's state replaces the old one in the same file,
    // with another user id and the cursor back at its start.
    auto other = register_account(data(), api(), "b@example.com", "pw-b", options_);
    ASSERT_TRUE(other) << other.error();
    EXPECT_NE(other->user_id, first->user_id);
    EXPECT_EQ(other->last_sync_at, 0);
    EXPECT_EQ(other->last_sync_key, "");
    EXPECT_EQ(load_sync_state(data()), *other);
    EXPECT_EQ(auth_requests().back().path, "/api/auth/register");
}

TEST_F(AccountTest, AFailedSignInLeavesTheFileByteForByte) {
    auto first = sign_in("a@example.com", "pw-a");
    ASSERT_TRUE(first) << first.error();
    const std::string bytes = folder_.read_state();

    // The calls are stored and run one by one in the loop, so a fault is added just before the
    // request it is meant for. An empty error_part is found in every text; such a case checks only
    // that the call fails and the file is unchanged.
    struct Case {
        const char* name;
        std::function<Result<SyncState>()> call;
        std::string error_part;
    } cases[] = {
        {"401", [&] { return sign_in("a@example.com", "wrong"); }, "401"},
        {"409 on a second registration", [&] { return register_account(data(), api(), "a@example.com", "x", options_); },
         "409"},
        {"an unreadable reply",
         [&] {
             // The reply is valid JSON but has no refresh_token, so it must be refused as a whole
             // and not stored in part.
             server_.add_fault({.path = "/api/auth/login", .body = R"({"user_id":"u","access_token":"a"})"});
             return sign_in("a@example.com", "pw-a");
         },
         "Failed to read JSON: "},
        {"plain http to another machine", [&] { return sign_in("a@example.com", "pw-a", "http://example.com/api"); }, ""},
        {"a redirect to another origin",
         [&] {
             // The error is expected to carry 307, the redirect's own status.
             server_.add_fault({.path = "/api/auth/login", .status = 307, .location = "https://example.com/api/auth/login"});
             return sign_in("a@example.com", "pw-a");
         },
         "307"},
        {"a silent server",
         [&] {
             // The reply comes after 2500 ms, well within the 10000 ms of SetUp, so the limit has
             // to drop to 500 ms for the call to fail. The change stays in options_ for whatever
             // runs afterwards, which is why this case comes last.
             options_.timeouts.no_progress = std::chrono::milliseconds(500);
             server_.add_fault({.path = "/api/auth/login", .delay_ms = 2500});
             return sign_in("a@example.com", "pw-a");
         },
         ""},
    };
    for (const auto& c : cases) {
        auto r = c.call();
        ASSERT_FALSE(r) << c.name;
        EXPECT_NE(r.error().find(c.error_part), std::string::npos) << c.name << ": " << r.error();
        EXPECT_EQ(folder_.read_state(), bytes) << c.name;
    }
}

TEST_F(AccountTest, TheFirstSignInOnAFreshProfileMakesTheDataFolder) {
    // The test creates neither "new" nor "Zelm" itself. login is called directly because sign_in
    // always uses data().
    const fs::path fresh = folder_.root() / "new" / "Zelm";
    auto state = login(fresh, api(), "a@example.com", "pw-a", options_);
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ(load_sync_state(fresh), *state);
    // With no saved state the device id is made up during the sign-in, so only its prefix can be
    // known in advance.
    EXPECT_TRUE(state->device_id.starts_with("dev-"));
    // The id it sent is the id it kept.
    auto sent = json::parse_strict(auth_requests().at(0).body);
    ASSERT_TRUE(sent);
    EXPECT_EQ((*sent)["device_id"], state->device_id);
}

TEST_F(AccountTest, SignOutForgetsTheAccountAndKeepsTheRest) {
    auto state = sign_in("a@example.com", "pw-a");
    ASSERT_TRUE(state) << state.error();
    // The cursor and the flag get values other than their defaults, so that losing them at
    // sign-out would show.
    SyncState synced = *state;
    synced.last_sync_at = 5;
    synced.last_sync_key = "k";
    synced.auto_sync_enabled = true;
    ASSERT_TRUE(save_sync_state(synced, data()));

    ASSERT_TRUE(logout(data()));
    // Only the user id and the two tokens are emptied. Comparing whole states also covers the
    // device id, email, server address, cursor and flag.
    SyncState expected = synced;
    expected.user_id.clear();
    expected.access_token.clear();
    expected.refresh_token.clear();
    EXPECT_EQ(load_sync_state(data()), expected);
    // Looks at the raw text, because a key that was dropped could read back the same as an empty
    // one: the keys must still be there, with empty texts.
    const std::string text = folder_.read_state();
    EXPECT_NE(text.find(R"("accessToken": "")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("userId": "")"), std::string::npos) << text;
}

struct DeviceNameCase {
    std::optional<std::string> hostname;
    std::optional<std::string> computername;
    std::string name;
};

// One HostNames serves all the cases, and the variables are put back when the function returns.
void expect_device_names(std::span<const DeviceNameCase> cases) {
    HostNames keep;
    for (const auto& c : cases) {
        keep.set("HOSTNAME", c.hostname);
        keep.set("COMPUTERNAME", c.computername);
        EXPECT_EQ(sync_device_name(), c.name) << c.hostname.value_or("(unset)") << " " << c.computername.value_or("(unset)");
    }
}

TEST(SyncDeviceName, HostnameThenComputernameThenADefault) {
    const DeviceNameCase cases[] = {
        {"desk", "PC", "desk"},
        {std::nullopt, "PC", "PC"},
        {std::nullopt, std::nullopt, "zelm-device"},
    };
    expect_device_names(cases);
}

// A variable set to the empty text is a name; one whose bytes are not UTF-8 is passed over.
TEST(SyncDeviceName, EmptyTextCountsAndBytesThatAreNotUtf8DoNot) {
    // The empty HOSTNAME wins over "PC". The byte FF never occurs in UTF-8, so the second case
    // moves on to COMPUTERNAME; C3 opens a two-byte character that never ends, so the third falls
    // through to the default.
    const DeviceNameCase cases[] = {
        {"", "PC", ""},
        {"\xff\xfe", "PC", "PC"},
        {std::nullopt, "\xc3", "zelm-device"},
    };
    expect_device_names(cases);
}

}  // namespace
}  // namespace zelm::testing
