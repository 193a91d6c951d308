/*
 * Records what a frame shows and holds the state and colours that the drawing code shares.
 * attach_context has to run first, since context() reads the pointer it stores in the toolkit's
 * io, and enable_probe comes after it. Items reach the frame's list in two ways: probe_add puts
 * one in directly, while probe_annotate leaves a note that the toolkit's hooks pick up by identity
 * when they report the widget. probe_end_frame turns that list into the last one, which
 * probe_items hands out, and writes it as lines that ProbeItem::parse reads back.
 */
#include "ui/context.h"

#include <algorithm>
#include <cmath>

#include "imgui_internal.h"
#include "item_hooks.h"
#include "platform/files.h"

namespace zelm::ui {

namespace {

// Indexed by the numeric value of ProbeKind, in both directions, so the order here has to follow
// the enum's: a new kind needs its name at the same position.
constexpr std::string_view KIND_NAMES[] = {
    "tab", "button", "chip", "switch", "segment", "combo", "option", "slider", "drag", "input", "header", "keycap", "text", "status",
    "spinner", "progress",
};

// The text of a toolkit label as shown: what stands before "##" (the rest only makes the
// identity).
std::string_view shown_label(std::string_view label) {
    const auto hashes = label.find("##");
    return hashes == std::string_view::npos ? label : label.substr(0, hashes);
}

// A tab separates the fields of a probe line and a line break ends it, so either one inside a text
// would break the format. A CR LF pair becomes two spaces.
std::string one_line(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return out;
}

}  // namespace

// The probe's side of a context: the items of the frame being drawn, the last list
// written, and the toolkit's item hooks.
struct ProbeState final : toolkit::ItemSink {
    std::optional<std::filesystem::path> file;
    std::vector<ProbeItem> frame;
    std::vector<ProbeItem> last;
    std::string last_written;
    // Tells "nothing written yet" from "an empty list was written": both leave last_written empty,
    // and without the flag a first frame with no items would not create the file.
    bool written_once = false;
    // The rectangle of the item that the hooks announced last.
    unsigned add_id = 0;
    ImRect add_rect;
    bool add_visible = false;

    void item_add(unsigned id, float x0, float y0, float x1, float y1) override {
        add_id = id;
        add_rect = ImRect(x0, y0, x1, y1);
        ImGuiWindow* window = ImGui::GetCurrentContext()->CurrentWindow;
        add_visible = window == nullptr || add_rect.Overlaps(window->ClipRect);
    }

    // Builds a probe item from the rectangle item_add kept and, if the pending annotation names
    // the same identity, from that annotation; otherwise from the toolkit's label and flags. The
    // annotation is used up even when the item is then left out as clipped or skipped.
    void item_info(unsigned id, const char* label, int flags) override {
        Context& ctx = context();
        std::optional<PendingItem> pending;
        if (ctx.pending && ctx.pending->id == id) {
            pending = std::move(ctx.pending);
            // Moving from an optional leaves it engaged, so it takes the reset to mark the
            // annotation as used.
            ctx.pending.reset();
        }
        if (id != add_id || !add_visible) return;
        if (pending && pending->skip) return;
        // Windows report themselves too; the probe lists what is inside them.
        if (ImGui::FindWindowByID(id) != nullptr) return;
        ProbeItem item;
        if (pending) {
            item.kind = pending->kind;
            item.text = pending->text;
            item.on = pending->on;
            item.error = pending->error;
            item.value = pending->value;
        } else {
            // An item drawn with the toolkit directly: its kind as far as its flags tell.
            if (flags & ImGuiItemStatusFlags_Openable) {
                item.kind = ProbeKind::Header;
                item.on = (flags & ImGuiItemStatusFlags_Opened) != 0;
            } else if (flags & ImGuiItemStatusFlags_Checkable) {
                item.kind = ProbeKind::Option;
                item.on = (flags & ImGuiItemStatusFlags_Checked) != 0;
            } else if (flags & ImGuiItemStatusFlags_Inputable) {
                item.kind = ProbeKind::Input;
            } else {
                item.kind = ProbeKind::Button;
            }
            item.text = std::string(shown_label(label != nullptr ? label : ""));
        }
        item.x = add_rect.Min.x;
        item.y = add_rect.Min.y;
        item.w = add_rect.GetWidth();
        item.h = add_rect.GetHeight();
        item.disabled = current_disabled();
        frame.push_back(std::move(item));
    }
};

// Defined here, where ProbeState is complete: the unique_ptr to it cannot be destroyed where the
// type is merely declared, as in the header.
Context::Context() = default;
Context::~Context() = default;

// Requires attach_context to have run for the current toolkit context; probing() is the test that
// also works without it.
Context& context() { return *static_cast<Context*>(ImGui::GetIO().UserData); }

void attach_context(Context& ctx) {
    ImGuiIO& io = ImGui::GetIO();
    io.UserData = &ctx;
    // A click on a number field lets the user type a number (the toolkit's own default is a
    // double click); a drag still changes it.
    io.ConfigDragClickToInputText = true;
}

ImU32 colour_exact(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// Fades our own painting along with the toolkit's in a disabled region: an alpha of 255 under a
// style alpha of 0.6 becomes 153.
ImU32 colour(Rgba c) {
    const float alpha = ImGui::GetStyle().Alpha;
    if (alpha >= 1.0f) return colour_exact(c);
    return IM_COL32(c.r, c.g, c.b, static_cast<int>(std::lround(c.a * alpha)));
}

ImVec4 colour_vec(Rgba c) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

bool current_disabled() { return (ImGui::GetCurrentContext()->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0; }

bool probing() {
    ImGuiIO& io = ImGui::GetIO();
    return io.UserData != nullptr && context().probe != nullptr;
}

void probe_add(ProbeItem item) {
    if (!probing()) return;
    ImGuiWindow* window = ImGui::GetCurrentContext()->CurrentWindow;
    if (window != nullptr && !ImRect(item.x, item.y, item.x + item.w, item.y + item.h).Overlaps(window->ClipRect)) return;
    item.disabled = item.disabled || current_disabled();
    item.text = one_line(item.text);
    context().probe->frame.push_back(std::move(item));
}

void probe_annotate(PendingItem pending) {
    if (!probing()) return;
    pending.text = one_line(pending.text);
    context().pending = std::move(pending);
}

std::string_view probe_kind_name(ProbeKind kind) { return KIND_NAMES[static_cast<int>(kind)]; }

std::optional<ProbeKind> probe_kind_from_name(std::string_view name) {
    for (std::size_t i = 0; i < std::size(KIND_NAMES); ++i) {
        if (KIND_NAMES[i] == name) return static_cast<ProbeKind>(i);
    }
    return std::nullopt;
}

// A disabled switch that is on gives the state "on,disabled", and a position of 10.5 is written as
// 11. The value goes last because parse takes everything after "value=" as part of it.
std::string ProbeItem::line() const {
    auto whole = [](float v) { return std::to_string(std::lround(v)); };
    std::string state;
    auto add = [&](std::string_view part) {
        if (!state.empty()) state += ',';
        state += part;
    };
    if (on) add("on");
    if (disabled) add("disabled");
    if (error) add("error");
    if (value) add("value=" + one_line(*value));
    std::string out(probe_kind_name(kind));
    out += '\t';
    out += one_line(text);
    for (float v : {x, y, w, h}) {
        out += '\t';
        out += whole(v);
    }
    out += '\t';
    out += state;
    return out;
}

std::optional<ProbeItem> ProbeItem::parse(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const auto tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    if (fields.size() != 7) return std::nullopt;
    const auto kind = probe_kind_from_name(fields[0]);
    if (!kind) return std::nullopt;
    ProbeItem item;
    item.kind = *kind;
    item.text = std::string(fields[1]);
    float* numbers[] = {&item.x, &item.y, &item.w, &item.h};
    for (int i = 0; i < 4; ++i) {
        // stof throws on a field that does not start with a number or is out of range; the line
        // then counts as no probe line.
        try {
            *numbers[i] = std::stof(std::string(fields[2 + i]));
        } catch (...) {
            return std::nullopt;
        }
    }
    // The state's parts are split at commas; a value (the last part) keeps its own commas.
    std::string_view state = fields[6];
    // For "on,value=1,5" the first turn sets `on` and removes "on,"; the second finds "value=" and
    // keeps "1,5" whole. Unknown parts are passed over.
    while (!state.empty()) {
        if (state.starts_with("value=")) {
            item.value = std::string(state.substr(6));
            break;
        }
        const auto comma = state.find(',');
        const std::string_view part = state.substr(0, comma);
        if (part == "on") item.on = true;
        if (part == "disabled") item.disabled = true;
        if (part == "error") item.error = true;
        if (comma == std::string_view::npos) break;
        state.remove_prefix(comma + 1);
    }
    return item;
}

void enable_probe(std::optional<std::filesystem::path> file) {
    Context& ctx = context();
    if (!ctx.probe) ctx.probe = std::make_unique<ProbeState>();
    ctx.probe->file = std::move(file);
    ImGuiContext* g = ImGui::GetCurrentContext();
    // The toolkit keeps this as an untyped pointer, so the conversion to the interface has to
    // happen before it is stored.
    g->TestEngine = static_cast<toolkit::ItemSink*>(ctx.probe.get());
    g->TestEngineHookItems = true;
}

bool probe_enabled() { return probing(); }

// The list is replaced by probe_end_frame, so a pointer to one of its items lasts until the next
// frame ends. With the probe off, the shared empty list is returned.
const std::vector<ProbeItem>& probe_items() {
    static const std::vector<ProbeItem> none;
    return probing() ? context().probe->last : none;
}

// Called by end_frame (frame.cpp): the frame's list becomes the last one and goes to the
// file when it changed.
void probe_end_frame() {
    if (!probing()) return;
    ProbeState& probe = *context().probe;
    probe.last = std::move(probe.frame);
    probe.frame.clear();
    context().pending.reset();
    if (!probe.file) return;
    std::string text;
    for (const ProbeItem& item : probe.last) {
        text += item.line();
        text += '\n';
    }
    if (probe.written_once && text == probe.last_written) return;
    // A failed replacement leaves last_written as it was, so the next frame with the same list
    // tries again.
    if (platform::replace_file(*probe.file, text)) {
        probe.last_written = std::move(text);
        probe.written_once = true;
    }
}

}  // namespace zelm::ui
