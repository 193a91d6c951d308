#pragma once
// The one door to LMDB. Everything in the system that reads or writes the store goes
// through these types; nothing else includes <lmdb.h>.
//
//   Env       a shared handle on one open environment. There is at most one environment
//             per store folder in a process (LMDB forbids two): opening a folder that is
//             already open hands out the same environment.
//   Db        a named database: its number together with the environment it belongs to.
//             Using it with a transaction of another environment is an error, not a crash.
//   Txn       what both kinds of transaction can do: get, cursors, scans, statistics.
//   ReadTxn   a snapshot. Environments are opened with MDB_NOTLS, so a thread may hold
//             several read transactions at once (a lookup inside a lookup), and a read
//             transaction beside its own write transaction.
//   WriteTxn  the single writer: put, del, clear, drop, commit. Aborted unless committed.
//             A child (begin_child) runs inside it: its writes join the parent when it
//             commits and vanish when it aborts, so one failing step of a batch takes back
//             exactly what it wrote.
//   Cursor    a position in one database of one transaction.
//
// The environment remembers what the commits made through it wrote, and ReadNotes what a
// piece of work read (see Env::unchanged_since), so that an answer worked out from the
// store can be kept across commits that wrote nothing it read.
//
// Keys the store cannot hold (empty, or longer than the environment's maximum key size)
// are never handed to LMDB: a put of such a key is skipped with one "[dict] " log line and
// the rest of the transaction goes on; a del or a get of one finds nothing. This is
// the single key check of the whole store, so no write path can fail its transaction on
// one odd item.
//
// Views (std::string_view) that a get or a cursor returns point into the map: they are
// valid until the transaction ends or, in a write transaction, until the next write.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "util/result.h"

struct MDB_txn;
struct MDB_cursor;

namespace zelm::lmdb {

namespace detail {
struct EnvState;
struct TxnLife;
struct ReadNoting;
}  // namespace detail

inline constexpr std::uint64_t GIB = 1024ULL * 1024ULL * 1024ULL;

struct EnvOptions {
    std::uint64_t map_size = 0;  // 0: the library's default
    unsigned max_dbs = 0;        // named databases
    bool read_only = false;      // MDB_RDONLY
    bool no_lock = false;        // MDB_NOLOCK: no lock.mdb (a store nobody else opens)
    bool no_sync = false;        // MDB_NOSYNC: commits are not flushed; call Env::sync(true)

    bool operator==(const EnvOptions&) const = default;
};

struct Entry {
    std::string_view key;
    std::string_view value;
};

struct DbStat {
    std::uint64_t entries = 0;
    std::uint64_t depth = 0;
    std::uint64_t branch_pages = 0;
    std::uint64_t leaf_pages = 0;
    std::uint64_t overflow_pages = 0;
    std::uint32_t page_size = 0;
};

// A set of databases of one environment, one bit per database number; the numbers past
// the last bit share it.
using DbSet = std::uint64_t;
inline constexpr DbSet ALL_DBS = ~DbSet{0};

class Db {
public:
    Db() = default;
    bool valid() const { return env_serial_ != 0; }
    const std::string& name() const { return name_; }
    // The set holding just this database.
    DbSet as_set() const;

private:
    friend class Txn;
    friend class WriteTxn;
    Db(unsigned dbi, std::uint64_t env_serial, std::string name)
        : dbi_(dbi), env_serial_(env_serial), name_(std::move(name)) {}
    unsigned dbi_ = 0;
    std::uint64_t env_serial_ = 0;
    std::string name_;
};

class ReadTxn;
class WriteTxn;

// What the reads of one piece of work touched.
struct ReadSet {
    std::uint64_t env = 0;      // the environment read (its serial); 0 while nothing is read
    bool several_envs = false;  // more than one environment was read
    DbSet scanned = 0;          // databases read other than by exact key: scans, statistics
    DbSet keyed = 0;            // databases read by exact key
    std::vector<std::uint64_t> keys;  // those keys, each hashed with its database
};

// Notes every store read that this thread makes while it lives. Notes made while others
// are alive on the thread hand what they saw on to those when they end, so the outer piece
// of work depends on everything the inner one read.
class ReadNotes {
public:
    ReadNotes();
    ~ReadNotes();
    ReadNotes(const ReadNotes&) = delete;
    ReadNotes& operator=(const ReadNotes&) = delete;
    // What was read so far, the keys sorted and each once.
    ReadSet take();
    // Adds reads made earlier (an answer handed out again instead of read anew) to the
    // thread's current notes, if there are any.
    static void add_to_current(const ReadSet& reads);

private:
    friend struct detail::ReadNoting;
    ReadNotes* outer_;
    ReadSet set_;
};

class Env {
public:
    Env() = default;

    // Opens the environment in `folder` (which must exist), or hands out the one this
    // process already has open there. The same folder with other options is an error.
    static Result<Env> open(const std::filesystem::path& folder, const EnvOptions& options);
    // For callers that only read (a copy, a size check): hands out the environment this
    // process already has open in `folder` whatever its options, else opens it with `options`.
    static Result<Env> open_or_share(const std::filesystem::path& folder, const EnvOptions& options);

    explicit operator bool() const { return state_ != nullptr; }
    bool same_as(const Env& other) const { return state_ == other.state_; }
    // The canonical folder path.
    const std::filesystem::path& path() const;
    const EnvOptions& options() const;

    Result<ReadTxn> begin_read() const;
    // Waits for the writer lock of the store (other processes included). A second write
    // transaction on a thread that already holds one would wait for ever; it is refused.
    Result<WriteTxn> begin_write() const;

    // Clears reader slots left by processes that died; the number cleared.
    Result<int> reader_check() const;
    // Flushes the data file; `force` also when the environment runs with no_sync.
    Result<void> sync(bool force) const;
    // Id of the last committed transaction of the environment (across processes).
    Result<std::uint64_t> last_txn_id() const;
    // True when the store state `now` (a last_txn_id) holds in `dbs` exactly what the state
    // `since` held: every commit after `since` up to `now` was made through this
    // environment in this process and wrote none of `dbs`. False whenever that cannot be
    // told: a commit of another process or of an earlier open in between, a commit whose
    // writes were not all seen, `now` older than `since`. Commits this environment noted
    // after `now` are counted as if made before it, which only makes the answer stricter.
    bool unchanged_since(std::uint64_t since, std::uint64_t now, DbSet dbs) const;
    // The same for what a piece of work read: no commit in between wrote a database it
    // scanned, a key it read, or a database it read by key other than key by key. False
    // also when it read another environment.
    bool unchanged_since(std::uint64_t since, std::uint64_t now, const ReadSet& reads) const;
    // Whether unchanged_since can ever vouch for these reads: they read no environment
    // but this one.
    bool can_vouch_for(const ReadSet& reads) const;
    // Bytes the data file must hold for the newest committed state: every page up to the
    // last one in use. LMDB maps the file and trusts it, so a file shorter than this (cut
    // short by an interrupted copy or a full disk) would kill the process with SIGBUS on
    // the first read past its end; callers compare it with the file's size first.
    Result<std::uint64_t> used_bytes() const;
    std::size_t max_key_size() const;
    // Writes a copy of the data file into the existing folder `to` (which must not hold a
    // data.mdb yet); `compact` leaves out free pages and lays every database out afresh.
    Result<void> copy_to(const std::filesystem::path& to, bool compact) const;
    // True when LMDB can hold `key`: not empty and at most max_key_size() bytes.
    bool can_store_key(std::string_view key) const;

    // Drops this handle. True when it was the last one, so the environment is closed and
    // its files are released by the time this returns.
    bool close();

private:
    friend class Txn;
    friend class WriteTxn;
    static Result<Env> open_impl(const std::filesystem::path& folder, const EnvOptions& options, bool share_any);
    explicit Env(std::shared_ptr<detail::EnvState> s) : state_(std::move(s)) {}
    std::shared_ptr<detail::EnvState> state_;
};

class Cursor {
public:
    Cursor() = default;
    Cursor(Cursor&& other) noexcept;
    Cursor& operator=(Cursor&& other) noexcept;
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;
    ~Cursor();

    // Each move gives the entry it lands on, or none when there is none.
    Result<std::optional<Entry>> first();
    Result<std::optional<Entry>> last();
    Result<std::optional<Entry>> next();
    Result<std::optional<Entry>> prev();
    // The first entry whose key is >= `key`.
    Result<std::optional<Entry>> seek(std::string_view key);
    // The entry whose key is exactly `key`.
    Result<std::optional<Entry>> find(std::string_view key);
    Result<std::optional<Entry>> current();
    // Deletes the entry under the cursor (write transactions only).
    Result<void> del();

private:
    friend class Txn;
    Cursor(MDB_cursor* c, std::shared_ptr<detail::TxnLife> life, std::size_t max_key)
        : cursor_(c), life_(std::move(life)), max_key_(max_key) {}
    Result<std::optional<Entry>> move(int op, std::string_view key);
    void close();
    MDB_cursor* cursor_ = nullptr;
    std::shared_ptr<detail::TxnLife> life_;
    std::size_t max_key_ = 0;
};

// What both kinds of transaction offer.
class Txn {
public:
    Txn(const Txn&) = delete;
    Txn& operator=(const Txn&) = delete;

    bool active() const;
    bool read_only() const;
    const Env& env() const { return env_; }
    std::uint64_t id() const;

    // The value under `key`, or none. An unstorable key is simply not there.
    Result<std::optional<std::string_view>> get(const Db& db, std::string_view key) const;
    Result<bool> contains(const Db& db, std::string_view key) const;
    Result<Cursor> cursor(const Db& db) const;
    Result<DbStat> stat(const Db& db) const;

    // An existing named database, or none when the store has no such database.
    Result<std::optional<Db>> find_db(std::string_view name) const;
    // The names of all named databases (keys of the main database), in key order.
    Result<std::vector<std::string>> database_names() const;

    // Scans in key order. `fn` takes an Entry and returns void, or bool: false stops.
    // A cursor error ends the scan with that error.
    template <class F>
    Result<void> for_each(const Db& db, F&& fn) const {
        return scan(db, std::string_view{}, std::nullopt, false, std::forward<F>(fn));
    }
    // Every key that begins with `prefix` (the prefix itself first when it is a key).
    template <class F>
    Result<void> for_each_prefix(const Db& db, std::string_view prefix, F&& fn) const {
        return scan(db, prefix, std::nullopt, true, std::forward<F>(fn));
    }
    // Keys in [from, to); without `to`, every key from `from` on.
    template <class F>
    Result<void> for_each_range(const Db& db, std::string_view from, std::optional<std::string_view> to,
                                F&& fn) const {
        return scan(db, from, to, false, std::forward<F>(fn));
    }

protected:
    Txn() = default;
    Txn(Txn&& other) noexcept;
    Txn& operator=(Txn&& other) noexcept;
    ~Txn();

    // Starts the LMDB transaction of `env` that this object then owns.
    Result<void> begin(const Env& env, bool read_only);
    Result<void> check(const Db& db) const;
    Result<void> check_active() const;
    void finish(bool commit_it, int* rc_out);

    template <class F>
    Result<void> scan(const Db& db, std::string_view from, std::optional<std::string_view> to, bool prefix,
                      F&& fn) const {
        auto c = cursor(db);
        if (!c) return fail(c.error());
        auto e = from.empty() ? c->first() : c->seek(from);
        while (true) {
            if (!e) return fail(e.error());
            if (!e->has_value()) return {};
            const Entry& entry = **e;
            if (prefix && !entry.key.starts_with(from)) return {};
            if (to && entry.key >= *to) return {};
            if constexpr (std::is_void_v<std::invoke_result_t<F&, const Entry&>>) {
                fn(entry);
            } else {
                if (!fn(entry)) return {};
            }
            e = c->next();
        }
    }

    MDB_txn* txn_ = nullptr;
    Env env_;
    std::shared_ptr<detail::TxnLife> life_;
};

class ReadTxn : public Txn {
public:
    ReadTxn() = default;
    ReadTxn(ReadTxn&&) noexcept = default;
    ReadTxn& operator=(ReadTxn&&) noexcept = default;
    ~ReadTxn() = default;

    // Ends the snapshot now (the destructor does it otherwise). Databases found with
    // find_db stay usable afterwards.
    void end();

private:
    friend class Env;
};

enum class PutMode {
    Replace,      // plain put: a value under the key is replaced
    NoOverwrite,  // keep an existing value
    Append,       // the key sorts after every key of the database (fast bulk load); a key
                  // that does not is put the ordinary way
};

enum class PutOutcome {
    Stored,
    Exists,   // NoOverwrite and the key was there
    Skipped,  // the key cannot be stored; logged
};

class WriteTxn : public Txn {
public:
    WriteTxn() = default;
    WriteTxn(WriteTxn&&) noexcept = default;
    WriteTxn& operator=(WriteTxn&&) noexcept = default;
    ~WriteTxn() = default;  // aborts unless committed

    Result<PutOutcome> put(const Db& db, std::string_view key, std::string_view value,
                           PutMode mode = PutMode::Replace);
    // True when an entry was deleted; a missing (or unstorable) key is no error.
    Result<bool> del(const Db& db, std::string_view key);
    // Creates the named database when missing; an existing one keeps its content.
    Result<Db> create_db(std::string_view name);
    // Removes every entry of the database.
    Result<void> clear(const Db& db);
    // Deletes the database itself.
    Result<void> drop(const Db& db);

    Result<void> commit();
    void abort();

    // A nested write transaction: it sees what this one wrote; its own writes reach this
    // transaction when it commits and are dropped when it aborts (or is dropped). While
    // it is open this transaction and its cursors refuse every use, its commit included
    // (a cursor of this transaction must not be destroyed meanwhile either: LMDB puts it
    // back when the child ends); ending this transaction first ends the child with it.
    Result<WriteTxn> begin_child();

private:
    friend class Env;
};

}  // namespace zelm::lmdb
