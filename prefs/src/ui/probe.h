#pragma once
// The probe: what one frame shows, one line per visible item in drawing order, so that
// tests and people outside the process can find a control and press it where it is.
//
//   KIND<TAB>TEXT<TAB>X<TAB>Y<TAB>W<TAB>H<TAB>STATE
//
// KIND is one of the kinds below; TEXT the item's text as shown (tabs and line breaks as
// spaces; a switch, slider, drag or combo gives its row's label, an input its row's label
// or else its hint, a status line its mark too, a spinner nothing, a progress bar the text
// in its middle); X Y W H whole points from the top-left of
// the window's content; STATE comma-separated "on", "disabled", "error", "value=V" (a
// number, a combo's text, an input's text; never a password's).
//
// The toolkit's item hooks report every interactive item; the building blocks and the
// widget wrappers (ui/widgets.h) say what kind each is and add the items that take no
// input (texts, status lines, key caps). A probe that is not enabled costs nothing.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelm::ui {

enum class ProbeKind {
    Tab, Button, Chip, Switch, Segment, Combo, Option, Slider, Drag, Input, Header, Keycap, Text, Status,
    Spinner, Progress,
};

std::string_view probe_kind_name(ProbeKind kind);
std::optional<ProbeKind> probe_kind_from_name(std::string_view name);

struct ProbeItem {
    ProbeKind kind = ProbeKind::Text;
    std::string text;
    float x = 0, y = 0, w = 0, h = 0;
    bool on = false;
    bool disabled = false;
    bool error = false;
    std::optional<std::string> value;

    // The line of the probe file (without its line break).
    std::string line() const;
    // Reads a line back; none when it is not one.
    static std::optional<ProbeItem> parse(std::string_view line);
    float centre_x() const { return x + w / 2; }
    float centre_y() const { return y + h / 2; }
};

// Turns the probe on for the current toolkit context (ui::attach_context first). With a
// file, the file is replaced whole after every frame whose list differs from the last one
// written.
void enable_probe(std::optional<std::filesystem::path> file = std::nullopt);
bool probe_enabled();
// The items of the last frame that ended (ui::end_frame).
const std::vector<ProbeItem>& probe_items();

}  // namespace zelm::ui
