// <local appdata>\Zelm\run, created with an ACL that admits only this user and SYSTEM.
// Pipes and mutexes live in the kernel's name spaces on Windows; the folder holds only the
// files that running programs share (the candidate-window recorder's).
#include "platform/runtime_folder.h"

#include "platform/paths.h"
#include "wide.h"

namespace zelm::platform {

Result<std::filesystem::path> runtime_folder() {
    std::filesystem::path folder;
    if (auto dir = win32::env_wide(L"ZELM_RUNTIME_DIR")) {
        folder = *dir;
    } else {
        auto local = local_appdata_folder();
        if (!local) return fail("无法确定本地应用数据文件夹");
        folder = *local / "Zelm" / "run";
    }
    std::error_code ec;
    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
    win32::OwnerOnlySecurity owner_only;
    if (owner_only.get() == nullptr) return fail("无法创建运行时文件夹 " + win32::path_text(folder) + ": 无法建立访问权限");
    if (!::CreateDirectoryW(folder.c_str(), owner_only.get()) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        return fail("无法创建运行时文件夹 " + win32::path_text(folder) + ": " + win32::error_text(::GetLastError()));
    }
    const DWORD a = ::GetFileAttributesW(folder.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return fail("运行时文件夹 " + win32::path_text(folder) + " 不是文件夹");
    }
    if ((a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return fail("运行时文件夹 " + win32::path_text(folder) + " 是符号链接，拒绝使用");
    }
    return folder;
}

}  // namespace zelm::platform
