// The 生僻字字体 page against zelm-devserver on loopback: the catalogue, installs of real
// font files into the user's font folder with their registration, the file-name rules,
// the progress of a download with or without a declared length, fonts already in the
// system's folder, failures of the catalogue, the download, the registration and the
// loading, a click that lands twice, and a slow server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data_page_fixture.h"
#include "font_registration.h"
#include "platform/files.h"
#include "platform/user_fonts.h"
#include "tabs/fonts/fonts_page.h"
#include "update_routes.h"

namespace zelm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::DataPageFixture;
using ui::ProbeItem;
using ui::ProbeKind;

const std::string REAL_FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string REAL_MONO_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

std::string bytes_of(const std::string& path) {
    auto bytes = platform::read_file(path);
    EXPECT_TRUE(bytes) << path;
    return bytes.value_or("");
}

struct FontFile {
    std::string id;
    std::string name;
    std::string file;       // as the catalogue names it
    std::string body;       // served at /fonts/<file>
    std::string checksum;   // "": the true one
    std::string font_name = "Test Font";
};

class FontsPage : public testing::DataPageTest {
protected:
    FontsPage() : DataPageTest("prefs-fonts") {}
    ~FontsPage() override { wait_for_tasks(); }

    void put_catalogue(const std::vector<FontFile>& fonts) {
        json list = json::array();
        for (const auto& font : fonts) {
            list.push_back({{"id", font.id},
                            {"name", font.name},
                            {"file", font.file},
                            {"font_name", font.font_name},
                            {"size", font.body.size()},
                            {"description", ""},
                            {"coverage", ""},
                            {"checksum", font.checksum.empty() ? "sha256:" + testing::sha256_of(font.body) : font.checksum}});
            f_.put_file("/fonts/" + font.file, font.body);
        }
        f_.put_file("/fonts/manifest.json", json{{"version", "1"}, {"fonts", list}}.dump());
    }

    std::vector<std::string> errors() const { return statuses(); }
    // The control at the right of the row labelled `name`.
    std::optional<ProbeItem> control_of(std::string_view name) const {
        const auto label = find(ProbeKind::Text, name);
        if (!label) return std::nullopt;
        for (const auto& item : f_.ui.items()) {
            if (item.x > label->x + label->w && std::abs(item.centre_y() - label->centre_y()) < 14 &&
                (item.kind == ProbeKind::Button || item.kind == ProbeKind::Spinner || item.kind == ProbeKind::Progress ||
                 (item.kind == ProbeKind::Text && item.text == "✔ 已安装"))) {
                return item;
            }
        }
        return std::nullopt;
    }
    std::string control_text(std::string_view name) const {
        const auto item = control_of(name);
        if (!item) return "<none>";
        if (item->kind == ProbeKind::Spinner) return "<spinner>";
        if (item->kind == ProbeKind::Progress) return "<bar " + item->text + ">";
        return item->text + (item->disabled ? " (disabled)" : "");
    }
    void click_install(std::string_view name) {
        const auto item = control_of(name);
        ASSERT_TRUE(item && item->kind == ProbeKind::Button) << control_text(name);
        f_.ui.click(*item, draw_);
    }
    void wait_for_tasks() {
        for (int i = 0; i < 4000 && state_.shared.use_count() > 1; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    fs::path font_folder() const { return platform::user_font_folder(); }
    // The registered values, name → path, as the system keeps them.
    json registry() const {
        json values = json::object();
        for (const auto& [name, path] : registration_.values()) values[name] = path;
        return values;
    }
    static std::string utf8(const fs::path& path) { return testing::ScratchFolder::utf8(path); }
    // The font files named, and what the registration itself keeps beside them.
    static std::vector<std::string> with_registration_files(std::vector<std::string> names) {
        for (const auto& name : testing::FontRegistration::files_in_font_folder()) names.push_back(name);
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> files_in_font_folder() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(font_folder(), ec)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    testing::FontRegistration registration_;
    FontsPageState state_;
    void draw() override { fonts_page(state_); }
};

TEST(FontFileNames, OnlyFontExtensionsInAnyCaseUnderTheirLastComponent) {
    testing::ScratchFolder scratch("font-names");
    const fs::path folder = platform::user_font_folder();
    const struct {
        const char* file;
        const char* stored;  // "": refused
    } cases[] = {
        {"Rare.ttf", "Rare.ttf"},          {"RARE.TTF", "RARE.TTF"},       {"sub/Rare.Otf", "Rare.Otf"},
        {"a\\b\\Rare.TTC", "Rare.TTC"},     {"Rare.woff", ""},              {"Rare.woff2", ""},
        {"", ""},                           {"fonts/", ""},                 {"ttf", ""},
        {"Rare.ttf.exe", ""},
    };
    for (const auto& c : cases) {
        const auto path = user_font_path(c.file);
        if (*c.stored == '\0') {
            EXPECT_EQ(path, std::nullopt) << c.file;
        } else {
            EXPECT_EQ(path, folder / c.stored) << c.file;
        }
    }
    EXPECT_EQ(font_value_name("x/Rare.OTF", "稀有"), "稀有 (OpenType)");
    EXPECT_EQ(font_value_name("x/Rare.otf", "稀有"), "稀有 (OpenType)");
    EXPECT_EQ(font_value_name("x/Rare.TTF", "稀有"), "稀有 (TrueType)");
    EXPECT_EQ(font_value_name("x/Rare.ttc", "稀有"), "稀有 (TrueType)");
}

TEST_F(FontsPage, InstallsARealFontThatThenShowsInstalled) {
    put_catalogue({{"dejavu", "DejaVu 无衬线", "DejaVuSans.TTF", bytes_of(REAL_FONT_FILE), "", "DejaVu Sans"},
                   {"mono", "DejaVu 等宽", "DejaVuSansMono.otf", bytes_of(REAL_MONO_FILE), "", "DejaVu Mono"}});
    f_.serve_root();
    ASSERT_TRUE(until([&] { return shows(ProbeKind::Text, "可下载的字体（2 个）"); }));
    EXPECT_TRUE(shows(ProbeKind::Text, "生僻字字体"));
    EXPECT_TRUE(shows(ProbeKind::Button, "刷新清单"));
    EXPECT_TRUE(shows(ProbeKind::Text, "0.7 MB"));
    EXPECT_EQ(control_text("DejaVu 无衬线"), "下载安装");
    EXPECT_EQ(f_.requests_for("/fonts/manifest.json"), 1u);

    // Slow enough to be seen: from the click on, every install button waits.
    f_.server().add_fault({.path = "/fonts/DejaVuSans.TTF", .trickle_ms = 1});
    click_install("DejaVu 无衬线");
    frame();
    EXPECT_EQ(control_text("DejaVu 等宽"), "下载安装 (disabled)");
    ASSERT_TRUE(until([&] { return control_text("DejaVu 等宽") == "下载安装"; }));
    EXPECT_EQ(control_text("DejaVu 无衬线"), "✔ 已安装");
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(bytes_of((font_folder() / "DejaVuSans.TTF").string()), bytes_of(REAL_FONT_FILE));
    EXPECT_EQ(registry(), json({{"DejaVu Sans (TrueType)", utf8(font_folder() / "DejaVuSans.TTF")}}));

    click_install("DejaVu 等宽");
    ASSERT_TRUE(until([&] { return control_text("DejaVu 等宽") == "✔ 已安装"; }));
    wait_for_tasks();
    EXPECT_EQ(registry()["DejaVu Mono (OpenType)"], utf8(font_folder() / "DejaVuSansMono.otf"));
    EXPECT_EQ(files_in_font_folder(), with_registration_files({"DejaVuSans.TTF", "DejaVuSansMono.otf"}));

    // A new window (the next start) sees both installed from their files.
    FontsPageState again;
    draw_ = [&] { fonts_page(again); };
    ASSERT_TRUE(until([&] { return shows(ProbeKind::Text, "可下载的字体（2 个）"); }));
    EXPECT_EQ(control_text("DejaVu 无衬线"), "✔ 已安装");
    EXPECT_EQ(control_text("DejaVu 等宽"), "✔ 已安装");
    for (int i = 0; i < 4000 && again.shared.use_count() > 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST_F(FontsPage, BadNamesAndChecksumsWriteNothing) {
    const std::string font = bytes_of(REAL_FONT_FILE);
    put_catalogue({{"web", "网页字体", "Rare.woff", font},
                   {"nested", "子目录字体", "sub/Nested.ttf", font},
                   {"wrong", "校验和不对", "Wrong.ttf", font, "sha256:" + std::string(64, 'a')},
                   {"unchecked", "没有校验和", "Unchecked.ttf", font, " "}});
    f_.serve_root();
    ASSERT_TRUE(until([&] { return shows(ProbeKind::Text, "可下载的字体（4 个）"); }));
    const struct {
        const char* name;
        const char* error;
    } cases[] = {
        {"网页字体", "⚠ 下载 web 失败：清单里的字体文件名不合法：Rare.woff"},
        {"子目录字体", "⚠ 下载 nested 失败：字体文件名无效"},
        {"校验和不对", "⚠ 下载 wrong 失败：校验和不匹配：期望 " },
        {"没有校验和", "⚠ 下载 unchecked 失败：字体没有校验和，不下载"},
    };
    for (const auto& c : cases) {
        click_install(c.name);
        ASSERT_TRUE(until([&] { return control_text(c.name) == "下载安装" && !errors().empty() && errors()[0].starts_with(c.error); }))
            << c.name;
        EXPECT_EQ(errors().size(), 1u);
    }
    EXPECT_EQ(f_.requests_for("/fonts/Rare.woff"), 0u);
    EXPECT_EQ(f_.requests_for("/fonts/Unchecked.ttf"), 0u);
    EXPECT_EQ(files_in_font_folder(), std::vector<std::string>{});
}

TEST_F(FontsPage, AFontThatCannotBeRegisteredOrLoadedIsTakenOutAgain) {
    put_catalogue({{"fake", "假字体", "Fake.ttf", "not a font, only bytes with a checksum"},
                   {"real", "真字体", "Real.ttf", bytes_of(REAL_FONT_FILE)}});
    f_.serve_root();
    ASSERT_TRUE(until([&] { return shows(ProbeKind::Text, "可下载的字体（2 个）"); }));

    // The system cannot load it: neither the file nor its value stays, and the row offers
    // the install again.
    click_install("假字体");
    ASSERT_TRUE(until([&] { return !errors().empty(); }));
    EXPECT_EQ(errors(), std::vector<std::string>{"⚠ 下载 fake 失败：系统未能加载该字体文件"});
    frame();
    EXPECT_EQ(control_text("假字体"), "下载安装");
    EXPECT_EQ(files_in_font_folder(), with_registration_files({}));
    EXPECT_EQ(registry(), json::object());

    // The registration cannot be written: the same.
    registration_.refuse_writes();
    click_install("真字体");
    ASSERT_TRUE(until([&] { return control_text("真字体") == "下载安装" && errors()[0].find("real") != std::string::npos; }));
    EXPECT_TRUE(errors()[0].starts_with("⚠ 下载 real 失败：登记字体失败（错误码 ")) << errors()[0];
    EXPECT_TRUE(errors()[0].ends_with("），重启后可能不生效")) << errors()[0];
    EXPECT_FALSE(fs::exists(font_folder() / "Real.ttf"));
}

TEST_F(FontsPage, ADoubleClickInstallsOnce) {
    put_catalogue({{"dejavu", "DejaVu 无衬线", "DejaVuSans.ttf", bytes_of(REAL_FONT_FILE)}});
    f_.serve_root();
    ASSERT_TRUE(until([&] { return shows(ProbeKind::Text, "可下载的字体（1 个）"); }));
    const auto button = *control_of("DejaVu 无衬线");
    // Two clicks in the frames before the task has run: the second finds it marked.
    FontFileInfo font;
    font.id = "dejavu";
    font.file = "DejaVuSans.ttf";
    f_.ui.click(button, draw_);
    EXPECT_FALSE(spawn_font_install(font, state_.shared));
    ASSERT_TRUE(until([&] { return control_text("DejaVu 无衬线") == "✔ 已安装"; }));
    wait_for_tasks();
    EXPECT_EQ(f_.requests_for("/fonts/DejaVuSans.ttf"), 1u);
}

TEST_F(FontsPage, ProgressAgainstTheDeclaredLengthOrTheCatalogueSizeElseASpinner) {
    const std::string font = bytes_of(REAL_FONT_FILE);
    FontFile with_size{"sized", "有大小", "Sized.ttf", font};
    put_catalogue({with_size, {"plain", "有长度", "Plain.ttf", font}});
    f_.serve_root();
    ASSERT_TRUE(until([&] { return shows(ProbeKind::Text, "可下载的字体（2 个）"); }));

    // No declared length: the bar runs against the catalogue's size.
    f_.server().add_fault({.path = "/fonts/Sized.ttf", .no_length = true, .trickle_ms = 2});
    click_install("有大小");
    ASSERT_TRUE(until([&] {
        const auto text = control_text("有大小");
        return text.starts_with("<bar ") && text != "<bar 0%>";
    }));
    ASSERT_TRUE(until([&] { return control_text("有大小") == "✔ 已安装"; }, 120));

    // With a declared length the bar runs against it.
    ASSERT_TRUE(until([&] { return control_text("有长度") == "下载安装"; }));
    f_.server().add_fault({.path = "/fonts/Plain.ttf", .trickle_ms = 2});
    click_install("有长度");
    ASSERT_TRUE(until([&] {
        const auto text = control_text("有长度");
        return text.starts_with("<bar ") && text != "<bar 0%>";
    }));
    ASSERT_TRUE(until([&] { return control_text("有长度") == "✔ 已安装"; }, 120));
}

TEST_F(FontsPage, NeitherLengthNorSizeShowsASpinner) {
    const std::string font = bytes_of(REAL_FONT_FILE);
    f_.put_file("/fonts/manifest.json",
                json{{"version", "1"},
                     {"fonts", json::array({{{"id", "nosize"}, {"name", "无大小"}, {"file", "NoSize.ttf"}, {"font_name", "N"},
                                             {"size", 0}, {"description", ""}, {"coverage", ""},
                                             {"checksum", testing::sha256_of(font)}}})}}
                    .dump());
    f_.put_file("/fonts/NoSize.ttf", font);
    f_.serve_root();
    ASSERT_TRUE(until([&] { return shows(ProbeKind::Text, "可下载的字体（1 个）"); }));
    f_.server().add_fault({.path = "/fonts/NoSize.ttf", .delay_ms = 800, .no_length = true});
    click_install("无大小");
    frame();
    EXPECT_EQ(control_text("无大小"), "<spinner>");
    ASSERT_TRUE(until([&] { return control_text("无大小") == "✔ 已安装" || !errors().empty(); }));
    // A font whose catalogue gives no size is still fetched within the limit of one.
    EXPECT_EQ(control_text("无大小"), "✔ 已安装") << (errors().empty() ? "" : errors()[0]);
}

TEST_F(FontsPage, AFontInTheSystemFolderShowsInstalledWithoutADownload) {
    put_catalogue({{"sys", "系统里有的", "SysFont.ttf", bytes_of(REAL_FONT_FILE)}});
    const fs::path windows = f_.scratch().path() / "windows";
    fs::create_directories(windows / "Fonts");
    ASSERT_TRUE(platform::replace_file(windows / "Fonts" / "SysFont.ttf", "x"));
    f_.serve_root();
    ASSERT_TRUE(until([&] { return shows(ProbeKind::Text, "可下载的字体（1 个）"); }));
    EXPECT_EQ(control_text("系统里有的"), "下载安装");
    f_.scratch().env().set("WINDIR", windows.string());
    frame();
    EXPECT_EQ(control_text("系统里有的"), "✔ 已安装");
    EXPECT_EQ(f_.requests_for("/fonts/SysFont.ttf"), 0u);
}

TEST_F(FontsPage, AFailedRefreshKeepsTheListUnderItsLine) {
    put_catalogue({{"a", "甲字体", "A.ttf", "aaaa"}});
    f_.serve_root();
    ASSERT_TRUE(until([&] { return shows(ProbeKind::Text, "可下载的字体（1 个）"); }));
    f_.server().add_fault({.path = "/fonts/manifest.json", .body = std::string("{\"version\":")});
    f_.ui.click(*find(ProbeKind::Button, "刷新清单"), draw_);
    ASSERT_TRUE(until([&] { return !errors().empty() && shows(ProbeKind::Button, "刷新清单"); }));
    EXPECT_EQ(errors(), std::vector<std::string>{"⚠ 加载字体清单失败：解析字体清单失败"});
    EXPECT_TRUE(shows(ProbeKind::Text, "甲字体"));
    // The line stays until a fetch succeeds.
    f_.ui.click(*find(ProbeKind::Button, "刷新清单"), draw_);
    ASSERT_TRUE(until([&] { return errors().empty() && shows(ProbeKind::Button, "刷新清单"); }));
    EXPECT_EQ(f_.requests_for("/fonts/manifest.json"), 3u);
}

TEST_F(FontsPage, ASlowServerStallsNoFrame) {
    f_.serve_demo();
    f_.server().add_fault({.path = "/fonts/manifest.json", .delay_ms = 1500});
    for (int i = 0; i < 5; ++i) {
        frame();
        EXPECT_TRUE(f_.ui.find(ProbeKind::Spinner, ""));
    }
    EXPECT_FALSE(shows(ProbeKind::Button, "刷新清单"));
    ASSERT_TRUE(until([&] { return shows(ProbeKind::Button, "刷新清单"); }));
    // The demo tree's font installs and loads.
    click_install("DejaVu Sans（演示）");
    ASSERT_TRUE(until([&] { return control_text("DejaVu Sans（演示）") == "✔ 已安装"; }));
    EXPECT_TRUE(errors().empty()) << errors()[0];
    EXPECT_TRUE(fs::exists(font_folder() / devserver::DEMO_FONT_FILE));
}

}  // namespace
}  // namespace zelm
