#include "platform/interface_fonts.h"

namespace zelm::platform {

std::vector<FontFile> cjk_interface_font_files() {
    // fonts-noto-cjk's collection holds Japanese, Korean, Simplified and Traditional
    // Chinese faces in that order; the third draws the forms readers of Simplified Chinese
    // expect.
    return {
        {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2},
        {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0},
        {"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", 0},
    };
}

std::vector<FontFile> symbol_font_files() { return {{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0}}; }

std::vector<FontFile> monospace_font_files() {
    return {{"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 0}};
}

}  // namespace zelm::platform
