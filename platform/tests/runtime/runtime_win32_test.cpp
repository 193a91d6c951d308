// The Windows runtime folder: under the local application data by default, and made with
// an access list that admits only this user and SYSTEM.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/runtime_folder.h"
#include "platform/single_instance.h"
#include "support/access_list_win32.h"
#include "support/scratch_folder.h"

namespace zelm::platform {
namespace {

namespace fs = std::filesystem;

TEST(RuntimeFolderPlaceTest, UnderTheLocalApplicationDataByDefault) {
    testing::ScratchFolder scratch("rt");
    scratch.env().set("ZELM_RUNTIME_DIR", std::nullopt);
    auto folder = runtime_folder();
    ASSERT_TRUE(folder.has_value()) << folder.error();
    EXPECT_EQ(*folder, *local_appdata_folder() / "Zelm" / "run");
    EXPECT_TRUE(fs::is_directory(*folder));
}

// Read back as text: the two entries and nothing else. Wine keeps the entries the program
// set (though it does not enforce them) but neither their order nor the flag that shuts
// out the entries of the folder above; Windows keeps both.
TEST(RuntimeFolderPlaceTest, OnlyThisUserAndSystemMayEnter) {
    testing::ScratchFolder scratch("rt");
    auto folder = runtime_folder();
    ASSERT_TRUE(folder.has_value()) << folder.error();
    const std::wstring sid = testing::user_sid_text();
    ASSERT_FALSE(sid.empty());
    const std::wstring text = testing::access_list_text(*folder);
    EXPECT_NE(text.find(L"(A;OICI;FA;;;" + sid + L")"), std::wstring::npos) << testing::ScratchFolder::utf8(text);
    EXPECT_NE(text.find(L"(A;OICI;FA;;;SY)"), std::wstring::npos) << testing::ScratchFolder::utf8(text);
    EXPECT_EQ(std::count(text.begin(), text.end(), L'('), 2) << testing::ScratchFolder::utf8(text);
}

// The single-instance mutex is this user's own, in the session's name space:
// Local\Zelm.<SID>.<name>, which no other user's program can open or create first.
TEST(SingleInstanceNameTest, TheMutexIsNamedWithTheUsersSid) {
    testing::ScratchFolder scratch("si");
    scratch.env().set("ZELM_RUNTIME_DIR", std::nullopt);
    const std::wstring sid = testing::user_sid_text();
    ASSERT_FALSE(sid.empty());
    const std::string name = "ZelmNameProbe" + std::to_string(current_process_id());
    const std::wstring wide_name(name.begin(), name.end());
    const std::wstring full = L"Local\\Zelm." + sid + L"." + wide_name;
    auto opens = [](const std::wstring& n) {
        HANDLE h = ::OpenMutexW(SYNCHRONIZE, FALSE, n.c_str());
        if (h == nullptr) return false;
        ::CloseHandle(h);
        return true;
    };
    EXPECT_FALSE(opens(full));
    {
        auto claim = SingleInstance::claim(name);
        ASSERT_TRUE(claim.has_value()) << claim.error();
        ASSERT_TRUE(claim->has_value());
        EXPECT_TRUE(opens(full));
        for (const std::wstring& other : {L"Local\\" + wide_name, L"Global\\" + wide_name, wide_name,
                                          L"Global\\Zelm." + sid + L"." + wide_name}) {
            EXPECT_FALSE(opens(other)) << testing::ScratchFolder::utf8(other);
        }
    }
    // Given up with the claim.
    EXPECT_FALSE(opens(full));
}

}  // namespace
}  // namespace zelm::platform
