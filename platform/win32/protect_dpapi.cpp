// Secrets sealed with DPAPI for the signed-in user (CryptProtectData), in the same text
// form as on every system: Base64 of "ZLMK", the DPAPI version byte, then the sealed blob.
// The header is passed as the extra entropy, so a blob cannot be moved under another header.
#include <windows.h>
#include <dpapi.h>

#include "../common/secret_envelope.h"
#include "platform/protect.h"

namespace zelm::platform {
namespace {

DATA_BLOB blob_of(std::string_view bytes) {
    DATA_BLOB b;
    b.cbData = static_cast<DWORD>(bytes.size());
    b.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
    return b;
}

std::string take(DATA_BLOB& out) {
    std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
    ::SecureZeroMemory(out.pbData, out.cbData);
    ::LocalFree(out.pbData);
    return bytes;
}

}  // namespace

Result<std::string> protect_secret(std::string_view secret) {
    const std::string header = std::string(SECRET_MAGIC) + SECRET_VERSION_DPAPI;
    DATA_BLOB in = blob_of(secret);
    DATA_BLOB entropy = blob_of(header);
    DATA_BLOB out{};
    if (!::CryptProtectData(&in, L"Zelm", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        return fail("无法加密登录令牌");
    }
    return wrap_secret(SECRET_VERSION_DPAPI, take(out));
}

Result<std::string> unprotect_secret(std::string_view stored) {
    auto unwrapped = unwrap_secret(stored);
    if (!unwrapped) return fail("不是受保护的值");
    if (unwrapped->version != SECRET_VERSION_DPAPI) return fail("受保护的值来自另一种系统，无法在这里打开");
    DATA_BLOB in = blob_of(unwrapped->sealed);
    DATA_BLOB entropy = blob_of(unwrapped->header);
    DATA_BLOB out{};
    if (!::CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        return fail("无法打开受保护的值（密钥不同或内容已损坏）");
    }
    return take(out);
}

}  // namespace zelm::platform
