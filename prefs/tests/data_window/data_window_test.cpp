// The real program in a real window on a virtual display, against zelm-devserver's demo
// tree on loopback: a dictionary imported and a font installed by pointer clicks through
// the X server (xdotool), each seen in the store or the user's font folder afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "dev_server.h"
#include "dict/cloud_dict.h"
#include "dict/storage.h"
#include "platform/files.h"
#include "platform/process.h"
#include "scratch_folder.h"
#include "ui/probe.h"
#include "update_routes.h"
#include "virtual_display.h"

namespace zelm {
namespace {

using namespace std::chrono_literals;
using testing::ScratchFolder;
using testing::VirtualDisplay;
using testing::read_probe;
using ui::ProbeItem;
using ui::ProbeKind;

const std::filesystem::path PROGRAM = ZELM_PREFS_PROGRAM;

class DataWindow : public ::testing::Test {
protected:
    DataWindow() {
        devserver::mount_update_server(server_, std::nullopt);
        std::string error;
        EXPECT_TRUE(server_.start("127.0.0.1", 0, &error)) << error;
        scratch_.env().set("ZELM_UPDATE_BASE_URL", server_.base_url());
        probe_ = scratch_.path() / "probe.txt";
        scratch_.env().set("ZELM_PREFS_PROBE", ScratchFolder::utf8(probe_));
        scratch_.env().set("ZELM_PREFS_SCREENSHOT", std::nullopt);
    }
    ~DataWindow() override {
        if (pid_.value > 0) {
            (void)platform::stop_process(pid_);
            (void)platform::wait_process(pid_);
        }
        server_.stop();
    }
    platform::SpawnOptions options() const {
        platform::SpawnOptions o;
        o.standard_error = platform::ChildStandardError::File;
        o.standard_error_file = scratch_.path() / "stderr.txt";
        return o;
    }
    void start(const std::vector<std::string>& args) {
        auto pid = platform::spawn_process(PROGRAM, args, options());
        ASSERT_TRUE(pid) << pid.error();
        pid_ = *pid;
    }
    std::optional<ProbeItem> wait_for(const std::function<bool(const ProbeItem&)>& want, std::chrono::seconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const auto& item : read_probe(probe_)) {
                if (want(item)) return item;
            }
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }
    std::optional<ProbeItem> wait_for(ProbeKind kind, std::string_view text) {
        return wait_for([&](const ProbeItem& i) { return i.kind == kind && i.text == text; });
    }
    // A real pointer click at (x, y) of the window's content, through the X server.
    void click_through_x(float x, float y) {
        ASSERT_EQ(testing::click_through_x("zelm-prefs", x, y, scratch_.path(), options()), "");
    }
    void click_through_x(const ProbeItem& item) { click_through_x(item.centre_x(), item.centre_y()); }
    // Clicks the item of that kind and text (where it stands still) until the probe shows
    // `after`: a click that a busy machine's window took while it was still moving its
    // items is made again.
    bool click_until(ProbeKind kind, std::string_view text, ProbeKind after_kind, std::string_view after) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::optional<ProbeItem> item, before;
            for (int i = 0; i < 100; ++i) {
                before = item;
                item = wait_for(kind, text);
                if (!item) return false;
                if (before && item->x == before->x && item->y == before->y) break;
                std::this_thread::sleep_for(100ms);
            }
            click_through_x(*item);
            if (wait_for([&](const ProbeItem& i) { return i.kind == after_kind && i.text == after; }, 10s)) return true;
        }
        return false;
    }
    std::string stderr_text() const { return platform::read_file(scratch_.path() / "stderr.txt").value_or(""); }

    ScratchFolder scratch_{"prefs-data-window"};
    devserver::DevServer server_;
    std::filesystem::path probe_;
    platform::ProcessId pid_;
};

TEST_F(DataWindow, ADictionaryImportedByClicks) {
    const auto store_path = scratch_.path() / "appdata" / "Zelm" / "zelm.lmdb";
    ASSERT_TRUE(open_storage(store_path));
    VirtualDisplay display(scratch_.path() / "x", 1280, 1024);
    ASSERT_TRUE(display.ok()) << display.error();
    start({"--tab", "dict"});
    ASSERT_TRUE(click_until(ProbeKind::Button, "展开", ProbeKind::Header, "日常（1 个词库）")) << stderr_text();
    ASSERT_TRUE(click_until(ProbeKind::Header, "日常（1 个词库）", ProbeKind::Button, "导入")) << stderr_text();
    ASSERT_TRUE(click_until(ProbeKind::Button, "导入", ProbeKind::Text, "✔ 已导入"))
        << stderr_text() << platform::read_file(probe_).value_or("");
    auto store = open_storage(store_path);
    ASSERT_TRUE(store);
    const auto metas = list_cloud_dict_metas(*store);
    ASSERT_EQ(metas.size(), 1u);
    EXPECT_EQ(metas[0].name, "日常用语");
}

TEST_F(DataWindow, AFontInstalledByClicks) {
    VirtualDisplay display(scratch_.path() / "x", 1280, 1024);
    ASSERT_TRUE(display.ok()) << display.error();
    start({"--tab", "fonts"});
    ASSERT_TRUE(click_until(ProbeKind::Button, "下载安装", ProbeKind::Text, "✔ 已安装")) << stderr_text();
    const auto font = scratch_.path() / "local" / "fonts" / devserver::DEMO_FONT_FILE;
    EXPECT_EQ(platform::read_file(font).value_or(""), platform::read_file(devserver::DEMO_FONT_SOURCE).value_or("-"));
    // Registered once the install has ended: the registry holds the font's value.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::string registry;
    while (std::chrono::steady_clock::now() < deadline) {
        registry = platform::read_file(scratch_.path() / "local" / "fonts" / "registry.json").value_or("");
        if (registry.find("DejaVu Sans (TrueType)") != std::string::npos) break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_NE(registry.find("DejaVu Sans (TrueType)"), std::string::npos) << registry;
}

}  // namespace
}  // namespace zelm
