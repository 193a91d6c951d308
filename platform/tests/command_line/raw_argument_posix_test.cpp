// A raw last argument here is one more argument of the vector, exactly as given.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace zelm::platform {
namespace {

TEST(RawArgumentTest, ArrivesAsOneArgumentSpacesAndAll) {
    const std::filesystem::path probe =
        std::filesystem::path(ZELM_BINARY_DIR) / "platform" / program_file("zelm-args-probe").filename();
    // The process id in the name keeps test runs going on at the same time out of one another's
    // folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("zelm-raw-" + std::to_string(current_process_id()));
    ASSERT_TRUE(create_folders(folder).has_value());
    const std::filesystem::path report = folder / "args.txt";
    SpawnOptions options;
    options.raw_last_argument = "/D=/opt/Program Files/Zelm \"x\"";
    auto child = spawn_process(probe, {report.string(), "/S"}, options);
    ASSERT_TRUE(child.has_value()) << child.error();
    // The report is read once the probe has ended. A failed wait becomes -1, which can't pass for
    // the expected 0.
    ASSERT_EQ(wait_process(*child).value_or(-1), 0);
    // A report line is a length, a colon and the argument. The raw text counts 30: 26 up to Zelm,
    // a space, and the x with its two quotes.
    EXPECT_EQ(read_file(report).value_or(""), "2:/S\n30:/D=/opt/Program Files/Zelm \"x\"\n");
    (void)platform::remove_all(folder);
}

}  // namespace
}  // namespace zelm::platform
