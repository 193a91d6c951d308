// One running copy per user: a named mutex in the session's name space, named with the
// user's SID so that another user (or a program squatting on a guessable name) never holds
// our claim. The mutex goes when the last handle closes, that is when the holder ends.
#include "platform/single_instance.h"

#include "wide.h"

namespace zelm::platform {

struct SingleInstance::State {
    win32::Handle mutex;
};

SingleInstance::SingleInstance(std::unique_ptr<State> state) : state_(std::move(state)) {}
SingleInstance::SingleInstance(SingleInstance&&) noexcept = default;
SingleInstance& SingleInstance::operator=(SingleInstance&&) noexcept = default;
SingleInstance::~SingleInstance() = default;

Result<std::optional<SingleInstance>> SingleInstance::claim(std::string_view name) {
    if (name.empty() || name.find_first_of("/\\") != std::string_view::npos) {
        return fail("单实例名无效: " + std::string(name));
    }
    const std::wstring sid = win32::current_user_sid();
    if (sid.empty()) return fail("无法读取当前用户");
    const std::wstring scope = win32::meeting_scope();
    const std::wstring full =
        L"Local\\Zelm." + sid + (scope.empty() ? L"" : L"." + scope) + L"." + win32::to_wide(name);
    // Not inheritable: a program we start must not keep our claim alive after we end.
    HANDLE h = ::CreateMutexW(nullptr, FALSE, full.c_str());
    if (h == nullptr) return fail("无法建立单实例 " + std::string(name) + ": " + win32::error_text(::GetLastError()));
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(h);
        return std::optional<SingleInstance>();
    }
    return std::optional<SingleInstance>(SingleInstance(std::make_unique<State>(State{win32::Handle(h)})));
}

void SingleInstance::release() {
    // The mutex goes with its last handle.
    state_.reset();
}

}  // namespace zelm::platform
