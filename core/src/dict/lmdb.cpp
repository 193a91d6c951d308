#include "dict/lmdb.h"

#include <lmdb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "util/log.h"
#include "util/utf8.h"

namespace zelm::lmdb {
namespace detail {

struct EnvState {
    MDB_env* env = nullptr;
    std::filesystem::path path;
    std::string registry_key;
    EnvOptions options;
    std::uint64_t serial = 0;
    std::size_t max_key = 0;
    // mdb_dbi_open must not run in two transactions of one process at once.
    std::mutex dbi_mutex;
    // The thread that holds this environment's write transaction, if any: a second
    // begin_write on that thread would wait on itself for ever.
    std::atomic<std::thread::id> writer{};

    // The commits made through this environment that surely changed the store, noted in
    // commit order: every commit with an id in (chain_from, last_commit] is one of them.
    // A commit of another process breaks the chain (the next id of ours is not the one
    // after our last), and so does one of ours that is not noted. Per bit of a DbSet, the
    // id of the last of them that wrote there at all, and of the last that wrote there
    // other than key by key; per key hash, the id of the last that wrote the key, for the
    // commits after keys_floor (the keys of older ones are let go of in bulk).
    std::mutex commits_mutex;
    std::uint64_t chain_from = 0;
    std::uint64_t last_commit = 0;  // 0: none known
    std::array<std::uint64_t, 64> written_at{};
    std::array<std::uint64_t, 64> whole_written_at{};
    std::unordered_map<std::uint64_t, std::uint64_t> key_written_at;
    std::uint64_t keys_floor = 0;

    void note_commit(std::uint64_t id, const TxnLife& txn);
    // After a noted commit failed: nothing is known about the commits up to now.
    void forget_commits();
    bool unchanged_since(std::uint64_t since, std::uint64_t now, const ReadSet& reads);

    ~EnvState();
};

struct TxnLife {
    bool ended = false;
    bool read_only = true;
    // A child write transaction is open: LMDB forbids any other use of this one (and of
    // its cursors) until the child ends.
    bool child_open = false;
    // For a child: its parent, which it unblocks when it ends.
    std::shared_ptr<TxnLife> parent;
    // For a parent: its open child, which ends with it when the parent ends first.
    std::weak_ptr<TxnLife> child;
    // For a top-level write transaction: the thread whose mark it set in EnvState::writer.
    std::thread::id writer{};
    // The environment's serial, for the read notes.
    std::uint64_t env = 0;
    // For a write transaction: the databases it (or a child of it) tried to change, those
    // it changed other than key by key, the hashes of the keys it put or deleted (till
    // there are too many: their databases then count as changed as a whole), and whether
    // LMDB surely changed something for it (a put stored, a del found its entry, a
    // database cleared or dropped). Only such a commit makes a new store state: one that
    // changed nothing leaves the last transaction id as it was.
    DbSet wrote = 0;
    DbSet wrote_whole = 0;
    std::vector<std::uint64_t> wrote_keys;
    bool changed = false;

    void note_key_write(unsigned dbi, std::string_view key);
    void note_whole_write(DbSet dbs) {
        wrote |= dbs;
        wrote_whole |= dbs;
    }
    // A child's attempts join its parent's, whether it committed or not (more is never
    // wrong there).
    void take_writes_of(const TxnLife& child);
};

}  // namespace detail

namespace {

using detail::EnvState;

// Keys one write transaction notes one by one before it notes its databases as a whole,
// and key hashes the environment keeps before it lets go of them all.
constexpr std::size_t MAX_KEYS_PER_TXN = 1 << 14;
constexpr std::size_t MAX_KEYS_PER_ENV = 1 << 16;

DbSet set_of(unsigned dbi) { return DbSet{1} << std::min<unsigned>(dbi, 63); }

std::uint64_t key_hash(unsigned dbi, std::string_view key) {
    // Two keys with one hash only make an answer look stale that is not.
    return std::hash<std::string_view>{}(key) ^ ((static_cast<std::uint64_t>(dbi) + 1) * 0x9E3779B97F4A7C15ULL);
}

thread_local ReadNotes* current_notes = nullptr;

void note_env(ReadSet& set, std::uint64_t env) {
    if (set.env == 0) {
        set.env = env;
    } else if (set.env != env) {
        set.several_envs = true;
    }
}

}  // namespace

// The reads of this thread, into its current notes.
struct detail::ReadNoting {
    static void scan(std::uint64_t env, DbSet dbs) {
        if (current_notes == nullptr) return;
        ReadSet& set = current_notes->set_;
        note_env(set, env);
        set.scanned |= dbs;
    }
    static void key(std::uint64_t env, unsigned dbi, std::string_view key) {
        if (current_notes == nullptr) return;
        ReadSet& set = current_notes->set_;
        note_env(set, env);
        set.keyed |= set_of(dbi);
        set.keys.push_back(key_hash(dbi, key));
    }
};

namespace {

// Process-wide list of open environments by canonical folder. An entry whose
// environment is being closed stays until mdb_env_close has returned, so a new open of
// the same folder waits for it instead of opening the files a second time.
struct Registry {
    std::mutex mutex;
    std::condition_variable closed;
    std::map<std::string, std::weak_ptr<EnvState>> envs;
};

Registry& registry() {
    // Never destroyed: environments may still close during static destruction.
    static Registry* r = new Registry;
    return *r;
}

std::atomic<std::uint64_t> next_serial{1};

// LMDB's own codes have fixed texts. A system error's text comes from the standard library:
// LMDB's Windows build formats it into a buffer on its own stack and hands back a pointer
// into that frame, which is gone by the time the caller reads it.
std::string mdb_error_text(int rc) {
    if (rc >= MDB_KEYEXIST && rc <= MDB_LAST_ERRCODE) return mdb_strerror(rc);
    return std::system_category().message(rc);
}

std::unexpected<std::string> mdb_fail(std::string_view what, int rc) {
    std::string text(what);
    text += ": ";
    text += mdb_error_text(rc);
    return fail(std::move(text));
}

MDB_val to_val(std::string_view s) {
    MDB_val v;
    v.mv_size = s.size();
    v.mv_data = const_cast<char*>(s.data());
    return v;
}

std::string_view to_view(const MDB_val& v) { return {static_cast<const char*>(v.mv_data), v.mv_size}; }

bool key_fits(std::string_view key, std::size_t max_key) { return !key.empty() && key.size() <= max_key; }

void log_skipped_key(const Db& db, std::string_view key, std::size_t max_key) {
    std::string text = "跳过存不下的键（空键或长于 " + std::to_string(max_key) + " 字节）: 库 " + db.name() + "，键长 " +
                       std::to_string(key.size()) + " 字节";
    if (!key.empty()) {
        text += "，开头 ";
        text += utf8::cut_to_bytes(key, 48);
    }
    log_line("[dict] ", text);
}

}  // namespace

void detail::EnvState::note_commit(std::uint64_t id, const TxnLife& txn) {
    std::lock_guard lock(commits_mutex);
    if (last_commit == 0 || id != last_commit + 1) chain_from = id - 1;
    last_commit = id;
    for (DbSet left = txn.wrote; left != 0; left &= left - 1) written_at[std::countr_zero(left)] = id;
    for (DbSet left = txn.wrote_whole; left != 0; left &= left - 1) whole_written_at[std::countr_zero(left)] = id;
    if (key_written_at.size() + txn.wrote_keys.size() > MAX_KEYS_PER_ENV) {
        // Reads older than this commit are then checked by whole databases.
        key_written_at.clear();
        keys_floor = id;
        return;
    }
    for (std::uint64_t key : txn.wrote_keys) key_written_at[key] = id;
}

void detail::EnvState::forget_commits() {
    std::lock_guard lock(commits_mutex);
    last_commit = 0;
}

bool detail::EnvState::unchanged_since(std::uint64_t since, std::uint64_t now, const ReadSet& reads) {
    if (reads.several_envs || (reads.env != 0 && reads.env != serial)) return false;
    if (since == now) return true;
    if (since > now) return false;
    std::lock_guard lock(commits_mutex);
    // Every commit from `since` to `now` must have been noted here. Commits noted after
    // `now` (the learn writer's, landing while a key press works) only make the check
    // stricter: a write they made counts as one made before `now`.
    if (last_commit < now || since < chain_from) return false;
    auto written_since = [&](const std::array<std::uint64_t, 64>& at, DbSet dbs) {
        for (DbSet left = dbs; left != 0; left &= left - 1) {
            if (at[std::countr_zero(left)] > since) return true;
        }
        return false;
    };
    if (written_since(written_at, reads.scanned) || written_since(whole_written_at, reads.keyed)) return false;
    // The keys written before keys_floor are gone: an older answer goes by whole databases.
    if (since < keys_floor) return !written_since(written_at, reads.keyed);
    for (std::uint64_t key : reads.keys) {
        auto it = key_written_at.find(key);
        if (it != key_written_at.end() && it->second > since) return false;
    }
    return true;
}

void detail::TxnLife::note_key_write(unsigned dbi, std::string_view key) {
    wrote |= set_of(dbi);
    if (wrote_keys.size() >= MAX_KEYS_PER_TXN) {
        wrote_whole |= set_of(dbi);
        return;
    }
    wrote_keys.push_back(key_hash(dbi, key));
}

void detail::TxnLife::take_writes_of(const TxnLife& child) {
    wrote |= child.wrote;
    wrote_whole |= child.wrote_whole;
    if (wrote_keys.size() + child.wrote_keys.size() > MAX_KEYS_PER_TXN) {
        wrote_whole |= child.wrote;
    } else {
        wrote_keys.insert(wrote_keys.end(), child.wrote_keys.begin(), child.wrote_keys.end());
    }
}

detail::EnvState::~EnvState() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (env != nullptr) mdb_env_close(env);
    auto it = r.envs.find(registry_key);
    if (it != r.envs.end() && it->second.expired()) r.envs.erase(it);
    r.closed.notify_all();
}

// ---------------------------------------------------------------- Env

Result<Env> Env::open(const std::filesystem::path& folder, const EnvOptions& options) {
    return open_impl(folder, options, false);
}

Result<Env> Env::open_or_share(const std::filesystem::path& folder, const EnvOptions& options) {
    return open_impl(folder, options, true);
}

Result<Env> Env::open_impl(const std::filesystem::path& folder, const EnvOptions& options, bool share_any) {
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::canonical(folder, ec);
    if (ec) return fail("打不开词库文件夹 " + folder.string() + ": " + ec.message());
    const std::string key = canonical.string();

    Registry& r = registry();
    std::shared_ptr<EnvState> existing;  // released after the registry lock below
    std::unique_lock lock(r.mutex);
    while (true) {
        auto it = r.envs.find(key);
        if (it == r.envs.end()) break;
        existing = it->second.lock();
        if (existing) break;
        r.closed.wait(lock);  // the last handle is being closed right now
    }
    if (existing) {
        if (!share_any && existing->options != options) {
            lock.unlock();
            return fail("这个进程已用别的设置打开了词库 " + key);
        }
        return Env(std::move(existing));
    }

    auto state = std::make_shared<EnvState>();
    state->path = canonical;
    state->registry_key = key;
    state->options = options;
    state->serial = next_serial.fetch_add(1);
    int rc = mdb_env_create(&state->env);
    if (rc != 0) {
        state->env = nullptr;
        lock.unlock();
        return mdb_fail("建不了词库环境", rc);
    }
    if (options.map_size != 0) {
        rc = mdb_env_set_mapsize(state->env, static_cast<std::size_t>(options.map_size));
    }
    if (rc == 0 && options.max_dbs != 0) rc = mdb_env_set_maxdbs(state->env, options.max_dbs);
    // MDB_NOTLS: read transactions are not tied to the thread, so a lookup may open a
    // second snapshot while the caller still holds one. It changes nothing on disk.
    unsigned flags = MDB_NOTLS;
    if (options.read_only) flags |= MDB_RDONLY;
    if (options.no_lock) flags |= MDB_NOLOCK;
    if (options.no_sync) flags |= MDB_NOSYNC;
    // LMDB takes file names as UTF-8 on every system (it widens them itself on Windows).
    const std::u8string canonical_utf8 = canonical.u8string();
    if (rc == 0) rc = mdb_env_open(state->env, reinterpret_cast<const char*>(canonical_utf8.c_str()), flags, 0644);
    if (rc != 0) {
        mdb_env_close(state->env);
        state->env = nullptr;
        lock.unlock();
        return mdb_fail("打不开词库 " + key, rc);
    }
    state->max_key = static_cast<std::size_t>(mdb_env_get_maxkeysize(state->env));
    r.envs[key] = state;
    return Env(std::move(state));
}

const std::filesystem::path& Env::path() const { return state_->path; }
const EnvOptions& Env::options() const { return state_->options; }

Result<ReadTxn> Env::begin_read() const {
    if (!state_) return fail("词库环境没有打开");
    ReadTxn t;
    if (auto begun = t.begin(*this, true); !begun) return fail(begun.error());
    return t;
}

Result<WriteTxn> Env::begin_write() const {
    if (!state_) return fail("词库环境没有打开");
    if (state_->writer.load() == std::this_thread::get_id()) {
        return fail("这个线程已开着词库的写事务，不能再开一个");
    }
    WriteTxn t;
    if (auto begun = t.begin(*this, false); !begun) return fail(begun.error());
    t.life_->writer = std::this_thread::get_id();
    state_->writer.store(t.life_->writer);
    return t;
}

Result<int> Env::reader_check() const {
    if (!state_) return fail("词库环境没有打开");
    int dead = 0;
    int rc = mdb_reader_check(state_->env, &dead);
    if (rc != 0) return mdb_fail("清理读槽失败", rc);
    return dead;
}

Result<void> Env::sync(bool force) const {
    if (!state_) return fail("词库环境没有打开");
    int rc = mdb_env_sync(state_->env, force ? 1 : 0);
    if (rc != 0) return mdb_fail("词库写盘失败", rc);
    return {};
}

Result<std::uint64_t> Env::last_txn_id() const {
    if (!state_) return fail("词库环境没有打开");
    MDB_envinfo info;
    int rc = mdb_env_info(state_->env, &info);
    if (rc != 0) return mdb_fail("读词库环境信息失败", rc);
    return static_cast<std::uint64_t>(info.me_last_txnid);
}

bool Env::unchanged_since(std::uint64_t since, std::uint64_t now, DbSet dbs) const {
    ReadSet reads;
    reads.scanned = dbs;
    return unchanged_since(since, now, reads);
}

bool Env::unchanged_since(std::uint64_t since, std::uint64_t now, const ReadSet& reads) const {
    return state_ && state_->unchanged_since(since, now, reads);
}

bool Env::can_vouch_for(const ReadSet& reads) const {
    return !reads.several_envs && (reads.env == 0 || (state_ && reads.env == state_->serial));
}

// ---------------------------------------------------------------- ReadNotes

ReadNotes::ReadNotes() : outer_(current_notes) { current_notes = this; }

ReadNotes::~ReadNotes() {
    current_notes = outer_;
    if (outer_ != nullptr) add_to_current(set_);
}

ReadSet ReadNotes::take() {
    std::sort(set_.keys.begin(), set_.keys.end());
    set_.keys.erase(std::unique(set_.keys.begin(), set_.keys.end()), set_.keys.end());
    return set_;
}

void ReadNotes::add_to_current(const ReadSet& reads) {
    ReadNotes* notes = current_notes;
    if (notes == nullptr || reads.env == 0) return;
    ReadSet& set = notes->set_;
    note_env(set, reads.env);
    set.several_envs = set.several_envs || reads.several_envs;
    set.scanned |= reads.scanned;
    set.keyed |= reads.keyed;
    set.keys.insert(set.keys.end(), reads.keys.begin(), reads.keys.end());
}


Result<std::uint64_t> Env::used_bytes() const {
    if (!state_) return fail("词库环境没有打开");
    MDB_envinfo info;
    int rc = mdb_env_info(state_->env, &info);
    if (rc != 0) return mdb_fail("读词库环境信息失败", rc);
    MDB_stat stat;
    rc = mdb_env_stat(state_->env, &stat);
    if (rc != 0) return mdb_fail("读词库环境信息失败", rc);
    return (static_cast<std::uint64_t>(info.me_last_pgno) + 1) * stat.ms_psize;
}

Result<void> Env::copy_to(const std::filesystem::path& to, bool compact) const {
    if (!state_) return fail("词库环境没有打开");
    const std::u8string to_utf8 = to.u8string();
    int rc = mdb_env_copy2(state_->env, reinterpret_cast<const char*>(to_utf8.c_str()), compact ? MDB_CP_COMPACT : 0);
    if (rc != 0) return mdb_fail("复制词库到 " + to.string() + " 失败", rc);
    return {};
}

std::size_t Env::max_key_size() const { return state_ ? state_->max_key : 0; }

bool Env::can_store_key(std::string_view key) const { return state_ && key_fits(key, state_->max_key); }

bool Env::close() {
    if (!state_) return false;
    std::weak_ptr<EnvState> watch = state_;
    state_.reset();
    return watch.expired();
}

// ---------------------------------------------------------------- Txn

Result<void> Txn::begin(const Env& env, bool read_only) {
    MDB_txn* txn = nullptr;
    int rc = mdb_txn_begin(env.state_->env, nullptr, read_only ? MDB_RDONLY : 0, &txn);
    if (rc != 0) return mdb_fail(read_only ? "开不了读事务" : "开不了写事务", rc);
    txn_ = txn;
    env_ = env;
    life_ = std::make_shared<detail::TxnLife>();
    life_->read_only = read_only;
    life_->env = env.state_->serial;
    return {};
}

Txn::Txn(Txn&& other) noexcept
    : txn_(std::exchange(other.txn_, nullptr)), env_(std::move(other.env_)), life_(std::move(other.life_)) {}

Txn& Txn::operator=(Txn&& other) noexcept {
    if (this != &other) {
        finish(life_ && life_->read_only, nullptr);
        txn_ = std::exchange(other.txn_, nullptr);
        env_ = std::move(other.env_);
        life_ = std::move(other.life_);
    }
    return *this;
}

Txn::~Txn() { finish(life_ && life_->read_only, nullptr); }

void Txn::finish(bool commit_it, int* rc_out) {
    if (txn_ == nullptr) return;
    if (life_->ended) {
        // A child whose parent ended first: LMDB ended it with the parent.
        txn_ = nullptr;
        return;
    }
    const bool read_only = life_->read_only;
    const bool top_write = !read_only && !life_->parent;
    if (top_write) {
        // The mark goes while this transaction still holds the writer lock: once LMDB has
        // handed the lock on, the next writer's mark is already there and must stay. Only a
        // mark that still names the thread that set it is ours to clear.
        std::thread::id mine = life_->writer;
        env_.state_->writer.compare_exchange_strong(mine, std::thread::id{});
    }
    // A commit that makes a new store state is noted while it still holds the writer lock,
    // so that the notes of this process's commits come in commit order; a commit that
    // then fails takes every note back.
    const bool noted = commit_it && top_write && life_->changed;
    if (noted) env_.state_->note_commit(static_cast<std::uint64_t>(mdb_txn_id(txn_)), *life_);
    int rc = 0;
    // A read transaction is committed rather than aborted so that databases it found
    // stay open for later transactions; for a snapshot the two are otherwise the same.
    if (commit_it) {
        rc = mdb_txn_commit(txn_);
    } else {
        mdb_txn_abort(txn_);
    }
    if (noted && rc != 0) env_.state_->forget_commits();
    txn_ = nullptr;
    life_->ended = true;
    if (auto child = life_->child.lock()) child->ended = true;
    if (life_->parent) {
        life_->parent->child_open = false;
        // What a child tried to change counts for its parent even when it is taken back
        // (more is never wrong there); what it surely changed only when it committed.
        life_->parent->take_writes_of(*life_);
        if (commit_it && rc == 0) life_->parent->changed = life_->parent->changed || life_->changed;
    }
    if (rc_out != nullptr) *rc_out = rc;
}

bool Txn::active() const { return txn_ != nullptr && !life_->ended; }
bool Txn::read_only() const { return !life_ || life_->read_only; }

DbSet Db::as_set() const { return set_of(dbi_); }

std::uint64_t Txn::id() const { return active() ? static_cast<std::uint64_t>(mdb_txn_id(txn_)) : 0; }

Result<void> Txn::check_active() const {
    if (txn_ == nullptr || life_->ended) return fail("词库事务已结束");
    if (life_->child_open) return fail("词库事务的子事务还开着");
    return {};
}

Result<void> Txn::check(const Db& db) const {
    if (auto ok = check_active(); !ok) return ok;
    if (!db.valid()) return fail("词库的库句柄无效");
    if (db.env_serial_ != env_.state_->serial) return fail("库 " + db.name() + " 不属于这个词库环境");
    return {};
}

Result<std::optional<std::string_view>> Txn::get(const Db& db, std::string_view key) const {
    if (auto ok = check(db); !ok) return fail(ok.error());
    if (!key_fits(key, env_.state_->max_key)) return std::optional<std::string_view>();
    detail::ReadNoting::key(env_.state_->serial, db.dbi_, key);
    MDB_val k = to_val(key);
    MDB_val v;
    int rc = mdb_get(txn_, db.dbi_, &k, &v);
    if (rc == MDB_NOTFOUND) return std::optional<std::string_view>();
    if (rc != 0) return mdb_fail("读库 " + db.name() + " 失败", rc);
    return std::optional<std::string_view>(to_view(v));
}

Result<bool> Txn::contains(const Db& db, std::string_view key) const {
    auto v = get(db, key);
    if (!v) return fail(v.error());
    return v->has_value();
}

Result<Cursor> Txn::cursor(const Db& db) const {
    if (auto ok = check(db); !ok) return fail(ok.error());
    MDB_cursor* c = nullptr;
    int rc = mdb_cursor_open(txn_, db.dbi_, &c);
    if (rc != 0) return mdb_fail("开不了库 " + db.name() + " 的游标", rc);
    return Cursor(c, life_, env_.state_->max_key);
}

Result<DbStat> Txn::stat(const Db& db) const {
    if (auto ok = check(db); !ok) return fail(ok.error());
    detail::ReadNoting::scan(env_.state_->serial, db.as_set());
    MDB_stat st;
    int rc = mdb_stat(txn_, db.dbi_, &st);
    if (rc != 0) return mdb_fail("读库 " + db.name() + " 的统计失败", rc);
    DbStat out;
    out.entries = st.ms_entries;
    out.depth = st.ms_depth;
    out.branch_pages = st.ms_branch_pages;
    out.leaf_pages = st.ms_leaf_pages;
    out.overflow_pages = st.ms_overflow_pages;
    out.page_size = st.ms_psize;
    return out;
}

Result<std::optional<Db>> Txn::find_db(std::string_view name) const {
    if (auto ok = check_active(); !ok) return fail(ok.error());
    if (name.empty()) return fail("库名不能为空");
    std::string n(name);
    MDB_dbi dbi = 0;
    int rc;
    // Whether a database is there changes only when one is created or dropped, which
    // counts as a write of every database.
    detail::ReadNoting::scan(env_.state_->serial, ALL_DBS);
    {
        std::lock_guard lock(env_.state_->dbi_mutex);
        rc = mdb_dbi_open(txn_, n.c_str(), 0, &dbi);
    }
    if (rc == MDB_NOTFOUND) return std::optional<Db>();
    if (rc != 0) return mdb_fail("打不开库 " + n, rc);
    return std::optional<Db>(Db(dbi, env_.state_->serial, n));
}

Result<std::vector<std::string>> Txn::database_names() const {
    if (auto ok = check_active(); !ok) return fail(ok.error());
    MDB_dbi main = 0;
    int rc;
    {
        std::lock_guard lock(env_.state_->dbi_mutex);
        rc = mdb_dbi_open(txn_, nullptr, 0, &main);
    }
    if (rc != 0) return mdb_fail("打不开主库", rc);
    std::vector<std::string> names;
    auto r = for_each(Db(main, env_.state_->serial, "(main)"),
                      [&](const Entry& e) { names.emplace_back(e.key); });
    if (!r) return fail(r.error());
    return names;
}

// ---------------------------------------------------------------- ReadTxn

void ReadTxn::end() { finish(true, nullptr); }

// ---------------------------------------------------------------- WriteTxn

Result<PutOutcome> WriteTxn::put(const Db& db, std::string_view key, std::string_view value, PutMode mode) {
    if (auto ok = check(db); !ok) return fail(ok.error());
    const std::size_t max_key = env_.state_->max_key;
    if (!key_fits(key, max_key)) {
        log_skipped_key(db, key, max_key);
        return PutOutcome::Skipped;
    }
    MDB_val k = to_val(key);
    MDB_val v = to_val(value);
    unsigned flags = 0;
    if (mode == PutMode::NoOverwrite) flags = MDB_NOOVERWRITE;
    if (mode == PutMode::Append) flags = MDB_APPEND;
    life_->note_key_write(db.dbi_, key);
    int rc = mdb_put(txn_, db.dbi_, &k, &v, flags);
    if (rc == MDB_KEYEXIST && mode == PutMode::NoOverwrite) return PutOutcome::Exists;
    if (rc == MDB_KEYEXIST && mode == PutMode::Append) {
        // Out of order for an append: LMDB refused it before touching anything.
        k = to_val(key);
        v = to_val(value);
        rc = mdb_put(txn_, db.dbi_, &k, &v, 0);
    }
    if (rc != 0) return mdb_fail("写库 " + db.name() + " 失败", rc);
    life_->changed = true;
    return PutOutcome::Stored;
}

Result<bool> WriteTxn::del(const Db& db, std::string_view key) {
    if (auto ok = check(db); !ok) return fail(ok.error());
    if (!key_fits(key, env_.state_->max_key)) return false;
    MDB_val k = to_val(key);
    life_->note_key_write(db.dbi_, key);
    int rc = mdb_del(txn_, db.dbi_, &k, nullptr);
    if (rc == MDB_NOTFOUND) return false;
    if (rc != 0) return mdb_fail("删库 " + db.name() + " 的条目失败", rc);
    life_->changed = true;
    return true;
}

Result<Db> WriteTxn::create_db(std::string_view name) {
    if (auto ok = check_active(); !ok) return fail(ok.error());
    if (name.empty()) return fail("库名不能为空");
    std::string n(name);
    MDB_dbi dbi = 0;
    int rc;
    // A new database may take a number that an earlier one had.
    life_->note_whole_write(ALL_DBS);
    {
        std::lock_guard lock(env_.state_->dbi_mutex);
        rc = mdb_dbi_open(txn_, n.c_str(), MDB_CREATE, &dbi);
    }
    if (rc != 0) return mdb_fail("建不了库 " + n, rc);
    return Db(dbi, env_.state_->serial, n);
}

Result<void> WriteTxn::clear(const Db& db) {
    if (auto ok = check(db); !ok) return ok;
    life_->note_whole_write(db.as_set());
    int rc = mdb_drop(txn_, db.dbi_, 0);
    if (rc != 0) return mdb_fail("清空库 " + db.name() + " 失败", rc);
    life_->changed = true;
    return {};
}

Result<void> WriteTxn::drop(const Db& db) {
    if (auto ok = check(db); !ok) return ok;
    life_->note_whole_write(ALL_DBS);
    int rc = mdb_drop(txn_, db.dbi_, 1);
    if (rc != 0) return mdb_fail("删除库 " + db.name() + " 失败", rc);
    life_->changed = true;
    return {};
}

Result<void> WriteTxn::commit() {
    if (auto ok = check_active(); !ok) return ok;
    int rc = 0;
    finish(true, &rc);
    if (rc != 0) return mdb_fail("提交词库写事务失败", rc);
    return {};
}

void WriteTxn::abort() { finish(false, nullptr); }

Result<WriteTxn> WriteTxn::begin_child() {
    if (auto ok = check_active(); !ok) return fail(ok.error());
    MDB_txn* txn = nullptr;
    int rc = mdb_txn_begin(env_.state_->env, txn_, 0, &txn);
    if (rc != 0) return mdb_fail("开不了子写事务", rc);
    WriteTxn child;
    child.txn_ = txn;
    child.env_ = env_;
    child.life_ = std::make_shared<detail::TxnLife>();
    child.life_->read_only = false;
    child.life_->env = env_.state_->serial;
    child.life_->parent = life_;
    life_->child = child.life_;
    life_->child_open = true;
    return child;
}

// ---------------------------------------------------------------- Cursor

Cursor::Cursor(Cursor&& other) noexcept
    : cursor_(std::exchange(other.cursor_, nullptr)), life_(std::move(other.life_)), max_key_(other.max_key_) {}

Cursor& Cursor::operator=(Cursor&& other) noexcept {
    if (this != &other) {
        close();
        cursor_ = std::exchange(other.cursor_, nullptr);
        life_ = std::move(other.life_);
        max_key_ = other.max_key_;
    }
    return *this;
}

Cursor::~Cursor() { close(); }

void Cursor::close() {
    if (cursor_ == nullptr) return;
    // LMDB frees the cursors of a write transaction when it ends; those of a read
    // transaction must be closed by hand, before or after.
    if (life_->read_only || !life_->ended) mdb_cursor_close(cursor_);
    cursor_ = nullptr;
}

Result<std::optional<Entry>> Cursor::move(int op, std::string_view key) {
    if (cursor_ == nullptr || life_->ended) return fail("词库游标的事务已结束");
    if (life_->child_open) return fail("词库事务的子事务还开着");
    // An entry found by its exact key depends on that key alone; any other move on what
    // lies around it.
    if (op == MDB_SET_KEY) {
        detail::ReadNoting::key(life_->env, mdb_cursor_dbi(cursor_), key);
    } else {
        detail::ReadNoting::scan(life_->env, set_of(mdb_cursor_dbi(cursor_)));
    }
    MDB_val k = to_val(key);
    MDB_val v{0, nullptr};
    int rc = mdb_cursor_get(cursor_, &k, &v, static_cast<MDB_cursor_op>(op));
    if (rc == MDB_NOTFOUND) return std::optional<Entry>();
    if (rc != 0) return mdb_fail("词库游标出错", rc);
    return std::optional<Entry>(Entry{to_view(k), to_view(v)});
}

Result<std::optional<Entry>> Cursor::first() { return move(MDB_FIRST, {}); }
Result<std::optional<Entry>> Cursor::last() { return move(MDB_LAST, {}); }
Result<std::optional<Entry>> Cursor::next() { return move(MDB_NEXT, {}); }
Result<std::optional<Entry>> Cursor::prev() { return move(MDB_PREV, {}); }
Result<std::optional<Entry>> Cursor::current() { return move(MDB_GET_CURRENT, {}); }

Result<std::optional<Entry>> Cursor::seek(std::string_view key) {
    if (key.empty()) return first();
    if (key.size() <= max_key_) return move(MDB_SET_RANGE, key);
    // No stored key is that long: seek its longest storable prefix and step over the
    // one key that may equal that prefix (it sorts before `key`).
    auto e = move(MDB_SET_RANGE, key.substr(0, max_key_));
    if (e && e->has_value() && (*e)->key < key) return next();
    return e;
}

Result<std::optional<Entry>> Cursor::find(std::string_view key) {
    if (!key_fits(key, max_key_)) {
        if (cursor_ == nullptr || life_->ended) return fail("词库游标的事务已结束");
        return std::optional<Entry>();
    }
    return move(MDB_SET_KEY, key);
}

Result<void> Cursor::del() {
    if (cursor_ == nullptr || life_->ended) return fail("词库游标的事务已结束");
    if (life_->child_open) return fail("词库事务的子事务还开着");
    if (life_->read_only) return fail("读事务里不能删条目");
    life_->note_whole_write(set_of(mdb_cursor_dbi(cursor_)));
    int rc = mdb_cursor_del(cursor_, 0);
    if (rc != 0) return mdb_fail("删条目失败", rc);
    life_->changed = true;
    return {};
}

}  // namespace zelm::lmdb
