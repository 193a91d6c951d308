// The recorder on Windows: the http and https classes of this process's HKEY_CLASSES_ROOT,
// a key of the test's own, run zelm-opener-probe with the record file and the address.
#include <windows.h>

#include <string>

#include "url_opener.h"

namespace zelm::testing {
namespace {

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), n);
    return text;
}

}  // namespace

struct UrlOpenerStandIn::Impl {
    std::wstring root_name;
    HKEY root = nullptr;
};

UrlOpenerStandIn::UrlOpenerStandIn(const std::filesystem::path&, std::filesystem::path record)
    : record_(std::filesystem::absolute(record)), impl_(new Impl) {
    static int counter = 0;
    impl_->root_name =
        L"Software\\ZelmUrlOpenerTest-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, impl_->root_name.c_str());
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, impl_->root_name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &impl_->root,
                          nullptr) != ERROR_SUCCESS) {
        return;
    }
    // Absolute with its drive: a build folder named the POSIX way has none.
    const std::wstring probe = std::filesystem::absolute(std::filesystem::path(wide(ZELM_OPENER_PROBE))).wstring();
    const std::wstring command = L"\"" + probe + L"\" \"" + record_.wstring() + L"\" \"%1\"";
    for (const wchar_t* scheme : {L"http", L"https"}) {
        const std::wstring key = std::wstring(scheme) + L"\\shell\\open\\command";
        ::RegSetKeyValueW(impl_->root, scheme, L"URL Protocol", REG_SZ, L"", sizeof(wchar_t));
        ::RegSetKeyValueW(impl_->root, key.c_str(), nullptr, REG_SZ, command.c_str(),
                          static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    }
    ::RegOverridePredefKey(HKEY_CLASSES_ROOT, impl_->root);
}

UrlOpenerStandIn::~UrlOpenerStandIn() {
    ::RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    if (impl_->root != nullptr) ::RegCloseKey(impl_->root);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, impl_->root_name.c_str());
    delete impl_;
}

}  // namespace zelm::testing
