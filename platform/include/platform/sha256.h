#pragma once
// SHA-256 fed in pieces (OpenSSL here, CNG on Windows), for checking downloaded files
// against the digest their catalogue gives.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zelm::platform {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view bytes);
    // The digest of everything fed so far as 64 lower-case hexadecimal digits; the object
    // then starts again from nothing.
    std::string finish_hex();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The digest of `bytes` in one go, as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace zelm::platform
