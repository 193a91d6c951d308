// The registrations on Windows: the values under HKEY_CURRENT_USER's Fonts key, with this
// process's HKEY_CURRENT_USER pointed at a key of the test's own.
#include "font_registration.h"

#include <windows.h>

namespace zelm::testing {
namespace {

// Redirects this process's HKEY_CURRENT_USER to a key made for one FontRegistration, so code that
// writes fonts there lands in that key. values() reads through the kept handle, refuse_writes()
// moves the redirection to a deleted key, and the destructor undoes it and removes the tree. Key
// names are resolved through HKEY_CURRENT_USER itself, so the redirection must be off whenever a
// test key is created or deleted by name.
constexpr const wchar_t* FONTS_KEY = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

// Converts twice, first to measure and then to fill. Empty text returns early because the call
// fails on a length of 0.
std::string utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
    return text;
}

}  // namespace

struct FontRegistration::Impl {
    // Kept because the tree is deleted by name after its handle is closed.
    std::wstring root_name;
    HKEY root = nullptr;
    HKEY refused = nullptr;
};

FontRegistration::FontRegistration() : impl_(new Impl) {
    static int counter = 0;
    // The process id and counter keep parallel test programs, and several objects in one program,
    // on separate keys.
    impl_->root_name = L"Software\\ZelmFontRegistrationTest-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                       std::to_wstring(counter++);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, impl_->root_name.c_str());
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, impl_->root_name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &impl_->root,
                          nullptr) == ERROR_SUCCESS) {
        ::RegOverridePredefKey(HKEY_CURRENT_USER, impl_->root);
    }
}

FontRegistration::~FontRegistration() {
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    // Closed after the redirection is lifted and before the tree is deleted, so no handle of ours
    // holds the keys.
    if (impl_->refused != nullptr) ::RegCloseKey(impl_->refused);
    if (impl_->root != nullptr) ::RegCloseKey(impl_->root);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, impl_->root_name.c_str());
    delete impl_;
}

std::map<std::string, std::string> FontRegistration::values() const {
    std::map<std::string, std::string> values;
    HKEY fonts = nullptr;
    // Goes through root and not HKEY_CURRENT_USER, so it still reads the values after
    // refuse_writes() has redirected that key elsewhere.
    if (impl_->root == nullptr || ::RegOpenKeyExW(impl_->root, FONTS_KEY, 0, KEY_READ, &fonts) != ERROR_SUCCESS) return values;
    for (DWORD i = 0;; ++i) {
        // Room for the longest value name the registry allows, 16383 characters, and its NUL.
        wchar_t name[16384];
        DWORD name_size = 16384, type = 0, data_size = 0;
        if (::RegEnumValueW(fonts, i, name, &name_size, nullptr, &type, nullptr, &data_size) != ERROR_SUCCESS) break;
        std::wstring data(data_size / sizeof(wchar_t), L'\0');
        // The first call replaced the capacity with the name's length, so it is restored before
        // the name is read again.
        name_size = 16384;
        if (::RegEnumValueW(fonts, i, name, &name_size, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &data_size) !=
            ERROR_SUCCESS) {
            break;
        }
        // The text is kept with its terminating NUL; anything else shows as it is.
        if (type == REG_SZ && !data.empty() && data.back() == L'\0') data.pop_back();
        values[utf8(std::wstring(name, name_size))] = type == REG_SZ ? utf8(data) : "<type " + std::to_string(type) + ">";
    }
    ::RegCloseKey(fonts);
    return values;
}

void FontRegistration::refuse_writes() {
    // A key deleted while this process still holds it: nothing can be made below it.
    const std::wstring gone = impl_->root_name + L"-gone";
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    // Created with the redirection lifted, so it lies beside the test's root and not inside it.
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, gone.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &impl_->refused, nullptr) ==
        ERROR_SUCCESS) {
        ::RegDeleteKeyW(HKEY_CURRENT_USER, gone.c_str());
        ::RegOverridePredefKey(HKEY_CURRENT_USER, impl_->refused);
    }
}

std::vector<std::string> FontRegistration::files_in_font_folder() { return {}; }

}  // namespace zelm::testing
