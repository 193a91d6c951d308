// The service shell on every system: the controls it answers, a start that is not the
// service manager's, and the command lines zelm-update-run refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service.h"
#include "service_fixture.h"
#include "support/system_texts.h"

namespace zelm::testing {
namespace {

// Calls the control handler and the service name directly in the test process, then starts the two
// programs with command lines they must refuse. The refusals count as correct only if the exit
// code fits and no update folder or status file has appeared. The programs use different codes: 1
// for a start that is not the service manager's, 64 for unusable arguments.
TEST(ServiceShell, ControlsAndName) {
    struct Case {
        std::uint32_t control;
        std::uint32_t answer;
    } cases[] = {{4, 0}, {1, 120}, {2, 120}, {3, 120}, {5, 120}, {15, 120}, {0, 120}, {0xFFFFFFFF, 120}};
    int data = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(updater::handle_service_control(c.control, 0, nullptr, nullptr), c.answer) << c.control;
        // The same control again with a non-zero event type and real pointers: the answer may
        // depend on the control alone.
        EXPECT_EQ(updater::handle_service_control(c.control, 7, &data, &data), c.answer) << c.control;
    }
    EXPECT_EQ(updater::service_name_wide(), u"ZelmUpdater");
    EXPECT_EQ(updater::service_name_wide().size(), 11u);
    // The eleven characters occupy indexes 0 to 10, so index 11 must read as the terminator that a
    // zero-terminated string needs.
    EXPECT_EQ(updater::service_name_wide().c_str()[11], u'\0');
}

TEST_F(UpdaterProgramTest, NotStartedAsTheServiceItTouchesNothing) {
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--help"}, {"service"}}) {
        const Ran r = start(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Error: " + system_texts::not_started_as_a_service() + "\n");
        EXPECT_FALSE(fs::exists(update()));
    }
}

TEST_F(UpdateRunProgramTest, ACommandLineItCannotUseEndsWithSixtyFour) {
    EXPECT_EQ(start({"--installer-timeout", "0"}).code, 64);
    EXPECT_EQ(start({"--bogus", "x"}).code, 64);
    EXPECT_EQ(start({"--install-dir"}).code, 64);
    EXPECT_EQ(run_program(UPDATE_RUN, {}, folder_.path() / "err").code, 64);
    EXPECT_FALSE(fs::exists(ctx_.update_dir / "status.json"));
}

}  // namespace
}  // namespace zelm::testing
