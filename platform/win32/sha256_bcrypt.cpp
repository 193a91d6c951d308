// SHA-256 through the system's CNG (BCrypt) provider.
#include <windows.h>
#include <bcrypt.h>

#include <cstdlib>

#include "platform/sha256.h"

namespace zelm::platform {
namespace {

// Opened once and kept for the life of the process; the provider is safe to share.
BCRYPT_ALG_HANDLE sha256_provider() {
    static const BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE h = nullptr;
        if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) std::abort();
        return h;
    }();
    return provider;
}

}  // namespace

struct Sha256::State {
    BCRYPT_HASH_HANDLE hash = nullptr;
    State() { restart(); }
    ~State() {
        if (hash != nullptr) ::BCryptDestroyHash(hash);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    void restart() {
        if (hash != nullptr) ::BCryptDestroyHash(hash);
        hash = nullptr;
        // Only a broken system makes these fail; a digest that silently skipped bytes would
        // pass a damaged file, so that is not survivable.
        if (!BCRYPT_SUCCESS(::BCryptCreateHash(sha256_provider(), &hash, nullptr, 0, nullptr, 0, 0)))
            std::abort();
    }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) {
    while (!bytes.empty()) {
        const ULONG chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<ULONG>(bytes.size());
        if (!BCRYPT_SUCCESS(::BCryptHashData(state_->hash,
                                             reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), chunk, 0)))
            std::abort();
        bytes.remove_prefix(chunk);
    }
}

std::string Sha256::finish_hex() {
    unsigned char digest[32];
    if (!BCRYPT_SUCCESS(::BCryptFinishHash(state_->hash, digest, sizeof digest, 0))) std::abort();
    state_->restart();
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (unsigned char b : digest) {
        out.push_back(HEX[b >> 4]);
        out.push_back(HEX[b & 0x0F]);
    }
    return out;
}

std::string sha256_hex(std::string_view bytes) {
    Sha256 digest;
    digest.update(bytes);
    return digest.finish_hex();
}

}  // namespace zelm::platform
