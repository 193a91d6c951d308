#include "platform/interface_fonts.h"

namespace zelm::platform {

std::vector<FontFile> cjk_interface_font_files() {
    return {
        {"C:\\Windows\\Fonts\\msyh.ttc", 0},
        {"C:\\Windows\\Fonts\\msyh.ttf", 0},
        {"C:\\Windows\\Fonts\\simsun.ttc", 0},
        {"C:\\Windows\\Fonts\\simhei.ttf", 0},
    };
}

std::vector<FontFile> symbol_font_files() { return {{"C:\\Windows\\Fonts\\seguisym.ttf", 0}}; }

std::vector<FontFile> monospace_font_files() { return {{"C:\\Windows\\Fonts\\consola.ttf", 0}}; }

}  // namespace zelm::platform
