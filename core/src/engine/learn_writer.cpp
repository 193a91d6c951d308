#include "engine/learn_writer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "dict/encoding.h"
#include "dict/usage.h"
#include "engine/engine_threads.h"
#include "platform/clock.h"
#include "util/log.h"

namespace zelm {
namespace detail {

struct FlushState {
    std::mutex mutex;
    std::condition_variable done;
    bool answered = false;
    bool dropped = false;
};

struct LearnChannel {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<LearnEvent> queue;
    std::size_t senders = 0;
    bool receiver_gone = false;
};

}  // namespace detail

namespace {

constexpr std::string_view TAG = "[LEARN] ";

std::atomic<LearnWriterFaultHook> fault_hook{nullptr};

bool fault_at(LearnWriterPoint point) {
    auto hook = fault_hook.load(std::memory_order_acquire);
    return hook != nullptr && hook(point);
}

// ---- the flush reply ----

void finish_flush(const std::shared_ptr<detail::FlushState>& state, bool answered) {
    std::lock_guard lock(state->mutex);
    if (answered) {
        state->answered = true;
    } else {
        state->dropped = true;
    }
    state->done.notify_all();
}

// ---- one batch ----

// The most forgets kept for an engine that does not take them; beyond, they are dropped
// and the engine, finding a gap, reads the store's tombstones instead.
constexpr std::size_t COMMITTED_FORGETS_KEPT = 100000;

Result<void> write_event(const DictStorage& store, lmdb::WriteTxn& txn, const LearnEvent& event,
                         std::vector<CommittedForget>& forgets) {
    if (const auto* learned = std::get_if<LearnedWord>(&event)) {
        return record_learned_word(store, txn, learned->word, learned->previous, learned->previous_pair,
                                   learned->sentence);
    }
    if (const auto* batch = std::get_if<FrequencyBatch>(&event)) {
        return write_frequency_batch(store, txn, batch->records);
    }
    if (const auto* forget = std::get_if<ForgetUsage>(&event)) {
        const std::uint64_t at = forget->at != 0 ? forget->at : platform::unix_now_secs();
        auto written = delete_usage_record_at(store, txn, forget->code, forget->word, at);
        if (!written) return fail(written.error());
        forgets.push_back(CommittedForget{make_usage_key(forget->code, forget->word), written->deleted_at,
                                          written->version});
        return {};
    }
    return {};
}

// One event in a child of the batch's transaction: a failure takes back what it wrote.
// The forgets it wrote are added to `forgets` once the child is committed.
Result<void> write_event_alone(const DictStorage& store, lmdb::WriteTxn& txn, const LearnEvent& event,
                               std::vector<CommittedForget>& forgets) {
    auto child = txn.begin_child();
    if (!child) return fail(child.error());
    std::vector<CommittedForget> written_forgets;
    auto written = write_event(store, *child, event, written_forgets);
    if (written && fault_at(LearnWriterPoint::Event)) written = fail("测试注入的故障");
    if (!written) {
        child->abort();
        return written;
    }
    if (auto committed = child->commit(); !committed) return committed;
    for (auto& f : written_forgets) forgets.push_back(std::move(f));
    return {};
}

std::string key_of(std::string_view code, std::string_view word) {
    std::string key(code);
    key.push_back('\0');
    key += word;
    return key;
}

std::string key_of(const FrequencyBatchItem& item) { return key_of(item.code, item.word); }

// Of two records of one key the later use wins (on a tie the one queued later, being the
// newer news). A record that was not raised by use alone (a lowering) never reached the
// store, so the one that replaces it is not one either.
void supersede(FrequencyBatchItem& older, FrequencyBatchItem&& newer) {
    const bool raised = older.raised_by_use && newer.raised_by_use;
    older = std::move(newer);
    older.raised_by_use = raised;
}

void keep_record(LearnWriterState& state, FrequencyBatchItem&& item) {
    auto [at, fresh] = state.record_at.try_emplace(key_of(item), state.kept.size());
    if (!fresh) {
        auto& kept = std::get<FrequencyBatchItem>(state.kept[at->second]);
        if (item.last_used >= kept.last_used) {
            supersede(kept, std::move(item));
        } else if (!item.raised_by_use) {
            kept.raised_by_use = false;
        }
        return;
    }
    state.kept.emplace_back(std::move(item));
    ++state.records;
}

// A forget keeps its place after the records of its key; a kept record of the key that it
// takes back (used at or before it) is dropped, and a later record of the key is kept
// after it.
void keep_forget(LearnWriterState& state, ForgetUsage&& forget) {
    if (forget.at == 0) forget.at = platform::unix_now_secs();
    if (auto at = state.record_at.find(key_of(forget.code, forget.word)); at != state.record_at.end()) {
        auto& kept = state.kept[at->second];
        if (std::get<FrequencyBatchItem>(kept).last_used <= forget.at) {
            kept = std::monostate{};
            --state.records;
        }
        state.record_at.erase(at);
    }
    state.kept.emplace_back(std::move(forget));
    ++state.forgets;
}

// Puts what was kept from a failed commit at the head of this batch, in its order. A record
// of the batch meets the kept record of its key (one with no kept forget after it): the
// later use stays, so an older record of the batch goes, a newer one replaces the kept
// one.
void take_back_kept(std::vector<LearnEvent>& batch, LearnWriterState& state) {
    if (state.kept.empty()) return;
    for (auto& event : batch) {
        auto* frequency = std::get_if<FrequencyBatch>(&event);
        if (frequency == nullptr) continue;
        std::erase_if(frequency->records, [&](FrequencyBatchItem& item) {
            auto it = state.record_at.find(key_of(item));
            if (it == state.record_at.end()) return false;
            auto& slot = state.kept[it->second];
            auto* kept = std::get_if<FrequencyBatchItem>(&slot);
            if (kept == nullptr) return false;
            if (item.last_used >= kept->last_used) {
                if (!kept->raised_by_use) item.raised_by_use = false;
                slot = std::monostate{};
                return false;
            }
            return true;
        });
    }
    std::vector<LearnEvent> head;
    FrequencyBatch records;
    auto close_records = [&] {
        if (records.records.empty()) return;
        head.emplace_back(std::move(records));
        records = FrequencyBatch{};
    };
    for (auto& slot : state.kept) {
        if (auto* item = std::get_if<FrequencyBatchItem>(&slot)) {
            records.records.push_back(std::move(*item));
        } else if (auto* forget = std::get_if<ForgetUsage>(&slot)) {
            close_records();
            head.emplace_back(std::move(*forget));
        }
    }
    close_records();
    state.kept.clear();
    state.record_at.clear();
    state.records = 0;
    state.forgets = 0;
    batch.insert(batch.begin(), std::make_move_iterator(head.begin()), std::make_move_iterator(head.end()));
}

// After a failed begin or commit: the frequency records and forgets are kept for the next
// batch, the other events are lost, and the batch is emptied. Returns how many events are
// lost.
std::size_t keep_for_next_batch(std::vector<LearnEvent>& batch, LearnWriterState& state) {
    std::size_t lost = 0;
    for (auto& event : batch) {
        if (auto* frequency = std::get_if<FrequencyBatch>(&event)) {
            for (auto& item : frequency->records) keep_record(state, std::move(item));
        } else if (auto* forget = std::get_if<ForgetUsage>(&event)) {
            keep_forget(state, std::move(*forget));
        } else {
            ++lost;
        }
    }
    batch.clear();
    return lost;
}

std::string kept_text(const LearnWriterState& state) {
    std::string text = std::to_string(state.records) + " 条词频";
    if (state.forgets != 0) text += "、" + std::to_string(state.forgets) + " 条删除";
    return text;
}

void log_failed_commit(std::vector<LearnEvent>& batch, LearnWriterState& state, const std::string& error) {
    const std::size_t lost = keep_for_next_batch(batch, state);
    log_line(TAG, "提交失败，丢弃 " + std::to_string(lost) + " 项：" + error);
    if (state.records + state.forgets != 0) log_line(TAG, kept_text(state) + "留到下一批再写");
}

void commit_unguarded(const DictStorage& store, std::vector<LearnEvent>& batch, LearnWriterState& state) {
    auto txn = fault_at(LearnWriterPoint::Begin) ? Result<lmdb::WriteTxn>(fail("测试注入的故障"))
                                                 : store.env.begin_write();
    if (!txn) {
        log_failed_commit(batch, state, txn.error());
        return;
    }
    std::vector<CommittedForget> forgets;
    for (const auto& event : batch) {
        if (auto written = write_event_alone(store, *txn, event, forgets); !written) {
            log_line(TAG, "写入失败，跳过这一项：" + written.error());
        }
    }
    Result<void> committed = fault_at(LearnWriterPoint::Commit) ? Result<void>(fail("测试注入的故障"))
                                                                : txn->commit();
    if (!committed) {
        txn->abort();
        log_failed_commit(batch, state, committed.error());
        return;
    }
    if (state.committed_forgets && !forgets.empty()) state.committed_forgets->add(std::move(forgets));
}

// Commits what was taken from the queue in bounded transactions.
void commit_in_parts(const DictStorage& store, std::vector<LearnEvent>& batch, LearnWriterState& state) {
    if (batch.empty()) return;
    for (auto& part : split_learn_batch(std::move(batch))) commit_learn_batch(store, part, state);
    batch.clear();
}

// ---- the thread ----

void learn_writer_loop(detail::LearnChannel& channel, const DictStorage& store,
                       std::shared_ptr<CommittedForgets> forgets) {
    LearnWriterState state;
    state.committed_forgets = std::move(forgets);
    std::vector<LearnEvent> batch;
    while (true) {
        std::deque<LearnEvent> waiting;
        {
            std::unique_lock lock(channel.mutex);
            channel.ready.wait(lock, [&] { return !channel.queue.empty() || channel.senders == 0; });
            if (channel.queue.empty()) {
                // Every sending end is gone: nothing more can come.
                channel.receiver_gone = true;
                break;
            }
            waiting.swap(channel.queue);
        }
        for (auto& event : waiting) {
            if (auto* flush = std::get_if<Flush>(&event)) {
                // A flush asks for everything, so what was kept from a failed commit is
                // tried again even when nothing new came before it.
                if (batch.empty()) take_back_kept(batch, state);
                commit_in_parts(store, batch, state);
                flush->reply.send();
            } else {
                batch.push_back(std::move(event));
            }
        }
        commit_in_parts(store, batch, state);
    }
    if (state.records + state.forgets != 0) {
        log_line(TAG, "写入线程结束，丢弃 " + kept_text(state) + "（没写成）");
    }
}

}  // namespace

// ---- CommittedForgets ----

void CommittedForgets::add(std::vector<CommittedForget> forgets) {
    std::lock_guard lock(mutex_);
    if (list_.size() + forgets.size() > COMMITTED_FORGETS_KEPT) list_.clear();
    list_.insert(list_.end(), std::make_move_iterator(forgets.begin()), std::make_move_iterator(forgets.end()));
}

std::vector<CommittedForget> CommittedForgets::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(list_, {});
}

void CommittedForgets::put_back(std::vector<CommittedForget> older) {
    if (older.empty()) return;
    std::lock_guard lock(mutex_);
    older.insert(older.end(), std::make_move_iterator(list_.begin()), std::make_move_iterator(list_.end()));
    list_ = std::move(older);
}

// ---- FlushReply ----

FlushReply& FlushReply::operator=(FlushReply&& other) noexcept {
    if (this != &other) {
        if (state_) finish_flush(state_, false);
        state_ = std::move(other.state_);
    }
    return *this;
}

FlushReply::~FlushReply() {
    if (state_) finish_flush(state_, false);
}

void FlushReply::send() {
    if (!state_) return;
    finish_flush(state_, true);
    state_.reset();
}

// ---- LearnSender ----

LearnSender::LearnSender(std::shared_ptr<detail::LearnChannel> channel) : channel_(std::move(channel)) {
    std::lock_guard lock(channel_->mutex);
    ++channel_->senders;
}

LearnSender::LearnSender(const LearnSender& other) : channel_(other.channel_) {
    if (!channel_) return;
    std::lock_guard lock(channel_->mutex);
    ++channel_->senders;
}

LearnSender& LearnSender::operator=(const LearnSender& other) {
    if (this != &other) *this = LearnSender(other);
    return *this;
}

LearnSender& LearnSender::operator=(LearnSender&& other) noexcept {
    if (this != &other) {
        release();
        channel_ = std::move(other.channel_);
    }
    return *this;
}

LearnSender::~LearnSender() { release(); }

void LearnSender::release() {
    if (!channel_) return;
    {
        std::lock_guard lock(channel_->mutex);
        if (--channel_->senders == 0) channel_->ready.notify_all();
    }
    channel_.reset();
}

bool LearnSender::send(LearnEvent event) const {
    if (!channel_) return false;
    {
        std::lock_guard lock(channel_->mutex);
        if (channel_->receiver_gone) return false;
        channel_->queue.push_back(std::move(event));
    }
    channel_->ready.notify_one();
    return true;
}

// ---- the writer ----

Result<LearnSender> start_learn_writer(std::shared_ptr<DictStorage> store, std::shared_ptr<CommittedForgets> forgets) {
    auto channel = std::make_shared<detail::LearnChannel>();
    LearnSender sender(channel);
    auto started = spawn_engine_thread("zelm-learn-writer", "zelm-learn-wrtr",
                                       [channel, store = std::move(store), forgets = std::move(forgets)]() mutable {
                                           learn_writer_loop(*channel, *store, std::move(forgets));
                                       });
    if (!started) {
        // No receiver will ever come: make later sends fail instead of queueing for nobody.
        std::lock_guard lock(channel->mutex);
        channel->receiver_gone = true;
        return fail(started.error());
    }
    return sender;
}

void FlushTicket::wait() const {
    std::unique_lock lock(state_->mutex);
    state_->done.wait(lock, [&] { return state_->answered || state_->dropped; });
}

FlushTicket request_flush(const LearnSender& sender) {
    auto state = std::make_shared<detail::FlushState>();
    // A send that fails drops the reply at once, which ends any wait.
    (void)sender.send(Flush{FlushReply(state)});
    return FlushTicket(std::move(state));
}

void flush_learn_writer(const LearnSender& sender) { request_flush(sender).wait(); }

std::vector<std::vector<LearnEvent>> split_learn_batch(std::vector<LearnEvent> events) {
    std::vector<std::vector<LearnEvent>> parts;
    std::vector<LearnEvent> part;
    std::size_t weight = 0;
    auto close_part = [&] {
        if (part.empty()) return;
        parts.push_back(std::move(part));
        part.clear();
        weight = 0;
    };
    for (auto& event : events) {
        auto* frequency = std::get_if<FrequencyBatch>(&event);
        if (frequency == nullptr) {
            if (weight >= LEARN_WRITE_LIMIT) close_part();
            part.push_back(std::move(event));
            ++weight;
            continue;
        }
        auto& records = frequency->records;
        std::size_t at = 0;
        do {
            if (weight >= LEARN_WRITE_LIMIT) close_part();
            const std::size_t take = std::min(records.size() - at, LEARN_WRITE_LIMIT - weight);
            if (at == 0 && take == records.size()) {
                part.push_back(std::move(event));
            } else {
                FrequencyBatch piece;
                piece.records.assign(std::make_move_iterator(records.begin() + static_cast<std::ptrdiff_t>(at)),
                                     std::make_move_iterator(records.begin() + static_cast<std::ptrdiff_t>(at + take)));
                part.push_back(LearnEvent{std::move(piece)});
            }
            weight += take;
            at += take;
        } while (at < records.size());
    }
    close_part();
    return parts;
}

void commit_learn_batch(const DictStorage& store, std::vector<LearnEvent>& batch, LearnWriterState& state) {
    if (batch.empty()) return;
    take_back_kept(batch, state);
    const std::size_t events = batch.size();
    try {
        commit_unguarded(store, batch, state);
    } catch (...) {
        log_line(TAG, "写入时 panic，丢弃 " + std::to_string(events) + " 项");
    }
    // Written, kept or lost: either way nothing of it may be written again.
    batch.clear();
}

void set_learn_writer_fault_hook_for_tests(LearnWriterFaultHook hook) {
    fault_hook.store(hook, std::memory_order_release);
}

}  // namespace zelm
