#pragma once
// The font files that the preferences window draws its text with, in the order they are
// tried. Only paths: whether a file can be read and parsed is the caller's to find out.
#include <filesystem>
#include <vector>

namespace zelm::platform {

struct FontFile {
    std::filesystem::path path;
    int face = 0;  // index of the face inside a font collection (.ttc)
};

// Chinese interface fonts; the first one that reads and parses is taken. Windows:
// msyh.ttc, msyh.ttf, simsun.ttc, simhei.ttf in %WINDIR%\Fonts (C:\Windows\Fonts
// without WINDIR). Here: Noto Sans CJK (its Simplified Chinese face) and the WenQuanYi
// fonts of Debian's packages.
std::vector<FontFile> cjk_interface_font_files();

// Fonts merged behind the Chinese one for the symbols it lacks (✔, ⚠, arrows, …), and
// for monospace text. Windows: Segoe UI Symbol and Consolas (seguisym.ttf, consola.ttf in
// the same folder); here DejaVu Sans and DejaVu Sans Mono.
std::vector<FontFile> symbol_font_files();
std::vector<FontFile> monospace_font_files();

}  // namespace zelm::platform
