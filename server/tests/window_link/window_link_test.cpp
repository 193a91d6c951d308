// CandidateWindowLink in-process against the real recorder (a copy of zelm-candidate in a
// program folder of the test's own): what reaches the window and when, the relaunch rule,
// who the link is willing to write to, and a window that stops reading.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "candidate_window_link.h"
#include "config/accessors.h"
#include "config/manager.h"
#include "connection.h"
#include "platform/files.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "scratch_folder.h"
#include "window_message.h"

namespace zelm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path RECORDER = ZELM_CANDIDATE_PROGRAM;
// The recorder's file name as the server looks for it in its program folder (with the
// system's program suffix, if any).
const fs::path RECORDER_NAME = RECORDER.filename();

// The link's clock: it moves only when a test moves it.
std::atomic<std::int64_t> clock_ns{0};
platform::MonotonicClock::time_point test_now() {
    return platform::MonotonicClock::time_point(std::chrono::nanoseconds(clock_ns.load()));
}

class LogLines {
public:
    void add(std::string_view line) {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(line);
    }
    std::size_t count(std::string_view part) const {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& l : lines_) n += l.find(part) != std::string::npos;
        return n;
    }
    std::string all() const {
        std::lock_guard lock(mutex_);
        std::string out;
        for (const auto& l : lines_) out += l + "\n";
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Waits up to ten seconds for `done`.
template <class F>
bool eventually(F done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

class WindowLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        program_folder_ = scratch_.path() / "prog";
        fs::create_directories(program_folder_);
        fs::copy_file(RECORDER, program_folder_ / RECORDER_NAME);
        // The light palette whatever the machine's theme.
        scratch_.env().set("ZELM_APPS_USE_LIGHT_THEME", "1");
        config::reset_for_tests();
        ASSERT_TRUE(config::init(scratch_.path() / "appdata" / "Zelm"));
        clock_ns.store(1'000'000'000'000);
        platform::set_monotonic_source_for_tests(test_now);
    }

    void TearDown() override {
        link_.reset();
        // The recorders this test started, and nothing else.
        (void)platform::end_processes_by_path(program_folder_ / RECORDER_NAME);
        platform::set_monotonic_source_for_tests(nullptr);
        config::reset_for_tests();
    }

    void start(fs::path program = {}) {
        WindowLinkOptions o;
        o.program = program.empty() ? program_folder_ / RECORDER_NAME : program;
        o.position = [this] { return WindowPoint{x_.load(), y_.load()}; };
        o.log = [log = log_](std::string_view line) { log->add(line); };
        link_ = CandidateWindowLink::start(std::move(o));
    }

    std::string pipe_name() const { return "zelm-candidate-" + std::to_string(platform::current_process_id()); }

    // The tap of the recorder that serves the link's pipe now.
    frontend::WindowTap tap() {
        for (int i = 0; i < 1000; ++i) {
            if (auto t = frontend::WindowTap::connect(platform::current_process_id(), 3000)) return std::move(*t);
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "the recorder's tap never came up";
        return {};
    }

    std::vector<std::string> received(frontend::WindowTap& t) {
        auto got = t.query();
        EXPECT_TRUE(got.has_value()) << (got ? "" : got.error().text);
        return got.value_or(std::vector<std::string>{});
    }

    std::vector<std::string> starts() const {
        auto text = platform::read_file(scratch_.runtime() / "zelm-candidate-starts.log");
        std::vector<std::string> lines;
        if (!text) return lines;
        std::size_t at = 0;
        while (at < text->size()) {
            auto end = text->find('\n', at);
            lines.push_back(text->substr(at, end - at));
            at = end == std::string::npos ? text->size() : end + 1;
        }
        return lines;
    }

    void update(const std::string& first, std::uint64_t active_row = 0) {
        link_->update("gg", {DisplayRow{"五笔86", {first, "式"}}}, active_row, false, std::nullopt);
    }

    void advance(std::chrono::milliseconds by) { clock_ns.fetch_add(std::chrono::nanoseconds(by).count()); }

    testing::ScratchFolder scratch_{"wlink"};
    fs::path program_folder_;
    std::shared_ptr<LogLines> log_ = std::make_shared<LogLines>();
    std::atomic<std::int32_t> x_{100};
    std::atomic<std::int32_t> y_{200};
    std::unique_ptr<CandidateWindowLink> link_;
};

TEST_F(WindowLinkTest, StartsTheWindowWithItsPipeName) {
    start();
    auto t = tap();
    ASSERT_TRUE(t.is_open());
    const auto lines = starts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::to_string(link_->window_pid()) + "\t" + pipe_name());
    EXPECT_EQ(link_->pipe_name(), pipe_name());
    EXPECT_EQ(log_->count("候选窗 helper 已启动 pipe=" + pipe_name()), 1u) << log_->all();
    EXPECT_FALSE(link_->connected());  // nothing is connected before the first message
}

TEST_F(WindowLinkTest, IdenticalUpdatesAreWrittenOnce) {
    start();
    auto t = tap();
    update("工");
    update("工");
    auto got = received(t);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::string(R"({"kind":"update","rows":[{"candidates":[{"text":"工"},{"text":"式"}],"label":"五笔86","tabs":0}],)"
                                  R"("input":"gg","x":100,"y":200,"style":{"bg":15923194,"text":2500134,"label":9474192,)"
                                  R"("highlight":14278886,"row_highlight":15002608,"border":14277081,"font_size":13,)"
                                  R"("opacity":1.0,"show_row_label":true},"active_row":0,"rare_font_hint":false})"));
    EXPECT_EQ(link_->last_sent(), got[0]);
    EXPECT_EQ(log_->count("候选窗管道已连接 " + pipe_name()), 1u);

    // Only x moved: written again.
    x_ = 101;
    update("工");
    got = received(t);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find(R"("x":101,"y":200)"), std::string::npos) << got[0];

    // The settings are read on every update.
    ASSERT_TRUE(set_font_size(20.0));
    update("工");
    got = received(t);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find(R"("font_size":20,)"), std::string::npos) << got[0];
    update("工");
    EXPECT_TRUE(received(t).empty());
}

TEST_F(WindowLinkTest, RowsCarryTheirTabsFromTheActiveRow) {
    start();
    auto t = tap();
    std::vector<DisplayRow> rows = {{"五笔", {"a"}}, {"拼音", {"b"}}, {"模糊", {"c"}}, {"联想", {"d"}}};
    link_->update("x", rows, 1, true, std::string("提示"));
    auto got = received(t);
    ASSERT_EQ(got.size(), 1u);
    // Candidate count 5: two rows to a line; active row 1 is no stop.
    EXPECT_NE(got[0].find(R"("label":"五笔","tabs":0},{"candidates":[{"text":"b"}],"label":"拼音","tabs":0},)"
                          R"({"candidates":[{"text":"c"}],"label":"模糊","tabs":2},{"candidates":[{"text":"d"}],"label":"联想","tabs":2}])"),
              std::string::npos)
        << got[0];
    EXPECT_TRUE(got[0].ends_with(R"("active_row":1,"rare_font_hint":true,"hint":"提示"})")) << got[0];

    ASSERT_TRUE(set_candidate_count(9));
    link_->update("x", rows, 1, true, std::string("提示"));
    got = received(t);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find(R"("label":"五笔","tabs":3})"), std::string::npos) << got[0];
    EXPECT_NE(got[0].find(R"("label":"联想","tabs":2})"), std::string::npos) << got[0];
}

TEST_F(WindowLinkTest, HideIsWrittenOnlyWhileShown) {
    start();
    auto t = tap();
    link_->hide();
    EXPECT_TRUE(received(t).empty());

    update("工");
    link_->hide();
    link_->hide();
    auto got = received(t);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], R"({"kind":"hide"})");
    EXPECT_FALSE(link_->last_sent().has_value());
    EXPECT_FALSE(link_->last_update().has_value());

    // Hidden: the same update shows the window again.
    update("工");
    got = received(t);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].starts_with(R"({"kind":"update")"));
}

TEST_F(WindowLinkTest, StatusHintLeavesTheWindowAsItWas) {
    start();
    auto t = tap();
    x_ = 2147483640;  // the hint's place wraps at the edge of the 32-bit range
    y_ = -30;
    link_->show_status_hint("全");
    update("工");
    link_->show_status_hint("半");
    update("工");  // still shown: not written again
    auto got = received(t);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], R"({"kind":"status","text":"全","x":-2147483648,"y":-5,"color":16777215})");
    EXPECT_TRUE(got[1].starts_with(R"({"kind":"update")"));
    EXPECT_EQ(got[2], R"({"kind":"status","text":"半","x":-2147483648,"y":-5,"color":16777215})");
    EXPECT_TRUE(link_->last_sent().has_value());
    link_->hide();
    got = received(t);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], R"({"kind":"hide"})");
}

TEST_F(WindowLinkTest, MoveShowsTheLastUpdateAtTheNewPosition) {
    start();
    auto t = tap();
    link_->move();  // nothing shown: nothing to move
    update("工");
    link_->move();  // same place: the same JSON, not written
    x_ = 300;
    y_ = 400;
    link_->move();
    auto got = received(t);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[1].find(R"("input":"gg","x":300,"y":400,)"), std::string::npos) << got[1];
    EXPECT_NE(got[1].find(R"({"text":"工"})"), std::string::npos) << got[1];

    link_->hide();
    x_ = 500;
    link_->move();  // hidden again: nothing
    got = received(t);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], R"({"kind":"hide"})");
}

// A window that went away is started again once, only after it had been connected and only
// more than 5 s after the last start; the new connection shows the last update anew.
TEST_F(WindowLinkTest, AWindowThatWentAwayIsStartedAgainOnce) {
    scratch_.env().set("ZELM_CANDIDATE_EXIT_AFTER", "2");
    start();
    auto t = tap();
    scratch_.env().set("ZELM_CANDIDATE_EXIT_AFTER", std::nullopt);  // the next one stays
    update("一");
    update("二");
    const long first = link_->window_pid();
    ASSERT_TRUE(eventually([&] { return !platform::process_running(platform::ProcessId{first}); }))
        << "the recorder did not end after two messages";
    // Its end shows at a later write: what is written while it is going is lost with it.
    std::string shown = "二";
    for (int i = 0; i < 1000 && link_->connected(); ++i) {
        const std::string text = "三" + std::to_string(i);
        update(text);
        if (link_->connected()) shown = text;
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(link_->connected());
    // What was not written is not counted as shown.
    ASSERT_TRUE(link_->last_sent().has_value());
    EXPECT_NE(link_->last_sent()->find(R"({"text":")" + shown + R"("})"), std::string::npos);
    EXPECT_EQ(log_->count("候选窗管道连接失败"), 0u);
    update("四");
    update("四");
    EXPECT_EQ(log_->count("候选窗管道连接失败"), 1u) << log_->all();

    // Within 5 s of the start: not started again.
    advance(5000ms);
    update("四");
    EXPECT_EQ(log_->count("重新拉起"), 0u);
    EXPECT_EQ(starts().size(), 1u);

    advance(1ms);
    update("四");
    EXPECT_EQ(log_->count("候选窗 helper 似已退出，重新拉起"), 1u) << log_->all();
    // Until the new window is connected, failing sends order nothing more, however late.
    advance(60'000ms);
    update("四");
    ASSERT_TRUE(eventually([&] { return starts().size() == 2; }));
    ASSERT_TRUE(eventually([&] { return link_->window_pid() != first; }));
    auto t2 = tap();
    EXPECT_EQ(starts()[1], std::to_string(link_->window_pid()) + "\t" + pipe_name());

    // While not connected, an update equal to the last one written counts as shown and is
    // not sent. Once a hint has connected to the new window, which shows nothing yet, that
    // update is written to it.
    update(shown);
    EXPECT_FALSE(link_->connected());
    link_->show_status_hint("全");
    update(shown);
    auto got = received(t2);
    ASSERT_EQ(got.size(), 2u) << log_->all();
    EXPECT_TRUE(got[0].starts_with(R"({"kind":"status")")) << got[0];
    EXPECT_NE(got[1].find(R"({"text":")" + shown + R"("})"), std::string::npos) << got[1];
    EXPECT_EQ(log_->count("重新拉起"), 1u);
    EXPECT_EQ(log_->count("候选窗管道连接失败"), 1u);  // the first failure alone is logged
    EXPECT_EQ(log_->count("拒绝连接"), 0u);
    EXPECT_EQ(starts().size(), 2u);
}

TEST_F(WindowLinkTest, AFailedStartIsTriedAgainByTheSameRule) {
    scratch_.env().set("ZELM_CANDIDATE_EXIT_AFTER", "1");
    start();
    auto t = tap();
    scratch_.env().set("ZELM_CANDIDATE_EXIT_AFTER", std::nullopt);
    update("一");
    const long first = link_->window_pid();
    ASSERT_TRUE(eventually([&] { return !platform::process_running(platform::ProcessId{first}); }));
    for (int i = 0; i < 1000 && link_->connected(); ++i) {
        update("二" + std::to_string(i));
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(link_->connected());

    // The program file is away (an update replacing it, say) when the window is started
    // again: that start fails.
    const fs::path program = program_folder_ / RECORDER_NAME;
    const fs::path aside = program_folder_ / "aside";
    fs::rename(program, aside);
    advance(5001ms);
    update("三");
    ASSERT_EQ(log_->count("重新拉起"), 1u) << log_->all();
    ASSERT_TRUE(eventually([&] { return log_->count("候选窗 helper 缺失") == 1; })) << log_->all();
    fs::rename(aside, program);

    // Within 5 s of that start: nothing.
    advance(5000ms);
    update("四");
    EXPECT_EQ(log_->count("重新拉起"), 1u) << log_->all();
    // Later, the next key that needs the window starts it again, and it comes back.
    advance(1ms);
    update("四");
    EXPECT_EQ(log_->count("重新拉起"), 2u) << log_->all();
    ASSERT_TRUE(eventually([&] { return starts().size() == 2; })) << log_->all();
    ASSERT_TRUE(eventually([&] {
        const long pid = link_->window_pid();
        return pid != first && platform::process_running(platform::ProcessId{pid});
    }));
    auto t2 = tap();
    // While it comes up, further sends order no other start.
    advance(60'000ms);
    ASSERT_TRUE(eventually([&] {
        update("五");
        return link_->connected();
    })) << log_->all();
    EXPECT_EQ(log_->count("重新拉起"), 2u) << log_->all();
    auto got = received(t2);
    ASSERT_FALSE(got.empty());
    EXPECT_NE(got.back().find(R"({"text":"五"})"), std::string::npos) << got.back();
    EXPECT_EQ(starts().size(), 2u);
}

TEST_F(WindowLinkTest, AMissingProgramIsLoggedOnceAndNeverStarted) {
    const fs::path missing = program_folder_ / "no-such-window";
    start(missing);
    EXPECT_EQ(log_->count("候选窗 helper 缺失: " + missing.string()), 1u) << log_->all();
    EXPECT_EQ(link_->window_pid(), -1);
    for (int i = 0; i < 5; ++i) {
        update("工");
        link_->show_status_hint("全");
        advance(10'000ms);
    }
    EXPECT_FALSE(link_->connected());
    EXPECT_FALSE(link_->last_sent().has_value());
    EXPECT_EQ(log_->count("候选窗管道连接失败"), 1u) << log_->all();
    EXPECT_EQ(log_->count("重新拉起"), 0u);
    EXPECT_EQ(log_->count("候选窗 helper"), 1u);
    EXPECT_TRUE(starts().empty());
}

// Whoever serves the window's pipe name without being the window this server started is
// never written to.
TEST_F(WindowLinkTest, AStrangerOnThePipeNameGetsNothing) {
    auto squatter = platform::PipeListener::listen(pipe_name());
    ASSERT_TRUE(squatter.has_value()) << squatter.error().text;
    start();
    const long window = link_->window_pid();
    ASSERT_GT(window, 0);
    // The real window cannot serve the taken name and gives up.
    ASSERT_TRUE(eventually([&] { return !platform::process_running(platform::ProcessId{window}); }));
    for (int i = 0; i < 3; ++i) {
        update(std::to_string(i));
        link_->show_status_hint("全");
    }
    EXPECT_FALSE(link_->connected());
    EXPECT_FALSE(link_->last_sent().has_value());
    EXPECT_EQ(log_->count("候选窗管道拒绝连接"), 1u) << log_->all();
    EXPECT_EQ(log_->count("候选窗管道已连接"), 0u);
    // Every connection the link made was closed before anything was written.
    std::size_t connections = 0;
    while (auto c = squatter->accept(0)) {
        // The real window knocked once too, to see whether the name was served.
        if (c->peer().pid != platform::current_process_id()) continue;
        ++connections;
        auto got = c->receive(1 << 16);
        ASSERT_FALSE(got.has_value()) << "the stranger read: " << got->bytes;
        EXPECT_EQ(got.error().kind, platform::PipeFailure::Closed);
    }
    EXPECT_EQ(connections, 6u);
}

// Starting the window ends the stale copies of the same program file, and only those.
TEST_F(WindowLinkTest, OnlyCopiesOfTheSameProgramFileAreEnded) {
    const fs::path elsewhere = scratch_.path() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::copy_file(RECORDER, elsewhere / RECORDER_NAME);
    const std::string me = std::to_string(platform::current_process_id());
    auto other = platform::spawn_process(elsewhere / RECORDER_NAME, {"other-" + me});
    ASSERT_TRUE(other.has_value()) << other.error();
    auto stale = platform::spawn_process(program_folder_ / RECORDER_NAME, {"stale-" + me});
    ASSERT_TRUE(stale.has_value()) << stale.error();
    ASSERT_TRUE(eventually([&] { return starts().size() == 2; }));

    start();
    EXPECT_EQ(platform::wait_process(*stale).value_or(-1), 128 + 9);  // ended by the start
    EXPECT_TRUE(platform::process_running(*other));
    auto t = tap();
    EXPECT_TRUE(platform::process_running(*other));

    (void)platform::kill_process(*other);
    (void)platform::wait_process(*other);
}

// A window that accepts and never reads: every send comes back at once, the messages are
// dropped, and the link connects again.
TEST_F(WindowLinkTest, AWindowThatStopsReadingNeverHoldsTheSender) {
    scratch_.env().set("ZELM_CANDIDATE_STALL", "1");
    start();
    auto t = tap();
    const std::string text(1000, 'x');
    std::size_t dropped = 0;
    for (int i = 0; i < 3000; ++i) {
        if (!link_->send(encode_window_message(StatusMessage{text, i, 0, 0}))) ++dropped;
    }
    EXPECT_GT(dropped, 0u);
    EXPECT_LT(dropped, 3000u);
    EXPECT_GT(log_->count("候选窗管道已连接"), 1u);  // it connected again after each full pipe
    EXPECT_EQ(log_->count("重新拉起"), 0u);
}

}  // namespace
}  // namespace zelm
