// zelm-server on Windows: a background program of the GUI subsystem (no console window
// when it is started outside a console), whose new log admits only its user and SYSTEM.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/files.h"
#include "access_list_win32.h"
#include "program_subsystem.h"
#include "support/server_fixture.h"

namespace zelm {
namespace {

using namespace zelm::testing;

TEST(BackgroundPrograms, AreBuiltForTheGuiSubsystem) {
    EXPECT_EQ(program_subsystem(ZELM_SERVER_PROGRAM), 2u) << ZELM_SERVER_PROGRAM;
    EXPECT_EQ(program_subsystem(ZELM_CANDIDATE_PROGRAM), 2u) << ZELM_CANDIDATE_PROGRAM;
    // The check itself tells the two apart: this test program is a console one.
    wchar_t self[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    EXPECT_EQ(program_subsystem(self), 3u);
}

// The server started with no standard error to speak of (the null device, or none at all,
// as a GUI program started from explorer.exe has) makes server.log its standard error: a
// new log admits this user and SYSTEM alone. Wine keeps the entries, not their order.
TEST(RunningServerLog, NewLogIsTheOwnersAlone) {
    const std::wstring sid = user_sid_text();
    ASSERT_FALSE(sid.empty());
    for (auto how : {platform::ChildStandardError::Null, platform::ChildStandardError::Closed}) {
        ServerFolders folders("own");
        ServerProcess server;
        ASSERT_TRUE(server.start_and_connect({}, how));
        const std::wstring text = access_list_text(folders.log());
        const std::string shown = ScratchFolder::utf8(text);
        EXPECT_NE(text.find(L";FA;;;" + sid + L")"), std::wstring::npos) << shown;
        EXPECT_NE(text.find(L";FA;;;SY)"), std::wstring::npos) << shown;
        EXPECT_EQ(std::count(text.begin(), text.end(), L'('), 2) << shown;
        EXPECT_NE(read_text(folders.log()).find("[zelm-server] 启动"), std::string::npos);
    }
}

}  // namespace
}  // namespace zelm
