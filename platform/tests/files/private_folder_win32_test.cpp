// The update folder's guard on Windows: made with an owner-only ACL, and refused when its
// ACL lets anyone but the user, SYSTEM or the administrators change it (a grant of
// everyone's, of the users', a read-only grant being fine), when it has no ACL at all, or
// when it belongs to someone else.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/private_folder.h"
#include "support/scratch_folder.h"

namespace zelm::platform {
namespace {

// Replaces the folder's ACL by the one of an SDDL text (its D: part).
void set_dacl(const std::filesystem::path& folder, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr))
        << ::GetLastError();
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted));
    const DWORD rc = ::SetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT,
                                             DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                             nullptr, dacl, nullptr);
    ::LocalFree(sd);
    ASSERT_EQ(rc, static_cast<DWORD>(ERROR_SUCCESS));
}

// The SID of the user running the test, as SDDL writes it.
std::wstring user_sid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    std::wstring text;
    if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        wchar_t* s = nullptr;
        if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &s)) {
            text = s;
            ::LocalFree(s);
        }
    }
    ::CloseHandle(token);
    return text;
}

// The folder's ACL as SDDL, for the trace of a case.
std::string dacl_text(const std::filesystem::path& folder) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                nullptr, &sd) != ERROR_SUCCESS) {
        return "?";
    }
    wchar_t* text = nullptr;
    std::string out = "?";
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                               nullptr)) {
        out = testing::ScratchFolder::utf8(std::filesystem::path(text));
        ::LocalFree(text);
    }
    ::LocalFree(sd);
    return out;
}

TEST(PrivateFolderTest, MadeForTheOwnerAloneAndCheckedByItsAcl) {
    testing::ScratchFolder folder("private acl");
    const auto update = folder.path() / "Program Files" / "Zelm" / "update";
    ASSERT_TRUE(create_private_folder(update));
    EXPECT_TRUE(check_private_folder(update));
    const std::string refused = testing::ScratchFolder::utf8(update) + " 可被其他用户写入";
    const std::wstring me = L"D:P(A;OICI;FA;;;" + user_sid() + L")";
    ASSERT_GT(me.size(), 20u);
    struct Case {
        std::wstring sddl;
        bool ok;
        std::string grantee;  // of the last grant, as the read-back ACL names it
    } cases[] = {
        {me, true, ""},                                              // the user alone
        {me + L"(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", true, ""},        // SYSTEM and the administrators too
        {me + L"(A;OICI;FR;;;WD)", true, ""},                        // everyone may read
        {me + L"(A;OICI;FA;;;CO)", true, ""},                        // whoever makes a file inside, that file
        {me + L"(A;OICI;FW;;;WD)", false, "WD"},                     // everyone may write
        {me + L"(A;OICI;0x40;;;BU)", false, "BU"},                   // the users may delete what is inside
        {me + L"(A;OICI;WD;;;AU)", false, "AU"},                     // signed-in users may change the ACL
        {me + L"(A;OICI;GA;;;BG)", false, "BG"},                     // the guests may do anything
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::ScratchFolder::utf8(std::filesystem::path(c.sddl)));
        set_dacl(update, c.sddl.c_str());
        const std::string kept = dacl_text(update);
        if (!c.grantee.empty() && kept.find(";;;" + c.grantee + ")") == std::string::npos) {
            // Wine keeps of an ACL only what the file's Unix mode can hold (owner, and
            // everyone as the others' bits): a grant to another group is gone at once.
            std::printf("not kept by this system, the case stands aside: %s (read back %s)\n",
                        testing::ScratchFolder::utf8(std::filesystem::path(c.sddl)).c_str(), kept.c_str());
            continue;
        }
        auto checked = check_private_folder(update);
        EXPECT_EQ(checked.has_value(), c.ok) << "read back: " << kept;
        if (!checked) {
            EXPECT_EQ(checked.error(), refused);
        }
    }
    // No ACL at all lets everyone do everything.
    ASSERT_EQ(::SetNamedSecurityInfoW(const_cast<wchar_t*>(update.c_str()), SE_FILE_OBJECT,
                                      DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                      nullptr, nullptr, nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    auto none = check_private_folder(update);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), refused);
}

TEST(PrivateFolderTest, NotAFolderIsRefused) {
    testing::ScratchFolder folder("private not");
    const auto file = folder.path() / "update";
    { std::FILE* f = ::_wfopen(file.c_str(), L"w"); ASSERT_NE(f, nullptr); std::fclose(f); }
    EXPECT_FALSE(create_private_folder(file));
    auto checked = check_private_folder(file);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), testing::ScratchFolder::utf8(file) + " 不是文件夹");
    EXPECT_FALSE(check_private_folder(folder.path() / "missing"));
}

}  // namespace
}  // namespace zelm::platform
