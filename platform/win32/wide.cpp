/*
 * Converts text between UTF-8 and UTF-16, and builds the other helpers on those two conversions.
 * System messages and the runtime folder's name come in as UTF-16 and are narrowed to UTF-8 before
 * use, while SIDs stay wide because they go straight back into a security descriptor. Failures
 * come back as empty values, not exceptions raised here, so callers test the result. Buffers the
 * system allocates are released with LocalFree.
 */
#include "wide.h"

#include <sddl.h>

#include <cstdint>
#include <vector>

namespace zelm::platform::win32 {

std::wstring to_wide(std::string_view utf8) {
    // The API takes a length of zero for an error, so empty text is answered here.
    if (utf8.empty()) return {};
    // Without MB_ERR_INVALID_CHARS malformed bytes become U+FFFD rather than failing.
    int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    // The length was passed explicitly, so n counts no terminator and the string is exactly as
    // long as the text.
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string to_utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                  nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string path_text(const std::filesystem::path& path) { return to_utf8(path.native()); }

std::string error_text(DWORD code) {
    wchar_t* buf = nullptr;
    // With ALLOCATE_BUFFER the system writes a pointer into buf, hence the cast of its address.
    // IGNORE_INSERTS leaves placeholders such as %1 alone, as there are no arguments to fill them.
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                   FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::string text;
    if (n > 0 && buf != nullptr) {
        std::wstring_view w(buf, n);
        // System messages end in a full stop and a line break; "Access is denied.\r\n" becomes
        // "Access is denied", ready to stand inside a longer sentence.
        while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ' || w.back() == L'.'))
            w.remove_suffix(1);
        text = to_utf8(w);
    }
    if (buf != nullptr) ::LocalFree(buf);
    if (text.empty()) text = "错误 " + std::to_string(code);
    return text;
}

std::optional<std::wstring> env_wide(const wchar_t* name) {
    DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
    // This size includes the terminator: 0 means unset and 1 means set but empty.
    if (n <= 1) return std::nullopt;
    std::wstring value(n, L'\0');
    DWORD got = ::GetEnvironmentVariableW(name, value.data(), n);
    // On success the count leaves the terminator out, so it is below n. A value that grew between
    // the two calls reports a size of n or more and counts as none.
    if (got == 0 || got >= n) return std::nullopt;
    value.resize(got);
    return value;
}

std::wstring process_user_sid(HANDLE process) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
    Handle owned(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<unsigned char> buf(size);
    if (!::GetTokenInformation(token, TokenUser, buf.data(), size, &size)) return {};
    wchar_t* text = nullptr;
    // The SID pointer leads into buf, so buf has to live until the conversion is done.
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &text)) return {};
    std::wstring sid(text);
    ::LocalFree(text);
    return sid;
}

std::wstring current_user_sid() { return process_user_sid(::GetCurrentProcess()); }

std::wstring meeting_scope() {
    auto dir = env_wide(L"ZELM_RUNTIME_DIR");
    if (!dir) return {};
    // FNV-1a over the folder's UTF-8 text: a short, stable tag. It only keeps separate
    // sets of programs apart; the access rules on each object are what keep others out.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : to_utf8(*dir)) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    wchar_t text[17];
    // Filled from the last digit back, lowest four bits first, which keeps leading zeros: the tag
    // is 16 digits for any hash.
    for (int i = 15; i >= 0; --i) {
        text[i] = L"0123456789abcdef"[h & 0xF];
        h >>= 4;
    }
    text[16] = L'\0';
    return text;
}

OwnerOnlySecurity::OwnerOnlySecurity() {
    const std::wstring sid = current_user_sid();
    if (sid.empty()) return;
    // Protected (no inherited entries): full access for the user and for SYSTEM, nobody else.
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid + L")(A;OICI;FA;;;SY)";
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_,
                                                                nullptr)) {
        // Null is what get() and the destructor test, so a failed build yields no attributes and
        // frees nothing.
        descriptor_ = nullptr;
        return;
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = descriptor_;
    attributes_.bInheritHandle = FALSE;
}

OwnerOnlySecurity::~OwnerOnlySecurity() {
    if (descriptor_ != nullptr) ::LocalFree(descriptor_);
}

}  // namespace zelm::platform::win32
