// The preheat run, its status file and request file, and the background store jobs, over
// a real store. Runs here are started and then waited for; the cases where threads meet
// on purpose are in preheat_jobs_threads/.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "prefs_data/preheat_exchange.h"
#include "support/gzip_fixture.h"
#include "support/preheat_fixture.h"
#include "support/thread_names.h"

namespace zelm {
namespace {

using testing::fixture_frequency;
using testing::fixture_word;
using testing::PreheatJobsTest;
using testing::proc_shows_thread_names;
using testing::StageGate;
using testing::thread_names_in_proc;

namespace fs = std::filesystem;

// Names come back sorted and without their folder, and subfolders are not entered, so two calls on
// the same folder compare equal exactly when no entry was added, removed or renamed between them.
std::set<std::string> file_names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// Binary mode keeps bytes such as "\r\n" as given. The stream is a temporary, so the file is
// flushed and closed when the statement ends and the next call can already read the whole text.
void write_text(const fs::path& file, std::string_view text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// ---- a whole run ----

using PreheatRun = PreheatJobsTest;

TEST_F(PreheatRun, FillsTheMapsStageByStageAndEndsWithTheStatusWritten) {
    // With the clock stopped each measured duration is 0ns, which lets the log lines below be
    // compared as whole strings.
    stop_the_clock();
    ::testing::internal::CaptureStderr();
    start_preheat(store());
    // The run logs from a background job, so it has to end before the captured text is taken;
    // otherwise the later lines would be missing.
    ASSERT_TRUE(wait_for_background_jobs(std::chrono::minutes(1)));
    const std::string log = ::testing::internal::GetCapturedStderr();

    // The memory figure follows the estimate in CountsAndMemoryEstimate: 24 bytes per user key, 14
    // per static word, 100 per hot entry. Here 120 * 24 + 300 * 14 + 110 * 100 = 18,080 bytes,
    // about 0.017 MB, printed as 0.02.
    const std::vector<std::string> expected = {
        "[PREHEAT] 开始预热...",
        "[PREHEAT] 阶段1完成: 用户词频 120 条, 耗时 0ns",
        "[PREHEAT] 阶段2完成: 静态词频 300 条, 耗时 0ns",
        "[PREHEAT] 加载五笔热词: use_wubi86=true, max_code_len=3",
        "[PREHEAT] 阶段3完成: 五笔热词 55 码/110 条, 耗时 0ns",
        "[PREHEAT] 预热完成! 用户词频:120 静态词频:300 五笔热词:110, 内存:0.02MB, 总耗时:0ns",
    };
    // The whole list is compared, so an extra, missing or reordered line with this tag fails the
    // test, while lines with other tags are left out.
    EXPECT_EQ(tagged_lines(log, "[PREHEAT] "), expected) << log;

    auto cache = preheat_cache();
    // The last stage stays published after the run ends; that it is over is told by is_preheating
    // alone, so readers need both values.
    EXPECT_EQ(cache->stage.load(), PREHEAT_STAGE_WUBI_HOT);
    EXPECT_FALSE(cache->is_preheating.load());
    EXPECT_EQ(count_preheat_cache(), full_counts());
    EXPECT_EQ(preheat_lookup(cache->user_freq, "c5", fixture_word(5)), 6u);
    EXPECT_EQ(cache->preheated_static_frequency(fixture_word(7)), fixture_frequency(7));
    // Code "a" holds the fixture's first two words; the more frequent one comes first.
    std::vector<HotWord> hot;
    ASSERT_TRUE(cache->wubi_hot.find("a", hot));
    ASSERT_EQ(hot.size(), 2u);
    EXPECT_EQ(hot[0].word, fixture_word(1));
    EXPECT_EQ(hot[1].word, fixture_word(0));
    // The log above shows the run asking for codes of up to three keys, so a code of four is left
    // to the store.
    EXPECT_FALSE(cache->wubi_hot.contains("aaaa")) << "four keys are not hot";

    // No status writer was started: the run writes its end itself.
    const auto status = this->status();
    EXPECT_EQ(status["status_text"], "完全就绪");
    EXPECT_EQ(status["is_preheating"], false);
    EXPECT_EQ(status["total_count"], full_counts().total_count);
}

// Two separate refusals are covered: preheating switched off, and a run already under way. Neither
// may leave a second job behind or disturb the first run.
TEST_F(PreheatRun, AStartLogsWhyNothingStarts) {
    auto cache = preheat_cache();
    cache->enabled = false;
    ::testing::internal::CaptureStderr();
    start_preheat(store());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[PREHEAT] 预热已禁用\n");
    EXPECT_FALSE(cache->is_preheating.load());
    EXPECT_EQ(running_background_jobs(), 0u);

    cache->enabled = true;
    // The gate holds the run right after its first stage. Without it this small run could be over
    // before the second start, which would then begin a new run instead of being refused.
    StageGate gate(PREHEAT_STAGE_USER_FREQ);
    start_preheat(store());
    // Capturing begins after the run is held, so the first run's own lines stay out of the text
    // compared below.
    ASSERT_TRUE(gate.wait_held());
    ::testing::internal::CaptureStderr();
    start_preheat(store());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[PREHEAT] 预热已在进行中\n");
    // The run must be let go before the wait, since a held run would keep the wait going until its
    // one-minute limit.
    gate.release();
    ASSERT_TRUE(wait_for_background_jobs(std::chrono::minutes(1)));
    // Full counts show that the refused start neither stopped the run nor emptied the maps it was
    // filling.
    EXPECT_EQ(count_preheat_cache(), full_counts()) << "the first run went on";
}

// The status writer looks for about two minutes at most; a run that outlasts it still
// leaves its end in the file.
TEST_F(PreheatRun, TheEndReachesTheFileAfterTheStatusWriterGaveUp) {
    PreheatTimings timings;
    // One round makes the writer give up almost at once, in place of the two minutes or so it
    // would normally look.
    timings.status_rounds = 1;
    set_preheat_timings_for_tests(timings);
    StageGate gate(PREHEAT_STAGE_STATIC_FREQ);
    start_preheat(store());
    start_preheat_status_writer();
    // The run is held with its static stage published, so it cannot write its end while the writer
    // is still counted among the jobs.
    ASSERT_TRUE(gate.wait_held());
    // Only the held run is left once the writer has given up.
    while (running_background_jobs() > 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // This is the stale picture the writer left: the file says a run is going on and nobody but
    // the run itself is left to correct it.
    EXPECT_EQ(status()["is_preheating"], true);

    gate.release();
    ASSERT_TRUE(wait_for_background_jobs(std::chrono::minutes(1)));
    // The this-> is needed: the new variable is already in scope in its own initializer, so a
    // plain status() would name the variable and not the fixture's method.
    const auto status = this->status();
    EXPECT_EQ(status["is_preheating"], false);
    EXPECT_EQ(status["status_text"], "完全就绪");
    EXPECT_EQ(status["wubi_hot_entry_count"], testing::HOT_ENTRIES);
}

// ---- the status file ----

TEST(PreheatStatusFile, ExactBytes) {
    // Each case pairs a snapshot with the full text expected for it, so key order, the two-space
    // indent and the missing final line break are all pinned down.
    struct Case {
        const char* name;
        PreheatSnapshot snapshot;
        std::string bytes;
    };
    // The memory values show how numbers are written: zero as 0.0, and 24 / 1,048,576 as
    // 0.00002288818359375 without an exponent. In the middle case the total is 1,000 + 100,000 +
    // 10,000 = 111,000; the 7 codes are not added.
    const Case cases[] = {
        {"nothing loaded",
         preheat_snapshot(false, "未开始", false, preheat_counts(0, 0, 0, 0), 0),
         "{\n"
         "  \"enabled\": false,\n"
         "  \"status_text\": \"未开始\",\n"
         "  \"is_preheating\": false,\n"
         "  \"user_freq_count\": 0,\n"
         "  \"static_freq_count\": 0,\n"
         "  \"wubi_hot_code_count\": 0,\n"
         "  \"wubi_hot_entry_count\": 0,\n"
         "  \"total_count\": 0,\n"
         "  \"memory_mb\": 0.0,\n"
         "  \"updated_at\": 0\n"
         "}"},
        {"during a run",
         preheat_snapshot(true, "静态词频就绪", true, preheat_counts(1000, 100000, 7, 10000), 1700000000),
         "{\n"
         "  \"enabled\": true,\n"
         "  \"status_text\": \"静态词频就绪\",\n"
         "  \"is_preheating\": true,\n"
         "  \"user_freq_count\": 1000,\n"
         "  \"static_freq_count\": 100000,\n"
         "  \"wubi_hot_code_count\": 7,\n"
         "  \"wubi_hot_entry_count\": 10000,\n"
         "  \"total_count\": 111000,\n"
         "  \"memory_mb\": 2.31170654296875,\n"
         "  \"updated_at\": 1700000000\n"
         "}"},
        {"the smallest estimate, written out in full",
         preheat_snapshot(true, "完全就绪", false, preheat_counts(1, 0, 0, 0), 42),
         "{\n"
         "  \"enabled\": true,\n"
         "  \"status_text\": \"完全就绪\",\n"
         "  \"is_preheating\": false,\n"
         "  \"user_freq_count\": 1,\n"
         "  \"static_freq_count\": 0,\n"
         "  \"wubi_hot_code_count\": 0,\n"
         "  \"wubi_hot_entry_count\": 0,\n"
         "  \"total_count\": 1,\n"
         "  \"memory_mb\": 0.00002288818359375,\n"
         "  \"updated_at\": 42\n"
         "}"},
    };
    for (const auto& c : cases) EXPECT_EQ(serialize_preheat_snapshot(c.snapshot), c.bytes) << c.name;
}

TEST(PreheatStatusFile, CountsAndMemoryEstimate) {
    // 1,000 user keys, 100,000 static words and 10,000 hot entries:
    // (24,000 + 1,400,000 + 1,000,000) / 1,048,576.
    const PreheatCounts c = preheat_counts(1000, 100000, 3, 10000);
    EXPECT_EQ(c.total_count, 111000u);
    // Exact comparison of doubles is fine here: the divisor is a power of two, so the quotient
    // 2.31170654296875 is represented without rounding.
    EXPECT_EQ(c.memory_mb, 2424000.0 / 1048576.0);
    EXPECT_NEAR(c.memory_mb, 2.31, 0.005);
    EXPECT_EQ(preheat_counts(0, 0, 9, 0).total_count, 0u) << "codes are not entries";
}

TEST(PreheatStatusFile, StatusTextByStage) {
    // Stages 1 to 3 have their own text. A number outside that range, such as 4 or the largest
    // 32-bit value, falls back to the text of stage 0 and is not an error.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "未开始"}, {1, "用户词频就绪"}, {2, "静态词频就绪"}, {3, "完全就绪"}, {4, "未开始"}, {0xFFFFFFFF, "未开始"}};
    for (const auto& [stage, text] : cases) EXPECT_EQ(preheat_status_text(stage), text) << stage;
}

using PreheatStatus = PreheatJobsTest;

// Switching preheating off stops the run but not the other jobs: the status file is still written
// once with zeros, and the index job still does its work.
TEST_F(PreheatStatus, DisabledAtStartWritesNothingLoadedAndStillBuildsTheIndex) {
    preheat_cache()->enabled = false;
    ::testing::internal::CaptureStderr();
    // The clock runs in this test, so the written time is checked against a reading on either
    // side. Times are whole seconds and may all be equal, hence the inclusive comparisons below.
    const auto before = platform::unix_now_secs();
    start_background_jobs(store());
    ASSERT_TRUE(wait_for_background_jobs(std::chrono::minutes(1)));
    const auto after = platform::unix_now_secs();
    const std::string log = ::testing::internal::GetCapturedStderr();

    const auto status = this->status();
    // Ten is the number of keys listed in ExactBytes; a key added to the file has to be counted
    // here as well.
    EXPECT_EQ(status.size(), 10u);
    EXPECT_EQ(status["enabled"], false);
    EXPECT_EQ(status["status_text"], "未开始");
    EXPECT_EQ(status["is_preheating"], false);
    for (const char* key : {"user_freq_count", "static_freq_count", "wubi_hot_code_count", "wubi_hot_entry_count",
                            "total_count"}) {
        EXPECT_EQ(status[key], 0) << key;
    }
    EXPECT_EQ(status["memory_mb"], 0.0);
    EXPECT_GE(status["updated_at"].get<std::uint64_t>(), before);
    EXPECT_LE(status["updated_at"].get<std::uint64_t>(), after);
    EXPECT_EQ(tagged_lines(log, "[PREHEAT] "), std::vector<std::string>{"[PREHEAT] 预热已禁用"}) << log;

    // A new store has no abbreviation index: it is built even with preheating off.
    EXPECT_TRUE(jianpin_index_exists(*store()));
    const auto index_lines = tagged_lines(log, "[JIANPIN] ");
    // At least a first and a last line are needed before front() and back() are used. Lines
    // between them are allowed and not compared, and the last one ends in a real duration, so just
    // its beginning is checked.
    ASSERT_GE(index_lines.size(), 2u) << log;
    EXPECT_EQ(index_lines.front(), "[JIANPIN] 索引为空，开始后台构建...");
    EXPECT_TRUE(index_lines.back().starts_with("[JIANPIN] 完成: 2 键, 耗时 ")) << index_lines.back();
}

TEST_F(PreheatStatus, AStatusRequestDuringStageTwoShowsTheUserCounts) {
    // Holding the run between stage one and stage two gives a fixed picture: user counts
    // published, static words not yet loaded.
    StageGate gate(PREHEAT_STAGE_USER_FREQ);
    start_preheat(store());
    ASSERT_TRUE(gate.wait_held());
    write_text(folder() / "preheat_request", "status");
    // Taking the request and running it are two steps: the first consumes the file and says what
    // was asked, the second acts on it.
    const PreheatRequest request = take_preheat_request(folder());
    EXPECT_EQ(request, PreheatRequest::Status);
    run_preheat_request(request, store());
    // The file is read before the gate opens; afterwards the run would go on and write its
    // finished state over the one under test.
    const auto status = this->status();
    gate.release();
    EXPECT_EQ(status["status_text"], "用户词频就绪");
    EXPECT_EQ(status["is_preheating"], true);
    EXPECT_EQ(status["user_freq_count"], testing::LEARNED_RECORDS);
    EXPECT_EQ(status["static_freq_count"], 0);
    EXPECT_EQ(status["total_count"], testing::LEARNED_RECORDS);
}

TEST_F(PreheatStatus, NothingIsWrittenWithoutAConfiguration) {
    // Without a configuration there is no folder to write to, so the call must return quietly and
    // leave nothing at the old path.
    config::reset_for_tests();
    write_preheat_status();
    EXPECT_FALSE(fs::exists(status_path()));
}

TEST_F(PreheatStatus, AFailedWriteLeavesNoTemporaryFileBehind) {
    fs::create_directory(status_path());  // a file cannot replace a folder
    // Taken after the blocking folder is made, so that folder is part of both sets and any
    // leftover temporary file shows up as a difference.
    const auto before = file_names(folder());
    write_preheat_status();
    EXPECT_EQ(file_names(folder()), before);
    EXPECT_TRUE(fs::is_directory(status_path()));
}

TEST_F(PreheatStatus, EachWriteReplacesTheWholeFile) {
    // The names from before plus the status file are all that may be there at the end, after two
    // direct writes and a run that writes its own end.
    auto expected_names = file_names(folder());
    expected_names.insert("preheat_status.json");
    write_preheat_status();
    // This first write sees empty maps. The second one below has to show the new count, with no
    // trace of the older text, or the file would not parse.
    EXPECT_EQ(status()["user_freq_count"], 0);
    start_preheat(store());
    ASSERT_TRUE(wait_for_background_jobs(std::chrono::minutes(1)));
    write_preheat_status();
    EXPECT_EQ(status()["user_freq_count"], testing::LEARNED_RECORDS);
    EXPECT_EQ(file_names(folder()), expected_names);
}

// zelm-prefs reads the file with its own reader: what a finished run leaves there reads
// back as the cache's picture.
TEST_F(PreheatStatus, ThePreferencesSideReadsBackWhatTheRunLeft) {
    start_preheat(store());
    ASSERT_TRUE(wait_for_background_jobs(std::chrono::minutes(1)));
    const auto read = read_preheat_status(folder());
    ASSERT_TRUE(read.has_value());
    // The time of writing cannot be known beforehand, so the value read is put into the expected
    // snapshot. That leaves it unchecked in this comparison, which is why the next line tests it
    // on its own.
    EXPECT_EQ(*read, preheat_snapshot(true, "完全就绪", false, full_counts(), read->updated_at));
    EXPECT_GT(read->updated_at, 0u);
}

// ---- the request file ----

using PreheatRequests = PreheatJobsTest;

TEST_F(PreheatRequests, TakenOnceAndReadAfterTrimming) {
    struct Case {
        const char* name;
        std::optional<std::string> content;  // none: no file
        PreheatRequest expected;
    };
    // Trimming takes off Unicode blanks too: the bytes E3 80 80 are U+3000. What remains must
    // match a known word entirely and in lower case, so "Status" and "repreheat now" give None.
    // Unknown, empty and non-UTF-8 contents are consumed just like valid ones.
    const Case cases[] = {
        {"repreheat with a line break", "repreheat\n", PreheatRequest::Repreheat},
        {"repreheat", "repreheat", PreheatRequest::Repreheat},
        {"status with blanks around", " \tstatus\r\n", PreheatRequest::Status},
        {"status after an ideographic space", "\xE3\x80\x80status", PreheatRequest::Status},
        {"other case", "Status", PreheatRequest::None},
        {"more words", "repreheat now", PreheatRequest::None},
        {"other text", "hello", PreheatRequest::None},
        {"empty", "", PreheatRequest::None},
        {"not UTF-8", "\xFF\xFE", PreheatRequest::None},
        {"absent", std::nullopt, PreheatRequest::None},
    };
    const fs::path request = folder() / "preheat_request";
    for (const auto& c : cases) {
        const auto before = file_names(folder());
        if (c.content) write_text(request, *c.content);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(take_preheat_request(folder()), c.expected) << c.name;
        // The second call finds no file, which holds for rejected contents as well; a bad request
        // is therefore dropped and not looked at again at the next poll.
        EXPECT_EQ(take_preheat_request(folder()), PreheatRequest::None) << c.name << ": read once";
        // Nothing is logged for an absent or unknown request; since the request file is polled, a
        // message here could repeat without end.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.name;
        EXPECT_FALSE(fs::exists(request)) << c.name;
        EXPECT_EQ(file_names(folder()), before) << c.name << ": nothing left behind";
    }
}

// A request that can be neither moved away nor deleted (here: a folder by that name) would
// otherwise be acted on every half second.
TEST_F(PreheatRequests, ARequestThatCannotBeTakenIsLoggedOnceUntilItChanges) {
    const fs::path request = folder() / "preheat_request";
    fs::create_directory(request);
    ::testing::internal::CaptureStderr();
    // Three polls stand for the repeated looks at the same stuck entry: each gives None, but the
    // message may appear just once.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(take_preheat_request(folder()), PreheatRequest::None);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(log, "[PREHEAT] 预热请求文件挪不走也删不掉，在它改动之前不再理会: "), 1u) << log;
    EXPECT_TRUE(fs::is_directory(request)) << "a folder is never deleted";

    write_text(request / "inside", "x");  // changes the folder's time
    const auto folder_time = platform::modification_time_ns(request);
    ASSERT_TRUE(folder_time);
    // The time is moved on by a full second, because a file system with coarse time stamps could
    // give the folder the same time as before and the change would go unnoticed.
    ASSERT_TRUE(platform::set_modification_time_ns(request, *folder_time + 1'000'000'000));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(take_preheat_request(folder()), PreheatRequest::None);
    // After the change the entry counts as new and is reported again, but once: the second call
    // finds the time unchanged and stays silent.
    EXPECT_EQ(take_preheat_request(folder()), PreheatRequest::None);
    log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(log, "挪不走也删不掉"), 1u) << log;
}

// The three requests are run in order on one fixture: None leaves no file, Status writes the file
// and starts no run, Repreheat empties the maps and starts one.
TEST_F(PreheatRequests, RunningARequest) {
    run_preheat_request(PreheatRequest::None, store());
    EXPECT_FALSE(fs::exists(status_path()));
    EXPECT_FALSE(preheat_cache()->is_preheating.load());

    run_preheat_request(PreheatRequest::Status, store());
    EXPECT_EQ(status()["status_text"], "未开始");
    EXPECT_FALSE(preheat_cache()->is_preheating.load()) << "a status request starts nothing";

    // This word serves as a marker from an older run. If the maps were merely filled over, it
    // would survive, and the static count would be one above the full counts.
    preheat_cache()->static_freq.insert("旧", 1);
    ::testing::internal::CaptureStderr();
    run_preheat_request(PreheatRequest::Repreheat, store());
    ASSERT_TRUE(wait_for_background_jobs(std::chrono::minutes(1)));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(preheat_cache()->static_freq.contains("旧")) << "the maps were emptied first";
    EXPECT_EQ(count_preheat_cache(), full_counts());
    EXPECT_EQ(occurrences(log, "[PREHEAT] 已触发重新预热"), 1u) << log;
    EXPECT_EQ(status()["status_text"], "完全就绪");
}

// ---- start of the background jobs ----

using BackgroundJobs = PreheatJobsTest;

TEST_F(BackgroundJobs, AStartWithPreheatingRunsEverythingOncePerProcess) {
    ::testing::internal::CaptureStderr();
    start_background_jobs(store());
    ASSERT_TRUE(wait_for_background_jobs(std::chrono::minutes(1)));
    // The tagged lines are picked out because several jobs write to the same log. For preheating
    // just the first two lines have a fixed place that matters here.
    std::string log = ::testing::internal::GetCapturedStderr();
    const auto preheat_lines = tagged_lines(log, "[PREHEAT] ");
    ASSERT_GE(preheat_lines.size(), 2u) << log;
    EXPECT_EQ(preheat_lines[0], "[PREHEAT] 开始后台预热...");
    EXPECT_EQ(preheat_lines[1], "[PREHEAT] 开始预热...");
    EXPECT_EQ(count_preheat_cache(), full_counts());
    EXPECT_EQ(status()["status_text"], "完全就绪");
    EXPECT_TRUE(jianpin_index_exists(*store()));
    EXPECT_EQ(tagged_lines(log, "[frequency] "), std::vector<std::string>{}) << "the list was installed before";

    ::testing::internal::CaptureStderr();
    // The second call in the same process does nothing, although the first set of jobs has long
    // ended: no job is counted and no line is logged.
    start_background_jobs(store());
    EXPECT_EQ(running_background_jobs(), 0u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(BackgroundJobs, AnIndexThatIsThereIsLeftAlone) {
    // One foreign key makes the index non-empty, which is what the index job goes by; a rebuild
    // would give itself away by the "zg" entry looked for below.
    write([&](lmdb::WriteTxn& txn) { ASSERT_TRUE(txn.put(store()->jianpin, "zz", "旧索引")); });
    for (bool enabled : {true, false}) {
        // Without this reset the second pass of the loop would start nothing, as the jobs run once
        // per process, and its checks would pass without testing anything.
        reset_background_jobs_for_tests();
        preheat_cache()->enabled = enabled;
        ::testing::internal::CaptureStderr();
        start_background_jobs(store());
        ASSERT_TRUE(wait_for_background_jobs(std::chrono::minutes(1)));
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(tagged_lines(log, "[JIANPIN] "), std::vector<std::string>{}) << log;
        auto txn = store()->env.begin_read();
        ASSERT_TRUE(txn);
        auto kept = txn->get(store()->jianpin, "zz");
        // There are two layers to test: the outer one says whether the read worked, the inner one
        // whether the key exists. Both must hold before the value is used.
        ASSERT_TRUE(kept && *kept);
        EXPECT_EQ(**kept, "旧索引");
        // A failed read is turned into "absent" here, so the check is about the key and does not
        // tell an error from a missing entry.
        EXPECT_FALSE(txn->get(store()->jianpin, "zg").value_or(std::nullopt)) << "not rebuilt";
    }
}

// ---- the frequency upgrade ----

class FrequencyUpgrade : public PreheatJobsTest {
protected:
    // The base fixture sets up the store first. Then the mark that records the installed list is
    // deleted, so the upgrade treats the store as one still holding the old frequencies; with the
    // mark in place it would do nothing.
    void SetUp() override {
        PreheatJobsTest::SetUp();
        write([&](lmdb::WriteTxn& txn) { ASSERT_TRUE(txn.del(store()->meta, META_FREQUENCY_SOURCE)); });
    }

    // The new list: the fixture's first word with a new count, and a word the store lacked.
    FrequencyListSource source() {
        // The bytes are looked up when the source is called, so a test may replace list_ between
        // two upgrades. The span points into list_, which must not change while an upgrade is
        // reading it. The counter shows how often the list was asked for.
        return [this] {
            ++reads_;
            return std::span<const unsigned char>(list_);
        };
    }

    // Reads the store directly, past the cache. None stands for a missing word and also for a
    // failed transaction or read; a value that cannot be decoded comes back as 0.
    std::optional<std::uint32_t> stored(const std::string& word) {
        auto txn = store()->env.begin_read();
        if (!txn) return std::nullopt;
        auto v = txn->get(store()->freq_db, word);
        if (!v || !*v) return std::nullopt;
        return decode_u32(**v).value_or(0);
    }

    // Looks in the memory map alone, with no fallback to the store, so the tests can tell which of
    // the two received a word.
    std::optional<std::uint32_t> cached(const std::string& word) {
        std::uint32_t v = 0;
        if (preheat_cache()->static_freq.find(word, v)) return v;
        return std::nullopt;
    }

    // Once unpacked, the list has one word per line, a tab and its count: the fixture's first word
    // with 77777 and a new word with 5.
    std::vector<unsigned char> list_ = test::gzip_bytes(fixture_word(0) + "\t77777\n新词\t5\n");
    int reads_ = 0;
};

TEST_F(FrequencyUpgrade, InstallsOnceAndRefillsTheStaticMap) {
    // A finished run first fills the map with the old frequencies, so the refill below can be seen
    // to overwrite some words and leave others.
    start_preheat(store());
    ASSERT_TRUE(wait_for_background_jobs(std::chrono::minutes(1)));
    ASSERT_EQ(cached(fixture_word(1)), fixture_frequency(1));

    ::testing::internal::CaptureStderr();
    // Called directly, the upgrade works on this thread and is finished on return, so no wait is
    // needed before the checks.
    run_frequency_upgrade(*store(), source());
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[frequency] 静态词频已换成白霜拼音权重\n");
    EXPECT_EQ(stored(fixture_word(0)), 77777u);
    // The store and the map are treated differently: the store's old content is replaced, while
    // the new list is laid over the map. A word missing from the new list is therefore gone from
    // the store but still answered from memory.
    EXPECT_EQ(stored(fixture_word(1)), std::nullopt) << "the store holds the new list only";
    EXPECT_EQ(cached(fixture_word(0)), 77777u);
    EXPECT_EQ(cached("新词"), 5u);
    EXPECT_EQ(cached(fixture_word(1)), fixture_frequency(1)) << "kept until the next re-preheat";

    // Done for this store: the list is not even read again.
    ::testing::internal::CaptureStderr();
    run_frequency_upgrade(*store(), source());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // The second upgrade stops at the mark left by the first, before calling the source, so the
    // count stays at 1.
    EXPECT_EQ(reads_, 1);
}

// The switch governs the memory map alone; the store gets the new list either way, and later reads
// find it there.
TEST_F(FrequencyUpgrade, WithPreheatingOffTheCacheStaysEmpty) {
    preheat_cache()->enabled = false;
    run_frequency_upgrade(*store(), source());
    EXPECT_EQ(stored("新词"), 5u);
    EXPECT_EQ(preheat_cache()->static_freq.size(), 0u);
}

TEST_F(FrequencyUpgrade, AFailureIsLoggedAndTheStoreKeepsItsFrequencies) {
    // Eight plain bytes without a gzip header, so unpacking fails before there is anything to
    // install.
    list_ = {'n', 'o', 't', ' ', 'g', 'z', 'i', 'p'};
    ::testing::internal::CaptureStderr();
    run_frequency_upgrade(*store(), source());
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(log.starts_with("[frequency] 换静态词频失败: ")) << log;
    // An old word is still there, so the failure came before the old frequencies were removed, or
    // their removal was undone.
    EXPECT_EQ(stored(fixture_word(1)), fixture_frequency(1));
    EXPECT_EQ(preheat_cache()->static_freq.size(), 0u);
    // Tried again at the next start.
    list_ = test::gzip_bytes("新词\t5\n");
    // This works because the failed attempt left no mark behind; had it done so, the good list
    // would be skipped as already installed.
    run_frequency_upgrade(*store(), source());
    EXPECT_EQ(stored("新词"), 5u);
}

// A run that outlasts the wait does not keep the new list out of the cache for good: after
// the last look the job fills the map beside the run, which is still held.
TEST_F(FrequencyUpgrade, TheWaitForARunIsBounded) {
    PreheatTimings timings;
    timings.upgrade_poll = std::chrono::milliseconds(2);
    // Five looks 2 ms apart bound the wait at roughly 10 ms, short enough to run out while the
    // gate still holds the run.
    timings.upgrade_polls = 5;
    set_preheat_timings_for_tests(timings);
    StageGate gate(PREHEAT_STAGE_USER_FREQ);
    start_preheat(store());
    ASSERT_TRUE(gate.wait_held());
    // If the wait had no bound this call would not return: the run can go on only after the
    // release at the end of this same thread's work.
    run_frequency_upgrade(*store(), source());
    EXPECT_TRUE(preheat_cache()->is_preheating.load()) << "the run is still held";
    EXPECT_EQ(cached("新词"), 5u);
    EXPECT_EQ(cached(fixture_word(0)), 77777u);
    gate.release();
}

// The built-in list, on the thread the server starts; it shows its short name while it
// waits for a preheat that is held between two stages.
TEST_F(FrequencyUpgrade, TheBuiltInListOnANamedThreadWaitingForThePreheat) {
    if (!proc_shows_thread_names()) GTEST_SKIP() << "no list of thread names in /proc here";
    StageGate gate(PREHEAT_STAGE_USER_FREQ);
    start_preheat(store());
    ASSERT_TRUE(gate.wait_held());
    ::testing::internal::CaptureStderr();
    spawn_frequency_upgrade(store());
    bool seen_named = false;
    // One deadline serves both polling loops, so together they take about a minute at most, even
    // if the thread never shows up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!seen_named && std::chrono::steady_clock::now() < deadline) {
        for (const auto& name : thread_names_in_proc()) {
            // The name has 15 characters, the longest Linux keeps for a thread, so it appears in
            // /proc uncut.
            if (name == "zelm-freq-upgrd") seen_named = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(seen_named);
    // Once the new list is in the store the job waits for the held run: nothing of the list
    // reaches the cache meanwhile.
    while (!stored("的") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The loop above also ends at the deadline, so this separates "installed" from "gave up"
    // before the cache is examined.
    ASSERT_TRUE(stored("的"));
    // A pause long enough for a fill that did not wait to become visible. The held run has not
    // reached its static stage either, so an empty map shows that neither job has written to it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(preheat_cache()->static_freq.size(), 0u);
    // The two jobs are the held run and the upgrade waiting for it.
    EXPECT_EQ(running_background_jobs(), 2u);
    gate.release();
    ASSERT_TRUE(wait_for_background_jobs(std::chrono::minutes(2)));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(tagged_lines(log, "[frequency] "), std::vector<std::string>{"[frequency] 静态词频已换成白霜拼音权重"});
    // After the release both the run's static stage and the upgrade can fill the map from the new
    // list, so the test checks a lower bound and not who filled it.
    EXPECT_GT(preheat_cache()->static_freq.size(), 100000u);
    EXPECT_GT(stored("的").value_or(0), 0u);
}

}  // namespace
}  // namespace zelm
