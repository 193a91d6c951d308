#include "navigation.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "imgui_internal.h"
#include "guide_page.h"
#include "prefs_app.h"
#include "theme.h"
#include "ui/layout.h"
#include "ui/widgets.h"

namespace zelm {

using namespace ui::layout;

namespace {

constexpr float TAB_ROW_HEIGHT = 34.0f;

void tab_row(Tab tab, Tab& current_tab, Tab current_before, float& bottom) {
    const Palette& p = active_palette();
    const TabMeta& meta = tab_meta(tab);
    const float width = ui::available_width();
    const ImVec2 pos = place(ImVec2(width, TAB_ROW_HEIGHT));
    const ImGuiID id = ImGui::GetID(static_cast<int>(tab));
    const ImRect bb(pos, pos + ImVec2(width, TAB_ROW_HEIGHT));
    bottom = bb.Max.y;
    if (!add_item(pos, bb.GetSize(), id)) return;
    bool hovered = false, held = false;
    const bool clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    const bool is_current = tab == current_before;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (is_current) {
        draw->AddRectFilled(bb.Min, bb.Max, ui::colour(p.selected_fill), 8.0f);
    } else if (hovered) {
        draw->AddRectFilled(bb.Min, bb.Max, ui::colour(p.hover_fill), 8.0f);
    }
    const float centre_y = bb.Min.y + TAB_ROW_HEIGHT / 2;
    const ImVec2 badge_centre(bb.Min.x + 20.0f, centre_y);
    const ImVec2 badge_min = badge_centre - ImVec2(11.0f, 11.0f);
    draw->AddRectFilled(badge_min, badge_min + ImVec2(22.0f, 22.0f), ui::colour(meta.badge_color), 6.0f);
    const ImVec2 icon = text_size(meta.icon, 13.0f, 0);
    draw_text(ImVec2(std::floor(badge_centre.x - icon.x / 2), std::floor(badge_centre.y - icon.y / 2)), meta.icon, 13.0f,
              ui::colour(WHITE), 0);
    const ImVec2 title = text_size(meta.title, BODY_SIZE, 0);
    draw_text(ImVec2(badge_min.x + 22.0f + 10.0f, std::floor(centre_y - title.y / 2)), meta.title, BODY_SIZE,
              ui::colour(is_current ? p.accent_text : p.text), 0);
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (clicked) current_tab = tab;
    if (ui::probing()) {
        ui::ProbeItem item{ui::ProbeKind::Tab, std::string(meta.title), bb.Min.x, bb.Min.y, bb.GetWidth(), bb.GetHeight()};
        item.on = is_current;
        ui::probe_add(std::move(item));
    }
}

}  // namespace

void draw_brand_header(const Palette& p) {
    const ImVec2 square(32.0f, 32.0f);
    const ImVec2 pos = place(square);
    if (add_item(pos, square, 0)) {
        ImDrawList* draw = ImGui::GetWindowDrawList();
        draw->AddRectFilled(pos, pos + square, ui::colour(p.accent), 8.0f);
        const ImVec2 glyph = text_size("岚", 18.0f, 0);
        draw_text(ImVec2(std::floor(pos.x + (square.x - glyph.x) / 2), std::floor(pos.y + (square.y - glyph.y) / 2)), "岚",
                  18.0f, ui::colour(WHITE), 0);
    }
    // The name and the caption, one under the other with no gap, centred on the row.
    const ImVec2 name = text_size("泽岚输入法", 15.0f, 0);
    const ImVec2 caption = text_size("偏好设置", SMALL_SIZE, 0);
    const ImVec2 block(std::max(name.x, caption.x), name.y + caption.y);
    const ImVec2 at = place(block);
    if (add_item(at, block, 0)) {
        draw_text(at, "泽岚输入法", 15.0f, ui::colour(p.text), 0);
        draw_text(ImVec2(at.x, at.y + name.y), "偏好设置", SMALL_SIZE, ui::colour(p.hint_text), 0);
        if (ui::probing()) {
            ui::probe_add(ui::ProbeItem{ui::ProbeKind::Text, "泽岚输入法", at.x, at.y, name.x, name.y});
            ui::probe_add(ui::ProbeItem{ui::ProbeKind::Text, "偏好设置", at.x, at.y + name.y, caption.x, caption.y});
        }
    }
}

void draw_tab_group_label(std::string_view label, const Palette& p) {
    ui::add_space_x(8.0f);
    ui::label(label, ui::TextStyle{SMALL_SIZE, p.hint_text, false});
}

float draw_tab_list(Tab& current_tab) {
    const Palette& p = active_palette();
    // The brand row is as high as its square.
    open_row(ui::Flow::Right, false, region_right(), 32.0f);
    draw_brand_header(p);
    close_row();
    ui::add_space(10.0f);
    const Tab current_before = current_tab;
    float bottom = 0;
    for (const TabGroup& group : TAB_GROUPS) {
        ui::add_space(8.0f);
        if (!group.label.empty()) {
            ui::horizontal([&] { draw_tab_group_label(group.label, p); });
        }
        ui::set_item_spacing_y(2.0f);
        for (Tab tab : group.members) tab_row(tab, current_tab, current_before, bottom);
        ImGui::PopStyleVar();
    }
    return bottom;
}

void page_header(std::string_view title, std::string_view description) {
    const Palette& p = active_palette();
    ui::label(title, ui::TextStyle{HEADING_SIZE, p.text});
    ui::add_space(-2.0f);
    ui::label(description, ui::TextStyle{13.0f, p.hint_text});
    ui::add_space(12.0f);
}

void page_column(ui::FunctionRef<void()> content) {
    ui::limit_width(std::min(ui::available_width(), PAGE_MAX_WIDTH), content);
}

void draw_page(PrefsApp& app) {
    page_column([&] {
        const TabMeta& meta = tab_meta(app.current_tab);
        page_header(meta.title, meta.description);
        // Each page draws here once it is built; until then its header stands alone.
        switch (app.current_tab) {
            case Tab::Scheme: scheme_page(app.scheme_page_state); break;
            case Tab::Keys: keys_page(app.keys_page_state); break;
            case Tab::Fuzzy: fuzzy_page(app.fuzzy_page_state); break;
            case Tab::Appearance: appearance_page(app.appearance_page_state); break;
            case Tab::Ranking: ranking_page(app.ranking_page_state, app.scheme_page_state.mixed_enabled); break;
            case Tab::Frequency: frequency_page(app.frequency_page_state); break;
            case Tab::Preheat: preheat_page(app.preheat_page_state); break;
            case Tab::Dict: cloud_dict_page(app.dict_page_state); break;
            case Tab::Fonts: fonts_page(app.fonts_page_state); break;
            case Tab::Sync: sync_page(app.sync_page_state); break;
            case Tab::Guide: guide_page(app.current_tab); break;
            case Tab::About: about_page(app.about_page_state); break;
        }
        ui::add_space(8.0f);
    });
}

void draw_central_panel(PrefsApp& app) {
    const ImVec2 size = ImGui::GetContentRegionAvail();
    const std::string id = "page" + std::to_string(static_cast<int>(app.current_tab));
    ImGui::BeginChild(id.c_str(), ImVec2(std::max(1.0f, size.x), std::max(1.0f, size.y)), ImGuiChildFlags_None,
                      ImGuiWindowFlags_NoBackground);
    draw_page(app);
    ImGui::EndChild();
}

}  // namespace zelm
