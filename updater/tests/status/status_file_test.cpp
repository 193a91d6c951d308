// update/status.json and updater.log as a run writes them: the exact bytes a reader gets,
// one log line per change of phase, the rotation of the log, and writes that fail without
// stopping anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "prefs_data/update_status.h"
#include "scratch_folder.h"
#include "status_file.h"

namespace zelm::testing {
namespace {

namespace fs = std::filesystem;
using updater::UpdateContext;
using updater::write_status;

// Calls the status writer on a context in a scratch folder and reads back the two files it leaves.
// Each call replaces the whole status record, while the log gains a line only when the phase
// differs from the last one logged in the context; the version in both comes from the context. The
// tests go from the exact bytes of one record through a complete run to log rotation and blocked
// writes. Files are read in binary so that the bytes compare exactly, and a file that cannot be
// opened reads as empty text.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Returns the lines without their line feeds and fails the test if text follows the last one. For
// "a\nb\n" it gives a and b, with start at 4, the size; for "a\nb" it gives only a, and start 2
// against size 3 is reported. Empty text gives no lines and passes.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        lines.push_back(text.substr(start, nl - start));
    }
    EXPECT_EQ(start, text.size()) << "the log ends in a line feed";
    return lines;
}

class StatusFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx_ = updater::new_update_context(folder_.path() / "program folder");
        // The writer does not create this folder itself, so without this step no record would
        // appear.
        fs::create_directories(ctx_.update_dir);
    }

    fs::path status() const { return ctx_.update_dir / "status.json"; }
    fs::path log() const { return ctx_.update_dir / "updater.log"; }

    // The record now in status.json, its time checked against the clock around the write.
    updater::Status written(std::uint64_t before, std::uint64_t after) {
        auto s = updater::read_status(read_all(status()));
        EXPECT_TRUE(s) << (s ? "" : s.error());
        // EXPECT_TRUE does not leave the function, so a failed read has to return here before `*s`
        // is used; the caller then compares against an empty record.
        if (!s) return {};
        // Both bounds are inclusive because the time counts whole seconds: `before`, the record
        // and `after` are often the same number.
        EXPECT_GE(s->updated_at, before);
        EXPECT_LE(s->updated_at, after);
        return *s;
    }

    ScratchFolder folder_{"status"};
    UpdateContext ctx_;
};

TEST_F(StatusFileTest, FirstRecordOfARunByteForByte) {
    EXPECT_EQ(ctx_.update_dir, ctx_.install_dir / "update");
    const auto before = platform::unix_now_secs();
    write_status(ctx_, "checking", "正在检查新版本", 0, 0);
    const auto after = platform::unix_now_secs();
    const auto record = written(before, after);
    // The time is taken from the record itself, so the exact comparisons below do not depend on
    // the clock. They also show that the log line carries the same time as the record.
    const std::string t = std::to_string(record.updated_at);
    EXPECT_EQ(read_all(status()),
              R"({"phase":"checking","message":"正在检查新版本","version":"","done":0,"total":0,"updated_at":)" + t + "}");
    // An empty version leaves a space before the line feed.
    EXPECT_EQ(read_all(log()), t + " checking 正在检查新版本 \n");
    EXPECT_EQ(ctx_.last_logged_phase, "checking");
    // Nothing else is left in the folder: the temporary file went into status.json.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(ctx_.update_dir)) names.push_back(e.path().filename().string());
    // A directory iterator gives its entries in no particular order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"status.json", "updater.log"}));
}

TEST_F(StatusFileTest, QuotesBackslashesAndControlsEscapedInTheRecordOnly) {
    ctx_.version = "1.0.10";
    // The message holds real quotes, backslashes and a tab. The record must contain them as
    // escapes and give them back on reading, while the log line takes the message as it is, tab
    // included.
    const std::string message = "安装失败：\"C:\\Zelm\" 不可写\t(os error 5)";
    write_status(ctx_, "failed", message, 0, 0);
    const std::string text = read_all(status());
    // The delimiter x is needed because the text itself contains a closing parenthesis followed by
    // a quote, which would end a plain raw string early.
    EXPECT_NE(text.find(R"x("message":"安装失败：\"C:\\Zelm\" 不可写\t(os error 5)")x"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("version":"1.0.10")"), std::string::npos) << text;
    auto back = updater::read_status(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->message, message);
    const auto lines = lines_of(read_all(log()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::to_string(back->updated_at) + " failed " + message + " 1.0.10");
}

TEST_F(StatusFileTest, OneLogLinePerChangeOfPhaseWhileEveryRecordReplacesTheFile) {
    write_status(ctx_, "checking", "正在检查新版本", 0, 0);
    ctx_.version = "1.0.10";
    // Ten records, from 0 to 589824 in steps of 65536, all in one phase: status.json has to follow
    // each of them, but the log gets a single downloading line. With the four other phases that
    // makes the five lines expected below.
    for (std::uint64_t done = 0; done <= 9 * 65536; done += 65536) {
        write_status(ctx_, "downloading", "正在下载", done, 1'000'000);
        // A lower bound of 0 leaves only the check that the time does not lie in the future.
        const auto record = written(0, platform::unix_now_secs());
        EXPECT_EQ(record.phase, "downloading");
        EXPECT_EQ(record.done, done);
        EXPECT_EQ(record.total, 1'000'000u);
        EXPECT_EQ(record.version, "1.0.10");
    }
    write_status(ctx_, "verifying", "正在校验", 0, 0);
    write_status(ctx_, "installing", "正在安装", 0, 0);
    write_status(ctx_, "done", "已升级", 0, 0);
    const auto lines = lines_of(read_all(log()));
    ASSERT_EQ(lines.size(), 5u);
    const char* expected[] = {" checking 正在检查新版本 ", " downloading 正在下载 1.0.10", " verifying 正在校验 1.0.10",
                              " installing 正在安装 1.0.10", " done 已升级 1.0.10"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].ends_with(expected[i])) << lines[i];
        // Each expected text starts with a space, so the first non-digit must sit exactly where
        // that text begins: in front of it there may be nothing but the time. Both sizes count
        // bytes, so the Chinese text does not upset the sum.
        EXPECT_EQ(lines[i].find_first_not_of("0123456789"), lines[i].size() - std::string(expected[i]).size())
            << lines[i];
    }
    const auto last = written(0, platform::unix_now_secs());
    // The time is copied from the record since it cannot be known beforehand. `done` and `total`
    // are back to 0: a record holds the numbers of its own call, not those of the download before
    // it.
    EXPECT_EQ(last, (updater::Status{"done", "已升级", "1.0.10", 0, 0, last.updated_at}));

    // A new run starts with nothing logged: its first record is logged again.
    UpdateContext next = updater::new_update_context(ctx_.install_dir);
    write_status(next, "checking", "正在检查新版本", 0, 0);
    EXPECT_EQ(lines_of(read_all(log())).size(), 6u);
}

// The size is judged before the new line is added. A log of 1048576 bytes stays and grows past the
// limit with this line; one byte more and it becomes updater.log.1, replacing the older one, and
// the line starts a new log.
TEST_F(StatusFileTest, TheLogMovesAsideOnlyWhenPastOneMebibyte) {
    struct Case {
        std::uintmax_t size;
        bool rotated;
    } cases[] = {{1'048'576, false}, {1'048'577, true}};
    for (const auto& c : cases) {
        fs::remove_all(ctx_.update_dir);
        fs::create_directories(ctx_.update_dir);
        // The stream is a temporary, so it is flushed and closed at the end of the statement,
        // before the writer looks at the folder.
        std::ofstream(ctx_.update_dir / "updater.log.1", std::ios::binary) << "older\n";
        const std::string old_log(c.size, 'x');
        std::ofstream(log(), std::ios::binary) << old_log;
        // Each case needs a context that has logged nothing: with a shared one, the second
        // "checking" would be no change of phase and no line would be written.
        UpdateContext ctx = updater::new_update_context(ctx_.install_dir);
        write_status(ctx, "checking", "正在检查新版本", 0, 0);
        const std::string line = updater::log_line(written(0, platform::unix_now_secs()));
        if (c.rotated) {
            EXPECT_EQ(read_all(ctx_.update_dir / "updater.log.1"), old_log) << c.size;
            EXPECT_EQ(read_all(log()), line) << c.size;
        } else {
            EXPECT_EQ(read_all(ctx_.update_dir / "updater.log.1"), "older\n") << c.size;
            EXPECT_EQ(fs::file_size(log()), c.size + line.size()) << c.size;
            // The old content has no line feed at its end, so the new line must follow the last x
            // directly.
            EXPECT_TRUE(read_all(log()).ends_with("x" + line)) << c.size;
        }
    }
}

TEST_F(StatusFileTest, FailedWritesStopNothing) {
    // The status cannot take its new content (a folder stands in its place): the log line
    // is written all the same.
    fs::create_directories(status() / "inside");
    write_status(ctx_, "checking", "正在检查新版本", 0, 0);
    EXPECT_TRUE(fs::is_directory(status()));
    EXPECT_EQ(lines_of(read_all(log())).size(), 1u);
    // Clears both paths, so the next part starts without either file; the context still has
    // "checking" as its logged phase, which makes "downloading" a change.
    fs::remove_all(status());
    fs::remove(log());

    // The status is written while the log cannot be: the phase counts as logged and is not
    // tried again.
    fs::create_directories(log() / "inside");
    write_status(ctx_, "downloading", "正在下载", 0, 0);
    EXPECT_EQ(ctx_.last_logged_phase, "downloading");
    EXPECT_EQ(written(0, platform::unix_now_secs()).phase, "downloading");
    fs::remove_all(log());
    // The obstacle is gone but the phase is the same, so the log must stay absent while the status
    // takes the new count.
    write_status(ctx_, "downloading", "正在下载", 1, 0);
    EXPECT_FALSE(fs::exists(log()));
    EXPECT_EQ(written(0, platform::unix_now_secs()).done, 1u);

    // The whole update folder is gone: nothing is made, nothing fails.
    fs::remove_all(ctx_.update_dir);
    write_status(ctx_, "verifying", "正在校验", 0, 0);
    EXPECT_FALSE(fs::exists(ctx_.update_dir));
    // The phase is remembered even though neither file could be written.
    EXPECT_EQ(ctx_.last_logged_phase, "verifying");
}

}  // namespace
}  // namespace zelm::testing
