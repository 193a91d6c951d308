#pragma once
// What the page tests share: a data folder of their own (APPDATA in a scratch folder) with
// a real config.json that the test writes and reads back after every click, the number of
// setter calls and file writes an action makes, and the page drawn headless in a display
// tall enough for the whole page.
//
//   PageFixture data;
//   data.start_with_config(R"({"enabled_modes": ["wubi86", "pinyin"], "input_mode": 3})");
//   SchemePageState state = scheme_page_state_new();
//   PageUi ui([&] { scheme_page(state); });
//   auto writes = data.count_writes([&] { ui.click(ProbeKind::Chip, "全拼"); });
//   EXPECT_EQ(data.key("enabled_modes"), R"(["wubi86"])");
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "config/config_json.h"
#include "config/manager.h"
#include "headless.h"
#include "imgui.h"
#include "navigation.h"
#include "platform/files.h"
#include "theme.h"
#include "scratch_folder.h"

namespace zelm::testing {

class PageFixture {
public:
    PageFixture() : scratch_("prefs-page") { config::reset_for_tests(); }
    ~PageFixture() { config::reset_for_tests(); }
    PageFixture(const PageFixture&) = delete;
    PageFixture& operator=(const PageFixture&) = delete;

    std::filesystem::path data_dir() const { return scratch_.path() / "appdata" / "Zelm"; }
    std::filesystem::path config_file() const { return data_dir() / "config.json"; }
    ScratchFolder& scratch() { return scratch_; }

    // Writes `json` as config.json (none when nullopt) and loads the configuration from the
    // data folder, as the program does at its start.
    void start_with_config(std::optional<std::string_view> json) {
        std::filesystem::create_directories(data_dir());
        if (json) {
            EXPECT_TRUE(platform::replace_file(config_file(), *json));
        }
        ::testing::internal::CaptureStderr();
        (void)config::init(data_dir());
        ::testing::internal::GetCapturedStderr();
    }

    // The key (a path such as "paging.arrow_keys_paging") as config.json on disk holds it,
    // in compact JSON.
    std::string key(std::string_view path) const {
        const auto text = platform::read_file(config_file());
        if (!text) return "<no config.json>";
        const auto config = deserialize_engine_config(*text);
        if (!config) return "<unreadable: " + config.error() + ">";
        return engine_config_key_text(*config, path).value_or("<no such key>");
    }
    bool config_exists() const { return std::filesystem::exists(config_file()); }

    // How many setters `action` called (one-setting updates) and how many of them wrote
    // config.json.
    struct Writes {
        int updates = 0;
        int saves = 0;
        bool operator==(const Writes&) const = default;
    };
    Writes count_writes(const std::function<void()>& action) {
        ::testing::internal::CaptureStderr();
        action();
        const std::string log = ::testing::internal::GetCapturedStderr();
        return Writes{occurrences(log, "[CONFIG] update: 开始更新配置\n"), occurrences(log, "[CONFIG] save: 成功保存\n")};
    }

private:
    static int occurrences(const std::string& text, std::string_view line) {
        int n = 0;
        for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++n;
        return n;
    }

    ScratchFolder scratch_;
};

inline void PrintTo(const PageFixture::Writes& w, std::ostream* out) {
    *out << "{updates " << w.updates << ", saves " << w.saves << "}";
}

// A page drawn headless in a page column (at most 700 wide), in a display tall enough that
// nothing of it is scrolled away; clicks find their target by kind and text. Making one
// loads the interface fonts: a table of cases shows each case's page on one PageUi.
class PageUi {
public:
    explicit PageUi(std::function<void()> page = {}, float height = 2400, bool light = true)
        : ui_(Headless::Options{880, height, light, true}), page_(std::move(page)) {}

    // The page the next frames draw.
    void show(std::function<void()> page) { page_ = std::move(page); }

    void frame() { ui_.frame(draw()); }
    Headless& headless() { return ui_; }
    std::function<void()> draw() {
        return [this] {
            page_column([this] {
                if (page_) page_();
            });
        };
    }
    std::optional<ui::ProbeItem> find(ui::ProbeKind kind, std::string_view text) const { return ui_.find(kind, text); }
    std::vector<ui::ProbeItem> all(ui::ProbeKind kind) const { return ui_.all(kind); }

    // Clicks the item of that kind and text shown in the last frame; false (and a test
    // failure) when there is none.
    bool click(ui::ProbeKind kind, std::string_view text) {
        const auto item = ui_.find(kind, text);
        EXPECT_TRUE(item) << "no " << ui::probe_kind_name(kind) << " \"" << text << "\" on the page";
        if (!item) return false;
        ui_.click(*item, draw());
        return true;
    }
    // The n-th item (from 0, in drawing order) of that kind and text in the last frame.
    std::optional<ui::ProbeItem> find_nth(ui::ProbeKind kind, std::string_view text, std::size_t n) const {
        for (const auto& item : ui_.items()) {
            if (item.kind == kind && item.text == text && n-- == 0) return item;
        }
        return std::nullopt;
    }
    bool click(const ui::ProbeItem& item) {
        ui_.click(item, draw());
        return true;
    }
    // A click on the number field of that row (a drag field, or the field beside a slider),
    // `typed` typed over its text, then Enter.
    bool enter_number(std::string_view row, std::string_view typed) {
        if (const auto slider = ui_.find(ui::ProbeKind::Slider, row)) {
            // The slider's field stands right of it, item spacing apart.
            ui_.click(slider->x + slider->w + ITEM_SPACING + 8, slider->centre_y(), draw());
        } else if (!click(ui::ProbeKind::Drag, row)) {
            return false;
        }
        ui_.type(typed, draw());
        ui_.key(ImGuiKey_Enter, draw());
        return true;
    }
    // A click where the page shows nothing (its bottom right corner): closes an open list.
    void click_away() {
        const ImVec2 size = ImGui::GetIO().DisplaySize;
        ui_.click(size.x - 4, size.y - 4, draw());
    }
    // Opens the combo named `row` and clicks its entry `option`.
    bool pick(std::string_view row, std::string_view option) {
        frame();  // a list still open from a click before closes first
        if (!click(ui::ProbeKind::Combo, row)) return false;
        frame();
        const bool clicked = click(ui::ProbeKind::Option, option);
        frame();  // the list closes
        return clicked;
    }

private:
    Headless ui_;
    std::function<void()> page_;
};

}  // namespace zelm::testing
