#pragma once
// Windows tests that read or write HKEY_CURRENT_USER: this process's HKEY_CURRENT_USER is
// pointed at a key of the test's own (RegOverridePredefKey), so the user's real values are
// neither read nor touched. `open` makes the key afresh (a crashed run may have left one)
// and points HKEY_CURRENT_USER at it; the destructor points it back and deletes the key.
#include <windows.h>

#include <string>

namespace zelm::testing {

class PrivateUserRegistry {
public:
    PrivateUserRegistry() = default;
    PrivateUserRegistry(const PrivateUserRegistry&) = delete;
    PrivateUserRegistry& operator=(const PrivateUserRegistry&) = delete;
    ~PrivateUserRegistry() {
        ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        if (root_ != nullptr) ::RegCloseKey(root_);
        if (!name_.empty()) ::RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str());
    }

    // `test` names the key (Software\<test>-<process id>); false when it cannot be made or
    // HKEY_CURRENT_USER cannot be pointed at it.
    bool open(const std::wstring& test) {
        name_ = L"Software\\" + test + L"-" + std::to_wstring(::GetCurrentProcessId());
        ::RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str());
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root_,
                              nullptr) != ERROR_SUCCESS) {
            root_ = nullptr;
            return false;
        }
        return ::RegOverridePredefKey(HKEY_CURRENT_USER, root_) == ERROR_SUCCESS;
    }

    // The key that stands for HKEY_CURRENT_USER, and its path under the real one.
    HKEY root() const { return root_; }
    const std::wstring& name() const { return name_; }

private:
    std::wstring name_;
    HKEY root_ = nullptr;
};

}  // namespace zelm::testing
