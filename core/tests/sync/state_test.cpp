// sync_state.json: the reading rules, the exact layout, the defaults that a load fills
// in, the protection of the tokens, and what a save does to a file it cannot read.
#include <gtest/gtest.h>

#include <set>

#include "platform/clock.h"
#include "platform/protect.h"
#include "sync/server_address.h"
#include "sync/state.h"
#include "sync_folder.h"

namespace zelm::testing {
namespace {

namespace fs = std::filesystem;

SyncState full_state() {
    SyncState s;
    s.device_id = "dev-1";
    s.user_id = "user-7";
    s.email = "张三@example.com";
    s.access_token = "at-1";
    s.refresh_token = "rt-1";
    s.last_sync_at = -42;
    s.last_sync_key = "wq:你\t\"";
    s.auto_sync_enabled = true;
    s.server_url = "https://sync.example.com/api";
    return s;
}

TEST(SyncStateText, ReadsWhatTheRulesAllowAndRefusesTheRest) {
    struct Case {
        const char* name;
        std::string text;
        bool readable;
        SyncState expected = {};
    };
    SyncState tokens_only;
    tokens_only.device_id = "d";
    tokens_only.access_token = "a";
    SyncState ordered = full_state();
    ordered.email = "e";
    ordered.last_sync_key = "k";
    SyncState first_two;
    first_two.device_id = "d";
    first_two.user_id = "u";
    const Case cases[] = {
        {"two keys, the rest missing", R"({"accessToken":"a","deviceId":"d"})", true, tokens_only},
        {"unknown keys of any value are skipped",
         R"({"x":[1,{"y":null}],"deviceId":"d","z":null,"accessToken":"a","w":{"deviceId":5}})", true, tokens_only},
        {"white space after the object", "{\"deviceId\":\"d\",\"accessToken\":\"a\"} \t\r\n", true, tokens_only},
        {"a leading byte-order mark", "\xEF\xBB\xBF{\"deviceId\":\"d\",\"accessToken\":\"a\"}", true, tokens_only},
        {"the array form, all nine",
         R"(["dev-1","user-7","e","at-1","rt-1",-42,"k",true,"https://sync.example.com/api"])", true, ordered},
        {"the array form, cut short", R"(["d","u"])", true, first_two},
        {"the empty object", "{}", true, SyncState{}},
        {"the array form, ten values", R"(["d","u","e","a","r",1,"k",true,"s","x"])", false},
        {"a repeated key", R"({"deviceId":"d","deviceId":"d"})", false},
        {"a fraction for lastSyncAt", R"({"lastSyncAt":1.5})", false},
        {"a whole number written as a fraction", R"({"lastSyncAt":2.0})", false},
        {"lastSyncAt past the signed range", R"({"lastSyncAt":9223372036854775808})", false},
        {"a text for lastSyncAt", R"({"lastSyncAt":"5"})", false},
        {"null for a text", R"({"email":null})", false},
        {"null for lastSyncAt", R"({"lastSyncAt":null})", false},
        {"a number for a text", R"({"deviceId":5})", false},
        {"a text for the switch", R"({"autoSyncEnabled":"true"})", false},
        {"a number for the switch", R"({"autoSyncEnabled":1})", false},
        {"text after the object", R"({"deviceId":"d"} x)", false},
        {"two objects", R"({"deviceId":"d"}{})", false},
        {"not UTF-8", "{\"email\":\"\xC3\x28\"}", false},
        {"not UTF-8 outside a text", "{\"deviceId\":\"d\"}\xFF", false},
        {"a bare text", R"("deviceId")", false},
        {"null", "null", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        auto r = read_sync_state_text(c.text);
        EXPECT_EQ(r.has_value(), c.readable) << c.name;
        if (r && c.readable) {
            EXPECT_EQ(*r, c.expected) << c.name;
        }
    }
}

TEST(SyncStateText, WritesTheNineKeysInOrderWithTwoSpaces) {
    EXPECT_EQ(write_sync_state_text(full_state()),
              "{\n"
              "  \"deviceId\": \"dev-1\",\n"
              "  \"userId\": \"user-7\",\n"
              "  \"email\": \"张三@example.com\",\n"
              "  \"accessToken\": \"at-1\",\n"
              "  \"refreshToken\": \"rt-1\",\n"
              "  \"lastSyncAt\": -42,\n"
              "  \"lastSyncKey\": \"wq:你\\t\\\"\",\n"
              "  \"autoSyncEnabled\": true,\n"
              "  \"serverUrl\": \"https://sync.example.com/api\"\n"
              "}");
    auto back = read_sync_state_text(write_sync_state_text(full_state()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, full_state());
}

class SyncStateFileTest : public ::testing::Test {
protected:
    void TearDown() override { platform::set_wall_clock_ns_source_for_tests(nullptr); }
    SyncFolder folder_;
};

TEST_F(SyncStateFileTest, NoFileReadsAsSignedOutWithFreshIdAndDefaultAddressAndWritesNothing) {
    auto loaded = load_sync_state_file(folder_.data());
    EXPECT_FALSE(loaded.from_file);
    EXPECT_TRUE(loaded.device_id_generated);
    const SyncState& s = loaded.state;
    ASSERT_TRUE(s.device_id.starts_with("dev-"));
    EXPECT_GT(s.device_id.size(), 4u);
    EXPECT_EQ(s.device_id.find_first_not_of("0123456789", 4), std::string::npos);
    EXPECT_EQ(s.server_url, default_sync_server_url());
    EXPECT_TRUE(s.access_token.empty() && s.refresh_token.empty() && s.user_id.empty() && s.email.empty());
    EXPECT_EQ(s.last_sync_at, 0);
    EXPECT_FALSE(s.auto_sync_enabled);
    EXPECT_FALSE(fs::exists(folder_.state_file()));
}

TEST_F(SyncStateFileTest, AnUnreadableFileReadsLikeAMissingOne) {
    for (const char* text : {R"({"accessToken":"a","lastSyncAt":1.5})", R"({"deviceId":"d","deviceId":"e"})",
                             R"({"accessToken":"a"}!)"}) {
        folder_.write_state(text);
        SyncState s = load_sync_state(folder_.data());
        EXPECT_TRUE(s.access_token.empty()) << text;
        EXPECT_TRUE(s.device_id.starts_with("dev-")) << text;
    }
}

TEST_F(SyncStateFileTest, GeneratedIdsFollowTheClockAndStartAtZeroBefore1970) {
    platform::set_wall_clock_ns_source_for_tests([] { return std::int64_t{1700000000123456789}; });
    EXPECT_EQ(load_sync_state(folder_.data()).device_id, "dev-1700000000123456789");
    platform::set_wall_clock_ns_source_for_tests([] { return std::int64_t{1700000000123456790}; });
    EXPECT_EQ(load_sync_state(folder_.data()).device_id, "dev-1700000000123456790");
    platform::set_wall_clock_ns_source_for_tests([] { return std::int64_t{-5}; });
    EXPECT_EQ(load_sync_state(folder_.data()).device_id, "dev-0");
}

TEST_F(SyncStateFileTest, EmptyIdAndAddressReadBackAsGeneratedAndDefault) {
    SyncState s = full_state();
    s.device_id.clear();
    s.server_url.clear();
    ASSERT_TRUE(save_sync_state(s, folder_.data()));
    auto loaded = load_sync_state_file(folder_.data());
    EXPECT_TRUE(loaded.from_file);
    EXPECT_TRUE(loaded.device_id_generated);
    EXPECT_EQ(loaded.state.server_url, default_sync_server_url());
    EXPECT_EQ(loaded.state.email, s.email);
}

TEST_F(SyncStateFileTest, SavesProtectedTokensOwnerOnlyAndLeavesNoTemporaryFile) {
    ASSERT_TRUE(save_sync_state(full_state(), folder_.data()));
    const std::string text = folder_.read_state();
    EXPECT_EQ(text.find("at-1"), std::string::npos);
    EXPECT_EQ(text.find("rt-1"), std::string::npos);
    auto stored = read_sync_state_text(text);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(platform::is_protected_secret(stored->access_token));
    EXPECT_TRUE(platform::is_protected_secret(stored->refresh_token));
    SyncState expected_rest = full_state();
    expected_rest.access_token = stored->access_token;
    expected_rest.refresh_token = stored->refresh_token;
    EXPECT_EQ(*stored, expected_rest);
    EXPECT_EQ(load_sync_state(folder_.data()), full_state());

    const auto perms = fs::status(folder_.state_file()).permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_.data())) names.insert(e.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"sync_state.json"});
}

TEST_F(SyncStateFileTest, EmptyTokensStayEmptyText) {
    SyncState s = full_state();
    s.access_token.clear();
    s.refresh_token.clear();
    ASSERT_TRUE(save_sync_state(s, folder_.data()));
    EXPECT_NE(folder_.read_state().find("\"accessToken\": \"\""), std::string::npos);
}

TEST_F(SyncStateFileTest, PlainTokensAreReadAndSavedProtected) {
    folder_.write_state(R"({"deviceId":"d","accessToken":"plain-at","refreshToken":"plain-rt"})");
    SyncState s = load_sync_state(folder_.data());
    EXPECT_EQ(s.access_token, "plain-at");
    EXPECT_EQ(s.refresh_token, "plain-rt");
    ASSERT_TRUE(save_sync_state(s, folder_.data()));
    EXPECT_EQ(folder_.read_state().find("plain-"), std::string::npos);
    EXPECT_EQ(load_sync_state(folder_.data()).refresh_token, "plain-rt");
}

TEST_F(SyncStateFileTest, ATokenThatCannotBeOpenedReadsAsNone) {
    ASSERT_TRUE(save_sync_state(full_state(), folder_.data()));
    // Another user's key, or a profile copied from another machine.
    fs::remove_all(folder_.root() / "local");
    SyncState s = load_sync_state(folder_.data());
    EXPECT_TRUE(s.access_token.empty());
    EXPECT_TRUE(s.refresh_token.empty());
    EXPECT_EQ(s.user_id, "user-7");
}

TEST_F(SyncStateFileTest, AnUnreadableFileIsKeptAsBadBeforeTheNextSave) {
    const std::string broken = "{\"accessToken\":\"at-old\",\"lastSyncAt\":1.5}";
    folder_.write_state(broken);
    ASSERT_TRUE(save_sync_state(full_state(), folder_.data()));
    std::ifstream bad(folder_.data() / "sync_state.json.bad", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(bad)), {}), broken);
    EXPECT_EQ(load_sync_state(folder_.data()), full_state());

    // A readable file is simply replaced; the kept one stays as it was.
    ASSERT_TRUE(save_sync_state(SyncState{.device_id = "dev-2", .server_url = "https://x.example/api"}, folder_.data()));
    std::ifstream still(folder_.data() / "sync_state.json.bad", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(still)), {}), broken);
}

TEST_F(SyncStateFileTest, TheKeptFileIsTheOwnersAloneWhateverTheDamagedOnesMode) {
    const std::string broken = "{\"accessToken\":\"at-old\",";
    folder_.write_state(broken);
    fs::permissions(folder_.state_file(), fs::perms(0644));
    ASSERT_TRUE(save_sync_state(full_state(), folder_.data()));
    const fs::path bad = folder_.data() / "sync_state.json.bad";
    std::ifstream kept(bad, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), broken);
    EXPECT_EQ(fs::status(bad).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    EXPECT_EQ(fs::status(folder_.state_file()).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
}

TEST_F(SyncStateFileTest, ASaveIntoAMissingFolderFailsAndCreatesNothing) {
    auto saved = save_sync_state(full_state(), folder_.root() / "absent");
    EXPECT_FALSE(saved);
    EXPECT_FALSE(fs::exists(folder_.root() / "absent"));
}

TEST(SyncAddress, TheEnvironmentMayOnlyPointAtThisMachine) {
    EnvOverride env;
    env.set("ZELM_UPDATE_BASE_URL", "http://127.0.0.1:8080/");
    EXPECT_EQ(update_base_url(), "http://127.0.0.1:8080");
    EXPECT_EQ(default_sync_server_url(), "http://127.0.0.1:8080/api");
    const std::string built_in = [&] {
        env.set("ZELM_UPDATE_BASE_URL", std::nullopt);
        return update_base_url();
    }();
    EXPECT_TRUE(built_in.starts_with("https://")) << built_in;
    for (const char* elsewhere : {"https://evil.example.com", "http://10.0.0.8", "file:///tmp"}) {
        env.set("ZELM_UPDATE_BASE_URL", elsewhere);
        EXPECT_EQ(update_base_url(), built_in) << elsewhere;
    }
}

}  // namespace
}  // namespace zelm::testing
