#include "engine/learn_writer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "dict/usage.h"
#include "engine/engine_threads.h"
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

Result<void> write_event(const DictStorage& store, lmdb::WriteTxn& txn, const LearnEvent& event) {
    if (const auto* learned = std::get_if<LearnedWord>(&event)) {
        return record_learned_word(store, txn, learned->word, learned->previous, learned->previous_pair,
                                   learned->sentence);
    }
    if (const auto* batch = std::get_if<FrequencyBatch>(&event)) {
        return write_frequency_batch(store, txn, batch->records);
    }
    if (const auto* forget = std::get_if<ForgetUsage>(&event)) {
        return delete_usage_record(store, txn, forget->code, forget->word);
    }
    return {};
}

// One event in a child of the batch's transaction: a failure takes back what it wrote.
Result<void> write_event_alone(const DictStorage& store, lmdb::WriteTxn& txn, const LearnEvent& event) {
    auto child = txn.begin_child();
    if (!child) return fail(child.error());
    auto written = write_event(store, *child, event);
    if (written && fault_at(LearnWriterPoint::Event)) written = fail("测试注入的故障");
    if (!written) {
        child->abort();
        return written;
    }
    return child->commit();
}

std::string key_of(const FrequencyBatchItem& item) {
    std::string key = item.code;
    key.push_back('\0');
    key += item.word;
    return key;
}

// Folds the records kept from a failed commit into this batch: per key the later use
// wins (the batch's on a tie, being the newer news), and what is left of the kept ones is
// written first. A kept record that was not raised by use alone (a lowering) never
// reached the store, so the record that replaces it is not one either.
void take_back_carried(std::vector<LearnEvent>& batch, LearnWriterState& state) {
    if (state.carried.empty()) return;
    std::unordered_map<std::string, std::size_t> carried_at;
    for (std::size_t i = 0; i < state.carried.size(); ++i) carried_at[key_of(state.carried[i])] = i;
    std::vector<bool> superseded(state.carried.size(), false);
    for (auto& event : batch) {
        auto* frequency = std::get_if<FrequencyBatch>(&event);
        if (frequency == nullptr) continue;
        std::erase_if(frequency->records, [&](FrequencyBatchItem& item) {
            auto it = carried_at.find(key_of(item));
            if (it == carried_at.end()) return false;
            if (item.last_used >= state.carried[it->second].last_used) {
                superseded[it->second] = true;
                if (!state.carried[it->second].raised_by_use) item.raised_by_use = false;
                return false;
            }
            return true;
        });
    }
    FrequencyBatch kept;
    for (std::size_t i = 0; i < state.carried.size(); ++i) {
        if (!superseded[i]) kept.records.push_back(std::move(state.carried[i]));
    }
    state.carried.clear();
    if (!kept.records.empty()) batch.insert(batch.begin(), LearnEvent{std::move(kept)});
}

// After a failed begin or commit: the frequency records are kept for the next batch, the
// other events are lost. Returns how many events are lost.
std::size_t keep_frequency_records(std::vector<LearnEvent>& batch, LearnWriterState& state) {
    std::size_t lost = 0;
    for (auto& event : batch) {
        if (auto* frequency = std::get_if<FrequencyBatch>(&event)) {
            for (auto& item : frequency->records) state.carried.push_back(std::move(item));
        } else {
            ++lost;
        }
    }
    return lost;
}

void log_failed_commit(std::vector<LearnEvent>& batch, LearnWriterState& state, const std::string& error) {
    const std::size_t before = state.carried.size();
    const std::size_t lost = keep_frequency_records(batch, state);
    log_line(TAG, "提交失败，丢弃 " + std::to_string(lost) + " 项：" + error);
    if (state.carried.size() > before) {
        log_line(TAG, std::to_string(state.carried.size()) + " 条词频留到下一批再写");
    }
}

void commit_unguarded(const DictStorage& store, std::vector<LearnEvent>& batch, LearnWriterState& state) {
    auto txn = fault_at(LearnWriterPoint::Begin) ? Result<lmdb::WriteTxn>(fail("测试注入的故障"))
                                                 : store.env.begin_write();
    if (!txn) {
        log_failed_commit(batch, state, txn.error());
        return;
    }
    for (const auto& event : batch) {
        if (auto written = write_event_alone(store, *txn, event); !written) {
            log_line(TAG, "写入失败，跳过这一项：" + written.error());
        }
    }
    Result<void> committed = fault_at(LearnWriterPoint::Commit) ? Result<void>(fail("测试注入的故障"))
                                                                : txn->commit();
    if (!committed) {
        txn->abort();
        log_failed_commit(batch, state, committed.error());
    }
}

// Commits what was taken from the queue in bounded transactions.
void commit_in_parts(const DictStorage& store, std::vector<LearnEvent>& batch, LearnWriterState& state) {
    if (batch.empty()) return;
    for (auto& part : split_learn_batch(std::move(batch))) commit_learn_batch(store, part, state);
    batch.clear();
}

// ---- the thread ----

void learn_writer_loop(detail::LearnChannel& channel, const DictStorage& store) {
    LearnWriterState state;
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
                // A flush asks for everything, so records kept from a failed commit are
                // tried again even when nothing new came before it.
                if (batch.empty()) {
                    take_back_carried(batch, state);
                    commit_learn_batch(store, batch, state);
                }
                commit_in_parts(store, batch, state);
                flush->reply.send();
            } else {
                batch.push_back(std::move(event));
            }
        }
        commit_in_parts(store, batch, state);
    }
    if (!state.carried.empty()) {
        log_line(TAG, "写入线程结束，丢弃 " + std::to_string(state.carried.size()) + " 条没写成的词频");
    }
}

}  // namespace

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

Result<LearnSender> start_learn_writer(std::shared_ptr<DictStorage> store) {
    auto channel = std::make_shared<detail::LearnChannel>();
    LearnSender sender(channel);
    auto started = spawn_engine_thread("zelm-learn-writer", "zelm-learn-wrtr", [channel, store = std::move(store)] {
        learn_writer_loop(*channel, *store);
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
    take_back_carried(batch, state);
    const std::size_t events = batch.size();
    try {
        commit_unguarded(store, batch, state);
    } catch (...) {
        log_line(TAG, "写入时 panic，丢弃 " + std::to_string(events) + " 项");
    }
}

void set_learn_writer_fault_hook_for_tests(LearnWriterFaultHook hook) {
    fault_hook.store(hook, std::memory_order_release);
}

}  // namespace zelm
