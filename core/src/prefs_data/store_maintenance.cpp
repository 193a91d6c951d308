/*
 * Empties or resets parts of the user's store and turns each outcome into a text for the page. The
 * page-level functions enter through run_on_user_store, which opens the store and passes it to a
 * lambda; that lambda calls one store routine and words its success. Each routine opens its own
 * write transaction and commits as the last step, so an error on the way leaves the store
 * unchanged. Routines that count what they removed go through clear_database, the others through
 * in_write_transaction.
 */
#include "prefs_data/store_maintenance.h"

#include <string>
#include <vector>

#include "dict/usage.h"

namespace zelm {
namespace {

// Deletes every record of `db` in one transaction; the number of keys removed.
Result<std::uint64_t> clear_database(const DictStorage& store, const lmdb::Db& db) {
    auto txn = store.env.begin_write();
    if (!txn) return fail(txn.error());
    std::vector<std::string> keys;
    // The keys are copied out before anything is deleted, so the walk never runs over a database
    // that is changing under it.
    if (auto walked = txn->for_each(db, [&](const lmdb::Entry& e) { keys.emplace_back(e.key); }); !walked)
        return fail(walked.error());
    for (const auto& key : keys) {
        // A key already gone counts as deleted.
        if (auto del = txn->del(db, key); !del) return fail(del.error());
    }
    if (auto committed = txn->commit(); !committed) return fail(committed.error());
    // Counts the keys found by the walk, so an empty database gives 0 and still succeeds.
    return static_cast<std::uint64_t>(keys.size());
}

// One write transaction around `work`, committed only when it succeeds.
template <class F>
Result<void> in_write_transaction(const DictStorage& store, F&& work) {
    auto txn = store.env.begin_write();
    if (!txn) return fail(txn.error());
    // Returning here skips the commit, so whatever work had already written is dropped with the
    // transaction.
    if (auto done = work(*txn); !done) return done;
    return txn->commit();
}

StoreOutcome count_text(Result<std::uint64_t> removed, std::string_view what) {
    if (!removed) return fail(removed.error());
    return "已清空 " + std::to_string(*removed) + " 条" + std::string(what);
}

StoreOutcome fixed_text(Result<void> done, std::string_view text) {
    if (!done) return fail(done.error());
    return std::string(text);
}

}  // namespace

Result<std::uint64_t> clear_user_words(const DictStorage& store) { return clear_database(store, store.user); }

Result<std::uint64_t> clear_learned_sentences(const DictStorage& store) {
    return clear_database(store, store.sentence);
}

Result<void> clear_static_frequencies(const DictStorage& store) {
    // Empties the database in one call that yields no count, which is why the page shows a fixed
    // text for it.
    return in_write_transaction(store, [&](lmdb::WriteTxn& txn) { return txn.clear(store.freq_db); });
}

Result<void> reset_frequency_counts(const DictStorage& store) {
    return in_write_transaction(store, [&](lmdb::WriteTxn& txn) { return reset_usage_counts(store, txn); });
}

Result<void> delete_user_frequency(const DictStorage& store, std::string_view code, std::string_view word) {
    return in_write_transaction(store,
                                [&](lmdb::WriteTxn& txn) { return delete_usage_record(store, txn, code, word); });
}

StoreOutcome run_store_maintenance(StoreMaintenanceKind kind) {
    return run_on_user_store([kind](const DictStorage& store) -> Result<std::string> {
        switch (kind) {
            case StoreMaintenanceKind::ClearUserWords: return count_text(clear_user_words(store), "用户词");
            case StoreMaintenanceKind::ResetFrequencyCounts:
                return fixed_text(reset_frequency_counts(store), "已重置所有词频计数");
            case StoreMaintenanceKind::ClearStaticFrequencies:
                return fixed_text(clear_static_frequencies(store), "已清空静态词频");
            case StoreMaintenanceKind::ClearLearnedSentences:
                return count_text(clear_learned_sentences(store), "句子学习");
        }
        // Reached only when kind holds a number outside the enumerators, since each case above
        // returns.
        return fail("未知的维护项");
    });
}

StoreOutcome delete_user_frequency_entry(std::string_view code, std::string_view word) {
    // Capturing the views by reference is fine because run_on_user_store runs the lambda before it
    // returns.
    return run_on_user_store([&](const DictStorage& store) -> Result<std::string> {
        if (auto done = delete_user_frequency(store, code, word); !done) return fail(done.error());
        return "已删除 [" + std::string(code) + " → " + std::string(word) + "]";
    });
}

}  // namespace zelm
