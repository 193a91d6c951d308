#pragma once
// Preheat: loads the user's use counts, the static word frequencies and the Wubi words of
// the short codes into the process-wide preheat cache, in three stages on a thread of its
// own, so that the lookups of every key press find them in memory. Its progress goes to
// preheat_status.json in the data folder; zelm-prefs asks for a report or a fresh preheat
// by writing preheat_request there.
//
// One run at a time (is_preheating). A run stops at the next boundary between stages when
// a re-preheat cancels it or preheating is switched off; a re-preheat that cannot wait for
// the old run to stop leaves the restart to that run, so no request is ever lost.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "dict/preheat_snapshot.h"
#include "dict/storage.h"

namespace zelm {

struct PreheatCounts {
    std::uint64_t user_freq_count = 0;       // keys of user_freq
    std::uint64_t static_freq_count = 0;     // keys of static_freq
    std::uint64_t wubi_hot_code_count = 0;   // codes of wubi_hot
    std::uint64_t wubi_hot_entry_count = 0;  // words over all of wubi_hot's lists
    std::uint64_t total_count = 0;           // user + static + hot words
    double memory_mb = 0;                    // an estimate from the counts, not a measurement

    bool operator==(const PreheatCounts&) const = default;
};

// The counts for the given numbers (total and memory estimate filled in).
PreheatCounts preheat_counts(std::uint64_t user_freq, std::uint64_t static_freq, std::uint64_t hot_codes,
                             std::uint64_t hot_entries);

// Counts the process's cache one map at a time, each under its own locks, so the figures
// hang together even while a run is filling the maps.
PreheatCounts count_preheat_cache();

// "用户词频就绪", "静态词频就绪", "完全就绪" for stages 1 to 3; "未开始" for any other value.
std::string_view preheat_status_text(std::uint32_t stage);

// The snapshot of the process's cache now.
PreheatSnapshot preheat_snapshot();
// A snapshot with the given flags, text, counts and time.
PreheatSnapshot preheat_snapshot(bool enabled, std::string_view status_text, bool is_preheating,
                                 const PreheatCounts& counts, std::uint64_t updated_at);

// The file's bytes: one JSON object, two-space indent, keys in a fixed order, memory_mb in
// the shortest form that reads back as the same number, no final line end.
std::string serialize_preheat_snapshot(const PreheatSnapshot& snapshot);

// ---- holders of newer user counts ----

// Something that holds user counts newer than the store's: the engine's learned-frequency
// cache, whose changes reach the store only at the next flush. Every preheat run calls it
// around its reading of the store's user counts: before, to have everything it handed to
// the store written; after, to put its own counts over what the run read.
class PreheatUserCountSource {
public:
    virtual ~PreheatUserCountSource() = default;
    virtual void before_user_counts() = 0;
    virtual void after_user_counts() = 0;
};

// Runs call every source added, on their own thread. Removing one waits for a call of it
// that is going on.
void add_preheat_user_count_source(PreheatUserCountSource* source);
void remove_preheat_user_count_source(PreheatUserCountSource* source);

// ---- the run ----

// Starts one run on a thread of its own, unless preheating is off or a run is going on
// (either is logged).
void start_preheat(const std::shared_ptr<DictStorage>& store);

// The body of the preheat thread: the three stages, then the end (or, when a re-preheat
// is pending, a fresh start from empty maps on the same thread).
void run_preheat(std::shared_ptr<DictStorage> store);

// Rewrites the status file at every change of stage or of is_preheating until the run is
// over, for at most about 120 seconds.
void start_preheat_status_writer();
void preheat_status_writer();

// Writes preheat_status.json in the folder of config.json now (nothing while no
// configuration is loaded). Writers never interleave; a failed write leaves the old file.
void write_preheat_status();

// ---- requests from zelm-prefs ----

enum class PreheatRequest { None, Status, Repreheat };

// Takes preheat_request from the data folder: renames it to a name of this process, reads
// and deletes it, and reads "status" or "repreheat" (trimmed) from it; anything else, an
// unreadable file or none at all is None. A file that can be neither renamed nor deleted
// is logged once and answered once; until it changes it is then left alone.
PreheatRequest take_preheat_request(const std::filesystem::path& data_folder);

void run_preheat_request(PreheatRequest request, const std::shared_ptr<DictStorage>& store);

// Stops a running preheat (waiting for it at most 5 seconds), empties the maps and starts
// a new run. When the old run does not stop in time, the restart is left pending and that
// run empties the maps and starts again itself when it stops.
void request_repreheat(const std::shared_ptr<DictStorage>& store);

// ---- for tests ----

// The waits and polls of the preheat and the store jobs. Production values are the
// defaults; tests shorten them.
struct PreheatTimings {
    std::chrono::milliseconds status_poll{100};      // status writer: between looks
    unsigned status_rounds = 1200;                   // status writer: looks at most
    std::chrono::milliseconds repreheat_wait{5000};  // re-preheat: wait for the old run
    std::chrono::milliseconds repreheat_poll{20};
    std::chrono::milliseconds upgrade_poll{100};     // frequency upgrade: wait for a run
    unsigned upgrade_polls = 600;
};
PreheatTimings preheat_timings();
void set_preheat_timings_for_tests(const PreheatTimings& timings);

// Called on the run's thread after each stage has been published, with that stage
// (1, 2, 3), before the run looks whether to stop; a test may block in it to hold the run
// between two stages. nullptr removes it.
void set_preheat_stage_hook_for_tests(std::function<void(std::uint32_t)> hook);

// Forgets a pending restart and a remembered stuck request file, and puts back the
// default timings and no hook.
void reset_preheat_for_tests();

}  // namespace zelm
