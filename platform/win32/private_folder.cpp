// The update folder's guard on Windows: the owner and every grant of its ACL looked at,
// inheritable grants too, since those are what the files made inside it receive.
#include "platform/private_folder.h"

#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <vector>

#include "platform/os_error.h"
#include "wide.h"

namespace zelm::platform {
namespace {

// The rights that let a holder change the folder, what is in it or who may.
constexpr ACCESS_MASK CHANGE_RIGHTS = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                      FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                      GENERIC_ALL;

// An empty result means the SID could not be made, so a caller has to test for that before
// comparing. The buffer starts at the largest size a SID can have and is cut to the size the call
// reports.
std::vector<BYTE> well_known_sid(WELL_KNOWN_SID_TYPE type) {
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    if (!::CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
    sid.resize(size);
    return sid;
}

std::vector<BYTE> token_user_sid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    win32::Handle owned(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    // The call above gets no buffer and is expected to fail, leaving only the needed size. A size
    // still at 0 means it failed for some other reason.
    std::vector<BYTE> buffer(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
    // This pointer leads into buffer, which is gone on return, so the SID's bytes are copied out.
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    std::vector<BYTE> copy(::GetLengthSid(sid));
    if (!::CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid)) return {};
    return copy;
}

// Lets a unique_ptr free what Windows allocated with LocalAlloc, where delete would be wrong.
struct LocalFreeDeleter {
    void operator()(void* p) const { ::LocalFree(p); }
};

}  // namespace

// Only the last folder gets the owner-only descriptor; missing parents take the access they
// inherit. A folder that already exists counts as success with its ACL untouched, so it takes
// check_private_folder to judge it.
Result<void> create_private_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    // The error is dropped here because a missing parent makes CreateDirectoryW fail below, and
    // that error is reported.
    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
    win32::OwnerOnlySecurity owner_only;
    if (owner_only.get() == nullptr) return fail("无法创建文件夹 " + win32::path_text(folder) + ": 无法建立访问权限");
    if (!::CreateDirectoryW(folder.c_str(), owner_only.get()) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        return fail("无法创建文件夹 " + win32::path_text(folder) + ": " + os_error_text(static_cast<int>(::GetLastError())));
    }
    // ERROR_ALREADY_EXISTS also comes back when a plain file has the name, so the attributes
    // decide.
    const DWORD a = ::GetFileAttributesW(folder.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return fail("无法创建文件夹 " + win32::path_text(folder) + ": 已有同名的非文件夹");
    }
    return {};
}

Result<void> check_private_folder(const std::filesystem::path& folder) {
    const std::string shown = win32::path_text(folder);
    const DWORD a = ::GetFileAttributesW(folder.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return fail(shown + ": " + os_error_text(static_cast<int>(::GetLastError())));
    // The attributes are those of the link itself, and a link to a folder can carry the directory
    // bit too, so this test comes first.
    if ((a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return fail(shown + " 是符号链接");
    if ((a & FILE_ATTRIBUTE_DIRECTORY) == 0) return fail(shown + " 不是文件夹");

    // The owner and the list point into the descriptor: only the descriptor is freed, and it must
    // outlive the loop below.
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD rc = ::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT,
                                             OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                                             &dacl, nullptr, &descriptor);
    if (rc != ERROR_SUCCESS) return fail(shown + ": " + os_error_text(static_cast<int>(rc)));
    std::unique_ptr<void, LocalFreeDeleter> held(descriptor);

    // A lookup that fails leaves an empty vector, which matches nobody, so the folder is refused
    // rather than let through.
    const std::vector<BYTE> user = token_user_sid();
    const std::vector<BYTE> system = well_known_sid(WinLocalSystemSid);
    const std::vector<BYTE> admins = well_known_sid(WinBuiltinAdministratorsSid);
    // A grant to the creator-owner goes to whoever makes a file inside: the service itself.
    const std::vector<BYTE> creator = well_known_sid(WinCreatorOwnerSid);
    // The creator-owner SID is a placeholder that has meaning in a grant, so it is not accepted as
    // the folder's owner.
    auto trusted = [&](PSID sid, bool for_grant) {
        for (const auto* known : {&user, &system, &admins}) {
            if (!known->empty() && ::EqualSid(sid, const_cast<BYTE*>(known->data()))) return true;
        }
        return for_grant && !creator.empty() && ::EqualSid(sid, const_cast<BYTE*>(creator.data()));
    };
    if (owner == nullptr || !trusted(owner, false)) return fail(shown + " 属于另一个用户");
    // No list at all grants everyone everything.
    if (dacl == nullptr) return fail(shown + " 可被其他用户写入");
    // A list with no entries grants nobody anything and passes, unlike the missing list above.
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) return fail(shown + ": " + os_error_text(static_cast<int>(::GetLastError())));
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        // Others may read: FILE_GENERIC_READ (0x120089) shares no bit with CHANGE_RIGHTS and is
        // passed over, while FILE_GENERIC_WRITE (0x120116) leaves 0x116 and has its holder
        // checked.
        if ((allowed->Mask & CHANGE_RIGHTS) == 0) continue;
        // The SID lies inside the entry itself, starting at SidStart, so the field's address is
        // the SID.
        if (!trusted(reinterpret_cast<PSID>(&allowed->SidStart), true)) return fail(shown + " 可被其他用户写入");
    }
    return {};
}

}  // namespace zelm::platform
