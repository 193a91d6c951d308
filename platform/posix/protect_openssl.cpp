// Secrets sealed with AES-256-GCM (OpenSSL) under a random 256-bit key kept in
// "<local app data>/Zelm/secret.key" (mode 0600, in a folder of mode 0700). The key file is created once, by
// linking a complete temporary file to its name, so two processes starting at the same
// moment agree on one key instead of each sealing with a key the other then replaces.
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "../common/secret_envelope.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/protect.h"

namespace zelm::platform {
namespace {

constexpr std::size_t KEY_BYTES = 32;
constexpr std::string_view LOG_TAG = "[protect] ";
constexpr std::size_t NONCE_BYTES = 12;
constexpr std::size_t TAG_BYTES = 16;

struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

std::string errno_text(int err) { return std::strerror(err); }

std::string mode_text(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Reads the key file: the key, none when the file is missing, or an error. A key file that
// others may read or write (left so by hand or by a copy) is made the owner's alone before
// it is used.
Result<std::optional<std::string>> read_key(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return std::optional<std::string>{};
        return fail("无法读取密钥文件 " + path.string() + ": " + errno_text(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("密钥文件不是普通文件: " + path.string());
    }
    if ((st.st_mode & 077) != 0) {
        if (::fchmod(fd, 0600) != 0) {
            const int err = errno;
            ::close(fd);
            return fail("密钥文件 " + path.string() + " 他人可以读取，且无法改为仅本人可用: " + errno_text(err));
        }
        write_stderr_line(std::string(LOG_TAG) + "密钥文件 " + path.string() + " 的权限是 " + mode_text(st.st_mode) +
                          "，他人可以读取，已改为 0600");
    }
    std::string key(KEY_BYTES + 1, '\0');
    std::size_t got = 0;
    while (got < key.size()) {
        ssize_t n = ::read(fd, key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    key.resize(got);
    return std::optional<std::string>{std::move(key)};
}

// Creates the key file unless another process got there first; either way the file
// exists afterwards (or an error says why not).
Result<void> create_key(const std::filesystem::path& path) {
    std::string key(KEY_BYTES, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(key.size())) != 1)
        return fail("无法生成随机密钥");
    unsigned char salt[8];
    if (RAND_bytes(salt, sizeof salt) != 1) return fail("无法生成随机数");
    std::string suffix = "." + std::to_string(::getpid()) + ".";
    for (unsigned char b : salt) suffix += "0123456789abcdef"[b >> 4], suffix += "0123456789abcdef"[b & 15];
    std::filesystem::path tmp = path;
    tmp += suffix + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail("无法创建密钥文件 " + path.string() + ": " + errno_text(errno));
    bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    int err = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(tmp.c_str());
        return fail("无法写入密钥文件 " + path.string() + ": " + errno_text(err));
    }
    int rc = ::link(tmp.c_str(), path.c_str());
    err = errno;
    ::unlink(tmp.c_str());
    if (rc != 0 && err != EEXIST) return fail("无法创建密钥文件 " + path.string() + ": " + errno_text(err));
    return {};
}

// The key's folder, made or kept the owner's alone: nobody else may list it, or put a file
// of their own in the key file's place.
Result<void> owner_only_folder(const std::filesystem::path& folder) {
    if (auto made = create_folders(folder.parent_path()); !made) return fail(made.error());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail("无法创建文件夹 " + folder.string() + ": " + errno_text(errno));
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return fail("无法创建文件夹 " + folder.string() + ": 已有同名的非文件夹");
    }
    if ((st.st_mode & 077) != 0) {
        if (::chmod(folder.c_str(), 0700) != 0) {
            return fail("文件夹 " + folder.string() + " 他人可以进入，且无法改为仅本人可用: " + errno_text(errno));
        }
        write_stderr_line(std::string(LOG_TAG) + "密钥文件夹 " + folder.string() + " 的权限是 " +
                          mode_text(st.st_mode) + "，已改为 0700");
    }
    return {};
}

Result<std::string> local_key() {
    auto local = local_appdata_folder();
    if (!local) return fail("找不到本地应用数据文件夹，无法保护登录令牌");
    const auto folder = *local / "Zelm";
    if (auto made = owner_only_folder(folder); !made) return fail(made.error());
    const auto path = folder / "secret.key";
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto key = read_key(path);
        if (!key) return fail(key.error());
        if (*key && (*key)->size() == KEY_BYTES) return std::move(**key);
        if (*key) {
            // A key of the wrong length opens nothing sealed with it and seals nothing;
            // keep it aside for a look and start a new one.
            auto bad = path;
            bad += ".bad";
            (void)rename_replace(path, bad);
        }
        if (auto made = create_key(path); !made) return fail(made.error());
    }
    return fail("无法建立密钥文件 " + path.string());
}

}  // namespace

Result<std::string> protect_secret(std::string_view secret) {
    auto key = local_key();
    if (!key) return fail(key.error());
    unsigned char nonce[NONCE_BYTES];
    if (RAND_bytes(nonce, sizeof nonce) != 1) return fail("无法生成随机数");
    const std::string header = std::string(SECRET_MAGIC) + SECRET_VERSION_AES_GCM;

    CtxPtr ctx(EVP_CIPHER_CTX_new());
    std::string out(NONCE_BYTES + secret.size() + TAG_BYTES, '\0');
    std::memcpy(out.data(), nonce, NONCE_BYTES);
    auto* cipher = reinterpret_cast<unsigned char*>(out.data() + NONCE_BYTES);
    int len = 0;
    int total = 0;
    const auto* k = reinterpret_cast<const unsigned char*>(key->data());
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NONCE_BYTES, nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, k, nonce) == 1 &&
              EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(header.data()),
                                static_cast<int>(header.size())) == 1 &&
              EVP_EncryptUpdate(ctx.get(), cipher, &len, reinterpret_cast<const unsigned char*>(secret.data()),
                                static_cast<int>(secret.size())) == 1;
    total = len;
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), cipher + total, &len) == 1;
    total += len;
    ok = ok && static_cast<std::size_t>(total) == secret.size() &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TAG_BYTES, cipher + total) == 1;
    if (!ok) return fail("无法加密登录令牌");
    return wrap_secret(SECRET_VERSION_AES_GCM, out);
}

Result<std::string> unprotect_secret(std::string_view stored) {
    auto unwrapped = unwrap_secret(stored);
    if (!unwrapped) return fail("不是受保护的值");
    if (unwrapped->version != SECRET_VERSION_AES_GCM) return fail("受保护的值来自另一种系统，无法在这里打开");
    const std::string& sealed = unwrapped->sealed;
    if (sealed.size() < NONCE_BYTES + TAG_BYTES) return fail("受保护的值已损坏");
    auto key = local_key();
    if (!key) return fail(key.error());

    const std::size_t text_size = sealed.size() - NONCE_BYTES - TAG_BYTES;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data());
    const auto* cipher = nonce + NONCE_BYTES;
    std::string tag = sealed.substr(NONCE_BYTES + text_size);
    std::string plain(text_size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    const auto* k = reinterpret_cast<const unsigned char*>(key->data());
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    int total = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NONCE_BYTES, nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, k, nonce) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(unwrapped->header.data()),
                                static_cast<int>(unwrapped->header.size())) == 1 &&
              EVP_DecryptUpdate(ctx.get(), out, &len, cipher, static_cast<int>(text_size)) == 1;
    total = len;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TAG_BYTES, tag.data()) == 1 &&
         EVP_DecryptFinal_ex(ctx.get(), out + total, &len) == 1;
    if (!ok) return fail("无法打开受保护的值（密钥不同或内容已损坏）");
    return plain;
}

}  // namespace zelm::platform
