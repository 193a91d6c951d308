/*
 * Draws the cards, setting rows and controls of the pages on top of Dear ImGui. card_section runs
 * its caller's body and then paints the card beneath it; inside, setting_row draws its texts and
 * pushes a row layout for as long as its content runs. The controls share one path: measure,
 * place, register the item, handle the pointer, draw, and report to the probe when probing. They
 * change the caller's value in place and return whether it changed, except key_cap, which returns
 * hovering. Switch animation is kept in the ui context between frames, so a switch needs a stable
 * id.
 */
#include "ui/blocks.h"

#include <algorithm>
#include <cmath>

#include "imgui_internal.h"
#include "theme.h"
#include "ui/layout.h"
#include "ui/widgets.h"

namespace zelm::ui {

using namespace layout;

namespace {

constexpr float CARD_MARGIN_X = 16.0f;
constexpr float CARD_MARGIN_Y = 12.0f;
constexpr float CARD_ROUNDING = 10.0f;
constexpr float CARD_GAP = 16.0f;
constexpr float SEPARATOR_HEIGHT = 16.0f;
constexpr float COLUMN_SHARE = 0.55f;
constexpr float COLUMN_MIN = 160.0f;
constexpr float CARD_TITLE_SIZE = 13.0f;
constexpr float SEGMENT_LABEL_SIZE = 13.0f;
constexpr float CHIP_TEXT_SIZE = 13.0f;
constexpr float KEY_CAP_TEXT_SIZE = 12.5f;

// Puts separators between rows only: three rows get two. The count lives in the SectionBody that
// card_section makes anew on each call, so every card starts without one.
void row_start(SectionBody& body) {
    if (body.rows_drawn != 0) row_separator();
    ++body.rows_drawn;
}

void probe_text(ProbeKind kind, std::string_view text, ImVec2 pos, ImVec2 size, bool on = false, bool error = false) {
    if (!probing()) return;
    ProbeItem item{kind, std::string(text), pos.x, pos.y, size.x, size.y};
    item.on = on;
    item.error = error;
    probe_add(std::move(item));
}

// Works in two passes. The first lays out the segments and handles clicks, the second draws them,
// so a click on a later segment already moves the highlight away from an earlier one in the same
// frame.
template <typename T>
bool selector_impl(std::string_view id, T& current, std::span<const Choice<T>> choices) {
    const Palette& p = active_palette();
    const bool disabled = current_disabled();
    std::vector<float> widths;
    widths.reserve(choices.size());
    // The 4 is an inset of 2 on each side. Labels 30 and 40 wide give segments of 54 and 64 and a
    // total of 122; the segments start 2 and 56 from the left edge.
    float total = 4.0f;
    for (const auto& choice : choices) {
        widths.push_back(text_width(choice.label, SEGMENT_LABEL_SIZE) + 24.0f);
        total += widths.back();
    }
    const ImVec2 size(total, INTERACT_HEIGHT);
    const ImVec2 pos = place(size);
    // The range form is needed because a string_view may lack a closing zero. The pushed id keeps
    // segment 0 of one selector apart from segment 0 of another.
    ImGui::PushID(id.data(), id.data() + id.size());
    const bool visible = add_item(pos, size, ImGui::GetID("##whole"));
    bool changed = false;
    std::vector<ImRect> segments;
    std::vector<bool> hovered(choices.size(), false);
    float x = pos.x + 2.0f;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const ImRect bb(ImVec2(x, pos.y + 2.0f), ImVec2(x + widths[i], pos.y + size.y - 2.0f));
        x += widths[i];
        // Stored before the test for a clipped segment, so that the drawing pass can index
        // segments by choice even when some were skipped here.
        segments.push_back(bb);
        const ImGuiID segment_id = ImGui::GetID(static_cast<int>(i));
        if (!ImGui::ItemAdd(bb, segment_id)) continue;
        bool is_hovered = false, held = false;
        // A click on the segment already selected is not a change, so callers that save on true do
        // not save again.
        if (ImGui::ButtonBehavior(bb, segment_id, &is_hovered, &held) && !(choices[i].value == current)) {
            current = choices[i].value;
            changed = true;
        }
        hovered[i] = is_hovered;
    }
    // Popped before the early return, since every path has to leave the id stack balanced.
    ImGui::PopID();
    if (!visible) return changed;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(pos, pos + size, colour(p.hover_fill), 7.0f);
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const ImRect& bb = segments[i];
        const bool selected = choices[i].value == current;
        Rgba ink = p.hint_text;
        if (selected) {
            const Rgba fill = disabled ? half_strength(p.spare_fill) : p.spare_fill;
            draw->AddRectFilled(bb.Min, bb.Max, colour(fill), 5.0f);
            ink = p.text;
        } else if (hovered[i] && !disabled) {
            draw->AddRectFilled(bb.Min, bb.Max, colour(p.pressed_fill), 5.0f);
        }
        if (disabled) ink = half_strength(ink);
        const ImVec2 ts = text_size(choices[i].label, SEGMENT_LABEL_SIZE, 0);
        draw_text(ImVec2(std::floor(bb.Min.x + (bb.GetWidth() - ts.x) / 2), std::floor(bb.Min.y + (bb.GetHeight() - ts.y) / 2)),
                  choices[i].label, SEGMENT_LABEL_SIZE, colour(ink), 0);
        probe_text(ProbeKind::Segment, choices[i].label, bb.Min, bb.GetSize(), selected);
    }
    return changed;
}

// The linear progress of the switch `id` toward its flag, moved by the time since it was
// last drawn over ANIMATION_TIME; the first time a switch is seen it starts where its flag is.
float animate_switch(ImGuiID id, bool on) {
    auto& animations = context().switches;
    const double now = ImGui::GetTime();
    const float end = on ? 1.0f : 0.0f;
    auto it = animations.find(id);
    if (it == animations.end()) {
        animations.emplace(id, Context::SwitchAnimation{end, now});
        return end;
    }
    Context::SwitchAnimation& a = it->second;
    // Never negative, so a clock that does not advance cannot push the value backwards. A switch
    // left undrawn for ANIMATION_TIME or longer reaches its end in one step.
    const float elapsed = static_cast<float>(std::max(0.0, now - a.tick));
    const float step = elapsed / ANIMATION_TIME;
    // Moves on from the present value, so a switch flipped off at 0.6 slides back from 0.6 instead
    // of jumping to 1. The bounds make it end on exactly 0 or 1, which slide_switch tests to stop
    // asking for frames.
    a.value = on ? std::min(1.0f, a.value + step) : std::max(0.0f, a.value - step);
    a.tick = now;
    return a.value;
}

}  // namespace

// Fast at first, then slowing: 0.5 gives 1 - 0.125 = 0.875. The clamp keeps the result within 0 to
// 1, as lerp_colour needs for its bytes.
float ease_out_cubic(float x) {
    const float inv = 1.0f - std::clamp(x, 0.0f, 1.0f);
    return 1.0f - inv * inv * inv;
}

// The card's height is known only after its body has run, yet its background must lie below the
// body. The body is therefore drawn into the upper of two draw channels, the background into the
// lower one afterwards, and merging puts them in order. The window's layout fields are narrowed to
// the card for the body and restored after it, so the body must not leave early by an exception.
void card_section(std::string_view title, FunctionRef<void(SectionBody&)> body) {
    const Palette& p = active_palette();
    if (!title.empty()) {
        label(title, TextStyle{CARD_TITLE_SIZE, p.hint_text});
        add_space(-2.0f);
    }
    // The same row label in two cards (a switch "五笔候选" in two mode cards) is two controls.
    if (title.empty()) {
        // Untitled cards get -1, -2, -3 in drawing order. For the ids to hold between frames, the
        // counter must start each frame at the same value and the cards keep their order.
        ImGui::PushID(-1 - context().untitled_cards++);
    } else {
        ImGui::PushID(title.data(), title.data() + title.size());
    }
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float right = region_right();
    const float width = std::max(0.0f, right - start.x);
    ImDrawList* draw = window->DrawList;
    ImDrawListSplitter splitter;
    splitter.Split(draw, 2);
    splitter.SetCurrentChannel(draw, 1);

    // The body's region: inside the card's margins, its width fixed to the card's inner
    // width; its own spacing changes end with it.
    const int style_depth = g.StyleVarStack.Size;
    const ImVec2 saved_max = window->DC.CursorMaxPos;
    const float saved_content = window->ContentRegionRect.Max.x;
    const float saved_work = window->WorkRect.Max.x;
    const float saved_indent = window->DC.Indent.x;
    const float inner_left = start.x + CARD_MARGIN_X;
    // In a space narrower than both margins the inner width becomes 0, not negative.
    const float inner_right = std::max(inner_left, right - CARD_MARGIN_X);
    // The toolkit starts a new line at window position plus indent plus column offset, so the
    // indent is worked back from the wanted left edge. With the window at 100, no column offset
    // and the card at 120, inner_left is 136 and the indent 36.
    window->DC.Indent.x = inner_left - window->Pos.x - window->DC.ColumnsOffset.x;
    window->ContentRegionRect.Max.x = inner_right;
    window->WorkRect.Max.x = inner_right;
    const float body_top = start.y + CARD_MARGIN_Y;
    ImGui::SetCursorScreenPos(ImVec2(inner_left, body_top));
    // Reset so that the maximum read after the body measures this body alone; the earlier maximum
    // is merged back below.
    window->DC.CursorMaxPos = ImVec2(inner_left, body_top);
    SectionBody section;
    body(section);
    // An empty body leaves the bottom at the top, and the card is then just its two margins, 24
    // high.
    const float body_bottom = std::max(body_top, window->DC.CursorMaxPos.y);
    // Drops the style variables the body left pushed, so they do not reach past the card.
    if (g.StyleVarStack.Size > style_depth) ImGui::PopStyleVar(g.StyleVarStack.Size - style_depth);
    window->DC.Indent.x = saved_indent;
    window->ContentRegionRect.Max.x = saved_content;
    window->WorkRect.Max.x = saved_work;
    window->DC.CursorMaxPos = ImMax(saved_max, ImVec2(right, body_bottom));

    const ImRect card(start, ImVec2(right, body_bottom + CARD_MARGIN_Y));
    splitter.SetCurrentChannel(draw, 0);
    draw->AddRectFilled(card.Min, card.Max, colour(p.card_fill), CARD_ROUNDING);
    draw->AddRect(card.Min + ImVec2(0.5f, 0.5f), card.Max - ImVec2(0.5f, 0.5f), colour(p.card_stroke), CARD_ROUNDING, 0, 1.0f);
    splitter.Merge(draw);

    ImGui::PopID();
    // The body moved the cursor, so it goes back to the card's corner and the whole card is
    // counted as one item. What follows then starts below the bottom margin.
    ImGui::SetCursorScreenPos(start);
    ImGui::ItemSize(card.GetSize());
    (void)width;
    add_space(CARD_GAP);
}

void row_separator() {
    const float width = available_width();
    const ImVec2 pos = place(ImVec2(width, SEPARATOR_HEIGHT));
    if (!add_item(pos, ImVec2(width, SEPARATOR_HEIGHT), 0)) return;
    // Rounded down to a whole coordinate so the line stays one unit thick: a slot at 100.4 has its
    // middle at 108.4 and the line runs from 108 to 109.
    const float mid = std::floor(pos.y + SEPARATOR_HEIGHT / 2);
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(pos.x, mid), ImVec2(pos.x + width, mid + 1.0f),
                                              colour(active_palette().control_fill));
}

// Measures the text column first, because its height sets the row's height and its width tells the
// content where to stop. With a hint both texts wrap at a shared limit; without one the label
// stays on one line.
void setting_row(std::string_view label_text, std::string_view hint, const Palette& p, FunctionRef<void()> content) {
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = std::max(0.0f, region_right() - start.x);
    ImVec2 label_size, hint_size;
    float column_width = 0, column_height = 0;
    if (!hint.empty()) {
        // A row 400 wide lets the texts take 220; at 200 the share would be 110, so the minimum of
        // 160 applies.
        const float limit = std::max(COLUMN_SHARE * width, COLUMN_MIN);
        label_size = text_size(label_text, BODY_SIZE, limit);
        hint_size = text_size(hint, SMALL_SIZE, limit);
        column_width = std::max(label_size.x, hint_size.x);
        column_height = label_size.y + 2.0f + hint_size.y;
    } else {
        label_size = text_size(label_text, BODY_SIZE, 0);
        column_width = label_size.x;
        column_height = label_size.y;
    }
    // The row is at least as tall as a control. A text column 20 high in a row of 26 starts 3
    // below the top.
    const float row_height = std::max(INTERACT_HEIGHT, column_height);
    const float column_top = start.y + std::floor((row_height - column_height) / 2);
    // Only the texts are skipped out of view. The content still runs and the row still takes its
    // height, so scrolling does not change the layout.
    if (ImGui::IsRectVisible(start, ImVec2(start.x + width, start.y + row_height))) {
        const float wrap = hint.empty() ? 0.0f : std::max(COLUMN_SHARE * width, COLUMN_MIN);
        draw_text(ImVec2(start.x, column_top), label_text, BODY_SIZE, colour(p.text), wrap);
        probe_text(ProbeKind::Text, label_text, ImVec2(start.x, column_top), label_size);
        if (!hint.empty()) {
            const ImVec2 hint_pos(start.x, column_top + label_size.y + 2.0f);
            draw_text(hint_pos, hint, SMALL_SIZE, colour(p.hint_text), wrap);
            probe_text(ProbeKind::Text, hint, hint_pos, hint_size);
        }
    }
    // The content: right to left from the row's right edge, centred on the row's height.
    Context& ctx = context();
    RowLayout r;
    // The content's first control ends up rightmost and later ones go to its left, so callers list
    // them from the right.
    r.flow = Flow::Left;
    r.left = start.x + column_width + ImGui::GetStyle().ItemSpacing.x;
    r.right = start.x + width;
    r.start_top = r.top = start.y;
    r.height = row_height;
    r.cursor = r.right;
    r.bottom = start.y + row_height;
    ctx.rows.push_back(r);
    ctx.row_labels.emplace_back(label_text);
    content();
    ctx.row_labels.pop_back();
    // Read from the stack, not from r: push_back stored a copy, and that copy is what the content
    // can extend. Content taller than the row makes the row grow.
    const float bottom = std::max(ctx.rows.back().bottom, start.y + row_height);
    ctx.rows.pop_back();
    ImGui::SetCursorScreenPos(start);
    ImGui::ItemSize(ImVec2(width, bottom - start.y));
}

void section_row(SectionBody& body, std::string_view label_text, std::string_view hint, FunctionRef<void()> content) {
    row_start(body);
    setting_row(label_text, hint, active_palette(), content);
}

// The label also serves as the switch's id, so two switch rows of one card need different labels,
// or they would share an id and an animation.
bool switch_row(SectionBody& body, std::string_view label_text, std::string_view hint, bool& flag) {
    bool changed = false;
    section_row(body, label_text, hint, [&] { changed = slide_switch(label_text, flag).changed; });
    return changed;
}

void text_row(SectionBody& body, std::string_view label_text, std::string_view hint) {
    row_start(body);
    set_item_spacing_y(2.0f);
    const Palette& p = active_palette();
    label(label_text, TextStyle{BODY_SIZE, p.text});
    label(hint, TextStyle{SMALL_SIZE, p.hint_text});
}

bool segmented_selector(std::string_view id, std::uint8_t& current, std::span<const Choice<std::uint8_t>> choices) {
    return selector_impl(id, current, choices);
}
bool segmented_selector(std::string_view id, std::int32_t& current, std::span<const Choice<std::int32_t>> choices) {
    return selector_impl(id, current, choices);
}
bool segmented_selector(std::string_view id, std::uint32_t& current, std::span<const Choice<std::uint32_t>> choices) {
    return selector_impl(id, current, choices);
}
bool segmented_selector(std::string_view id, std::string& current, std::span<const Choice<std::string_view>> choices) {
    // The view refers to `current` until a click replaces it with a choice's value. A stored text
    // that matches no choice highlights nothing and is kept.
    std::string_view view = current;
    // Compared byte for byte; the stored text changes only on a click.
    const bool changed = selector_impl<std::string_view>(id, view, choices);
    if (changed) current = std::string(view);
    return changed;
}

bool toggle_switch(bool& flag, std::string_view text) {
    const Palette& p = active_palette();
    const ImVec2 ts = text_size(text, CHIP_TEXT_SIZE, 0);
    const ImVec2 size(ts.x + 26.0f, 28.0f);
    const ImVec2 pos = place(size);
    ImGui::PushID("chip");
    // The id comes from the text under the "chip" prefix, so a chip and a switch with the same
    // text in one card stay apart. Two chips in the same id scope need different texts.
    const ImGuiID id = ImGui::GetID(text.data(), text.data() + text.size());
    ImGui::PopID();
    const ImRect bb(pos, pos + size);
    // The space was already taken by place, so a chip out of view leaves its neighbours where they
    // were.
    if (!add_item(pos, size, id)) return false;
    bool hovered = false, held = false;
    const bool clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    // Flipped before drawing, so the frame of the click shows the new state.
    if (clicked) flag = !flag;
    const bool enabled = !current_disabled();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    Rgba ink = p.hint_text;
    if (flag) {
        draw->AddRectFilled(bb.Min, bb.Max, colour(p.selection_fill), 14.0f);
        draw->AddRect(bb.Min + ImVec2(0.5f, 0.5f), bb.Max - ImVec2(0.5f, 0.5f), colour(p.accent), 14.0f, 0, 1.0f);
        ink = p.accent_text;
    } else if (hovered && enabled) {
        draw->AddRectFilled(bb.Min, bb.Max, colour(p.pressed_fill), 14.0f);
        ink = p.text;
    } else {
        draw->AddRectFilled(bb.Min, bb.Max, colour(p.hover_fill), 14.0f);
    }
    draw_text(ImVec2(std::floor(bb.Min.x + (size.x - ts.x) / 2), std::floor(bb.Min.y + (size.y - ts.y) / 2)), text,
              CHIP_TEXT_SIZE, colour(ink), 0);
    probe_text(ProbeKind::Chip, text, pos, size, flag);
    return clicked;
}

// The flag changes at once on a click; only the picture lags behind, moved by animate_switch. A
// flag changed elsewhere by the program slides over in the same way.
SwitchResponse slide_switch(std::string_view id_text, bool& flag) {
    const Palette& p = active_palette();
    const ImVec2 size(38.0f, 22.0f);
    const ImVec2 pos = place(size);
    ImGui::PushID("switch");
    const ImGuiID id = ImGui::GetID(id_text.data(), id_text.data() + id_text.size());
    ImGui::PopID();
    SwitchResponse response{false, pos.x, pos.y, size.x, size.y};
    const ImRect bb(pos, pos + size);
    const bool visible = add_item(pos, size, id);
    bool hovered = false, held = false;
    if (visible && ImGui::ButtonBehavior(bb, id, &hovered, &held)) {
        flag = !flag;
        response.changed = true;
    }
    if (!visible) return response;
    const float linear = animate_switch(id, flag);
    // Asks for another frame only while the knob is under way; at exactly 0 or 1 the switch stops
    // causing repaints.
    if (linear > 0.0f && linear < 1.0f) request_repaint_after(0.0);
    const float t = ease_out_cubic(linear);
    Rgba track = lerp_colour(p.pressed_fill, p.accent, t);
    if (current_disabled()) track = half_strength(track);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float radius = size.y / 2;
    draw->AddRectFilled(bb.Min, bb.Max, colour(track), radius);
    // The knob's centre stays one radius, 11, from either end, which leaves 38 - 22 = 16 to
    // travel. Halfway through the animation t is 0.875, so the knob is already 14 along.
    const float knob_x = (bb.Min.x + radius) + (bb.Max.x - radius - (bb.Min.x + radius)) * t;
    draw->AddCircleFilled(ImVec2(knob_x, bb.Min.y + radius), radius - 2.5f, colour(WHITE), 24);
    // What an accessibility reader is told (a check box, its state, enabled or not) is what
    // the probe lists.
    probe_text(ProbeKind::Switch, row_label().empty() ? id_text : row_label(), pos, size, flag);
    return response;
}

// Returns whether the pointer is over the cap and does not handle clicks; a cap out of view
// returns false.
bool key_cap(std::string_view text) {
    const Palette& p = active_palette();
    const ImVec2 ts = text_size(text, KEY_CAP_TEXT_SIZE, 0);
    // The minimum keeps short names from making a sliver: text 8 wide would give 24 and gets 28.
    const ImVec2 size(std::max(ts.x + 16.0f, 28.0f), 24.0f);
    const ImVec2 pos = place(size);
    ImGui::PushID("keycap");
    const ImGuiID id = ImGui::GetID(text.data(), text.data() + text.size());
    ImGui::PopID();
    if (!add_item(pos, size, id)) return false;
    const bool hovered = ImGui::ItemHoverable(ImRect(pos, pos + size), id, ImGuiItemFlags_None);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 max = pos + size;
    draw->AddRectFilled(pos, max, colour(p.card_fill), 5.0f);
    draw->AddRect(pos + ImVec2(0.5f, 0.5f), max - ImVec2(0.5f, 0.5f), colour(p.card_stroke), 5.0f, 0, 1.0f);
    draw->AddLine(ImVec2(pos.x + 3.0f, max.y - 0.5f), ImVec2(max.x - 3.0f, max.y - 0.5f), colour(p.card_stroke), 1.5f);
    // Set 1 above the middle, to balance the thicker line along the bottom edge.
    draw_text(ImVec2(std::floor(pos.x + (size.x - ts.x) / 2), std::floor(pos.y + size.y / 2 - 1.0f - ts.y / 2)), text,
              KEY_CAP_TEXT_SIZE, colour(p.text), 0);
    probe_text(ProbeKind::Keycap, text, pos, size);
    return hovered;
}

void status_line(const StatusMessage& message) {
    const Palette& p = active_palette();
    const std::string line = std::string(message.is_error ? "⚠" : "✔") + " " + message.text;
    const Rgba ink = message.is_error ? p.error_color : p.ok_color;
    // At least 1, because a width of 0 is what the in-row case below passes to leave the line
    // unwrapped.
    const float wrap = std::max(1.0f, available_width());
    const Context& ctx = context();
    const bool in_row = !ctx.rows.empty() && ctx.rows.back().flow != Flow::Down;
    // In a horizontal row the line is not wrapped. Measuring and drawing use the same width, so
    // the reserved space fits the text.
    const ImVec2 size = text_size(line, BODY_SIZE, in_row ? 0.0f : wrap);
    const ImVec2 pos = place(size);
    if (!add_item(pos, size, 0)) return;
    draw_text(pos, line, BODY_SIZE, colour(ink), in_row ? 0.0f : wrap);
    probe_text(ProbeKind::Status, line, pos, size, false, message.is_error);
}

}  // namespace zelm::ui
