// The interface fonts from the Windows font folder: %WINDIR%\Fonts, or C:\Windows\Fonts
// when WINDIR is not set (the folder of every Windows installed on its usual drive).
#include "platform/interface_fonts.h"

#include "wide.h"

namespace zelm::platform {
namespace {

std::filesystem::path font_folder() {
    const auto windir = win32::env_wide(L"WINDIR");
    return std::filesystem::path(windir ? *windir : std::wstring(L"C:\\Windows")) / L"Fonts";
}

std::vector<FontFile> in_font_folder(std::initializer_list<const wchar_t*> names) {
    const auto folder = font_folder();
    std::vector<FontFile> files;
    for (const wchar_t* name : names) files.push_back({folder / name, 0});
    return files;
}

}  // namespace

std::vector<FontFile> cjk_interface_font_files() {
    return in_font_folder({L"msyh.ttc", L"msyh.ttf", L"simsun.ttc", L"simhei.ttf"});
}

std::vector<FontFile> symbol_font_files() { return in_font_folder({L"seguisym.ttf"}); }

std::vector<FontFile> monospace_font_files() { return in_font_folder({L"consola.ttf"}); }

}  // namespace zelm::platform
