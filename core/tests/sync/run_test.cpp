// run_sync against the sync service of zelm-devserver: the three phases, the token
// renewal, the cursor, and every fault knob of the server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/clock.h"
#include "sync_server.h"

namespace zelm::testing {
namespace {

using nlohmann::json;

using SyncRunTest = SyncServerTest;

TEST_F(SyncRunTest, NotSignedInSendsNothingAndWritesNothing) {
    SyncState s = load_sync_state(folder_.data());
    s.access_token.clear();
    ASSERT_TRUE(save_sync_state(s, folder_.data()));
    const std::string before = folder_.read_state();
    put_tombstones(store(), {"a:b"}, 5);
    auto r = run();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "未登录");
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_EQ(folder_.read_state(), before);

    std::filesystem::remove(folder_.state_file());
    EXPECT_EQ(run().error(), "未登录");
    EXPECT_FALSE(std::filesystem::exists(folder_.state_file()));
}

TEST_F(SyncRunTest, PushesDeletionsInChunksOf2000AndMarksThemSent) {
    const auto keys = numbered_keys(4500);
    put_tombstones(store(), keys, 100);
    auto r = run();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->deletions_pushed, 4500u);
    auto deletes = requests_to("/api/sync/delete");
    ASSERT_EQ(deletes.size(), 3u);
    std::size_t sizes[3];
    for (std::size_t i = 0; i < 3; ++i) {
        auto body = json::parse(deletes[i].body);
        EXPECT_EQ(body["device_id"], "dev-A");
        sizes[i] = body["entries"].size();
    }
    EXPECT_EQ(sizes[0], 2000u);
    EXPECT_EQ(sizes[1], 2000u);
    EXPECT_EQ(sizes[2], 500u);
    EXPECT_EQ(json::parse(deletes[2].body)["entries"][499], json({{"deleted_at", 100}, {"key", "k:04499"}}));
    EXPECT_EQ(unsent_tombstones(store()), 0u);
    EXPECT_EQ(service_.records(tokens_.user_id).at("k:00000").deleted_at, 100);

    // Sent once, never again.
    server_.clear_requests();
    ASSERT_TRUE(run());
    EXPECT_TRUE(requests_to("/api/sync/delete").empty());
}

TEST_F(SyncRunTest, A404OnTheSecondChunkEndsOnlyTheDeletionPhase) {
    put_tombstones(store(), numbered_keys(4500), 100);
    put_usage(store(), "wq", "你", 3, 50);
    server_.add_fault({.path = "/api/sync/delete"});  // the first chunk passes untouched
    server_.add_fault({.path = "/api/sync/delete", .status = 404});
    auto r = run();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->deletions_pushed, 2000u);
    EXPECT_EQ(r->pushed, 1u);
    EXPECT_EQ(requests_to("/api/sync/delete").size(), 2u);
    EXPECT_EQ(unsent_tombstones(store()), 2500u);
    auto all = list_usage_tombstones(store());
    EXPECT_TRUE((*all)[1999].pushed);
    EXPECT_FALSE((*all)[2000].pushed);
    EXPECT_EQ(requests_to("/api/sync/pull").size(), 1u);
    EXPECT_EQ(requests_to("/api/sync/push").size(), 1u);
}

TEST_F(SyncRunTest, AnExpiredAccessTokenIsRenewedOnceAndTheRequestSentAgain) {
    put_tombstones(store(), {"a:b"}, 10);
    put_usage(store(), "wq", "你", 3, 50);
    service_.expire_access_tokens();
    auto r = run();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(request_paths(), (std::vector<std::string>{"/api/sync/delete", "/api/auth/refresh", "/api/sync/delete",
                                                         "/api/sync/pull", "/api/sync/push"}));
    SyncState s = load_sync_state(folder_.data());
    EXPECT_NE(s.access_token, tokens_.access_token);
    EXPECT_NE(s.refresh_token, tokens_.refresh_token);
    EXPECT_EQ(s.user_id, tokens_.user_id);
    EXPECT_EQ(s.device_id, "dev-A");
    auto refresh = requests_to("/api/auth/refresh");
    EXPECT_EQ(refresh[0].body, R"({"refresh_token":")" + tokens_.refresh_token + "\"}");
    const auto bearer = [](const devserver::LoggedRequest& req) {
        for (const auto& [n, v] : req.headers) {
            if (n == "Authorization") return v;
        }
        return std::string();
    };
    EXPECT_EQ(bearer(requests_to("/api/sync/push")[0]), "Bearer " + s.access_token);
    EXPECT_TRUE(std::none_of(refresh[0].headers.begin(), refresh[0].headers.end(),
                             [](const auto& h) { return h.first == "Authorization"; }));
}

TEST_F(SyncRunTest, ASecond401EndsTheRunWithTheServicesFailure) {
    server_.add_fault({.path = "/api/sync/pull", .times = 2, .status = 401});
    auto r = run();
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("401"), std::string::npos) << r.error();
    EXPECT_EQ(request_paths(), (std::vector<std::string>{"/api/sync/pull", "/api/auth/refresh", "/api/sync/pull"}));
    // The renewal itself stands.
    EXPECT_NE(load_sync_state(folder_.data()).refresh_token, tokens_.refresh_token);
}

TEST_F(SyncRunTest, ARefusedRefreshTokenSignsOut) {
    service_.expire_access_tokens();
    service_.revoke_refresh_tokens();
    auto r = run();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "登录已过期，请重新登录");
    SyncState s = load_sync_state(folder_.data());
    EXPECT_TRUE(s.access_token.empty());
    EXPECT_TRUE(s.refresh_token.empty());
    EXPECT_EQ(s.user_id, tokens_.user_id);
    EXPECT_EQ(s.device_id, "dev-A");
    EXPECT_EQ(s.server_url, api());
}

TEST_F(SyncRunTest, TheCursorFollowsEachPagesFormAndIsSavedWithoutItsKey) {
    service_.set_clock([] { return std::int64_t{12345}; });
    SyncState s = load_sync_state(folder_.data());
    s.last_sync_at = 7;
    s.last_sync_key = "q";
    ASSERT_TRUE(save_sync_state(s, folder_.data()));
    server_.add_fault({.path = "/api/sync/pull", .body = R"({"entries":[],"server_timestamp":70,"has_more":true,"next_since":50})"});
    server_.add_fault({.path = "/api/sync/pull", .body = R"({"entries":[],"server_timestamp":90,"has_more":true})"});
    server_.add_fault({.path = "/api/sync/pull",
                       .body = R"({"entries":[],"server_timestamp":95,"has_more":true,"next_since":60,"next_since_key":"k:x"})"});
    auto r = run();
    ASSERT_TRUE(r) << r.error();
    std::vector<std::string> queries;
    for (const auto& req : requests_to("/api/sync/pull")) queries.push_back(req.query);
    EXPECT_EQ(queries, (std::vector<std::string>{"since=7&since_key=q&limit=5000", "since=50&since_key=&limit=5000",
                                                 "since=90&since_key=&limit=5000", "since=60&since_key=k%3Ax&limit=5000"}));
    SyncState after = load_sync_state(folder_.data());
    EXPECT_EQ(after.last_sync_at, 12345);
    EXPECT_EQ(after.last_sync_key, "");
}

TEST_F(SyncRunTest, PulledKeysAreSplitAtTheFirstColonAndTheirNumbersClamped) {
    server_.add_fault({.path = "/api/sync/pull",
                       .body = R"({"entries":[
                           {"key":"nocolon","use_count":5,"last_used":10},
                           {"key":":w","use_count":2,"last_used":10},
                           {"key":"a:b:c","use_count":5000000000,"last_used":9000000000000000000},
                           {"key":"n:neg","use_count":-5,"last_used":-3}
                         ],"server_timestamp":1,"has_more":false})"});
    const std::uint64_t before = platform::unix_now_secs();
    auto r = run();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->merged, 2u);
    auto list = list_user_frequencies(store());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].code, "");
    EXPECT_EQ(list[0].word, "w");
    EXPECT_EQ(list[0].use_count, 2u);
    EXPECT_EQ(list[1].code, "a");
    EXPECT_EQ(list[1].word, "b:c");
    EXPECT_EQ(list[1].use_count, 4294967295u);
    EXPECT_GE(list[1].last_used, before);
    EXPECT_LE(list[1].last_used, platform::unix_now_secs());
    EXPECT_EQ(r->pushed, 2u);
}

TEST(NormalisePulled, ClampsCountsAndTimes) {
    const PullEntry entries[] = {
        {"wq:你", 3, 100, 0},
        {"x", 1, 1, 1},
        {"a:b:c", 4294967296, 2000, 1500},
        {":", -1, -1, -1},
        {"t:future", 1, 5000, 9000},
    };
    auto out = normalise_pulled_entries(entries, 1000);
    ASSERT_EQ(out.size(), 4u);
    const auto as_tuple = [](const PulledUsage& u) {
        return std::make_tuple(u.code, u.word, u.use_count, u.last_used, u.deleted_at);
    };
    EXPECT_EQ(as_tuple(out[0]), std::make_tuple(std::string("wq"), std::string("你"), 3u, std::uint64_t{100}, std::uint64_t{0}));
    EXPECT_EQ(as_tuple(out[1]), std::make_tuple(std::string("a"), std::string("b:c"), 4294967295u, std::uint64_t{1000}, std::uint64_t{1000}));
    EXPECT_EQ(as_tuple(out[2]), std::make_tuple(std::string(""), std::string(""), 0u, std::uint64_t{0}, std::uint64_t{0}));
    EXPECT_EQ(as_tuple(out[3]), std::make_tuple(std::string("t"), std::string("future"), 1u, std::uint64_t{1000}, std::uint64_t{1000}));
}

TEST_F(SyncRunTest, NoUsageRecordsMeansNoPush) {
    auto r = run();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->pushed, 0u);
    EXPECT_TRUE(requests_to("/api/sync/push").empty());
}

TEST_F(SyncRunTest, UsageRecordsGoUpInChunksWithTheirWholeCounts) {
    {
        auto txn = store().env.begin_write();
        ASSERT_TRUE(txn);
        std::vector<FrequencyBatchItem> items;
        for (const auto& key : numbered_keys(2001)) items.push_back({key.substr(0, 1), key.substr(2), 7, 60, 0});
        ASSERT_TRUE(write_frequency_batch(store(), *txn, items));
        ASSERT_TRUE(txn->commit());
    }
    auto r = run();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->pushed, 2001u);
    auto pushes = requests_to("/api/sync/push");
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_EQ(json::parse(pushes[0].body)["entries"].size(), 2000u);
    EXPECT_EQ(json::parse(pushes[1].body)["entries"][0], json({{"delta_count", 7}, {"key", "k:02000"}, {"last_used", 60}}));
    // Every run sends every record again.
    ASSERT_TRUE(run());
    EXPECT_EQ(requests_to("/api/sync/push").size(), 4u);
}

TEST_F(SyncRunTest, TheDeviceIdARunMakesIsTheOneItSaves) {
    folder_.write_state("{\"accessToken\":\"" + tokens_.access_token + "\",\"refreshToken\":\"" + tokens_.refresh_token +
                        "\",\"userId\":\"" + tokens_.user_id + "\",\"serverUrl\":\"" + api() + "\"}");
    put_usage(store(), "wq", "你", 3, 50);
    auto r = run();
    ASSERT_TRUE(r) << r.error();
    const std::string sent = json::parse(requests_to("/api/sync/push")[0].body)["device_id"];
    EXPECT_TRUE(sent.starts_with("dev-"));
    EXPECT_EQ(load_sync_state(folder_.data()).device_id, sent);
}

TEST_F(SyncRunTest, TwoDevicesConvergeThroughDeletionAndRevival) {
    SyncFolder& folder_a = folder_;
    DictStorage& a = store();
    auto opened_b = open_storage(folder_a.root() / "store-b");
    ASSERT_TRUE(opened_b) << opened_b.error();
    DictStorage& b = *opened_b;
    const auto data_b = folder_a.root() / "device-b";
    std::filesystem::create_directories(data_b);
    {
        SyncState s = load_sync_state(folder_a.data());
        s.device_id = "dev-B";
        s.last_sync_at = 0;
        ASSERT_TRUE(save_sync_state(s, data_b));
    }
    const auto run_a = [&] { return run_sync(folder_a.data(), a, options_); };
    const auto run_b = [&] { return run_sync(data_b, b, options_); };
    const auto count_in = [](const DictStorage& store, const std::string& word) -> std::optional<UserFrequencyEntry> {
        for (const auto& e : list_user_frequencies(store)) {
            if (e.word == word) return e;
        }
        return std::nullopt;
    };
    const std::uint64_t now = platform::unix_now_secs();

    put_usage(a, "wq", "你", 5, now - 1000);
    put_usage(a, "wo", "我", 2, now - 1000);
    ASSERT_TRUE(run_a());
    auto first_b = run_b();
    ASSERT_TRUE(first_b) << first_b.error();
    EXPECT_EQ(first_b->merged, 2u);
    EXPECT_EQ(count_in(b, "你")->use_count, 5u);
    // Pulled counts have no tombstone: the change mark is what tells an engine running on
    // B's store to take them.
    const auto mark_of = [](const DictStorage& store) {
        auto m = get_usage_change_mark(store);
        EXPECT_TRUE(m) << m.error();
        return m.value_or(UsageChangeMark{});
    };
    EXPECT_EQ(mark_of(b).version, 1u);

    // B forgets 你 (a deletion made after its last use).
    {
        auto txn = b.env.begin_write();
        ASSERT_TRUE(txn);
        ASSERT_TRUE(txn->del(b.user_frequency, make_usage_key("wq", "你")));
        ASSERT_TRUE(record_tombstones(b, *txn, std::vector<std::string>{make_usage_key("wq", "你")},
                                      UsageTombstone{now - 500, false}));
        ASSERT_TRUE(txn->commit());
    }
    auto b_deletes = run_b();
    ASSERT_TRUE(b_deletes) << b_deletes.error();
    EXPECT_EQ(b_deletes->deletions_pushed, 1u);
    const UsageChangeMark a_before = mark_of(a);
    auto a_applies = run_a();
    ASSERT_TRUE(a_applies) << a_applies.error();
    EXPECT_EQ(a_applies->deletions_applied, 1u);
    EXPECT_EQ(mark_of(a), a_before) << "a pulled deletion is told by its tombstone";
    EXPECT_FALSE(count_in(a, "你"));
    EXPECT_EQ(count_in(a, "我")->use_count, 2u);
    EXPECT_EQ(format_sync_report(*a_applies), "推送 1 条，合并 0 条，推送删除 0 条，照别的端删除 1 条");

    // A uses 你 again after the deletion: the word comes back everywhere, counted afresh.
    put_usage(a, "wq", "你", 1, now - 100);
    ASSERT_TRUE(run_a());
    auto b_revives = run_b();
    ASSERT_TRUE(b_revives) << b_revives.error();
    ASSERT_TRUE(count_in(b, "你"));
    EXPECT_EQ(count_in(b, "你")->use_count, 1u);
    EXPECT_EQ(mark_of(b).version, 2u) << "the revived count";
    EXPECT_EQ(count_in(b, "你")->last_used, now - 100);
    ASSERT_TRUE(run_a());
    EXPECT_EQ(list_user_frequencies(a), list_user_frequencies(b));
}

TEST_F(SyncRunTest, RedirectsWithinTheServiceAreFollowedFiveTimes) {
    put_usage(store(), "wq", "你", 3, 50);
    server_.add_fault({.path = "/api/sync/pull", .times = 5, .status = 302});
    auto r = run();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(requests_to("/api/sync/pull").size(), 6u);
}

TEST_F(SyncRunTest, EveryServerFaultEndsTheRunAndMovesNeitherCursorNorTombstones) {
    const std::string elsewhere = "http://localhost:" + std::to_string(server_.port()) + "/api/sync/delete";
    struct Case {
        const char* name;
        devserver::Fault fault;
        std::string error_part;
        bool reaches_pull = true;
        // Building and packing a 33 MiB reply takes the server a while before its first byte.
        std::chrono::milliseconds no_progress{10000};
    };
    const Case cases[] = {
        {"truncated pull", {.path = "/api/sync/pull", .cut_after = 10}, "HTTP"},
        {"oversized pull", {.path = "/api/sync/pull", .pad_bytes = 33u << 20}, "33554432", true, std::chrono::seconds(60)},
        {"wrong types", {.path = "/api/sync/pull", .body = R"({"entries":[],"server_timestamp":"1","has_more":false})"},
         "Failed to read JSON: "},
        {"slow pull", {.path = "/api/sync/pull", .delay_ms = 3000}, "没有收到数据", true, std::chrono::seconds(1)},
        {"six redirects", {.path = "/api/sync/pull", .times = 6, .status = 302}, "302"},
        {"redirect to another origin", {.path = "/api/sync/delete", .status = 307, .location = elsewhere}, "307", false},
        {"304 on the deletions", {.path = "/api/sync/delete", .status = 304}, "304", false},
        {"500 on the deletions", {.path = "/api/sync/delete", .status = 500}, "500", false},
        {"endless pull", {.path = "/api/sync/pull", .times = 0, .endless = true}, "1000 页"},
        {"a cursor that does not move",
         {.path = "/api/sync/pull", .times = 0,
          .body = R"({"entries":[],"server_timestamp":5,"has_more":true,"next_since":5,"next_since_key":"q"})"},
         "没有前进"},
        {"500 on the push", {.path = "/api/sync/push", .status = 500}, "500"},
    };
    put_usage(store(), "wq", "你", 3, 50);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyncState s = load_sync_state(folder_.data());
        s.last_sync_at = 5;
        s.last_sync_key = "q";
        ASSERT_TRUE(save_sync_state(s, folder_.data()));
        const std::string file_before = folder_.read_state();
        put_tombstones(store(), {std::string("t:") + c.name}, 9);
        server_.clear_requests();
        server_.add_fault(c.fault);
        options_.timeouts.no_progress = c.no_progress;

        auto r = run();
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().find(c.error_part), std::string::npos) << r.error();
        EXPECT_EQ(folder_.read_state(), file_before);
        if (!c.reaches_pull) {
            EXPECT_EQ(unsent_tombstones(store()), 1u);
            EXPECT_TRUE(requests_to("/api/sync/pull").empty());
        }
        server_.faults().clear();
        options_.timeouts.no_progress = std::chrono::seconds(10);
        // The next run mends everything: tombstones go, the cursor moves.
        auto mended = run();
        ASSERT_TRUE(mended) << mended.error();
        EXPECT_EQ(unsent_tombstones(store()), 0u);
        EXPECT_NE(load_sync_state(folder_.data()).last_sync_at, 5);
    }
}

TEST(SyncReportText, AddsTheDeletionPartOnlyWhenThereWereDeletions) {
    EXPECT_EQ(format_sync_report({3, 2, 0, 0}), "推送 3 条，合并 2 条");
    EXPECT_EQ(format_sync_report({3, 2, 0, 1}), "推送 3 条，合并 2 条，推送删除 0 条，照别的端删除 1 条");
    EXPECT_EQ(format_sync_report({0, 0, 4500, 0}), "推送 0 条，合并 0 条，推送删除 4500 条，照别的端删除 0 条");
    EXPECT_EQ(format_sync_report({18446744073709551615u, 0, 0, 0}), "推送 18446744073709551615 条，合并 0 条");
}

}  // namespace
}  // namespace zelm::testing
