// The real program in a real window on a virtual display: the start without a display,
// every page in both themes (screenshots), the first-frame fit on two screen sizes, a click
// on the page list through the X server, a click on each settings page through the X
// server that config.json then shows, and an idle window that uses no processor time.
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "config/config_json.h"
#include "palette.h"
#include "platform/files.h"
#include "platform/process.h"
#include "scratch_folder.h"
#include "tabs.h"
#include "ui/probe.h"
#include "virtual_display.h"

namespace zelm {
namespace {

using namespace std::chrono_literals;
using testing::ScratchFolder;
using testing::VirtualDisplay;
using testing::read_probe;
using ui::ProbeItem;
using ui::ProbeKind;

// Starts the preferences program as a child process and judges it from outside: by exit code,
// captured stderr, a PNG, a probe file listing what a frame shows, and config.json. Window owns
// the scratch folder that holds these files. Screenshots runs the program until it exits and then
// reads the files, while RunningWindow leaves it running, polls its probe and clicks at the
// coordinates found there. Inputs travel through environment variables and --tab, so they have to
// be set before the start, as does the VirtualDisplay in the tests that need one.
const std::filesystem::path PROGRAM = ZELM_PREFS_PROGRAM;

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    Rgba at(int x, int y) const {
        // Rows are packed without padding, three bytes per pixel: (700, 30) in an 880 wide picture
        // starts at (30 * 880 + 700) * 3 = 81300. The caller keeps x and y inside the picture,
        // since the vector's operator[] does not check.
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        // The pixels are read without alpha, so 255 fills the field and the result can be compared
        // with a palette colour.
        return Rgba{rgb[i], rgb[i + 1], rgb[i + 2], 255};
    }
};

// Uses libpng's simplified reader in its two steps: the first call takes in the header, the second
// decodes into a buffer sized in between. A file that is absent or cannot be decoded gives
// nullopt, which the tests catch with ASSERT_TRUE.
std::optional<Picture> read_png(const std::filesystem::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.string().c_str())) return std::nullopt;
    // Has to come after the begin call, which fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it: 880 x 660 in RGB takes 1742400 bytes.
    image.format = PNG_FORMAT_RGB;
    Picture picture{static_cast<int>(image.width), static_cast<int>(image.height), {}};
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for tightly packed rows, the layout that Picture::at computes with.
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return std::nullopt;
    return picture;
}

// Both kind and text must match exactly, and the first match wins. The kind matters because a
// page's title occurs both as a Tab row and as a Text header. The item is returned as a copy, so
// it does not depend on the vector.
std::optional<ProbeItem> find(const std::vector<ProbeItem>& items, ProbeKind kind, std::string_view text) {
    for (const auto& item : items) {
        if (item.kind == kind && item.text == text) return item;
    }
    return std::nullopt;
}

// scratch_ sits in the base class, so it outlives the destructor body of a derived fixture:
// RunningWindow stops its child while the folder still exists.
class Window : public ::testing::Test {
protected:
    ScratchFolder scratch_{"prefs-window"};
    std::filesystem::path stderr_file() const { return scratch_.path() / "stderr.txt"; }
    // Stderr goes to a file so that a failed assertion can quote it and the test without a display
    // can count its lines.
    platform::SpawnOptions options() const {
        platform::SpawnOptions o;
        o.standard_error = platform::ChildStandardError::File;
        o.standard_error_file = stderr_file();
        return o;
    }
};

TEST_F(Window, WithoutADisplayOneLineAndStatusOne) {
    // Both variables are cleared, since either one can lead a program on Linux to a display.
    scratch_.env().set("DISPLAY", std::nullopt);
    scratch_.env().set("WAYLAND_DISPLAY", std::nullopt);
    const auto started = std::chrono::steady_clock::now();
    // The limit of 20 s is wider than the 10 s checked below, so a slow exit still yields its code
    // and fails on time alone. A run without an exit code fails the comparison with 1.
    const auto code = testing::run_with_timeout(PROGRAM, {}, options(), 20);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(code, 1);
    const std::string text = platform::read_file(stderr_file()).value_or("");
    std::vector<std::string> ours;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        // On a last line without a newline, end is npos and the count is huge; substr cuts it at
        // the end of the text.
        const std::string line = text.substr(start, end - start);
        // Only tagged lines count, so a library's own messages on stderr do not disturb the count
        // of one.
        if (line.starts_with("[zelm-prefs]")) ours.push_back(line);
        // Without this break, npos + 1 would wrap to 0 and the loop would start over from the
        // first line.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    ASSERT_EQ(ours.size(), 1u) << text;
    EXPECT_TRUE(ours[0].starts_with("[zelm-prefs] 无法打开窗口: ")) << ours[0];
    EXPECT_GT(ours[0].size(), std::string("[zelm-prefs] 无法打开窗口: ").size()) << "a reason follows";
}

// One screenshot per page and theme, with the probe of its last frame.
struct Shot {
    int exit_code = -1;
    std::optional<Picture> picture;
    std::vector<ProbeItem> probe;
};

class Screenshots : public Window {
protected:
    // Runs the program to its end and only then reads the two files it was told to write. The name
    // must be new within the scratch folder, or files from an earlier run could pass for this
    // one's. If no picture was written, the field stays empty and the caller has to check it
    // before use.
    Shot shoot(const std::string& tab, bool light, const std::string& name) {
        Shot shot;
        const auto png = scratch_.path() / (name + ".png");
        const auto probe = scratch_.path() / (name + ".probe");
        scratch_.env().set("ZELM_PREFS_SCREENSHOT", ScratchFolder::utf8(png));
        scratch_.env().set("ZELM_PREFS_PROBE", ScratchFolder::utf8(probe));
        scratch_.env().set("ZELM_APPS_USE_LIGHT_THEME", light ? "1" : "0");
        const auto code = testing::run_with_timeout(PROGRAM, {"--tab", tab}, options(), 60);
        // -1 stands for a run that gave no exit code, such as one that hit the 60 s limit.
        shot.exit_code = code.value_or(-1);
        shot.picture = read_png(png);
        shot.probe = read_probe(probe);
        return shot;
    }
};

// Indexed together with TAB_META, so both must keep the same order. The names also become parts of
// test names, where GoogleTest accepts only letters, digits and underscores.
const char* const TAB_NAMES[TAB_COUNT] = {"scheme", "keys",  "fuzzy", "appearance", "ranking", "frequency",
                                           "dict",   "fonts", "sync",  "preheat",    "guide",   "about"};

// Every page in both themes, one case each (so that they run side by side).
class EveryPage : public Screenshots, public ::testing::WithParamInterface<std::tuple<std::size_t, bool>> {};

TEST_P(EveryPage, ShowsItsRowHighlightedAndItsHeaderInTheThemesColours) {
    const auto [i, light] = GetParam();
    const Palette& p = light ? LIGHT_PALETTE : DARK_PALETTE;
    VirtualDisplay display(scratch_.path() / "x", 1280, 1024);
    ASSERT_TRUE(display.ok()) << display.error();
    const std::string name = std::string(TAB_NAMES[i]) + (light ? "-light" : "-dark");
    const Shot shot = shoot(TAB_NAMES[i], light, name);
    ASSERT_EQ(shot.exit_code, 0) << platform::read_file(stderr_file()).value_or("");
    ASSERT_TRUE(shot.picture);
    const Picture& pic = *shot.picture;
    EXPECT_EQ(pic.width, 880);
    EXPECT_EQ(pic.height, 660);
    // The two panels in their fills.
    EXPECT_EQ(pic.at(100, pic.height - 8), p.side_panel_fill);
    // (Beside the page's title: the page's cards cover the rest of the panel.)
    EXPECT_EQ(pic.at(700, 30), p.central_fill);
    // The page's row is highlighted, the others are not; the page's header is drawn.
    const auto& meta = TAB_META[i];
    const auto row = find(shot.probe, ProbeKind::Tab, meta.title);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->on);
    // Six points in from the right edge, to sample the row's fill rather than its title. Probe
    // coordinates are used directly as pixel indices, so the check relies on one point being one
    // pixel.
    EXPECT_EQ(pic.at(static_cast<int>(row->x + row->w - 6), static_cast<int>(row->centre_y())), p.selected_fill);
    // The next page serves as the row that is not highlighted; the modulo pairs the last page with
    // the first.
    const auto other = find(shot.probe, ProbeKind::Tab, TAB_META[(i + 1) % TAB_COUNT].title);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->on);
    EXPECT_EQ(pic.at(static_cast<int>(other->x + other->w - 6), static_cast<int>(other->centre_y())), p.side_panel_fill);
    EXPECT_TRUE(find(shot.probe, ProbeKind::Text, meta.title));
    EXPECT_TRUE(find(shot.probe, ProbeKind::Text, meta.description));
}

INSTANTIATE_TEST_SUITE_P(Pages, EveryPage, ::testing::Combine(::testing::Range<std::size_t>(0, TAB_COUNT), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(TAB_NAMES[std::get<0>(info.param)]) +
                                    (std::get<1>(info.param) ? "_light" : "_dark");
                         });

TEST_F(Screenshots, FirstFrameFitsTheScreen) {
    struct Case {
        int screen_height;
        int expected;
    } cases[] = {
        // The tab list ends at 635: 659 is within a point of 660, so nothing changes.
        {1024, 660},
        // 600 − 80 is under the minimum height; the fit asks for the minimum.
        {600, 560},
    };
    for (const auto& c : cases) {
        // Each case gets its own display folder, x1024 and then x600, and the display ends with
        // the loop body before the next one starts.
        VirtualDisplay display(scratch_.path() / ("x" + std::to_string(c.screen_height)), 1280, c.screen_height);
        ASSERT_TRUE(display.ok()) << display.error();
        const Shot shot = shoot("about", true, "fit" + std::to_string(c.screen_height));
        ASSERT_EQ(shot.exit_code, 0);
        ASSERT_TRUE(shot.picture);
        EXPECT_EQ(shot.picture->height, c.expected) << c.screen_height;
        EXPECT_EQ(shot.picture->width, 880) << c.screen_height;
    }
}

// A running window, ended by its process number.
class RunningWindow : public Window {
protected:
    // The environment is set before the spawn because the child gets it at its start. The
    // screenshot variable is cleared since a screenshot run ends by itself, and this window has to
    // stay. A failed assertion here returns only from start, not from the test.
    void start(const std::vector<std::string>& args) {
        probe_ = scratch_.path() / "probe.txt";
        scratch_.env().set("ZELM_PREFS_PROBE", ScratchFolder::utf8(probe_));
        scratch_.env().set("ZELM_PREFS_SCREENSHOT", std::nullopt);
        auto pid = platform::spawn_process(PROGRAM, args, options());
        ASSERT_TRUE(pid) << pid.error();
        pid_ = *pid;
    }
    // Runs after a failed assertion too, so the window does not outlive its test. Waiting after
    // the stop ensures that the process is gone before the scratch folder is.
    ~RunningWindow() override {
        if (pid_.value > 0) {
            (void)platform::stop_process(pid_);
            (void)platform::wait_process(pid_);
        }
    }
    // Waits until the probe shows an item that `want` accepts.
    std::optional<ProbeItem> wait_for(const std::function<bool(const ProbeItem&)>& want, std::chrono::seconds limit = 30s) {
        // Reads the probe file afresh every 20 ms until an item fits or the limit passes, which
        // gives nullopt. The steady clock keeps the deadline unaffected by changes to the system
        // time.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const auto& item : read_probe(probe_)) {
                if (want(item)) return item;
            }
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }
    // A real pointer click at (x, y) of the window's content, through the X server.
    void click_through_x(float x, float y) {
        // An empty string means success; any other text appears in the failure message.
        ASSERT_EQ(testing::click_through_x("zelm-prefs", x, y, scratch_.path(), options()), "");
    }
    std::filesystem::path probe_;
    platform::ProcessId pid_;
};

TEST_F(RunningWindow, ClickOnThePageListThroughTheXServer) {
    VirtualDisplay display(scratch_.path() / "x", 1280, 1024);
    ASSERT_TRUE(display.ok()) << display.error();
    start({"--tab", "dict"});
    const auto about = wait_for([](const ProbeItem& i) { return i.kind == ProbeKind::Tab && i.text == "关于"; });
    ASSERT_TRUE(about) << platform::read_file(stderr_file()).value_or("");
    click_through_x(about->centre_x(), about->centre_y());
    // The row was already listed before the click, so the condition must include i.on; without it
    // the old frame would match at once.
    const auto shown = wait_for([](const ProbeItem& i) { return i.kind == ProbeKind::Tab && i.text == "关于" && i.on; });
    ASSERT_TRUE(shown);
    const auto items = read_probe(probe_);
    EXPECT_TRUE(find(items, ProbeKind::Text, "版本与更新"));
    EXPECT_FALSE(find(items, ProbeKind::Tab, "词库")->on);
}

// One click through the X server on each settings page, and the key it changes as
// config.json in the data folder then holds it.
struct PageClick {
    const char* tab;
    // Written as config.json before the start; it must leave the key at a value other than the
    // expected one.
    const char* config;
    ProbeKind kind;
    const char* text;
    bool at_left_end;  // a slider: pressed at its left end
    // A dot steps into a nested object, as in "frequency.enabled".
    const char* key;
    // Compared as text, so it has to match the printed form exactly, for example no space after
    // the comma in the list of modes.
    const char* expected;
};

const PageClick PAGE_CLICKS[] = {
    {"scheme", R"({"enabled_modes": ["wubi86"]})", ProbeKind::Chip, "全拼", false, "enabled_modes", R"(["wubi86","pinyin"])"},
    {"keys", R"({})", ProbeKind::Switch, "数字后的标点保持英文", false, "auto_english.punct_after_digit", "false"},
    {"fuzzy", R"({"fuzzy_enabled": true})", ProbeKind::Switch, "启用模糊音", false, "fuzzy_enabled", "false"},
    {"appearance", R"({"transparency": 0.9})", ProbeKind::Slider, "不透明度", true, "transparency", "0.3"},
    {"ranking", R"({})", ProbeKind::Switch, "字数排序", false, "word_length_sort.enabled", "false"},
    {"frequency", R"({})", ProbeKind::Switch, "自动学习", false, "frequency.enabled", "false"},
    {"preheat", R"({"preheat_enabled": true})", ProbeKind::Switch, "后台预热", false, "preheat_enabled", "false"},
};

// GoogleTest finds this through the argument's namespace, so it must stay in the same one as
// PageClick.
void PrintTo(const PageClick& c, std::ostream* out) { *out << c.tab << ": " << c.text; }

class ClickOnAPage : public RunningWindow, public ::testing::WithParamInterface<PageClick> {
protected:
    // Each failure returns a text of its own that no expected value equals. The polling loop thus
    // treats a file it cannot read yet as "not changed", and the final comparison shows which step
    // failed.
    std::string key(const std::string& path) const {
        const auto text = platform::read_file(scratch_.path() / "appdata" / "Zelm" / "config.json");
        if (!text) return "<no config.json>";
        const auto config = deserialize_engine_config(*text);
        if (!config) return "<unreadable>";
        return engine_config_key_text(*config, path).value_or("<no such key>");
    }
};

TEST_P(ClickOnAPage, ChangesConfigJson) {
    const PageClick& c = GetParam();
    std::filesystem::create_directories(scratch_.path() / "appdata" / "Zelm");
    ASSERT_TRUE(platform::replace_file(scratch_.path() / "appdata" / "Zelm" / "config.json", c.config));
    VirtualDisplay display(scratch_.path() / "x", 1280, 1024);
    ASSERT_TRUE(display.ok()) << display.error();
    start({"--tab", c.tab});
    const auto target = wait_for([&](const ProbeItem& i) { return i.kind == c.kind && i.text == c.text; });
    ASSERT_TRUE(target) << platform::read_file(stderr_file()).value_or("");
    // Makes sure the click has something to change: if the key already held the expected value,
    // the loop below would pass without any click.
    ASSERT_NE(key(c.key), c.expected);
    // One point inside the left edge, so that the press still lands on the slider: it takes
    // transparency from 0.9 to 0.3. Other items are clicked at their centre.
    click_through_x(c.at_left_end ? target->x + 1 : target->centre_x(), target->centre_y());
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (key(c.key) != c.expected && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(key(c.key), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Pages, ClickOnAPage, ::testing::ValuesIn(PAGE_CLICKS),
                         [](const auto& info) { return std::string(info.param.tab); });

TEST_F(RunningWindow, IdleWindowUsesNoProcessorTime) {
    VirtualDisplay display(scratch_.path() / "x", 1280, 1024);
    ASSERT_TRUE(display.ok()) << display.error();
    start({});
    ASSERT_TRUE(wait_for([](const ProbeItem& i) { return i.kind == ProbeKind::Tab; }));
    // The frames after the start are over within a moment.
    std::this_thread::sleep_for(1s);
    // The reading is a running total, so only the difference between two readings tells what the
    // idle span cost.
    const auto before = platform::process_cpu_seconds(pid_);
    ASSERT_TRUE(before) << before.error();
    std::this_thread::sleep_for(2s);
    const auto after = platform::process_cpu_seconds(pid_);
    ASSERT_TRUE(after) << after.error();
    // 0.05 s in 2 s is 2.5 % of one processor. A window redrawing 60 times a second would have to
    // draw its 120 frames in about 0.4 ms each to stay below that.
    EXPECT_LT(*after - *before, 0.05) << "processor seconds over 2 s of idling";
}

}  // namespace
}  // namespace zelm
