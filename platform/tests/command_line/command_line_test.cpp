// Windows command lines: each argument quoted so that the started program's C runtime
// splits the line back into exactly the arguments given, and a real child process that
// reports what it received.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace zelm::platform {
namespace {

TEST(CommandLineTest, QuotesEachArgumentByTheSplittingRules) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain word stays bare", "lookup", "lookup"},
        {"empty argument is kept as a pair of quotes", "", "\"\""},
        {"space", "a b", "\"a b\""},
        {"tab", "a\tb", "\"a\tb\""},
        {"line feed", "a\nb", "\"a\nb\""},
        {"quote inside", "say \"hi\"", "\"say \\\"hi\\\"\""},
        {"lone quote", "\"", "\"\\\"\""},
        {"backslashes not before a quote stay single", "C:\\Program Files\\Zelm", "\"C:\\Program Files\\Zelm\""},
        {"bare path with backslashes needs no quotes", "C:\\data\\zelm.lmdb", "C:\\data\\zelm.lmdb"},
        {"trailing backslash is doubled before the closing quote", "C:\\my dir\\", "\"C:\\my dir\\\\\""},
        {"backslashes before a quote are doubled and the quote escaped", "a\\\"b c", "\"a\\\\\\\"b c\""},
        {"two backslashes before a quote", "x\\\\\" y", "\"x\\\\\\\\\\\" y\""},
        {"non-ASCII text with a space", "你好 世界", "\"你好 世界\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quote_windows_argument(c.in), c.out) << c.name;
}

TEST(CommandLineTest, ProgramIsQuotedAndArgumentsFollowInOrder) {
    EXPECT_EQ(windows_command_line("C:\\Program Files\\Zelm\\zelm-query.exe", {"--store", "C:\\a b\\", "wqvb"}),
              "\"C:\\Program Files\\Zelm\\zelm-query.exe\" --store \"C:\\a b\\\\\" wqvb");
    EXPECT_EQ(windows_command_line("prog", {}), "\"prog\"");
}

TEST(CommandLineTest, ARawLastArgumentGoesOnTheLineAsItIs) {
    // A silent installer reads what follows "/D=" to the end of its command line as the
    // folder: quoted, it would take the quotes for part of the name.
    EXPECT_EQ(windows_command_line("C:\\Program Files\\Zelm\\update\\ZelmIME-Setup.exe", {"/S"},
                                   "/D=C:\\Program Files\\Zelm"),
              "\"C:\\Program Files\\Zelm\\update\\ZelmIME-Setup.exe\" /S /D=C:\\Program Files\\Zelm");
    EXPECT_EQ(windows_command_line("p", {"a b"}, "/D=x\"y\\"), "\"p\" \"a b\" /D=x\"y\\");
    EXPECT_EQ(windows_command_line("p", {}, ""), "\"p\" ");
}

TEST(EnvironmentTest, AdditionsReplaceOrJoinOurVariables) {
    const std::vector<std::string> ours = {"PATH=/bin", "TMP=/tmp", "tmp=/lower", "HOME=/root", "=C:=C:\\", "EMPTY="};
    struct Case {
        const char* name;
        std::vector<EnvironmentVariable> additions;
        EnvironmentNames names;
        std::vector<std::string> out;
    } cases[] = {
        {"nothing added", {}, EnvironmentNames::Exact, ours},
        {"a new name joins at the end",
         {{"ZELM_SETUP", "/u/ZelmIME-Setup.exe"}},
         EnvironmentNames::Exact,
         {"PATH=/bin", "TMP=/tmp", "tmp=/lower", "HOME=/root", "=C:=C:\\", "EMPTY=", "ZELM_SETUP=/u/ZelmIME-Setup.exe"}},
        {"a name given replaces only its exact match here",
         {{"TMP", "/u/tmp"}, {"TEMP", "/u/tmp"}},
         EnvironmentNames::Exact,
         {"PATH=/bin", "tmp=/lower", "HOME=/root", "=C:=C:\\", "EMPTY=", "TMP=/u/tmp", "TEMP=/u/tmp"}},
        {"the later of a name given twice wins",
         {{"A", "1"}, {"A", "2"}},
         EnvironmentNames::Exact,
         {"PATH=/bin", "TMP=/tmp", "tmp=/lower", "HOME=/root", "=C:=C:\\", "EMPTY=", "A=2"}},
        {"a value may hold = and be empty",
         {{"EMPTY", "a=b"}, {"NEW", ""}},
         EnvironmentNames::Exact,
         {"PATH=/bin", "TMP=/tmp", "tmp=/lower", "HOME=/root", "=C:=C:\\", "EMPTY=a=b", "NEW="}},
        {"Windows: names in any case, the block sorted",
         {{"Tmp", "C:\\u\\tmp"}, {"temp", "C:\\u\\tmp"}, {"ZELM_SETUP", "C:\\u\\s.exe"}},
         EnvironmentNames::IgnoreCase,
         {"=C:=C:\\", "EMPTY=", "HOME=/root", "PATH=/bin", "temp=C:\\u\\tmp", "Tmp=C:\\u\\tmp",
          "ZELM_SETUP=C:\\u\\s.exe"}},
    };
    for (const auto& c : cases) EXPECT_EQ(merged_environment(ours, c.additions, c.names), c.out) << c.name;
}

TEST(CommandLineTest, ChildReceivesEveryArgumentExactly) {
    // zelm-args-probe beside the other platform helpers, with the system's program suffix.
    const std::filesystem::path probe =
        std::filesystem::path(ZELM_BINARY_DIR) / "platform" / program_file("zelm-args-probe").filename();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("zelm-args-" + std::to_string(current_process_id()));
    ASSERT_TRUE(create_folders(folder).has_value());
    const std::filesystem::path report = folder / "args.txt";
    const std::vector<std::string> args = {
        "plain", "", "two words", "say \"hi\"", "C:\\dir with space\\", "a\\\\\"b", "\\\\server\\share", "你好 世界",
        "tab\there", "ends with backslash\\",
    };
    std::vector<std::string> with_report = {report.string()};
    with_report.insert(with_report.end(), args.begin(), args.end());
    auto child = spawn_process(probe, with_report);
    ASSERT_TRUE(child.has_value()) << child.error();
    auto code = wait_process(*child);
    ASSERT_TRUE(code.has_value()) << code.error();
    ASSERT_EQ(*code, 0);
    auto got = read_file(report);
    ASSERT_TRUE(got.has_value()) << got.error();
    std::string expected;
    for (const auto& a : args) expected += std::to_string(a.size()) + ":" + a + "\n";
    EXPECT_EQ(*got, expected);
    (void)platform::remove_all(folder);
}

// A raw last argument reaches the program as it stands: here one more argument of the
// vector; on Windows the unquoted end of the command line, which a program's C runtime
// splits at its spaces (a silent installer reads that end itself, spaces and all).
TEST(CommandLineTest, ARawLastArgumentArrivesUnquoted) {
    const std::filesystem::path probe =
        std::filesystem::path(ZELM_BINARY_DIR) / "platform" / program_file("zelm-args-probe").filename();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("zelm-raw-" + std::to_string(current_process_id()));
    ASSERT_TRUE(create_folders(folder).has_value());
    const std::filesystem::path report = folder / "args.txt";
    SpawnOptions options;
    options.raw_last_argument = "/D=C:\\Program Files\\Zelm";
    auto child = spawn_process(probe, {report.string(), "/S"}, options);
    ASSERT_TRUE(child.has_value()) << child.error();
    ASSERT_EQ(wait_process(*child).value_or(-1), 0);
    const bool windows = std::string_view(ZELM_EXE_SUFFIX) == ".exe";
    EXPECT_EQ(read_file(report).value_or(""), windows ? "2:/S\n13:/D=C:\\Program\n10:Files\\Zelm\n"
                                                      : "2:/S\n24:/D=C:\\Program Files\\Zelm\n");
    (void)platform::remove_all(folder);
}

}  // namespace
}  // namespace zelm::platform
