// The system's side of the dialogs and the opener here, with stand-ins first on PATH that
// record how they were started: zenity's argument vector and the path it prints (bytes
// that are not UTF-8 included), xdg-open's one argument, and the PATH lookup they stand on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_dialogs.h"
#include "platform/files.h"
#include "platform/opener.h"
#include "platform/process.h"
#include "support/scratch_folder.h"

namespace zelm::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

void write_program(const fs::path& file, const std::string& script) {
    ASSERT_TRUE(replace_file(file, script));
    ASSERT_EQ(::chmod(file.c_str(), 0755), 0);
}

// The NUL-separated arguments a stand-in recorded.
std::vector<std::string> recorded_arguments(const fs::path& file) {
    const std::string text = read_file(file).value_or("");
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\0', start);
        args.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return args;
}

class StandIns : public ::testing::Test {
protected:
    void SetUp() override {
        bin_ = scratch_.path() / "bin";
        fs::create_directories(bin_);
        const char* old = std::getenv("PATH");
        scratch_.env().set("PATH", bin_.string() + ":" + (old ? old : "/usr/bin:/bin"));
        scratch_.env().set("ZELM_FILE_DIALOG_ANSWERS", std::nullopt);
    }
    // A zenity that records its arguments, prints `printed` and ends with `code`.
    void fake_zenity(const std::string& printed, int code) {
        ASSERT_TRUE(replace_file(scratch_.path() / "printed", printed));
        write_program(bin_ / "zenity", "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + (scratch_.path() / "args").string() +
                                           "'\ncat '" + (scratch_.path() / "printed").string() + "'\nexit " +
                                           std::to_string(code) + "\n");
    }
    ScratchFolder scratch_{"standins"};
    fs::path bin_;
};

TEST_F(StandIns, ZenityIsStartedWithAnArgumentVectorAndItsAnswerTakenAsBytes) {
    struct Case {
        std::string label;
        bool save;
        FileDialogRequest request;
        std::string printed;
        int code;
        std::vector<std::string> args;
        std::optional<std::string> chosen;  // the path's bytes
    };
    const std::string bad_utf8 = "/tmp/\xb4\xca\xc6\xb5.txt";  // GBK bytes, not UTF-8
    const std::vector<Case> cases = {
        {"open with one filter", false, {"", {{"Text", {"txt"}}}, ""}, "/tmp/词频.txt\n", 0,
         {"--file-selection", "--file-filter=Text | *.[tT][xX][tT]"}, "/tmp/词频.txt"},
        {"a name that is not UTF-8", false, {"", {{"Text", {"txt"}}}, ""}, bad_utf8 + "\n", 0,
         {"--file-selection", "--file-filter=Text | *.[tT][xX][tT]"}, bad_utf8},
        {"cancelled", false, {"", {{"Text", {"txt"}}}, ""}, "", 1,
         {"--file-selection", "--file-filter=Text | *.[tT][xX][tT]"}, std::nullopt},
        {"an error", false, {}, "/tmp/x\n", 5, {"--file-selection"}, std::nullopt},
        {"save with a title, a name and a filter", true, {"导出; rm -rf /", {{"JSON", {"json"}}}, "zelm 备份.json"},
         "/tmp/out.json\n", 0,
         {"--file-selection", "--save", "--confirm-overwrite", "--filename=zelm 备份.json", "--title=导出; rm -rf /",
          "--file-filter=JSON | *.[jJ][sS][oO][nN]"},
         "/tmp/out.json"},
        {"two extensions", false, {"", {{"Tables", {"txt", "c*v"}}}, ""}, "/tmp/t.csv\n", 0,
         {"--file-selection", "--file-filter=Tables | *.[tT][xX][tT] *.[cC]\\*[vV]"}, "/tmp/t.csv"},
    };
    auto dialogs = system_file_dialogs();
    for (const auto& c : cases) {
        fake_zenity(c.printed, c.code);
        const auto got = c.save ? dialogs->save_file(c.request) : dialogs->open_file(c.request);
        EXPECT_EQ(recorded_arguments(scratch_.path() / "args"), c.args) << c.label;
        if (c.chosen) {
            ASSERT_TRUE(got) << c.label;
            EXPECT_EQ(got->string(), *c.chosen) << c.label;
        } else {
            EXPECT_EQ(got, std::nullopt) << c.label;
        }
    }
}

TEST_F(StandIns, NoZenityMeansNoFileChosen) {
    scratch_.env().set("PATH", bin_.string());
    EXPECT_EQ(system_file_dialogs()->open_file({}), std::nullopt);
}

TEST_F(StandIns, OpenFolderStartsXdgOpenWithTheFolderAsItsOnlyArgument) {
    const fs::path record = scratch_.path() / "opened";
    write_program(bin_ / "xdg-open", "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + record.string() + ".part'\nmv '" +
                                         record.string() + ".part' '" + record.string() + "'\n");
    struct Case {
        fs::path folder;
        std::string argument;
    };
    const std::vector<Case> cases = {
        {scratch_.path() / "数据 目录;$(touch x)", (scratch_.path() / "数据 目录;$(touch x)").string()},
        {"-rf", "./-rf"},
        {scratch_.path() / "\xff\xfe", (scratch_.path() / "\xff\xfe").string()},
    };
    for (const auto& c : cases) {
        std::error_code ec;
        fs::remove(record, ec);
        ASSERT_TRUE(open_folder(c.folder)) << c.argument;
        // Started detached: wait for its record.
        for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(recorded_arguments(record), std::vector<std::string>{c.argument});
    }
    EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
    // Without xdg-open the failure is reported, and nothing else happens.
    scratch_.env().set("PATH", (scratch_.path() / "empty").string());
    EXPECT_FALSE(open_folder(scratch_.path()));
}

// A web address goes to xdg-open as its one argument, bytes as they are; anything but an
// http or https address (a local file, a program, an option) is never handed over.
TEST_F(StandIns, OpenUrlHandsOnlyWebAddressesToXdgOpen) {
    const fs::path record = scratch_.path() / "opened";
    write_program(bin_ / "xdg-open", "#!/bin/sh\nprintf '%s\\0' \"$@\" >> '" + record.string() + "'\n");
    const std::vector<std::string> handed = {"https://zelm.example/#guide", "HTTP://zelm.example/a?b=$(touch${IFS}x)&c=;|x"};
    const std::vector<std::string> refused = {"file:///etc/passwd", "--help", "/usr/bin/xterm", "javascript:alert(1)",
                                              "https://zelm.example/a b", "https://zelm.example/\n-x", ""};
    for (const auto& url : refused) {
        EXPECT_FALSE(openable_url(url)) << url;
        open_url(url);
    }
    for (const auto& url : handed) {
        EXPECT_TRUE(openable_url(url)) << url;
        open_url(url);
    }
    // Started detached: wait until both have written.
    for (int i = 0; i < 500 && recorded_arguments(record).size() < handed.size(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto got = recorded_arguments(record);
    std::sort(got.begin(), got.end());
    auto want = handed;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
    // Without xdg-open nothing happens and nothing fails.
    scratch_.env().set("PATH", (scratch_.path() / "empty").string());
    open_url(handed[0]);
}

TEST_F(StandIns, PathLookupFindsTheFirstExecutableFileInAFullPathFolder) {
    const fs::path first = scratch_.path() / "first", second = scratch_.path() / "second";
    fs::create_directories(first);
    fs::create_directories(second);
    fs::create_directories(second / "folder-tool");
    write_program(second / "tool", "#!/bin/sh\n");
    write_program(second / "folder-tool" / "x", "#!/bin/sh\n");
    ASSERT_TRUE(replace_file(first / "tool", "not executable"));
    write_program(second / "other", "#!/bin/sh\n");
    write_program(first / "other", "#!/bin/sh\n");
    // A relative entry names a folder under the working folder: never looked in.
    const fs::path work = scratch_.path() / "work";
    fs::create_directories(work / "rel");
    write_program(work / "rel" / "relative-tool", "#!/bin/sh\n");
    const fs::path old_work = fs::current_path();
    fs::current_path(work);
    scratch_.env().set("PATH", "::rel:" + first.string() + ":" + second.string());
    struct Case {
        std::string name;
        std::optional<fs::path> found;
    };
    const std::vector<Case> cases = {
        {"tool", second / "tool"},      // the first one is not executable
        {"other", first / "other"},     // the first folder wins
        {"folder-tool", std::nullopt},  // a folder is no program
        {"relative-tool", std::nullopt},
        {"missing", std::nullopt},
        {"", std::nullopt},
        {"second/tool", std::nullopt},  // not a bare name
        {"..", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(find_program_on_path(c.name), c.found) << c.name;
    scratch_.env().set("PATH", std::nullopt);
    EXPECT_EQ(find_program_on_path("tool"), std::nullopt);
    fs::current_path(old_work);
}

}  // namespace
}  // namespace zelm::platform
