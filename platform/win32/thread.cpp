// Thread names through SetThreadDescription, cut to the same length as on every system.
// The two calls are looked up in kernel32 when first needed: the toolchain's headers do
// not declare them, and a system without them simply shows no names.
#include "platform/thread.h"

#include "wide.h"

namespace zelm::platform {
namespace {

using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);

template <class F>
F kernel_function(const char* name) {
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return nullptr;
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(kernel, name)));
}

}  // namespace

void set_current_thread_name(std::string_view name) {
    static const auto set = kernel_function<SetDescription>("SetThreadDescription");
    if (set == nullptr) return;
    const std::wstring cut = win32::to_wide(name.substr(0, THREAD_NAME_MAX_BYTES));
    (void)set(::GetCurrentThread(), cut.c_str());
}

std::string current_thread_name() {
    static const auto get = kernel_function<GetDescription>("GetThreadDescription");
    if (get == nullptr) return {};
    wchar_t* text = nullptr;
    if (FAILED(get(::GetCurrentThread(), &text)) || text == nullptr) return {};
    std::string name = win32::to_utf8(text);
    ::LocalFree(text);
    return name;
}

int usable_processor_count() {
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0) {
        int n = 0;
        for (; process_mask != 0; process_mask &= process_mask - 1) ++n;
        return n;
    }
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

}  // namespace zelm::platform
