#include "dict/storage.h"

#include <iterator>
#include <map>
#include <system_error>

#include "dict/lookup_memo.h"
#include "dict/name_seeds.h"
#include "platform/file_lock.h"
#include "util/log.h"

namespace zelm {

std::atomic<bool> STORE_LOCK_FAILED{false};

namespace {

struct HeldStoreLock {
    std::filesystem::path folder;
    platform::FileLock lock;
};

struct HeldStoreLocks {
    std::mutex mutex;
    std::vector<HeldStoreLock> entries;
};

HeldStoreLocks& held_store_locks() {
    // Never destroyed: the locks are meant to last until the process ends.
    static HeldStoreLocks* h = new HeldStoreLocks;
    return *h;
}

// The same folder spelled two ways must find the same entry.
std::filesystem::path comparable_path(const std::filesystem::path& p) {
    std::error_code ec;
    auto c = std::filesystem::weakly_canonical(p, ec);
    return ec ? p.lexically_normal() : c;
}

}  // namespace

lmdb::EnvOptions store_env_options() {
    lmdb::EnvOptions o;
    o.map_size = STORE_MAP_SIZE;
    o.max_dbs = STORE_MAX_DBS;
    return o;
}

std::array<const lmdb::Db*, 17> DictStorage::databases() const {
    return {&wubi86,       &wubi98,   &pinyin,         &freq_db,      &user,       &sentence,
            &context,      &context2, &surname,        &surname_index, &name_char, &user_frequency,
            &cloud_pinyin, &cloud_meta, &jianpin,      &meta,         &usage_deleted};
}

std::filesystem::path store_folder_path(const std::filesystem::path& path) {
    std::filesystem::path p = path;
    // "x/store.db/" names the folder store.db just as "x/store.db" does.
    while (!p.empty() && !p.has_filename() && p.has_relative_path()) p = p.parent_path();
    if (p.has_filename() && p.filename().extension() == ".db") {
        p.replace_extension(".lmdb");
        return p;
    }
    return path;
}

void acquire_store_shared_lock(const std::filesystem::path& folder) {
    HeldStoreLocks& held = held_store_locks();
    std::lock_guard guard(held.mutex);
    const std::filesystem::path key = comparable_path(folder);
    for (const auto& e : held.entries) {
        if (e.folder == key) return;
    }
    auto lock = platform::FileLock::shared_wait(folder / "zelm.lock");
    if (!lock) {
        STORE_LOCK_FAILED.store(true);
        log_line("[dict] ", "拿不到词库的共享锁: " + lock.error());
        return;
    }
    held.entries.push_back(HeldStoreLock{key, std::move(*lock)});
}

std::vector<std::filesystem::path> held_store_lock_folders() {
    HeldStoreLocks& held = held_store_locks();
    std::lock_guard guard(held.mutex);
    std::vector<std::filesystem::path> out;
    for (const auto& e : held.entries) out.push_back(e.folder);
    return out;
}

void release_store_shared_locks_within(const std::filesystem::path& folder) {
    const std::filesystem::path outer = comparable_path(folder);
    const auto inside = [&](const std::filesystem::path& p) {
        auto o = outer.begin();
        auto i = p.begin();
        for (; o != outer.end(); ++o, ++i) {
            if (o->empty() && std::next(o) == outer.end()) break;  // a trailing separator
            if (i == p.end() || *i != *o) return false;
        }
        return true;
    };
    HeldStoreLocks& held = held_store_locks();
    std::lock_guard guard(held.mutex);
    std::erase_if(held.entries, [&](const HeldStoreLock& e) { return inside(e.folder); });
}

namespace {

std::array<lmdb::Db*, 17> database_slots(DictStorage& store) {
    return {&store.wubi86,       &store.wubi98,     &store.pinyin,        &store.freq_db,
            &store.user,         &store.sentence,   &store.context,       &store.context2,
            &store.surname,      &store.surname_index, &store.name_char,  &store.user_frequency,
            &store.cloud_pinyin, &store.cloud_meta, &store.jianpin,       &store.meta,
            &store.usage_deleted};
}

// The databases found in a snapshot, when every one of them is there. A store opened
// before has them all, and finding them needs no writer: a write transaction would wait
// for the store's writer lock (held by another process's commit, maybe for long) and
// touch the pages a writer keeps, for nothing when there is nothing to create.
bool find_all_databases(const lmdb::Env& env, DictStorage& store) {
    auto txn = env.begin_read();
    if (!txn) return false;
    const auto slots = database_slots(store);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        auto db = txn->find_db(STORE_DATABASE_NAMES[i]);
        if (!db || !db->has_value()) return false;
        *slots[i] = **db;
    }
    // Ending the snapshot keeps the databases it found open for every later transaction.
    txn->end();
    return true;
}

}  // namespace

Result<DictStorage> attach_store_databases(const lmdb::Env& env) {
    DictStorage store;
    store.env = env;
    if (!find_all_databases(env, store)) {
        // One missing (a new store, or one an older release made): the writer creates
        // what is missing and opens the rest.
        auto txn = env.begin_write();
        if (!txn) return fail(txn.error());
        const auto slots = database_slots(store);
        for (std::size_t i = 0; i < slots.size(); ++i) {
            auto db = txn->create_db(STORE_DATABASE_NAMES[i]);
            if (!db) return fail(db.error());  // the transaction aborts on the way out
            *slots[i] = *db;
        }
        if (auto ok = txn->commit(); !ok) return fail(ok.error());
    }
    store.cloud_dict_cache = std::make_shared<CloudDictCache>();
    store.lookup_memo = std::make_shared<LookupMemo>();
    return store;
}

Result<DictStorage> open_storage(const std::filesystem::path& path) {
    const std::filesystem::path folder = store_folder_path(path);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail("建不了词库文件夹 " + folder.string() + ": " + ec.message());

    acquire_store_shared_lock(folder);

    auto env = lmdb::Env::open(folder, store_env_options());
    if (!env) return fail(env.error());
    // Reader slots of processes that died would pin old pages for ever.
    (void)env->reader_check();

    auto attached = attach_store_databases(*env);
    if (!attached) return fail(attached.error());
    DictStorage store = std::move(*attached);

    if (auto ok = seed_surnames(store); !ok) return fail(ok.error());
    if (auto ok = seed_given_name_chars(store); !ok) return fail(ok.error());
    return store;
}

namespace {

// A store seeded before carries the marker key; a failed read counts as not seeded
// (seeding again writes the same rows).
bool has_marker(const DictStorage& store, const lmdb::Db& db, std::string_view key) {
    auto txn = store.env.begin_read();
    if (!txn) return false;
    auto v = txn->get(db, key);
    return v && v->has_value();
}

}  // namespace

Result<void> seed_surnames(const DictStorage& store) {
    if (has_marker(store, store.surname_index, "王")) return {};
    auto txn = store.env.begin_write();
    if (!txn) return fail(txn.error());
    for (const NameSeedRow& row : surname_seed()) {
        if (auto ok = txn->put(store.surname, row.code, row.character); !ok) return fail(ok.error());
        if (auto ok = txn->put(store.surname_index, row.character, row.code); !ok) return fail(ok.error());
    }
    return txn->commit();
}

Result<void> seed_given_name_chars(const DictStorage& store) {
    if (has_marker(store, store.name_char, "wf")) return {};
    std::map<std::string_view, std::string> by_code;
    for (const NameSeedRow& row : given_name_seed()) {
        std::string& chars = by_code[row.code];
        if (!chars.empty()) chars.push_back('\t');
        chars += row.character;
    }
    auto txn = store.env.begin_write();
    if (!txn) return fail(txn.error());
    for (const auto& [code, chars] : by_code) {
        if (auto ok = txn->put(store.name_char, code, chars); !ok) return fail(ok.error());
    }
    return txn->commit();
}

}  // namespace zelm
