#include "engine/background_jobs.h"

#include <atomic>
#include <string>
#include <thread>

#include "data/builtin_tables.h"
#include "dict/jianpin.h"
#include "dict/preheat_cache.h"
#include "engine/engine_threads.h"
#include "engine/preheat.h"
#include "platform/clock.h"
#include "util/duration_text.h"
#include "util/log.h"

namespace zelm {
namespace {

std::atomic<bool>& jobs_started() {
    static std::atomic<bool> started{false};
    return started;
}

void spawn_jianpin_index(const std::shared_ptr<DictStorage>& store) {
    auto started = spawn_background_job("jianpin-index", "", [store] { build_jianpin_index(*store); });
    if (!started) log_line("[JIANPIN] ", "起不了建索引的线程: " + started.error());
}

// Waits while a preheat runs, looking every poll, at most `polls` times.
void wait_for_preheat_run(const PreheatCache& cache) {
    const PreheatTimings timings = preheat_timings();
    for (unsigned i = 0; i < timings.upgrade_polls && cache.is_preheating.load(); ++i) {
        std::this_thread::sleep_for(timings.upgrade_poll);
    }
}

}  // namespace

void start_background_jobs(const std::shared_ptr<DictStorage>& store) {
    if (jobs_started().exchange(true)) return;
    spawn_frequency_upgrade(store);
    if (preheat_cache()->enabled.load()) {
        log_line("[PREHEAT] ", "开始后台预热...");
        start_preheat(store);
        start_preheat_status_writer();
    } else {
        log_line("[PREHEAT] ", "预热已禁用");
        write_preheat_status();
    }
    // Also with preheating off: a new or upgraded store has no abbreviation index, and
    // without one no abbreviation ever matches. With the index there the job ends at once.
    spawn_jianpin_index(store);
}

void build_jianpin_index(const DictStorage& store) {
    if (jianpin_index_exists(store)) return;
    log_line("[JIANPIN] ", "索引为空，开始后台构建...");
    const auto start = platform::monotonic_now();
    auto written = write_jianpin_index(store);
    if (written) {
        log_line("[JIANPIN] ", "完成: " + std::to_string(*written) + " 键, 耗时 " +
                                   duration_text(platform::monotonic_now() - start));
    } else {
        log_line("[JIANPIN] ", "构建失败: " + written.error());
    }
}

void spawn_frequency_upgrade(const std::shared_ptr<DictStorage>& store) {
    // Linux shows 15 bytes of a thread's name; the log keeps the whole name.
    auto started = spawn_background_job("zelm-frequency-upgrade", "zelm-freq-upgrd",
                                        [store] { run_frequency_upgrade(*store); });
    if (!started) log_line("[frequency] ", "起不了换词频的线程: " + started.error());
}

void run_frequency_upgrade(const DictStorage& store) {
    run_frequency_upgrade(store, [] { return builtin_table_gzip(BuiltinTable::WordFrequency); });
}

void run_frequency_upgrade(const DictStorage& store, const FrequencyListSource& source) {
    auto installed = install_frequency_source(store, source);
    if (!installed) {
        log_line("[frequency] ", "换静态词频失败: " + installed.error());
        return;
    }
    if (!*installed) return;
    log_line("[frequency] ", "静态词频已换成白霜拼音权重");

    auto cache = preheat_cache();
    if (!cache->enabled.load()) return;
    // A run that is loading the static frequencies may be reading the old ones; waiting
    // for it lets the new ones land last.
    wait_for_preheat_run(*cache);
    // Switched off meanwhile: the cache is not read, so it is not filled either.
    if (!cache->enabled.load()) return;
    for_each_static_frequency(store, [&](std::string_view word, std::uint32_t count) {
        cache->static_freq.insert_or_assign(std::string(word), count);
    });
    cache->static_freq_version.fetch_add(1);
}

void reset_background_jobs_for_tests() { jobs_started().store(false); }

}  // namespace zelm
