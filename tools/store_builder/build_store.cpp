#include "build_store.h"

#include <zlib.h>

#include <array>
#include <string>

#include "dict/compact_copy.h"
#include "dict/encoding.h"
#include "dict/frequency.h"
#include "dict/jianpin.h"
#include "platform/files.h"

namespace zelm::store_builder {
namespace {

std::filesystem::path sibling(const std::filesystem::path& folder, std::string_view suffix) {
    std::filesystem::path p = folder;
    p += suffix;
    return p;
}

Result<std::uint64_t> write_code_table(const DictStorage& store, const lmdb::Db& db, const CodeTable& table) {
    auto txn = store.env.begin_write();
    if (!txn) return fail(txn.error());
    if (auto ok = txn->clear(db); !ok) return fail(ok.error());
    std::string value;
    for (const auto& [key, words] : table) {
        value = join_word_list(words);
        auto put = txn->put(db, key, value, lmdb::PutMode::Append);
        if (!put) return fail(put.error());
        // The shipped tables are exactly the committed ones: a key the store cannot hold
        // is a fault of the data, not something to leave out quietly.
        if (*put != lmdb::PutOutcome::Stored) return fail("库 " + db.name() + " 存不下键 " + key);
    }
    if (auto ok = txn->commit(); !ok) return fail(ok.error());
    return table.size();
}

Result<std::uint64_t> count_entries(const DictStorage& store, const lmdb::Db& db) {
    auto txn = store.env.begin_read();
    if (!txn) return fail(txn.error());
    auto st = txn->stat(db);
    if (!st) return fail(st.error());
    return st->entries;
}

class Checksum {
public:
    void add(std::string_view bytes) {
        crc_ = crc32_z(crc_, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
    }
    // Each piece is preceded by its length, so ("ab", "c") and ("a", "bc") differ.
    void add_piece(std::string_view bytes) {
        add(encode_u32(static_cast<std::uint32_t>(bytes.size())));
        add(bytes);
    }
    std::uint32_t value() const { return static_cast<std::uint32_t>(crc_); }

private:
    uLong crc_ = crc32_z(0L, Z_NULL, 0);
};

}  // namespace

Result<std::uint32_t> write_table_version(const DictStorage& store) {
    auto txn = store.env.begin_write();
    if (!txn) return fail(txn.error());
    auto version = table_version(*txn, store);
    if (!version) return fail(version.error());
    if (auto ok = txn->put(store.meta, META_PINYIN_TABLE, encode_u32(*version)); !ok) return fail(ok.error());
    if (auto ok = txn->commit(); !ok) return fail(ok.error());
    return *version;
}

Result<std::uint32_t> table_version(const lmdb::Txn& txn, const DictStorage& store) {
    Checksum sum;
    const auto dbs = store.databases();
    for (std::size_t i = 0; i < dbs.size(); ++i) {
        if (dbs[i] == &store.meta) continue;
        sum.add_piece(STORE_DATABASE_NAMES[i]);
        auto ok = txn.for_each(*dbs[i], [&](const lmdb::Entry& e) {
            sum.add_piece(e.key);
            sum.add_piece(e.value);
        });
        if (!ok) return fail(ok.error());
    }
    const std::uint32_t v = sum.value();
    return v == 0 ? 1 : v;
}

Result<BuildReport> build_shipped_store(const BuildInput& input, const std::filesystem::path& out_folder) {
    const std::filesystem::path work = sibling(out_folder, ".build");
    const std::filesystem::path staged = sibling(out_folder, ".new");
    for (const auto& p : {work, staged}) {
        if (auto ok = platform::remove_all(p); !ok) return fail(ok.error());
    }
    std::error_code ec;
    std::filesystem::create_directories(work, ec);
    if (!ec) std::filesystem::create_directories(staged, ec);
    if (!ec) std::filesystem::create_directories(out_folder, ec);
    if (ec) return fail("建不了文件夹: " + ec.message());

    BuildReport report;
    {
        // The ordinary open: the 17 databases with their usual settings, and the name
        // tables seeded exactly as every user's store is.
        auto store = open_storage(work);
        if (!store) return fail(store.error());

        auto n = write_code_table(*store, store->wubi86, input.wubi86);
        if (!n) return fail(n.error());
        report.wubi86_keys = *n;
        n = write_code_table(*store, store->wubi98, input.wubi98);
        if (!n) return fail(n.error());
        report.wubi98_keys = *n;
        n = write_code_table(*store, store->pinyin, input.pinyin);
        if (!n) return fail(n.error());
        report.pinyin_keys = *n;

        // The built-in word-frequency list goes in here, once and for all: with
        // frequency_source set, a new user's first start has nothing left to install.
        auto installed = install_frequency_source(*store);
        if (!installed) return fail(installed.error());
        if (!*installed) return fail("新建的词库里已有词频表");
        auto freq_words = count_entries(*store, store->freq_db);
        if (!freq_words) return fail(freq_words.error());
        report.frequency_words = *freq_words;

        // The abbreviation index, exactly as the server's background job would build it
        // from the same pinyin table and frequencies, so that job finds it present.
        auto jianpin_keys = write_jianpin_index(*store);
        if (!jianpin_keys) return fail(jianpin_keys.error());
        report.jianpin_keys = *jianpin_keys;

        // The version goes in last: it sums up everything written before.
        auto version = write_table_version(*store);
        if (!version) return fail(version.error());
        report.pinyin_table = *version;

        if (!store->env.close()) return fail("词库环境还有别处开着，不能复制");
    }
    // The open took the store's shared lock for the rest of the process; the work folder is
    // removed below, which Windows refuses while its lock file is open.
    release_store_shared_locks_within(work);

    if (auto ok = copy_store_compact(work, staged); !ok) return fail(ok.error());
    const std::filesystem::path target = out_folder / "data.mdb";
    if (auto ok = platform::rename_replace(staged / "data.mdb", target); !ok) return fail(ok.error());
    // A reader table left by an earlier open of the old file means nothing for the new one.
    (void)platform::remove_all(out_folder / "lock.mdb");
    (void)platform::remove_all(staged);
    (void)platform::remove_all(work);

    auto size = platform::file_size(target);
    if (!size) return fail(size.error());
    report.file_bytes = *size;
    return report;
}

}  // namespace zelm::store_builder
