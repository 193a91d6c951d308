#pragma once
// The learn writer: the one thread through which learned data reaches the store. The
// engine queues LearnEvents and goes on at once, so a key press never waits for a disk
// write; the thread takes whatever has queued up and writes it in write transactions of
// at most LEARN_WRITE_LIMIT frequency records each (a large flush is split), so that no
// one transaction holds the store's writer long.
//
// Each event runs in a child transaction of the batch, so an event that fails takes back
// its own writes and the others are still committed. Frequency records and forgets of a
// batch whose commit fails are not lost: the writer keeps them and writes them first in its
// next batch (per key the later use wins; a forget keeps its place and its time). A Flush
// is answered once everything queued before it is committed or dropped.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "dict/context.h"
#include "dict/storage.h"
#include "dict/usage_merge.h"
#include "util/result.h"

namespace zelm {

// A committed word with the context it was committed in (record_learned_word).
struct LearnedWord {
    std::string word;
    std::optional<std::string> previous;                            // the word before it
    std::optional<std::pair<std::string, std::string>> previous_pair;  // the two before it, older first
    std::optional<LearnedSentence> sentence;                        // running codes and text
};

// Changed cache entries (write_frequency_batch).
struct FrequencyBatch {
    std::vector<FrequencyBatchItem> records;
};

// A usage record to forget, with a tombstone (delete_usage_record_at).
struct ForgetUsage {
    std::string code;
    std::string word;
    // When the user forgot it (seconds since 1970; 0: when it is written). A forget written
    // late, after a failed commit, still takes back only the uses made before it.
    std::uint64_t at = 0;
};

// A forget the writer committed: the tombstone's key and time, and the value it raised the
// store's "usage_deleted_version" to.
struct CommittedForget {
    std::string key;
    std::uint64_t deleted_at = 0;
    std::uint32_t version = 0;

    bool operator==(const CommittedForget&) const = default;
};

// The forgets the writer committed and the engine has not looked at yet, in commit order.
// From them the engine follows its own forgets without reading every tombstone of the
// store: as long as their versions run on from the one it applied last, nothing else
// changed the tombstones.
class CommittedForgets {
public:
    void add(std::vector<CommittedForget> forgets);
    std::vector<CommittedForget> take();
    // Puts back, ahead of what was added since, what a take did not use.
    void put_back(std::vector<CommittedForget> older);

private:
    std::mutex mutex_;
    std::vector<CommittedForget> list_;
};

namespace detail {
struct FlushState;
struct LearnChannel;
}  // namespace detail

// The writer's answer to one Flush: sent once, or dropped unsent (which also ends the wait).
class FlushReply {
public:
    FlushReply() = default;
    explicit FlushReply(std::shared_ptr<detail::FlushState> state) : state_(std::move(state)) {}
    FlushReply(FlushReply&& other) noexcept = default;
    FlushReply& operator=(FlushReply&& other) noexcept;
    FlushReply(const FlushReply&) = delete;
    FlushReply& operator=(const FlushReply&) = delete;
    ~FlushReply();

    // Answers; an answer nobody waits for any more is ignored.
    void send();

private:
    std::shared_ptr<detail::FlushState> state_;
};

struct Flush {
    FlushReply reply;
};

using LearnEvent = std::variant<LearnedWord, FrequencyBatch, ForgetUsage, Flush>;

// A sending end of the writer's queue. Copies are further sending ends; the writer ends
// once every sending end is gone and the queue is empty. A default-made sender has no
// writer behind it.
class LearnSender {
public:
    LearnSender() = default;
    LearnSender(const LearnSender& other);
    LearnSender& operator=(const LearnSender& other);
    LearnSender(LearnSender&& other) noexcept = default;
    LearnSender& operator=(LearnSender&& other) noexcept;
    ~LearnSender();

    // Queues the event; false (the event is dropped) when the writer has ended.
    bool send(LearnEvent event) const;

private:
    friend Result<LearnSender> start_learn_writer(std::shared_ptr<DictStorage> store,
                                                  std::shared_ptr<CommittedForgets> forgets);
    explicit LearnSender(std::shared_ptr<detail::LearnChannel> channel);
    void release();
    std::shared_ptr<detail::LearnChannel> channel_;
};

// Creates the queue and starts the thread "zelm-learn-writer" with a further handle of the
// store; the error is the system's failure to create the thread. The forgets it commits
// are added to `forgets` when one is given.
Result<LearnSender> start_learn_writer(std::shared_ptr<DictStorage> store,
                                       std::shared_ptr<CommittedForgets> forgets = nullptr);

// A flush on its way: wait() returns once the writer has answered it (everything sent
// before it is committed or dropped) or once it can never be answered.
class FlushTicket {
public:
    explicit FlushTicket(std::shared_ptr<detail::FlushState> state) : state_(std::move(state)) {}
    void wait() const;

private:
    std::shared_ptr<detail::FlushState> state_;
};

// Queues a Flush without waiting for it.
FlushTicket request_flush(const LearnSender& sender);

// Returns once everything sent before it is committed or dropped, or at once when the
// writer has ended. Must not be called while holding a lock the writer's store work needs.
void flush_learn_writer(const LearnSender& sender);

// Frequency records (or other events, one each) per write transaction of the writer.
inline constexpr std::size_t LEARN_WRITE_LIMIT = 1000;

// Splits what the writer took from its queue into batches of at most LEARN_WRITE_LIMIT
// records, in order; a FrequencyBatch larger than that is cut into several.
std::vector<std::vector<LearnEvent>> split_learn_batch(std::vector<LearnEvent> events);

// What the writer keeps between batches: the frequency records and the forgets of batches
// whose commit failed, in the order they were queued. One record per key, unless a forget
// of the key stands between two: the kept list never holds more than was queued.
struct LearnWriterState {
    using Kept = std::variant<std::monostate, FrequencyBatchItem, ForgetUsage>;  // monostate: dropped
    std::vector<Kept> kept;
    // Usage key -> place in `kept` of its record, while no kept forget of the key follows it.
    std::unordered_map<std::string, std::size_t> record_at;
    std::size_t records = 0;  // kept records and forgets, not counting dropped places
    std::size_t forgets = 0;
    // Where the forgets of each committed batch are told (none: nowhere).
    std::shared_ptr<CommittedForgets> committed_forgets;
};

// Writes one batch in one write transaction, what was kept from a failed commit first (an
// empty batch opens none and leaves it kept); the batch is empty afterwards. Never throws:
// a crash of the writing code is logged and costs the batch.
void commit_learn_batch(const DictStorage& store, std::vector<LearnEvent>& batch, LearnWriterState& state);

// ---- test-only fault points ----

enum class LearnWriterPoint {
    Begin,   // the batch's write transaction is about to begin (true: it fails)
    Event,   // an event's store operation has succeeded in its child (true: the event
             // fails after its writes)
    Commit,  // the batch is about to commit (true: the commit fails)
};
// Returns true to fail there; may also throw, as a crash of the writing code would.
using LearnWriterFaultHook = bool (*)(LearnWriterPoint point);
// nullptr removes the hook.
void set_learn_writer_fault_hook_for_tests(LearnWriterFaultHook hook);

}  // namespace zelm
