#pragma once
// The program keeps text in UTF-8; the Windows API takes UTF-16. Every call into the API
// converts at the edge with these.
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zelm::platform::win32 {

std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);
// A path as UTF-8, for messages.
std::string path_text(const std::filesystem::path& path);
// The system's text for an error code, as UTF-8.
std::string error_text(DWORD code);
// An environment variable read through the wide interface; none when unset or empty.
std::optional<std::wstring> env_wide(const wchar_t* name);

// A handle that closes itself.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(Handle&& o) noexcept : h_(o.h_) { o.h_ = INVALID_HANDLE_VALUE; }
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = o.h_;
            o.h_ = INVALID_HANDLE_VALUE;
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    void reset() {
        if (valid()) ::CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

// The string form of the current user's SID (S-1-5-21-…); empty when it cannot be read.
std::wstring current_user_sid();
// The same for the user a process runs as (a handle with query rights); empty when its
// token cannot be read.
std::wstring process_user_sid(HANDLE process);

// Pipes and mutexes live in the kernel's name spaces, not in the runtime folder. When
// ZELM_RUNTIME_DIR names a folder of its own (tests, a second set of programs beside the
// installed one), their names carry this tag of it, so that each set meets only its own
// programs; empty otherwise.
std::wstring meeting_scope();

// A security descriptor that admits only the current user and SYSTEM, for files and folders
// that hold the user's secrets. Owned by the object; get() is null when it could not be built.
class OwnerOnlySecurity {
public:
    OwnerOnlySecurity();
    ~OwnerOnlySecurity();
    OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
    OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;
    SECURITY_ATTRIBUTES* get() { return descriptor_ ? &attributes_ : nullptr; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace zelm::platform::win32
