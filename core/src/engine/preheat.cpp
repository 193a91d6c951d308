#include "engine/preheat.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "config/manager.h"
#include "dict/frequency.h"
#include "dict/preheat_cache.h"
#include "dict/preheat_reads.h"
#include "dict/usage.h"
#include "engine/engine_threads.h"
#include "json/writer.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "util/duration_text.h"
#include "util/log.h"
#include "util/text.h"

namespace zelm {
namespace {

constexpr std::string_view TAG = "[PREHEAT] ";
// The Wubi hot words are those of the codes of at most this many keys.
constexpr std::size_t HOT_CODE_MAX_KEYS = 3;

// A request file that could be neither taken away nor deleted, as it was last seen.
struct StuckRequest {
    std::optional<std::string> content;  // none when it could not be read
    std::int64_t modified_ns = 0;
    std::uint64_t size = 0;

    bool operator==(const StuckRequest&) const = default;
};

struct PreheatControl {
    // Held while a run decides to end or to start over, and while a re-preheat that gave up
    // waiting leaves its restart to the run: the run's end and the pending restart can
    // then never miss each other.
    std::mutex run_mutex;
    bool restart_pending = false;

    std::mutex repreheat_mutex;  // one re-preheat at a time
    std::mutex status_mutex;     // one status write at a time

    std::mutex request_mutex;
    std::optional<StuckRequest> stuck_request;

    std::mutex test_mutex;
    PreheatTimings timings;
    std::function<void(std::uint32_t)> stage_hook;

    // Held while the sources are called, so that a source is never removed mid-call.
    std::mutex sources_mutex;
    std::vector<PreheatUserCountSource*> sources;
};

PreheatControl& control() {
    // Never destroyed: a detached run may still end while the process exits.
    static PreheatControl* c = new PreheatControl;
    return *c;
}

void after_stage(std::uint32_t stage) {
    std::function<void(std::uint32_t)> hook;
    {
        std::lock_guard lock(control().test_mutex);
        hook = control().stage_hook;
    }
    if (hook) hook(stage);
}

std::string took(platform::MonotonicClock::time_point since) {
    return duration_text(platform::monotonic_now() - since);
}

std::string format_two_decimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Grows `map` (never shrinks it) so that `more` entries fit without the map doubling its way
// there entry by entry.
template <class Map>
void make_room(Map& map, std::size_t more) {
    if (more > 0 && map.capacity() < more) map.reserve(more);
}

bool stop_requested(const PreheatCache& cache) { return cache.should_stop() || !cache.enabled.load(); }

template <class F>
void call_sources(F&& call) {
    std::lock_guard lock(control().sources_mutex);
    for (PreheatUserCountSource* source : control().sources) call(*source);
}

enum class StagesEnd { Completed, Stopped };

StagesEnd run_stages(const DictStorage& store, PreheatCache& cache) {
    if (stop_requested(cache)) return StagesEnd::Stopped;

    // Both stages go straight from the store's walk into the map: no list of a few hundred
    // thousand entries in between, and the map grown once to its size instead of doubling
    // its way there.
    auto start = platform::monotonic_now();
    call_sources([](PreheatUserCountSource& s) { s.before_user_counts(); });
    make_room(cache.user_freq, stored_entries(store, store.user_frequency));
    std::size_t records = 0;
    for_each_user_frequency(store, [&](std::string_view key, const UsageKey&, const FrequencyRecord& record) {
        // The store's key is the cache's key: the code, ":" and the word.
        cache.user_freq.insert_or_assign(std::string(key), record.use_count);
        ++records;
    });
    // The store's counts are in; the counts the engine changed and has not written yet go
    // over them again, or a word just lowered would stand in its old place until restart.
    call_sources([](PreheatUserCountSource& s) { s.after_user_counts(); });
    cache.publish_stage(PREHEAT_STAGE_USER_FREQ);
    log_line(TAG, "阶段1完成: 用户词频 " + std::to_string(records) + " 条, 耗时 " + took(start));
    after_stage(PREHEAT_STAGE_USER_FREQ);
    if (stop_requested(cache)) return StagesEnd::Stopped;

    start = platform::monotonic_now();
    make_room(cache.static_freq, stored_entries(store, store.freq_db));
    std::size_t words = 0;
    for_each_static_frequency(store, [&](std::string_view word, std::uint32_t count) {
        cache.static_freq.insert_or_assign(std::string(word), count);
        ++words;
    });
    cache.publish_stage(PREHEAT_STAGE_STATIC_FREQ);
    log_line(TAG, "阶段2完成: 静态词频 " + std::to_string(words) + " 条, 耗时 " + took(start));
    after_stage(PREHEAT_STAGE_STATIC_FREQ);
    if (stop_requested(cache)) return StagesEnd::Stopped;

    start = platform::monotonic_now();
    auto lists = load_wubi_hot_words(store, HOT_CODE_MAX_KEYS);
    std::size_t entries = 0;
    for (auto& list : lists) {
        entries += list.words.size();
        cache.wubi_hot.insert_or_assign(std::move(list.code), std::move(list.words));
    }
    cache.publish_stage(PREHEAT_STAGE_WUBI_HOT);
    log_line(TAG, "阶段3完成: 五笔热词 " + std::to_string(lists.size()) + " 码/" + std::to_string(entries) +
                      " 条, 耗时 " + took(start));
    after_stage(PREHEAT_STAGE_WUBI_HOT);
    return StagesEnd::Completed;
}

// After the stages: true when a pending re-preheat starts the run over on this thread,
// false when the run is over (is_preheating is then false).
bool end_or_start_over(PreheatCache& cache, StagesEnd end, platform::MonotonicClock::time_point started) {
    if (end == StagesEnd::Stopped) log_line(TAG, "预热被取消");
    std::unique_lock lock(control().run_mutex);
    const bool start_over = control().restart_pending && cache.enabled.load();
    control().restart_pending = false;
    if (start_over) {
        reset_preheat_cache(cache);
        cache.cancel_requested.store(false);
        lock.unlock();
        start_preheat_status_writer();
        log_line(TAG, "已触发重新预热");
        return true;
    }
    // Switched off during the run: what the run put in after the switch emptied the maps
    // goes too, so nothing is held for a cache that no one reads.
    if (!cache.enabled.load()) reset_preheat_cache(cache);
    // Counted while the run still holds the cache, so that the figures are the ones it
    // loaded and not those of a re-preheat that empties the maps the moment it is free.
    std::optional<PreheatCounts> loaded;
    if (end == StagesEnd::Completed) loaded = count_preheat_cache();
    cache.finish_run();
    lock.unlock();

    if (loaded) {
        const PreheatCounts& counts = *loaded;
        log_line(TAG, "预热完成! 用户词频:" + std::to_string(counts.user_freq_count) +
                          " 静态词频:" + std::to_string(counts.static_freq_count) +
                          " 五笔热词:" + std::to_string(counts.wubi_hot_entry_count) +
                          ", 内存:" + format_two_decimals(counts.memory_mb) + "MB, 总耗时:" + took(started));
    }
    // The status writer gives up after two minutes; this write makes sure the file shows
    // how a longer run ended.
    write_preheat_status();
    return false;
}

std::optional<PreheatRequest> parse_request(std::string_view content) {
    const std::string_view text = trim(content);
    if (text == PREHEAT_REQUEST_STATUS) return PreheatRequest::Status;
    if (text == PREHEAT_REQUEST_REPREHEAT) return PreheatRequest::Repreheat;
    return std::nullopt;
}

PreheatRequest request_from(const Result<std::string>& content) {
    if (!content) return PreheatRequest::None;
    return parse_request(*content).value_or(PreheatRequest::None);
}

StuckRequest look_at(const std::filesystem::path& file) {
    StuckRequest seen;
    if (platform::is_regular_file(file)) {
        if (auto content = platform::read_file(file)) seen.content = std::move(*content);
    }
    seen.modified_ns = platform::modification_time_ns(file).value_or(0);
    seen.size = platform::file_size(file).value_or(0);
    return seen;
}

}  // namespace

// ---- counts and the status file ----

PreheatCounts preheat_counts(std::uint64_t user_freq, std::uint64_t static_freq, std::uint64_t hot_codes,
                             std::uint64_t hot_entries) {
    PreheatCounts c;
    c.user_freq_count = user_freq;
    c.static_freq_count = static_freq;
    c.wubi_hot_code_count = hot_codes;
    c.wubi_hot_entry_count = hot_entries;
    c.total_count = user_freq + static_freq + hot_entries;
    c.memory_mb = (24.0 * static_cast<double>(user_freq) + 14.0 * static_cast<double>(static_freq) +
                   100.0 * static_cast<double>(hot_entries)) /
                  1'048'576.0;
    return c;
}

PreheatCounts count_preheat_cache() {
    auto cache = preheat_cache();
    std::uint64_t user = 0;
    std::uint64_t words = 0;
    std::uint64_t codes = 0;
    std::uint64_t entries = 0;
    {
        auto locked = cache->user_freq.lock_table();
        user = locked.size();
    }
    {
        auto locked = cache->static_freq.lock_table();
        words = locked.size();
    }
    {
        auto locked = cache->wubi_hot.lock_table();
        codes = locked.size();
        for (const auto& [code, list] : locked) entries += list.size();
    }
    return preheat_counts(user, words, codes, entries);
}

std::string_view preheat_status_text(std::uint32_t stage) {
    switch (stage) {
        case PREHEAT_STAGE_USER_FREQ:
            return "用户词频就绪";
        case PREHEAT_STAGE_STATIC_FREQ:
            return "静态词频就绪";
        case PREHEAT_STAGE_WUBI_HOT:
            return "完全就绪";
        default:
            return "未开始";
    }
}

PreheatSnapshot preheat_snapshot(bool enabled, std::string_view status_text, bool is_preheating,
                                 const PreheatCounts& counts, std::uint64_t updated_at) {
    PreheatSnapshot s;
    s.enabled = enabled;
    s.status_text = std::string(status_text);
    s.is_preheating = is_preheating;
    s.user_freq_count = counts.user_freq_count;
    s.static_freq_count = counts.static_freq_count;
    s.wubi_hot_code_count = counts.wubi_hot_code_count;
    s.wubi_hot_entry_count = counts.wubi_hot_entry_count;
    s.total_count = counts.total_count;
    s.memory_mb = counts.memory_mb;
    s.updated_at = updated_at;
    return s;
}

PreheatSnapshot preheat_snapshot() {
    auto cache = preheat_cache();
    const PreheatCounts counts = count_preheat_cache();
    return preheat_snapshot(cache->enabled.load(), preheat_status_text(cache->stage.load()),
                            cache->is_preheating.load(), counts, platform::unix_now_secs());
}

std::string serialize_preheat_snapshot(const PreheatSnapshot& s) {
    json::Writer w(json::Layout::Pretty);
    write_preheat_snapshot(s, w);
    return w.take();
}

void write_preheat_status() {
    std::lock_guard lock(control().status_mutex);
    const auto folder = config::config_dir();
    if (!folder) return;
    // A failure leaves the previous file whole; the next write tries again.
    (void)platform::replace_file(*folder / PREHEAT_STATUS_FILE, serialize_preheat_snapshot(preheat_snapshot()));
}

void preheat_status_writer() {
    auto cache = preheat_cache();
    const PreheatTimings timings = preheat_timings();
    std::optional<std::pair<std::uint32_t, bool>> last;
    for (unsigned round = 0; round < timings.status_rounds; ++round) {
        std::uint32_t stage = cache->stage.load();
        if (stage > PREHEAT_STAGE_WUBI_HOT) stage = PREHEAT_STAGE_NONE;
        const bool busy = cache->is_preheating.load();
        const std::pair now{stage, busy};
        if (last != now) {
            write_preheat_status();
            last = now;
        }
        if (!busy) return;
        std::this_thread::sleep_for(timings.status_poll);
    }
}

void add_preheat_user_count_source(PreheatUserCountSource* source) {
    std::lock_guard lock(control().sources_mutex);
    control().sources.push_back(source);
}

void remove_preheat_user_count_source(PreheatUserCountSource* source) {
    std::lock_guard lock(control().sources_mutex);
    std::erase(control().sources, source);
}

void start_preheat_status_writer() {
    auto started = spawn_background_job("preheat-status-writer", "", [] { preheat_status_writer(); });
    if (!started) log_line(TAG, "起不了写预热状态的线程: " + started.error());
}

// ---- the run ----

void start_preheat(const std::shared_ptr<DictStorage>& store) {
    auto cache = preheat_cache();
    if (!cache->enabled.load()) {
        log_line(TAG, "预热已禁用");
        return;
    }
    if (!cache->try_start_run()) {
        // Switched off between the two looks, or a run holds it.
        log_line(TAG, cache->enabled.load() ? "预热已在进行中" : "预热已禁用");
        return;
    }
    auto started = spawn_background_job("preheat", "", [store] { run_preheat(store); });
    if (!started) {
        {
            std::lock_guard lock(control().run_mutex);
            cache->finish_run();
        }
        log_line(TAG, "起不了预热线程: " + started.error());
    }
}

void run_preheat(std::shared_ptr<DictStorage> store) {
    auto cache = preheat_cache();
    for (;;) {
        log_line(TAG, "开始预热...");
        const auto started = platform::monotonic_now();
        const StagesEnd end = run_stages(*store, *cache);
        if (!end_or_start_over(*cache, end, started)) return;
    }
}

// ---- requests ----

PreheatRequest take_preheat_request(const std::filesystem::path& data_folder) {
    const auto request = data_folder / PREHEAT_REQUEST_FILE;
    if (!platform::path_exists(request)) return PreheatRequest::None;

    // Moved out of the way first, so that whatever happens next the same request is never
    // read twice, and a new one written meanwhile is not deleted unread.
    if (platform::is_regular_file(request)) {
        auto taken = data_folder;
        taken /= std::string(PREHEAT_REQUEST_FILE) + ".taken-" + std::to_string(platform::current_process_id());
        if (platform::rename_replace(request, taken)) {
            const auto content = platform::read_file(taken);
            (void)platform::remove_all(taken);
            return request_from(content);
        }
    }
    if (!platform::path_exists(request)) return PreheatRequest::None;  // taken by someone else

    // It cannot be moved: read it where it is and delete it.
    std::lock_guard lock(control().request_mutex);
    const StuckRequest seen = look_at(request);
    if (platform::is_regular_file(request)) {
        if (platform::remove_all(request)) {
            control().stuck_request.reset();
            return seen.content ? parse_request(*seen.content).value_or(PreheatRequest::None) : PreheatRequest::None;
        }
    }
    // Neither moved nor deleted: read every half second it would start the same work over
    // and over. It is answered once and then left alone until it changes.
    if (control().stuck_request == seen) return PreheatRequest::None;
    control().stuck_request = seen;
    log_line(TAG, "预热请求文件挪不走也删不掉，在它改动之前不再理会: " + request.string());
    return seen.content ? parse_request(*seen.content).value_or(PreheatRequest::None) : PreheatRequest::None;
}

void run_preheat_request(PreheatRequest request, const std::shared_ptr<DictStorage>& store) {
    switch (request) {
        case PreheatRequest::Repreheat:
            request_repreheat(store);
            break;
        case PreheatRequest::Status:
            write_preheat_status();
            break;
        case PreheatRequest::None:
            break;
    }
}

void request_repreheat(const std::shared_ptr<DictStorage>& store) {
    std::lock_guard serial(control().repreheat_mutex);
    auto cache = preheat_cache();
    if (cache->is_preheating.load()) {
        cache->cancel_requested.store(true);
        const PreheatTimings timings = preheat_timings();
        // The real clock: a test's stand-in for the monotonic clock must not stop this wait.
        const auto deadline = std::chrono::steady_clock::now() + timings.repreheat_wait;
        while (cache->is_preheating.load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(timings.repreheat_poll);
        }
        std::unique_lock lock(control().run_mutex);
        if (cache->is_preheating.load()) {
            control().restart_pending = true;
            lock.unlock();
            log_line(TAG, "上一轮预热迟迟不结束，等它停下后由它重新预热");
            return;
        }
    }
    reset_preheat_cache(*cache);
    start_preheat(store);
    start_preheat_status_writer();
    log_line(TAG, "已触发重新预热");
}

// ---- for tests ----

PreheatTimings preheat_timings() {
    std::lock_guard lock(control().test_mutex);
    return control().timings;
}

void set_preheat_timings_for_tests(const PreheatTimings& timings) {
    std::lock_guard lock(control().test_mutex);
    control().timings = timings;
}

void set_preheat_stage_hook_for_tests(std::function<void(std::uint32_t)> hook) {
    std::lock_guard lock(control().test_mutex);
    control().stage_hook = std::move(hook);
}

void reset_preheat_for_tests() {
    {
        std::lock_guard lock(control().run_mutex);
        control().restart_pending = false;
    }
    {
        std::lock_guard lock(control().request_mutex);
        control().stuck_request.reset();
    }
    std::lock_guard lock(control().test_mutex);
    control().timings = PreheatTimings{};
    control().stage_hook = nullptr;
}

}  // namespace zelm
