/*
 * Exchanges usage records with the sync service in a fixed order: send deletions, pull and merge
 * pages, send all records, save the cursor. One SyncState is loaded at the start and shared by
 * every request, so a token renewed during one step serves the later ones. Requests pass through
 * send_authorised, and the first failure ends the run, except a 404 on the deletion upload.
 * Deletion marks and merged pages are stored as the run goes, while the cursor stays in memory
 * until the end.
 */
#include "sync/run.h"

#include <algorithm>
#include <limits>

#include "dict/encoding.h"
#include "dict/usage.h"
#include "platform/clock.h"
#include "sync/state.h"
#include "sync/tokens.h"

namespace zelm {
namespace {

// Sends with the state's current token; a 401 renews the token once and sends again.
template <class Send>
std::expected<platform::http::Response, SyncFailure> send_authorised(const std::filesystem::path& data_folder,
                                                                      SyncState& state,
                                                                      const SyncClientOptions& options, Send send) {
    // The send callback must read the token from state each time it runs, as the lambdas in
    // run_sync do by capturing it by reference. A copied token would make the second attempt
    // repeat the first.
    auto reply = send();
    if (reply) return std::move(*reply);
    // Only a 401 reply is worth a renewal; a failed connection or another status goes straight
    // back to the caller.
    if (reply.error().kind != platform::http::FailureKind::Status || reply.error().status != 401) {
        return std::unexpected(sync_failure(reply.error()));
    }
    if (auto renewed = refresh_access_token(data_folder, state, options); !renewed) return std::unexpected(renewed.error());
    // There is no loop: a second 401 is returned as a failure, so a service that refuses the new
    // token can't keep the run going round.
    auto again = send();
    if (!again) return std::unexpected(sync_failure(again.error()));
    return std::move(*again);
}

// Values above the signed range stop at 2^63-1 instead of turning negative in the request.
std::int64_t to_i64(std::uint64_t v) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::int64_t>::max()));
}

// With now at 1000, a time of 1500 becomes 1000 and -5 becomes 0. The sign test comes first
// because a negative number cast to unsigned would be huge and come out as now.
std::uint64_t clamp_time(std::int64_t t, std::uint64_t now) {
    if (t <= 0) return 0;
    return std::min(static_cast<std::uint64_t>(t), now);
}

// With 4500 items the chunks hold 2000, 2000 and 500. Start must not lie beyond the end, or the
// subtraction would wrap. The span borrows from the vector, which must stay unchanged while a
// chunk is in use.
template <class T>
std::span<const T> chunk_at(const std::vector<T>& all, std::size_t start) {
    return std::span<const T>(all).subspan(start, std::min(SYNC_CHUNK_SIZE, all.size() - start));
}

}  // namespace

std::vector<PulledUsage> normalise_pulled_entries(std::span<const PullEntry> entries, std::uint64_t now) {
    std::vector<PulledUsage> out;
    out.reserve(entries.size());
    for (const auto& e : entries) {
        auto key = split_usage_key(e.key);
        if (!key) continue;
        PulledUsage u;
        u.code = std::string(key->code);
        u.word = std::string(key->word);
        u.last_used = clamp_time(e.last_used, now);
        // Clamped before the cast, which would otherwise wrap: -3 becomes 0 and 5000000000 becomes
        // 4294967295.
        u.use_count = static_cast<std::uint32_t>(
            std::clamp<std::int64_t>(e.use_count, 0, std::numeric_limits<std::uint32_t>::max()));
        u.deleted_at = clamp_time(e.deleted_at, now);
        out.push_back(std::move(u));
    }
    return out;
}

Result<SyncReport> run_sync(const std::filesystem::path& data_folder, const DictStorage& store,
                            const SyncClientOptions& options) {
    SyncState state = load_sync_state(data_folder);
    // Signing out empties this token, so the run stops here before touching the store or the
    // network.
    if (state.access_token.empty()) return fail("未登录");
    SyncReport report;

    // Deletions not yet sent, in the store's key order.
    auto tombstones = list_usage_tombstones(store);
    if (!tombstones) return fail(tombstones.error());
    std::vector<DeleteEntry> unsent;
    for (const auto& t : *tombstones) {
        if (!t.pushed) unsent.push_back(DeleteEntry{t.key, to_i64(t.deleted_at)});
    }
    for (std::size_t start = 0; start < unsent.size(); start += SYNC_CHUNK_SIZE) {
        const auto chunk = chunk_at(unsent, start);
        auto sent = send_authorised(data_folder, state, options, [&] {
            return sync_delete(state.server_url, state.device_id, chunk, state.access_token, options);
        });
        if (!sent) {
            // A service without deletions: the rest waits for a later run.
            if (sent.error().status == 404) break;
            return fail(sent.error().text);
        }
        // Marks are written after each accepted chunk, not once at the end. If a later chunk
        // fails, the earlier ones are already marked and the next run does not send them again.
        std::vector<std::pair<std::string, std::uint64_t>> marks;
        marks.reserve(chunk.size());
        for (const auto& e : chunk) marks.emplace_back(e.key, static_cast<std::uint64_t>(e.deleted_at));
        if (auto marked = mark_tombstones_pushed(store, marks); !marked) return fail(marked.error());
        report.deletions_pushed += chunk.size();
    }

    // Pages of other devices' records. The cursor is saved below only for the account and
    // service it was pulled from.
    const std::string pulled_user = state.user_id;
    const std::string pulled_server = state.server_url;
    // The position advances in these locals only. A run that fails halfway leaves the saved cursor
    // alone, so the next one pulls the same pages again and the merge must accept entries it has
    // already seen.
    std::int64_t cursor_at = state.last_sync_at;
    std::string cursor_key = state.last_sync_key;
    for (std::size_t page = 1;; ++page) {
        // Pages count from 1, so with the default limit the run fails before asking for page 1001;
        // exactly 1000 pages are still allowed. This bounds a service that keeps reporting more.
        if (page > options.max_pages) {
            return fail("拉取超过 " + std::to_string(options.max_pages) + " 页仍未结束，已停止本次同步");
        }
        auto reply = send_authorised(data_folder, state, options, [&] {
            return sync_pull(state.server_url, cursor_at, cursor_key, state.access_token, options);
        });
        if (!reply) return fail(reply.error().text);
        auto pulled = read_pull_response(reply->body);
        if (!pulled) return fail(pulled.error());
        // The clock is read anew for each page, so the upper bound for times keeps up during a
        // long pull.
        const auto items = normalise_pulled_entries(pulled->entries, platform::unix_now_secs());
        auto applied = apply_pulled_entries(store, items);
        if (!applied) return fail(applied.error());
        report.merged += applied->merged;
        report.deletions_applied += applied->deletions_applied;

        std::int64_t next_at = 0;
        std::string next_key;
        // The key counts only together with its time. When either is missing the key stays empty,
        // and the position is next_since if given, else the server's timestamp.
        if (pulled->next_since && pulled->next_since_key) {
            next_at = *pulled->next_since;
            next_key = *pulled->next_since_key;
        } else {
            next_at = pulled->next_since.value_or(pulled->server_timestamp);
        }
        // Asking again from the same position would bring the same page. From (100, "a") a reply
        // of (100, "b") is progress, while (100, "a") with more pages promised stops the run. On
        // the last page an unchanged position is normal and passes.
        if (pulled->has_more && next_at == cursor_at && next_key == cursor_key) {
            return fail("同步服务返回的下一页位置没有前进，已停止本次同步");
        }
        cursor_at = next_at;
        cursor_key = std::move(next_key);
        if (!pulled->has_more) break;
    }

    // Every usage record, changed or not.
    const auto records = list_user_frequencies(store);
    // Set before anything is sent, but the report reaches the caller only if every chunk below
    // succeeds.
    report.pushed = records.size();
    std::vector<PushEntry> entries;
    entries.reserve(records.size());
    for (const auto& r : records) {
        entries.push_back(PushEntry{make_usage_key(r.code, r.word), r.use_count, to_i64(r.last_used)});
    }
    for (std::size_t start = 0; start < entries.size(); start += SYNC_CHUNK_SIZE) {
        const auto chunk = chunk_at(entries, start);
        auto sent = send_authorised(data_folder, state, options, [&] {
            return sync_push(state.server_url, state.device_id, chunk, state.access_token, options);
        });
        // Unlike the deletion upload, a 404 here is a failure of the run.
        if (!sent) return fail(sent.error().text);
    }

    // The cursor goes onto the file as it is now, so tokens saved meanwhile are kept.
    auto lock = sync_state_lock();
    LoadedSyncState file = load_sync_state_file(data_folder);
    // If the file is gone, or now names another user or address, for instance after signing out
    // during the run, the cursor is dropped. The run still counts as successful, since the records
    // themselves were exchanged.
    if (file.from_file && file.state.user_id == pulled_user && file.state.server_url == pulled_server) {
        // An id generated by this second load would differ from the one the requests carried, so
        // the run's own id is written instead.
        if (file.device_id_generated) file.state.device_id = state.device_id;
        file.state.last_sync_at = cursor_at;
        file.state.last_sync_key.clear();
        if (auto saved = save_sync_state(file.state, data_folder); !saved) return fail(saved.error());
    }
    return report;
}

// Counts of 3 pushed and 2 merged give "推送 3 条，合并 2 条". One deletion count other than 0 is enough
// to show both, so the other may read 0.
std::string format_sync_report(const SyncReport& r) {
    std::string out = "推送 " + std::to_string(r.pushed) + " 条，合并 " + std::to_string(r.merged) + " 条";
    if (r.deletions_pushed != 0 || r.deletions_applied != 0) {
        out += "，推送删除 " + std::to_string(r.deletions_pushed) + " 条，照别的端删除 " +
               std::to_string(r.deletions_applied) + " 条";
    }
    return out;
}

}  // namespace zelm
