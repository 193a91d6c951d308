// The Windows runtime folder: under the local application data by default, and made with
// an access list that admits only this user and SYSTEM.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "platform/runtime_folder.h"
#include "support/scratch_folder.h"

namespace zelm::platform {
namespace {

namespace fs = std::filesystem;

// The access list of a file or folder in the system's text form; empty when unreadable.
std::wstring access_list_text(const fs::path& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                nullptr, &descriptor) != ERROR_SUCCESS) {
        return {};
    }
    wchar_t* text = nullptr;
    std::wstring out;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                               &text, nullptr)) {
        out = text;
        ::LocalFree(text);
    }
    ::LocalFree(descriptor);
    return out;
}

std::wstring user_sid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    char buf[256];
    DWORD size = 0;
    std::wstring out;
    if (::GetTokenInformation(token, TokenUser, buf, sizeof buf, &size)) {
        wchar_t* text = nullptr;
        if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf)->User.Sid, &text)) {
            out = text;
            ::LocalFree(text);
        }
    }
    ::CloseHandle(token);
    return out;
}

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
    const std::wstring sid = user_sid();
    ASSERT_FALSE(sid.empty());
    const std::wstring text = access_list_text(*folder);
    EXPECT_NE(text.find(L"(A;OICI;FA;;;" + sid + L")"), std::wstring::npos) << testing::ScratchFolder::utf8(text);
    EXPECT_NE(text.find(L"(A;OICI;FA;;;SY)"), std::wstring::npos) << testing::ScratchFolder::utf8(text);
    EXPECT_EQ(std::count(text.begin(), text.end(), L'('), 2) << testing::ScratchFolder::utf8(text);
}

}  // namespace
}  // namespace zelm::platform
