#pragma once
// The store jobs that run off the request threads when the server starts, so that typing
// never waits for them: the preheat with its status file, the abbreviation (jianpin)
// index when the store has none, and the one-time replacement of the static word
// frequencies by the built-in list. Each runs on a thread of its own and reports only to
// the log; the Wubi full-code builds (started by the configuration reload) are jobs of the
// same kind. wait_for_background_jobs (engine_threads.h) waits for all of them.
#include <memory>

#include "dict/frequency.h"
#include "dict/storage.h"

namespace zelm {

// Once per process (later calls do nothing): starts the frequency upgrade, then the
// preheat with its status writer when preheating is enabled (else writes the status file
// once), then the abbreviation-index job.
void start_background_jobs(const std::shared_ptr<DictStorage>& store);

// Body of the abbreviation-index thread: builds the index when the store has none.
void build_jianpin_index(const DictStorage& store);

// Starts run_frequency_upgrade on the thread "zelm-frequency-upgrade".
void spawn_frequency_upgrade(const std::shared_ptr<DictStorage>& store);

// Puts the built-in word-frequency list into the store once per store; when it did so now
// and preheating is enabled, waits for a running preheat (at most about a minute) and then
// loads the new frequencies into the preheat cache. The second form takes the list from
// `source` (tests).
void run_frequency_upgrade(const DictStorage& store);
void run_frequency_upgrade(const DictStorage& store, const FrequencyListSource& source);

// Tests only: lets start_background_jobs run once more.
void reset_background_jobs_for_tests();

}  // namespace zelm
