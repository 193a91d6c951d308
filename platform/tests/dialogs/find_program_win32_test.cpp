// The PATH lookup on Windows: programs proper (.exe, .com), never a batch file, only in
// folders given as full paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "support/scratch_folder.h"

namespace zelm::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

TEST(PathLookup, FindsProgramsProperInFullPathFolders) {
    ScratchFolder scratch("pathlookup");
    const fs::path first = scratch.path() / "first", second = scratch.path() / "second";
    fs::create_directories(first);
    fs::create_directories(second);
    // The folder first comes earlier in PATH than second. Were batch files accepted, "tool" would
    // give first/tool.cmd instead of second/tool.exe.
    ASSERT_TRUE(replace_file(first / "script.bat", "@echo off\r\n"));
    ASSERT_TRUE(replace_file(first / "tool.cmd", "@echo off\r\n"));
    ASSERT_TRUE(replace_file(second / "tool.exe", "MZ"));
    ASSERT_TRUE(replace_file(second / "old.com", "MZ"));
    // Has a program's name but is a folder, so "dir" must find nothing.
    fs::create_directories(first / "dir.exe");
    // An empty entry, a relative one and a quoted full path come before second, and the lookup has
    // to get past the three to find anything.
    scratch.env().set("PATH", ";relative;\"" + ScratchFolder::utf8(first) + "\";" + ScratchFolder::utf8(second));
    struct Case {
        std::string name;
        std::optional<fs::path> found;
    };
    // "tool" and "old" are found with .exe and .com added, "tool.exe" as it stands. A name with a
    // folder in it is refused, although second\tool.exe exists.
    const std::vector<Case> cases = {
        {"tool", second / "tool.exe"}, {"tool.exe", second / "tool.exe"}, {"old", second / "old.com"},
        {"script", std::nullopt},      {"script.bat", std::nullopt},     {"dir", std::nullopt},
        {"second\\tool", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(find_program_on_path(c.name), c.found) << c.name;
}

}  // namespace
}  // namespace zelm::platform
