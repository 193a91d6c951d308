// File cases of the Windows side: replacing a file that others hold open, and the known
// folders that stand behind %APPDATA% and %LOCALAPPDATA%.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "files_fixture.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "support/access_list_win32.h"
#include "support/helper_program.h"
#include "support/scratch_folder.h"

namespace zelm::platform {
namespace {

namespace fs = std::filesystem;

// An open handle on a file, closed at the end of its scope.
class OpenFile {
public:
    OpenFile(const fs::path& file, DWORD share)
        : h_(::CreateFileW(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~OpenFile() {
        if (valid()) ::CloseHandle(h_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    std::string read(DWORD at_most) {
        std::string buf(at_most, '\0');
        DWORD n = 0;
        if (!::ReadFile(h_, buf.data(), at_most, &n, nullptr)) return "<read failed>";
        buf.resize(n);
        return buf;
    }

private:
    HANDLE h_;
};

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A reader that lets others delete (as every reader of ours opens files) is never
// disturbed by a replace: it goes on reading the old content. Whether the replace itself
// gets through while the reader is open depends on the file system (the classic rename
// refuses an open target; wine does too); when it is refused the target keeps its old
// content, no temporary file stays, and it goes through once the reader has closed.
TEST_F(FilesTest, ReplacedWhileAnotherHandleReadsIt) {
    const fs::path target = dir_ / "config.json";
    ASSERT_TRUE(replace_file(target, "old content, read in two parts").has_value());
    {
        OpenFile reader(target, SHARE_ALL);
        ASSERT_TRUE(reader.valid());
        EXPECT_EQ(reader.read(12), "old content,");
        auto replaced = replace_file(target, "new content");
        EXPECT_EQ(reader.read(100), " read in two parts");
        if (replaced) {
            EXPECT_EQ(read_file(target).value_or(""), "new content");
        } else {
            EXPECT_NE(replaced.error().find("config.json"), std::string::npos) << replaced.error();
            EXPECT_EQ(read_file(target).value_or(""), "old content, read in two parts");
        }
        EXPECT_EQ(entries(), 1u) << "no temporary file stays";
    }
    ASSERT_TRUE(replace_file(target, "new content").has_value());
    EXPECT_EQ(read_file(target).value_or(""), "new content");
    // Reading through read_file never holds the file: a replace right after it goes through.
    ASSERT_TRUE(replace_file(dir_ / "next", "third").has_value());
    ASSERT_TRUE(rename_replace(dir_ / "next", target).has_value());
    EXPECT_EQ(read_file(target).value_or(""), "third");
    EXPECT_EQ(entries(), 1u);
}

// A program that opened the file without letting others delete it keeps the move out: the
// replace fails, the target keeps its content and the temporary file is gone.
TEST_F(FilesTest, AReaderThatForbidsDeletionKeepsTheOldContent) {
    const fs::path target = dir_ / "config.json";
    ASSERT_TRUE(replace_file(target, "old content").has_value());
    {
        OpenFile locked(target, FILE_SHARE_READ);
        ASSERT_TRUE(locked.valid());
        auto r = replace_file(target, std::string(4096, 'n'));
        ASSERT_FALSE(r.has_value());
        EXPECT_NE(r.error().find("config.json"), std::string::npos) << r.error();
        EXPECT_EQ(locked.read(100), "old content");
    }
    EXPECT_EQ(read_file(target).value_or(""), "old content");
    EXPECT_EQ(entries(), 1u) << "the temporary file must be removed";
    ASSERT_TRUE(replace_file(target, "free again").has_value());
    EXPECT_EQ(read_file(target).value_or(""), "free again");
}

// Without the variables the folders come from the system's known folders, which are the
// folders that the system also puts in those variables for every program it starts.
TEST(PathsTest, KnownFoldersWhenTheVariablesAreUnset) {
    const char* roaming = std::getenv("APPDATA");
    const char* local = std::getenv("LOCALAPPDATA");
    ASSERT_NE(roaming, nullptr) << "the system sets APPDATA for every program";
    ASSERT_NE(local, nullptr);
    const fs::path roaming_path = path_from_utf8(roaming);
    const fs::path local_path = path_from_utf8(local);
    testing::EnvOverride env;
    env.set("APPDATA", std::nullopt);
    env.set("LOCALAPPDATA", std::nullopt);
    ASSERT_TRUE(appdata_folder().has_value());
    EXPECT_TRUE(fs::equivalent(*appdata_folder(), roaming_path)) << appdata_folder()->string();
    EXPECT_EQ(data_folder(), *appdata_folder() / "Zelm");
    ASSERT_TRUE(local_appdata_folder().has_value());
    EXPECT_TRUE(fs::equivalent(*local_appdata_folder(), local_path)) << local_appdata_folder()->string();
}

// Every file the layer makes for the owner alone (the sync state, the logs, a child's
// standard error) gets an access list of two entries: full access for this user and for
// SYSTEM, nobody else. Wine keeps the entries (not their order); it does not enforce them.
TEST_F(FilesTest, FilesMadeForTheOwnerAloneAdmitOnlyTheUserAndSystem) {
    const std::wstring sid = testing::user_sid_text();
    ASSERT_FALSE(sid.empty());
    const struct {
        const char* name;
        std::function<bool(const fs::path&)> make;
    } cases[] = {
        {"replace_file owner-only", [](const fs::path& f) { return replace_file(f, "secret", FileAccess::OwnerOnly).has_value(); }},
        {"append_to_file of a new file", [](const fs::path& f) { return append_to_file(f, "line\n").has_value(); }},
        {"a started program's standard error",
         [](const fs::path& f) {
             SpawnOptions options;
             options.standard_error = ChildStandardError::File;
             options.standard_error_file = f;
             auto child = spawn_process(testing::helper_program("zelm-lock-probe"), {}, options);
             return child.has_value() && wait_process(*child).has_value();
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path file = dir_ / ("owner-only-" + std::to_string(++n));
        ASSERT_TRUE(c.make(file)) << c.name;
        const std::wstring text = testing::access_list_text(file);
        const std::string shown = testing::ScratchFolder::utf8(text);
        EXPECT_NE(text.find(L";FA;;;" + sid + L")"), std::wstring::npos) << c.name << ": " << shown;
        EXPECT_NE(text.find(L";FA;;;SY)"), std::wstring::npos) << c.name << ": " << shown;
        EXPECT_EQ(std::count(text.begin(), text.end(), L'('), 2) << c.name << ": " << shown;
        EXPECT_EQ(text.find(L"(D;"), std::wstring::npos) << c.name << ": " << shown;
    }
}

TEST(ProgramFileTest, ProgramsEndInExe) {
    set_program_folder_override(fs::path(L"C:\\Program Files\\Zelm"));
    EXPECT_EQ(program_file("zelm-candidate"), fs::path(L"C:\\Program Files\\Zelm\\zelm-candidate.exe"));
    set_program_folder_override(std::nullopt);
}

}  // namespace
}  // namespace zelm::platform
