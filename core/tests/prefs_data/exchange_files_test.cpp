// The preheat request writer, the preheat status reader and the updater status reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/config_test_util.h"
#include "platform/files.h"
#include "prefs_data/preheat_exchange.h"
#include "prefs_data/update_status.h"

namespace zelm {
namespace {

namespace fs = std::filesystem;
using zelm::testing::slurp;
using zelm::testing::spit;

// Runs the writers and readers of the preheat and update exchange files against tables of inputs,
// where each row pairs file content with the expected result. The fixture gives each of its tests
// a temporary folder, and the loops clear the file in question before each row so that no case
// sees the one before it. Status readers are held to all or nothing: a complete value or no value,
// with unknown keys skipped. The two tests outside the fixture need no folder, because they work
// on text in memory.
class ExchangeFilesTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = zelm::testing::make_temp_folder("exchange"); }
    void TearDown() override { fs::remove_all(dir_); }
    // The file name is fixed by the writer, which is handed only the folder; the directory listing
    // in RequestWriterDropsAFailure pins the same name.
    fs::path request() const { return dir_ / "preheat_request"; }
    fs::path dir_;
};

TEST_F(ExchangeFilesTest, RequestWriterKeepsAPendingRepreheat) {
    struct Case {
        std::optional<std::string> before;  // none: no file
        bool repreheat;
        std::string after;
    };
    // With the flag off, existing content survives byte for byte if it is exactly "repreheat" once
    // surrounding white space is ignored; anything else, a different case included, becomes
    // "status". With the flag on, the plain word is written whatever was there, so "repreheat\n"
    // loses its newline.
    const std::vector<Case> cases = {
        {std::nullopt, false, "status"},
        {std::nullopt, true, "repreheat"},
        {"repreheat", false, "repreheat"},
        {"repreheat\n", false, "repreheat\n"},
        {"\r\n repreheat \t", false, "\r\n repreheat \t"},
        {"status", false, "status"},
        {"status", true, "repreheat"},
        {"repreheat", true, "repreheat"},
        {"repreheat\n", true, "repreheat"},
        {"REPREHEAT", false, "status"},
        {"repreheat now", false, "status"},
        {"", false, "status"},
        {"\xff" "repreheat", false, "status"},
        {"anything", true, "repreheat"},
    };
    for (const auto& c : cases) {
        // Removing a file that does not exist is no error, so the first round passes here too.
        // Without this line the "none" rows would find the request of the previous row.
        fs::remove(request());
        if (c.before) spit(request(), *c.before);
        write_preheat_request(dir_, c.repreheat);
        EXPECT_EQ(slurp(request()), c.after) << (c.before ? *c.before : "<none>") << " " << c.repreheat;
    }
}

TEST_F(ExchangeFilesTest, RequestWriterDropsAFailure) {
    // The writer returns nothing to check, so the test rests on two things: no exception escapes,
    // and the missing folder is not created on the way.
    const fs::path nowhere = dir_ / "missing";
    write_preheat_request(nowhere, true);
    EXPECT_FALSE(fs::exists(nowhere));
    // Only the request itself is left in the folder: no temporary file stays behind.
    write_preheat_request(dir_, false);
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<fs::path>{"preheat_request"});
}

// The reading of this text is spelled out again as `full` in PreheatStatusForms, so the two change
// together. Its last character must stay the closing brace, because one case cuts it off to append
// another member.
const std::string SNAPSHOT =
    R"({"enabled": true, "status_text": "静态词频就绪", "is_preheating": true, "user_freq_count": 1000,
        "static_freq_count": 100000, "wubi_hot_code_count": 300, "wubi_hot_entry_count": 10000,
        "total_count": 111000, "memory_mb": 2.3107, "updated_at": 1700000000})";

TEST_F(ExchangeFilesTest, PreheatStatusForms) {
    // The values stand in the same order as the elements of the array form below.
    const PreheatSnapshot full{true, "静态词频就绪", true, 1000, 100000, 300, 10000, 111000, 2.3107, 1700000000};
    struct Case {
        std::string label;
        std::optional<std::string> text;  // none: no file
        std::optional<PreheatSnapshot> read;
    };
    // An integer is accepted for the memory figure and reads as 2.0, while the counts refuse a
    // fraction such as 1.5.
    PreheatSnapshot whole_mb = full;
    whole_mb.memory_mb = 2.0;
    // A missing file and an unreadable one give the same empty result. The "cut short" row keeps
    // 40 bytes: 34 up to and including the quote that opens the status text, then two characters
    // of three bytes each, so the string is never closed.
    const std::vector<Case> cases = {
        {"object", SNAPSHOT, full},
        {"keys reordered, unknown ones skipped",
         R"({"updated_at": 1700000000, "x": {"y": [1]}, "memory_mb": 2.3107, "total_count": 111000,
             "wubi_hot_entry_count": 10000, "wubi_hot_code_count": 300, "static_freq_count": 100000,
             "user_freq_count": 1000, "is_preheating": true, "status_text": "静态词频就绪", "enabled": true})",
         full},
        {"array", R"([true, "静态词频就绪", true, 1000, 100000, 300, 10000, 111000, 2.3107, 1700000000])", full},
        {"memory as an integer", R"([true, "静态词频就绪", true, 1000, 100000, 300, 10000, 111000, 2, 1700000000])",
         whole_mb},
        {"no file", std::nullopt, std::nullopt},
        {"empty file", "", std::nullopt},
        {"without updated_at", R"({"enabled": true, "status_text": "", "is_preheating": false, "user_freq_count": 0,
             "static_freq_count": 0, "wubi_hot_code_count": 0, "wubi_hot_entry_count": 0, "total_count": 0,
             "memory_mb": 0.0})", std::nullopt},
        {"updated_at twice", SNAPSHOT.substr(0, SNAPSHOT.size() - 1) + R"(, "updated_at": 1})", std::nullopt},
        {"nine values", R"([true, "", true, 1, 1, 1, 1, 1, 2.0])", std::nullopt},
        {"eleven values", R"([true, "", true, 1, 1, 1, 1, 1, 2.0, 1, 1])", std::nullopt},
        {"a negative count", R"([true, "", true, -1, 1, 1, 1, 1, 2.0, 1])", std::nullopt},
        {"a count with a fraction", R"([true, "", true, 1.5, 1, 1, 1, 1, 2.0, 1])", std::nullopt},
        {"a flag as a number", R"([1, "", true, 1, 1, 1, 1, 1, 2.0, 1])", std::nullopt},
        {"memory as text", R"([true, "", true, 1, 1, 1, 1, 1, "2.0", 1])", std::nullopt},
        {"text after the value", SNAPSHOT + " x", std::nullopt},
        {"cut short", SNAPSHOT.substr(0, 40), std::nullopt},
    };
    for (const auto& c : cases) {
        fs::remove(dir_ / "preheat_status.json");
        if (c.text) spit(dir_ / "preheat_status.json", *c.text);
        auto read = read_preheat_status(dir_);
        // Two empty optionals compare equal, so this one check covers both the readable and the
        // refused rows.
        EXPECT_EQ(read, c.read) << c.label;
    }
}

// Pins the member order, the two-space indent, Chinese text left unescaped and no newline at the
// end. A change in any of these shows up here even if the reader would still accept the result.
TEST(PreheatSnapshotRecord, WrittenAsTheServerLaysItOutAndReadBack) {
    // The long memory figure needs all its digits to come back as the same double; the comparison
    // at the end is exact, with no tolerance.
    const PreheatSnapshot s{false, "未开始", false, 1000, 100000, 0, 10000, 111000, 2.3122024536132812, 0};
    json::Writer writer(json::Layout::Pretty);
    write_preheat_snapshot(s, writer);
    EXPECT_EQ(writer.text(),
              "{\n"
              "  \"enabled\": false,\n"
              "  \"status_text\": \"未开始\",\n"
              "  \"is_preheating\": false,\n"
              "  \"user_freq_count\": 1000,\n"
              "  \"static_freq_count\": 100000,\n"
              "  \"wubi_hot_code_count\": 0,\n"
              "  \"wubi_hot_entry_count\": 10000,\n"
              "  \"total_count\": 111000,\n"
              "  \"memory_mb\": 2.3122024536132812,\n"
              "  \"updated_at\": 0\n"
              "}");
    auto back = read_preheat_snapshot(writer.text());
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, s);
}

TEST(UpdateStatusReader, Forms) {
    using updater::Status;
    struct Case {
        std::string label;
        std::string text;
        std::optional<Status> read;
    };
    // In the object form `done` and `total` may be absent and then read as 0, but a null or a
    // fraction is refused rather than treated as absent. The array form has no such gap: five
    // elements fail even though an object may omit two members.
    const std::vector<Case> cases = {
        {"every member", R"({"phase":"download","message":"下载中","version":"1.1.0","done":5,"total":9,"updated_at":7})",
         Status{"download", "下载中", "1.1.0", 5, 9, 7}},
        {"without done and total", R"({"updated_at":7,"version":"1.1.0","message":"","phase":"idle","extra":null})",
         Status{"idle", "", "1.1.0", 0, 0, 7}},
        {"array of six", R"(["done","好了","1.1.0",9,9,8])", Status{"done", "好了", "1.1.0", 9, 9, 8}},
        {"without version", R"({"phase":"idle","message":"","updated_at":7})", std::nullopt},
        {"without updated_at", R"({"phase":"idle","message":"","version":""})", std::nullopt},
        {"array of five", R"(["done","好了","1.1.0",9,8])", std::nullopt},
        {"array of three", R"(["done","好了","1.1.0"])", std::nullopt},
        {"done as null", R"({"phase":"idle","message":"","version":"","done":null,"updated_at":7})", std::nullopt},
        {"done with a fraction", R"({"phase":"idle","message":"","version":"","done":1.5,"updated_at":7})",
         std::nullopt},
        {"phase as a number", R"({"phase":1,"message":"","version":"","updated_at":7})", std::nullopt},
        {"a member twice", R"({"phase":"a","phase":"b","message":"","version":"","updated_at":7})", std::nullopt},
        {"not JSON", "status: done", std::nullopt},
    };
    for (const auto& c : cases) {
        auto read = updater::read_status(c.text);
        if (c.read) {
            // On a failure here the ASSERT leaves the whole test, so later rows do not run; it
            // also keeps the next line from dereferencing a result that holds an error.
            ASSERT_TRUE(read) << c.label << ": " << read.error();
            EXPECT_EQ(*read, *c.read) << c.label;
            // What the reader took, written again, reads the same.
            json::Writer writer;
            updater::write_status(*read, writer);
            EXPECT_EQ(updater::read_status(writer.text()), *read) << c.label;
        } else {
            ASSERT_FALSE(read) << c.label;
            // A refusal must carry some text, though its wording is left open.
            EXPECT_FALSE(read.error().empty()) << c.label;
        }
    }
}

}  // namespace
}  // namespace zelm
