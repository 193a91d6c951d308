#include "platform/mapped_file.h"

#include "wide.h"

namespace zelm::platform {

void MappedFile::unmap() noexcept {
    if (data_ != nullptr) (void)::UnmapViewOfFile(data_);
    data_ = nullptr;
    size_ = 0;
}

Result<MappedFile> MappedFile::open(const std::filesystem::path& file) {
    const auto failed = [&](std::string why) { return fail("无法读取 " + win32::path_text(file) + ": " + why); };
    // Others may go on reading the file; while the view lasts the system refuses to replace
    // or delete it.
    win32::Handle h(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return failed(win32::error_text(::GetLastError()));
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(h.get(), &size)) return failed(win32::error_text(::GetLastError()));
    if (size.QuadPart <= 0) return failed("空文件");
    win32::Handle mapping(::CreateFileMappingW(h.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping.valid()) return failed(win32::error_text(::GetLastError()));
    // The view holds the mapping and the file open; both handles may close now.
    const void* view = ::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) return failed(win32::error_text(::GetLastError()));
    return MappedFile(static_cast<const std::byte*>(view), static_cast<std::size_t>(size.QuadPart));
}

}  // namespace zelm::platform
