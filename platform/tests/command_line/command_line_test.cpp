// Windows command lines: each argument quoted so that the started program's C runtime
// splits the line back into exactly the arguments given, and a real child process that
// reports what it received.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/program_file.h"
#include "support/helper_program.h"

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

// A NUL ends a text for the system: the child would get a cut argument (Linux) or lose every
// argument from there on (Windows), or a variable split in two, while the start reported
// success. Every way of starting a program refuses it before anything runs.
TEST(CommandLineTest, ANulInAnArgumentThePathOrTheEnvironmentStartsNothing) {
    const std::filesystem::path probe = testing::helper_program("zelm-args-probe");
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("zelm-args-nul-" + std::to_string(current_process_id()));
    ASSERT_TRUE(create_folders(folder).has_value());
    const std::filesystem::path report = folder / "args.txt";
    using Start = std::function<Result<ProcessId>(const std::filesystem::path&, const std::vector<std::string>&,
                                                  const SpawnOptions&)>;
    const struct {
        const char* name;
        bool takes_options;
        Start start;
    } starts[] = {
        {"spawn_process", false, [](const auto& p, const auto& a, const auto&) { return spawn_process(p, a); }},
        {"spawn_process with options", true, [](const auto& p, const auto& a, const auto& o) { return spawn_process(p, a, o); }},
        {"spawn_detached", false, [](const auto& p, const auto& a, const auto&) { return spawn_detached(p, a); }},
        {"run_capturing_output", true,
         [](const auto& p, const auto& a, const auto& o) -> Result<ProcessId> {
             auto run = run_capturing_output(p, a, o);
             if (!run) return fail(run.error());
             return ProcessId{};
         }},
    };
    std::filesystem::path probe_with_nul = probe;
    probe_with_nul += std::filesystem::path::string_type(1, 0);
    probe_with_nul += ".exe";
    SpawnOptions plain;
    plain.standard_error = ChildStandardError::File;
    plain.standard_error_file = folder / "stderr.txt";
    SpawnOptions raw_nul = plain;
    raw_nul.raw_last_argument = std::string("/D=C:\\a\0b", 9);
    SpawnOptions value_nul = plain;
    value_nul.environment = {{"ZELM_OK", "1"}, {"ZELM_TOKEN", std::string("t\0ZELM_ADMIN=1", 14)}};
    SpawnOptions name_nul = plain;
    name_nul.environment = {{std::string("ZELM\0X", 6), "1"}};
    const struct {
        const char* name;
        std::filesystem::path program;
        std::vector<std::string> args;
        const SpawnOptions* options;
        const char* says;
    } cases[] = {
        {"NUL inside the third argument", probe, {report.string(), "a", std::string("b\0c", 3), "d"}, &plain, "第 3 个参数"},
        {"an argument that is a lone NUL", probe, {report.string(), std::string(1, '\0')}, &plain, "第 2 个参数"},
        {"NUL in the program's path", probe_with_nul, {report.string(), "a"}, &plain, "程序路径"},
        {"NUL in the raw last argument", probe, {report.string()}, &raw_nul, "最后一个参数"},
        {"NUL in a variable's value", probe, {report.string()}, &value_nul, "环境变量 ZELM_TOKEN 的值"},
        {"NUL in a variable's name", probe, {report.string()}, &name_nul, "环境变量的名字"},
    };
    for (const auto& s : starts) {
        for (const auto& c : cases) {
            if (!s.takes_options && c.options != &plain) continue;
            auto started = s.start(c.program, c.args, *c.options);
            ASSERT_FALSE(started.has_value()) << s.name << ": " << c.name;
            EXPECT_NE(started.error().find("NUL"), std::string::npos) << started.error();
            EXPECT_NE(started.error().find(c.says), std::string::npos) << s.name << ": " << started.error();
            // The refused text itself is never repeated.
            EXPECT_EQ(started.error().find("ZELM_ADMIN"), std::string::npos) << started.error();
        }
    }
    // A program received from elsewhere is started from its sealed file by the same rule
    // (closed before the folder goes: Windows keeps an open one from being deleted).
    {
        auto copy = ProgramFile::create(folder / program_file("zelm-args-copy").filename());
        ASSERT_TRUE(copy.has_value()) << copy.error();
        auto bytes = read_file(probe);
        ASSERT_TRUE(bytes.has_value()) << bytes.error();
        ASSERT_TRUE(copy->write(*bytes).has_value());
        ASSERT_TRUE(copy->seal().has_value());
        for (const auto& c : cases) {
            if (c.program != probe) continue;
            auto started = copy->spawn(c.args, *c.options);
            ASSERT_FALSE(started.has_value()) << "ProgramFile::spawn: " << c.name;
            EXPECT_NE(started.error().find(c.says), std::string::npos) << started.error();
        }
    }
    // A child started after all would have written its report by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(std::filesystem::exists(report));
    // The same arguments without the NUL do start it.
    auto child = spawn_process(probe, {report.string(), "a", "bc", "d"});
    ASSERT_TRUE(child.has_value()) << child.error();
    EXPECT_EQ(wait_process(*child).value_or(-1), 0);
    EXPECT_EQ(read_file(report).value_or(""), "1:a\n2:bc\n1:d\n");
    (void)platform::remove_all(folder);
}

}  // namespace
}  // namespace zelm::platform
