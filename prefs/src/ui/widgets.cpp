/*
 * Places and draws texts, buttons, fields and grids on top of the toolkit. A widget measures
 * itself, asks place() for its top-left, which comes from the innermost open row or the toolkit's
 * cursor, and then paints itself or sets the cursor for a toolkit widget. The stack of rows in the
 * context is the shared state: open_row and close_row bracket a row, while pop-ups and tables swap
 * the stack out so that their contents stack top-down. With the probe on, controls add an item
 * themselves or annotate the toolkit call that follows, and drop the annotation right after it.
 */
#include "ui/widgets.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "imgui_internal.h"
#include "imgui_stdlib.h"
#include "theme.h"
#include "ui/layout.h"

namespace zelm::ui {

// ---- layout internals ----
namespace layout {

float line_height(float size) { return size * context().text_scale; }

static ImFont* font_for(bool mono) {
    Context& ctx = context();
    ImFont* font = mono ? ctx.mono : ctx.proportional;
    return font != nullptr ? font : ImGui::GetFont();
}

// A wrap_width of 0 or less means no wrapping. An empty text still gets the height of one line, so
// a label that is empty for now keeps its place.
ImVec2 text_size(std::string_view text, float size, float wrap_width, bool mono) {
    const float px = line_height(size);
    ImVec2 s = font_for(mono)->CalcTextSizeA(px, FLT_MAX, wrap_width > 0 ? wrap_width : 0.0f, text.data(),
                                              text.data() + text.size());
    // Whole points, so that items stand on whole points as the toolkit's cursor does.
    s.x = std::ceil(s.x);
    s.y = std::ceil(std::max(s.y, px));
    return s;
}

void draw_text(ImVec2 pos, std::string_view text, float size, ImU32 colour, float wrap_width, bool mono) {
    ImGui::GetWindowDrawList()->AddText(font_for(mono), line_height(size), pos, colour, text.data(),
                                        text.data() + text.size(), wrap_width > 0 ? wrap_width : 0.0f);
}

ImGuiID id_of(std::string_view id) { return ImGui::GetID(id.data(), id.data() + id.size()); }

std::string_view row_label() {
    const Context& ctx = context();
    return ctx.row_labels.empty() ? std::string_view{} : std::string_view(ctx.row_labels.back());
}

float region_right() {
    const Context& ctx = context();
    if (!ctx.rows.empty() && ctx.rows.back().flow != Flow::Down) return ctx.rows.back().right;
    return ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
}

ImVec2 place(ImVec2 size) {
    Context& ctx = context();
    if (ctx.rows.empty() || ctx.rows.back().flow == Flow::Down) return ImGui::GetCursorScreenPos();
    RowLayout& r = ctx.rows.back();
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    float x = 0;
    if (r.flow == Flow::Right) {
        // The first item of a line stays there even when it is too wide, as a new line would give
        // it no more room. The cursor already includes the gap after the previous item.
        if (r.wrap && !r.line_empty && r.cursor + size.x > r.right) {
            r.top += r.line_height + ImGui::GetStyle().ItemSpacing.y;
            r.cursor = r.left;
            r.line_height = 0;
            r.line_empty = true;
        }
        x = r.cursor;
        r.cursor = x + size.x + gap;
    } else {
        // Going leftwards, the cursor is the right edge of the next item: with the cursor at 300,
        // a gap of 8 and a width of 50, the item starts at 250 and the next one ends at 242.
        x = r.cursor - size.x;
        r.cursor = x - gap;
    }
    const float y = r.top + std::max(0.0f, std::floor((r.height - size.y) / 2));
    r.line_height = std::max({r.line_height, r.height, y + size.y - r.top});
    r.bottom = std::max(r.bottom, y + size.y);
    r.line_empty = false;
    return ImVec2(std::floor(x), y);
}

void set_cursor(ImVec2 pos) { ImGui::SetCursorScreenPos(pos); }

// ItemSize has to run whatever ItemAdd answers: it moves the toolkit's cursor on and extends the
// content even for a clipped item, so the scroll range stays the same.
bool add_item(ImVec2 pos, ImVec2 size, ImGuiID id) {
    ImGui::SetCursorScreenPos(pos);
    ImGui::ItemSize(size);
    return ImGui::ItemAdd(ImRect(pos, pos + size), id);
}

void open_row(Flow flow, bool wrap, float right, float height) {
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    RowLayout r;
    r.flow = flow;
    r.wrap = wrap;
    r.left = cursor.x;
    r.right = right;
    r.start_top = r.top = cursor.y;
    r.height = height;
    r.cursor = flow == Flow::Left ? right : cursor.x;
    r.bottom = cursor.y;
    context().rows.push_back(r);
}

// Needs an open row. The items have moved the toolkit's cursor about, so it is put back at the
// row's start and the row is added as one item of its full extent, which gives a single vertical
// spacing after it. An empty row still takes its centring height.
void close_row() {
    Context& ctx = context();
    const RowLayout r = ctx.rows.back();
    ctx.rows.pop_back();
    const float bottom = std::max(r.bottom, r.top + r.height);
    ImGui::SetCursorScreenPos(ImVec2(r.left, r.start_top));
    ImGui::ItemSize(ImVec2(std::max(0.0f, r.right - r.left), bottom - r.start_top));
}

}  // namespace layout

using namespace layout;

// ---- layout ----

void add_space(float points) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    Context& ctx = context();
    if (!ctx.rows.empty() && ctx.rows.back().flow != Flow::Down) {
        ctx.rows.back().top += points;
        return;
    }
    window->DC.CursorPos.y += points;
    // The cursor stands one item spacing below the last item. That trailing spacing is taken off
    // again, as the toolkit's own ItemSize does, so that the content does not end in an extra gap.
    window->DC.CursorMaxPos.y = std::max(window->DC.CursorMaxPos.y, window->DC.CursorPos.y - ImGui::GetStyle().ItemSpacing.y);
}

void add_space_x(float points) {
    Context& ctx = context();
    if (ctx.rows.empty() || ctx.rows.back().flow == Flow::Down) return;
    RowLayout& r = ctx.rows.back();
    r.cursor += r.flow == Flow::Right ? points : -points;
}

// In a row, this is what is left from its cursor on, which already lies one gap past the last
// item. Clamped at 0, because an overfull row has its cursor beyond its edge.
float available_width() {
    const Context& ctx = context();
    if (!ctx.rows.empty() && ctx.rows.back().flow != Flow::Down) {
        const RowLayout& r = ctx.rows.back();
        return std::max(0.0f, r.flow == Flow::Right ? r.right - r.cursor : r.cursor - r.left);
    }
    return std::max(0.0f, ImGui::GetContentRegionAvail().x);
}

// Inside a row the content simply joins that row: its direction stays and `wrap` has no effect.
void horizontal(FunctionRef<void()> content, bool wrap) {
    const Context& ctx = context();
    if (!ctx.rows.empty() && ctx.rows.back().flow != Flow::Down) {
        content();
        return;
    }
    open_row(Flow::Right, wrap, region_right(), INTERACT_HEIGHT);
    content();
    close_row();
}

// Three cases: in a left-to-right row a nested record takes the space that is left, in a
// right-to-left row the content just joins, and elsewhere a row of its own is opened.
void right_to_left(FunctionRef<void()> content) {
    Context& ctx = context();
    if (!ctx.rows.empty() && ctx.rows.back().flow == Flow::Right) {
        // The rest of the enclosing row, filled from its right edge.
        RowLayout outer = ctx.rows.back();
        RowLayout r = outer;
        r.flow = Flow::Left;
        r.wrap = false;
        r.left = outer.cursor;
        r.cursor = outer.right;
        ctx.rows.push_back(r);
        content();
        const RowLayout inner = ctx.rows.back();
        ctx.rows.pop_back();
        RowLayout& o = ctx.rows.back();
        // The outer row is full after this: with its cursor at the right edge available_width is 0
        // and, in a wrapping row, a further item goes to a new line.
        o.cursor = o.right;
        o.bottom = std::max(o.bottom, inner.bottom);
        o.line_height = std::max(o.line_height, inner.line_height);
        o.line_empty = false;
        return;
    }
    if (!ctx.rows.empty() && ctx.rows.back().flow == Flow::Left) {
        content();
        return;
    }
    open_row(Flow::Left, false, region_right(), INTERACT_HEIGHT);
    content();
    close_row();
}

// The toolkit reads its right limit from the content rectangle or, in tables and columns, from the
// work rectangle, so both are narrowed and both are put back. The minimum keeps a nested limit
// from widening an outer one. A row that is already open keeps the right edge it was opened with.
void limit_width(float width, FunctionRef<void()> content) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float left = window->DC.CursorPos.x;
    const float right = std::min(window->ContentRegionRect.Max.x, left + width);
    const float saved_content = window->ContentRegionRect.Max.x;
    const float saved_work = window->WorkRect.Max.x;
    window->ContentRegionRect.Max.x = right;
    window->WorkRect.Max.x = right;
    content();
    window->ContentRegionRect.Max.x = saved_content;
    window->WorkRect.Max.x = saved_work;
}

// A nested scope with `disabled` false does not enable its content again: the toolkit keeps an
// outer disabled state.
void disabled_scope(bool disabled, FunctionRef<void()> content) {
    ImGui::BeginDisabled(disabled);
    content();
    ImGui::EndDisabled();
}

// The push is left open here: a PopStyleVar has to follow it before the window ends.
void set_item_spacing_y(float points) {
    ImGui::PushStyleVarY(ImGuiStyleVar_ItemSpacing, points);
}

void with_row_label(std::string_view label, FunctionRef<void()> content) {
    context().row_labels.emplace_back(label);
    content();
    context().row_labels.pop_back();
}

// ---- texts ----

float text_width(std::string_view text, float size) { return text_size(text, size, 0).x; }

void label(std::string_view text, const TextStyle& style) {
    const Palette& p = active_palette();
    float wrap = 0;
    const Context& ctx = context();
    const bool in_row = !ctx.rows.empty() && ctx.rows.back().flow != Flow::Down;
    // At least 1, because a wrap width of 0 would mean no wrapping at all. Inside a row the text
    // is not wrapped, whatever the style says.
    if (style.wrap && !in_row) wrap = std::max(1.0f, region_right() - ImGui::GetCursorScreenPos().x);
    const ImVec2 size = text_size(text, style.size, wrap, style.mono);
    const ImVec2 pos = place(size);
    ImGui::SetCursorScreenPos(pos);
    ImGui::ItemSize(size);
    if (!ImGui::ItemAdd(ImRect(pos, pos + size), 0)) return;
    draw_text(pos, text, style.size, colour(style.colour.value_or(p.text)), wrap, style.mono);
    if (probing()) probe_add(ProbeItem{ProbeKind::Text, std::string(text), pos.x, pos.y, size.x, size.y});
}

void hint_label(std::string_view text) {
    label(text, TextStyle{SMALL_SIZE, active_palette().hint_text, true});
}

// ---- controls ----

bool button(std::string_view text, const ButtonStyle& style) {
    const Palette& p = active_palette();
    // Buttons that show the same text in one window need a style.id of their own, otherwise they
    // share one identity and the toolkit cannot tell them apart.
    const std::string_view id_text = style.id.empty() ? text : style.id;
    const ImGuiID id = id_of(id_text);
    const ImVec2 text_sz = text_size(text, BUTTON_SIZE, 0);
    const float pad_y = style.small ? 0.0f : ImGui::GetStyle().FramePadding.y;
    const float height = style.small ? text_sz.y : std::max(INTERACT_HEIGHT, text_sz.y + 2 * pad_y);
    const ImVec2 size(text_sz.x + 2 * (style.small ? BUTTON_PADDING_X / 2 : BUTTON_PADDING_X), height);
    const ImVec2 pos = place(size);
    const ImRect bb(pos, pos + size);
    ImGui::SetCursorScreenPos(pos);
    ImGui::ItemSize(size);
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    Rgba fill = hovered || held ? p.pressed_fill : p.hover_fill;
    Rgba ink = p.text;
    switch (style.look) {
        case ButtonLook::Plain: break;
        case ButtonLook::Accent:
            fill = hovered || held ? lerp_colour(p.accent, p.accent_text, 0.35f) : p.accent;
            ink = WHITE;
            break;
        case ButtonLook::DangerText: ink = p.error_color; break;
        case ButtonLook::DangerFill:
            fill = hovered || held ? lerp_colour(p.error_color, rgb(0x000000), 0.12f) : p.error_color;
            ink = WHITE;
            break;
    }
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(bb.Min, bb.Max, colour(fill), 6.0f);
    draw_text(ImVec2(std::floor(bb.Min.x + (size.x - text_sz.x) / 2), std::floor(bb.Min.y + (size.y - text_sz.y) / 2)),
              text, BUTTON_SIZE, colour(ink), 0);
    if (probing()) probe_add(ProbeItem{ProbeKind::Button, std::string(text), pos.x, pos.y, size.x, size.y});
    return pressed;
}

void spinner(float size) {
    if (size <= 0) size = INTERACT_HEIGHT;
    const ImVec2 pos = place(ImVec2(size, size));
    ImGui::SetCursorScreenPos(pos);
    ImGui::ItemSize(ImVec2(size, size));
    if (!ImGui::ItemAdd(ImRect(pos, pos + ImVec2(size, size)), 0)) return;
    const float radius = size / 2 - 2;
    const ImVec2 centre = pos + ImVec2(size / 2, size / 2);
    const double t = ImGui::GetTime();
    // The arc turns 4 radians a second, so one turn takes about 1.57 seconds. The remainder is
    // taken in double, before the cut to float, so the motion stays smooth however long the
    // program has run.
    const float start = static_cast<float>(std::fmod(t * 4.0, 2 * IM_PI));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PathArcTo(centre, radius, start, start + IM_PI * 1.5f, 24);
    draw->PathStroke(colour(active_palette().accent), 0, 2.5f);
    // The request comes after the clip test, so a spinner scrolled out of view does not keep the
    // window drawing.
    request_repaint_after(1.0 / 30.0);
    if (probing()) probe_add(ProbeItem{ProbeKind::Spinner, "", pos.x, pos.y, size, size});
}

void progress_bar(float fraction, float width, std::string_view text) {
    if (width <= 0) width = available_width();
    const ImVec2 pos = place(ImVec2(width, INTERACT_HEIGHT - 6));
    set_cursor(pos);
    const std::string label(text);
    // The toolkit takes a negative fraction as a bar of unknown progress and animates it; the
    // clamp rules that out.
    ImGui::ProgressBar(std::clamp(fraction, 0.0f, 1.0f), ImVec2(width, INTERACT_HEIGHT - 6), label.c_str());
    if (probing()) probe_add(ProbeItem{ProbeKind::Progress, label, pos.x, pos.y, width, INTERACT_HEIGHT - 6});
}

void combo(std::string_view id, float width, std::string_view closed_text, FunctionRef<void()> items) {
    const ImVec2 pos = place(ImVec2(width, INTERACT_HEIGHT));
    set_cursor(pos);
    ImGui::SetNextItemWidth(width);
    const std::string label = "##" + std::string(id);
    const std::string preview(closed_text);
    // The closed face is one fill, like a button's.
    const Palette& p = active_palette();
    ImGui::PushStyleColor(ImGuiCol_FrameBg, colour_vec(p.hover_fill));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, colour_vec(p.pressed_fill));
    ImGui::PushStyleColor(ImGuiCol_Button, colour_vec(p.hover_fill));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour_vec(p.pressed_fill));
    const bool open = ImGui::BeginCombo(label.c_str(), preview.c_str(), ImGuiComboFlags_HeightLarge);
    // Popped before the entries are drawn, so that these keep the ordinary colours.
    ImGui::PopStyleColor(4);
    if (probing()) {
        ProbeItem item{ProbeKind::Combo, std::string(row_label()), pos.x, pos.y, width, INTERACT_HEIGHT};
        item.on = open;
        item.value = preview;
        probe_add(std::move(item));
    }
    if (!open) return;
    // The entries stack top-down inside the pop-up, whatever the row outside does.
    Context& ctx = context();
    std::vector<RowLayout> saved;
    saved.swap(ctx.rows);
    items();
    ctx.rows.swap(saved);
    ImGui::EndCombo();
}

void fitted_grid(std::string_view id, int columns, float spacing_x, float spacing_y, FunctionRef<void()> cells) {
    // Each cell is padded by half the spacing on every side; the outer edges are not, so
    // the first column starts at the region's left edge.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(spacing_x / 2, spacing_y / 2));
    const std::string table_id(id);
    // (The toolkit reads the padding again at every row: it stays pushed to the end.)
    const bool shown = ImGui::BeginTable(table_id.c_str(), std::max(1, columns),
                                         ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoPadOuterX);
    // EndTable may follow only a BeginTable that returned true, but the style variable has to be
    // popped either way.
    if (!shown) {
        ImGui::PopStyleVar();
        return;
    }
    // The cells stack top-down inside the table, whatever the row outside does.
    Context& ctx = context();
    std::vector<RowLayout> saved;
    saved.swap(ctx.rows);
    cells();
    ctx.rows.swap(saved);
    ImGui::EndTable();
    ImGui::PopStyleVar();
}

void fitted_cell(FunctionRef<void()> content) {
    ImGui::TableNextColumn();
    // A left-to-right row as wide as the column is so far (it widens to its items), its
    // items centred on the interact height.
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    open_row(Flow::Right, false, cursor.x + std::max(0.0f, ImGui::GetContentRegionAvail().x), INTERACT_HEIGHT);
    content();
    Context& ctx = context();
    // Fetched after the content ran, since rows opened inside it may have moved the vector's
    // storage. The cursor stands one gap past the last item: for a left edge of 100, an item 60
    // wide and a gap of 8 it is at 168, so the right edge becomes 160. An empty cell gets a width
    // of 0.
    RowLayout& r = ctx.rows.back();
    // Only as wide as what it holds, so that the column fits its widest cell.
    r.right = std::max(r.left, r.cursor - ImGui::GetStyle().ItemSpacing.x);
    close_row();
}

int frame_number() { return ImGui::GetFrameCount(); }

bool option(std::string_view text, bool selected) {
    const std::string label(text);
    const ImVec2 size(std::max(available_width(), text_width(text, BODY_SIZE)), INTERACT_HEIGHT - 4);
    const ImVec2 pos = place(size);
    set_cursor(pos);
    if (probing()) {
        // The identity has to be the one the toolkit derives from the same label in the same
        // window; otherwise item_info does not match the annotation and lists the item by its
        // flags alone.
        PendingItem annotation{id_of(label), ProbeKind::Option, label};
        annotation.on = selected;
        probe_annotate(annotation);
    }
    const bool clicked = ImGui::Selectable(label.c_str(), selected, ImGuiSelectableFlags_None, size);
    // The toolkit does not report a clipped widget, so the annotation may be left over; it is
    // dropped before the next widget.
    context().pending.reset();
    return clicked;
}

namespace {

// The number shown beside a slider or in a drag field: the value and its suffix.
std::string number_format(std::string_view suffix, bool fraction, bool floating = false) {
    std::string format = fraction ? "%.1f" : floating ? "%.0f" : "%lld";
    for (char c : suffix) {
        format += c;
        // A percent sign is doubled because the result is a printf format: the suffix "%" on a
        // whole number gives "%lld%%", which shows 50 as "50%".
        if (c == '%') format += '%';
    }
    return format;
}

// One placed item made of two controls on the same value: a stripe to drag along and a number
// field to drag or type in. Both edit `shown`, so the field shows in the same frame what the
// stripe changed, and the caller's value is written at the end if `shown` differs from where it
// began. Needs min <= max, as std::clamp does.
template <typename T>
bool slider_impl(std::string_view id, T& value, T min, T max, std::string_view suffix) {
    constexpr bool fraction = std::is_floating_point_v<T>;
    constexpr ImGuiDataType type = fraction ? ImGuiDataType_Double : ImGuiDataType_S64;
    const float field_width = 64.0f;
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    const float height = INTERACT_HEIGHT;
    const float total = SLIDER_WIDTH + gap + field_width;
    const ImVec2 pos = place(ImVec2(total, height));
    // A value outside the range is drawn at the nearer end and kept as it is until the user
    // moves the slider: only a change of the user's is ever handed back.
    T shown = std::clamp(value, min, max);
    // Taken after the clamp: with a range of 0 to 100 a stored 150 is shown as 100, compares equal
    // to 100 and stays 150, with the result false.
    const T before = shown;
    const std::string label = std::string(row_label().empty() ? id : row_label());
    // A whole number shows without decimals (a font size of 13 reads 13), a fraction with
    // one.
    const std::string format =
        number_format(suffix, fraction && std::trunc(static_cast<double>(shown)) != static_cast<double>(shown), fraction);
    ImGui::PushID(id.data(), id.data() + id.size());
    // The stripe: a rail with its filled part up to a round handle, driven by the toolkit's
    // slider behaviour (a drag anywhere on it moves the value).
    {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        ImGuiWindow* window = g.CurrentWindow;
        const ImGuiID slider_id = window->GetID("##slider");
        const ImRect bb(pos, pos + ImVec2(SLIDER_WIDTH, height));
        ImGui::SetCursorScreenPos(pos);
        ImGui::ItemSize(bb.GetSize());
        if (ImGui::ItemAdd(bb, slider_id, nullptr, ImGuiItemFlags_None)) {
            const bool hovered = ImGui::ItemHoverable(bb, slider_id, g.LastItemData.ItemFlags);
            // SliderBehavior moves the value for the active item alone, so the stripe makes itself
            // active on a click or a keyboard activation.
            if ((hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left, ImGuiInputFlags_None, slider_id)) ||
                g.NavActivateId == slider_id) {
                ImGui::SetActiveID(slider_id, window);
                ImGui::SetFocusID(slider_id, window);
                ImGui::FocusWindow(window);
            }
            const float handle_radius = height / 2.5f;
            // The toolkit makes its grab at least this wide, which leaves room for the round
            // handle at both ends and puts the grab's centre where the handle is painted.
            ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, handle_radius * 2);
            ImRect grab;
            T slider_min = min, slider_max = max;
            if (ImGui::SliderBehavior(bb, slider_id, type, &shown, &slider_min, &slider_max, fraction ? "%.3f" : "%d",
                                      ImGuiSliderFlags_AlwaysClamp, &grab)) {
                ImGui::MarkItemEdited(slider_id);
            }
            ImGui::PopStyleVar();
            const Palette& p = active_palette();
            const float mid = bb.GetCenter().y;
            const float handle_x = grab.Max.x > grab.Min.x ? grab.GetCenter().x : bb.Min.x + handle_radius;
            ImDrawList* draw = ImGui::GetWindowDrawList();
            draw->AddRectFilled(ImVec2(bb.Min.x, mid - 4), ImVec2(bb.Max.x, mid + 4), colour(p.hover_fill), 4.0f);
            draw->AddRectFilled(ImVec2(bb.Min.x, mid - 4), ImVec2(handle_x, mid + 4), colour(p.selection_fill), 4.0f);
            const bool active = g.ActiveId == slider_id;
            draw->AddCircleFilled(ImVec2(handle_x, mid), handle_radius, colour(hovered || active ? p.pressed_fill : p.hover_fill), 24);
            draw->AddCircle(ImVec2(handle_x, mid), handle_radius - 0.5f, colour(p.text), 24, 1.0f);
            if (probing()) {
                char text[64];
                if constexpr (fraction) {
                    std::snprintf(text, sizeof text, "%g", static_cast<double>(shown));
                } else {
                    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(shown));
                }
                ProbeItem item{ProbeKind::Slider, label, bb.Min.x, bb.Min.y, bb.GetWidth(), bb.GetHeight()};
                item.value = text;
                probe_add(std::move(item));
            }
        }
    }
    set_cursor(ImVec2(pos.x + SLIDER_WIDTH + gap, pos.y));
    ImGui::SetNextItemWidth(field_width);
    // The speed is the change per point of mouse movement: at 0.25 a whole number moves one step
    // every four points.
    const float speed = fraction ? 0.1f : 0.25f;
    ImGui::PushID("field");
    // The stripe lists the slider together with its value, so the field is annotated with `skip`
    // set and item_info leaves it out.
    if (probing()) probe_annotate(PendingItem{ImGui::GetID("##value"), ProbeKind::Drag, label, false, false, true});
    ImGui::DragScalar("##value", type, &shown, speed, &min, &max, format.c_str(), ImGuiSliderFlags_AlwaysClamp);
    context().pending.reset();
    ImGui::PopID();
    ImGui::PopID();
    shown = std::clamp(shown, min, max);
    if (shown == before) return false;
    value = shown;
    return true;
}

}  // namespace

bool slider(std::string_view id, std::int64_t& value, std::int64_t min, std::int64_t max, std::string_view suffix) {
    return slider_impl<std::int64_t>(id, value, min, max, suffix);
}

bool slider(std::string_view id, double& value, double min, double max, std::string_view suffix) {
    return slider_impl<double>(id, value, min, max, suffix);
}

bool drag(std::string_view id, std::int64_t& value, std::int64_t min, std::int64_t max, std::string_view suffix,
          float speed) {
    const std::string format = number_format(suffix, false);
    // As wide as the widest value of the range, so the field keeps its size while dragged
    // (a stored value outside the range is shown at the nearer end).
    char shown_min[64], shown_max[64];
    std::snprintf(shown_min, sizeof shown_min, format.c_str(), static_cast<long long>(min));
    std::snprintf(shown_max, sizeof shown_max, format.c_str(), static_cast<long long>(max));
    const float widest = std::max(text_width(shown_min, BODY_SIZE), text_width(shown_max, BODY_SIZE));
    const float width = std::max(48.0f, widest + 2 * BUTTON_PADDING_X / 2 + 8);
    const ImVec2 pos = place(ImVec2(width, INTERACT_HEIGHT));
    set_cursor(pos);
    ImGui::SetNextItemWidth(width);
    // The field brings a value into its range at once; the caller hears of it only with
    // the user's next change.
    value = std::clamp(value, min, max);
    // Taken after the clamp, so that a stored 150 brought down to 100 is not reported as a change.
    const std::int64_t before = value;
    const std::string label = "##" + std::string(id);
    if (probing()) {
        PendingItem annotation{id_of(label), ProbeKind::Drag, std::string(row_label())};
        annotation.value = std::to_string(value);
        probe_annotate(annotation);
    }
    // AlwaysClamp covers typed numbers too, which the toolkit would otherwise accept outside the
    // range.
    ImGui::DragScalar(label.c_str(), ImGuiDataType_S64, &value, speed, &min, &max, format.c_str(),
                      ImGuiSliderFlags_AlwaysClamp);
    context().pending.reset();
    value = std::clamp(value, min, max);
    return value != before;
}

bool input_text(std::string_view id, std::string& text, float width, std::string_view hint, bool password) {
    const ImVec2 pos = place(ImVec2(width, INTERACT_HEIGHT));
    set_cursor(pos);
    ImGui::SetNextItemWidth(width);
    const std::string label = "##" + std::string(id);
    const std::string hint_text(hint);
    if (probing()) {
        PendingItem annotation{id_of(label), ProbeKind::Input,
                               std::string(row_label().empty() ? hint : row_label())};
        if (!password) annotation.value = text;
        probe_annotate(annotation);
    }
    const ImGuiInputTextFlags flags = password ? ImGuiInputTextFlags_Password : ImGuiInputTextFlags_None;
    const bool changed = ImGui::InputTextWithHint(label.c_str(), hint_text.c_str(), &text, flags);
    context().pending.reset();
    return changed;
}

bool collapsing_header(std::string_view id, std::string_view title) {
    // Behind "###" the identity comes from `id` alone, so a header whose title changes stays open
    // or closed as it was.
    const std::string label = std::string(title) + "###" + std::string(id);
    const ImVec2 pos = place(ImVec2(available_width(), INTERACT_HEIGHT));
    set_cursor(pos);
    const ImGuiID item_id = id_of(label);
    // The toolkit stores the open state under the item's identity; the default of 0 means closed
    // for a header not opened yet. It is read before the click is handled, so the probe shows a
    // flip one frame later.
    const bool was_open = ImGui::GetStateStorage()->GetInt(item_id, 0) != 0;
    if (probing()) {
        PendingItem annotation{item_id, ProbeKind::Header, std::string(title)};
        annotation.on = was_open;
        probe_annotate(annotation);
    }
    // With NoTreePushOnOpen an open header pushes nothing, so the caller draws the content without
    // a TreePop after it.
    const bool open = ImGui::TreeNodeEx(label.c_str(), ImGuiTreeNodeFlags_NoTreePushOnOpen |
                                                           ImGuiTreeNodeFlags_SpanAvailWidth |
                                                           ImGuiTreeNodeFlags_FramePadding);
    context().pending.reset();
    return open;
}

bool colour_button(std::string_view id, Rgba& value) {
    // The toolkit's colour square: as high as a frame, and as wide.
    const ImVec2 size(ImGui::GetFrameHeight(), ImGui::GetFrameHeight());
    const ImVec2 pos = place(size);
    set_cursor(pos);
    float rgb_values[3] = {value.r / 255.0f, value.g / 255.0f, value.b / 255.0f};
    const std::string label = "##" + std::string(id);
    ImGui::SetNextItemWidth(size.x);
    const bool changed = ImGui::ColorEdit3(label.c_str(), rgb_values,
                                           ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel |
                                               ImGuiColorEditFlags_NoAlpha);
    // An outline in the hint colour: a colour close to the card's (a dark text colour on
    // the dark card) still shows where its square is.
    ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                        colour(active_palette().hint_text), ImGui::GetStyle().FrameRounding);
    if (changed) {
        auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
        // The square edits no alpha, so a changed colour is written opaque; without a change
        // `value` is untouched, alpha included.
        value = Rgba{byte(rgb_values[0]), byte(rgb_values[1]), byte(rgb_values[2]), 255};
    }
    // The toolkit does not report its colour square to the probe: the edit's area (the
    // square alone, without inputs or label) is listed here, with the colour it shows.
    if (probing()) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%02X%02X%02X", value.r, value.g, value.b);
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        ProbeItem item{ProbeKind::Button, std::string(row_label()), min.x, min.y, max.x - min.x, max.y - min.y};
        item.value = hex;
        probe_add(std::move(item));
    }
    return changed;
}

void striped_grid(std::string_view id, std::span<const float> columns, FunctionRef<void()> content) {
    // The toolkit accepts no table without columns, so an empty list draws nothing and `content`
    // is not called.
    if (columns.empty()) return;
    const std::string label(id);
    // The cells stack top-down inside the grid, whatever the layout outside does.
    Context& ctx = context();
    std::vector<RowLayout> saved;
    saved.swap(ctx.rows);
    if (ImGui::BeginTable(label.c_str(), static_cast<int>(columns.size()),
                          ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings)) {
        for (float width : columns) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, width);
        content();
        ImGui::EndTable();
    }
    // Put back whether or not the table was shown, as the swap was made before BeginTable.
    ctx.rows.swap(saved);
}

// Goes to the next column and, after the last one, to the first column of a new row. It has to
// come before the first cell's content too.
void grid_cell() { ImGui::TableNextColumn(); }

// Lets the entries of a list draw controls with equal texts or ids: `n` enters the identity of
// what is inside, so it has to differ between siblings and stay the same from frame to frame.
void scoped_id(std::size_t n, FunctionRef<void()> content) {
    ImGui::PushID(static_cast<int>(n));
    content();
    ImGui::PopID();
}

// The earliest wish wins: at time 10, requests for 0.5 and 0.1 seconds leave 10.1, in whichever
// order they come. A negative delay counts as now.
void request_repaint_after(double seconds) {
    Context& ctx = context();
    ctx.repaint_at = std::min(ctx.repaint_at, ImGui::GetTime() + std::max(0.0, seconds));
}

}  // namespace zelm::ui
