// The interface fonts, text input and the probe's lines: every text size is drawn from the
// Chinese font (the atlas makes each size when first drawn, through the harness's texture
// requests), a font file that does not parse is passed over, a character above U+FFFF
// survives an edit, and probe lines read back as written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fonts.h"
#include "headless.h"
#include "imgui.h"
#include "platform/interface_fonts.h"
#include "scratch_folder.h"
#include "ui/blocks.h"
#include "ui/widgets.h"

namespace zelm {
namespace {

using testing::Headless;
using ui::ProbeKind;

// Four ideographs are four em squares wide at every size (give or take the whole pixels
// that hinting rounds each advance to); the toolkit's replacement glyph is half as wide.
TEST(InterfaceFonts, EverySizeDrawsChineseFromTheChineseFont) {
    Headless ui;
    const float sizes[] = {12, 12.5f, 13, 14, 15, 18, 20, 22, 32};
    const std::string text = "中文字体";
    auto draw = [&] {
        for (float size : sizes) ui::label(text, ui::TextStyle{size, std::nullopt, false});
        ui::label(text, ui::TextStyle{MONO_SIZE, std::nullopt, false, true});
    };
    ui.frame(draw);
    ui.frame(draw);
    const auto labels = ui.all(ProbeKind::Text);
    ASSERT_EQ(labels.size(), std::size(sizes) + 1);
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        EXPECT_NEAR(labels[i].w, 4 * sizes[i], 4 * 0.6) << sizes[i];
    }
    EXPECT_NEAR(labels.back().w, 4 * MONO_SIZE, 4 * 0.6) << "monospace";
    // The glyphs were made on demand and handed to the renderer.
    EXPECT_GT(ui.texture_requests(), 0);
    const ImFontBaked* baked = proportional_font()->GetFontBaked(32 * ui::context().text_scale);
    ASSERT_NE(baked, nullptr);
}

struct FontFiles {
    testing::ScratchFolder scratch{"fonts"};
    std::filesystem::path garbage = scratch.path() / "garbage.ttf";
    std::filesystem::path junk = scratch.path() / "junk.ttc";
    std::filesystem::path missing = scratch.path() / "missing.ttc";
    FontFiles() {
        std::ofstream(garbage) << "this is not a font file at all";
        // Large enough to be handed to the font reader, which refuses it.
        std::ofstream(junk) << std::string(4096, 'x');
    }
};

TEST(InterfaceFonts, FileThatDoesNotParseIsPassedOver) {
    FontFiles files;
    const auto real = platform::cjk_interface_font_files();
    ASSERT_FALSE(real.empty());
    Headless ui(Headless::Options{880, 660, true, false});
    std::vector<platform::FontFile> candidates{{files.missing, 0}, {files.garbage, 0}, {files.junk, 0}};
    candidates.insert(candidates.end(), real.begin(), real.end());
    const FontSetup setup = setup_cjk_fonts(candidates, platform::symbol_font_files(), platform::monospace_font_files());
    ASSERT_TRUE(setup.cjk.has_value());
    EXPECT_EQ(setup.cjk->path, real.front().path);
    ui.frame([] { ui::label("中文"); });
    EXPECT_NEAR(ui.find(ProbeKind::Text, "中文")->w, 2 * BODY_SIZE, 1.0);
}

TEST(InterfaceFonts, WithoutAChineseFontTheWindowStillDraws) {
    FontFiles files;
    Headless ui(Headless::Options{880, 660, true, false});
    const FontSetup setup = setup_cjk_fonts({{files.missing, 0}, {files.garbage, 0}, {files.junk, 0}}, platform::symbol_font_files(),
                                            platform::monospace_font_files());
    EXPECT_FALSE(setup.cjk.has_value());
    install_theme_styles();
    ui.frame([] {
        ui::label("中文 and Latin");
        ui::status_line(ui::StatusMessage{"好", false});
    });
    const auto text = ui.find(ProbeKind::Text, "中文 and Latin");
    ASSERT_TRUE(text);
    EXPECT_GT(text->w, 0);
    // The check mark still comes from the symbol font.
    EXPECT_TRUE(proportional_font()->GetFontBaked(20)->FindGlyphNoFallback(0x2714) != nullptr);
}

TEST(TextInput, CharacterAboveU10000IsKeptThroughAnEdit) {
    Headless ui;
    std::string text = "密";
    std::string password = "pw";
    auto draw = [&] {
        ui::with_row_label("邮箱", [&] { ui::input_text("mail", text, 260); });
        ui::input_text("password", password, 260, "密码", true);
    };
    ui.frame(draw);
    const auto field = *ui.find(ProbeKind::Input, "邮箱");
    EXPECT_EQ(field.value, "密");
    ui.click(field, draw);
    ui.type("\xF0\xA0\x80\x80" "b", draw);  // U+20000, then b
    ui.frame(draw);
    EXPECT_EQ(text, "密\xF0\xA0\x80\x80" "b");
    EXPECT_EQ(ui.find(ProbeKind::Input, "邮箱")->value, text);
    // A password is never shown, and a field without a row label is named by its hint.
    const auto secret = *ui.find(ProbeKind::Input, "密码");
    EXPECT_EQ(secret.value, std::nullopt);
    ui.click(secret, draw);
    ui.type("\xF0\x9F\x94\x91", draw);  // U+1F511
    EXPECT_EQ(password, "pw\xF0\x9F\x94\x91");
}

TEST(Probe, LinesReadBackAsWritten) {
    struct Case {
        ui::ProbeItem item;
        std::string line;
    } cases[] = {
        {{ProbeKind::Tab, "词库", 12, 413, 184, 34, true}, "tab\t词库\t12\t413\t184\t34\ton"},
        {{ProbeKind::Switch, "自动学习", 600.4f, 20.6f, 38, 22, false, true}, "switch\t自动学习\t600\t21\t38\t22\tdisabled"},
        {{ProbeKind::Status, "⚠ 失败", 0, 0, 50, 20, false, false, true}, "status\t⚠ 失败\t0\t0\t50\t20\terror"},
        {{ProbeKind::Combo, "同步间隔", 1, 2, 3, 4, false, true, false, "30 分钟, 或, 更久"},
         "combo\t同步间隔\t1\t2\t3\t4\tdisabled,value=30 分钟, 或, 更久"},
        {{ProbeKind::Text, "两行\n文字\t有制表", 1, 2, 3, 4}, "text\t两行 文字 有制表\t1\t2\t3\t4\t"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.item.line(), c.line);
        const auto back = ui::ProbeItem::parse(c.line);
        ASSERT_TRUE(back) << c.line;
        EXPECT_EQ(back->line(), c.line);
    }
    EXPECT_FALSE(ui::ProbeItem::parse("knob\tx\t1\t2\t3\t4\t"));
    EXPECT_FALSE(ui::ProbeItem::parse("tab\tx\t1\t2\t3"));
}

}  // namespace
}  // namespace zelm
