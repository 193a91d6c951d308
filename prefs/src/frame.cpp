#include "frame.h"

#include <limits>

#include "imgui_internal.h"
#include "platform/theme.h"
#include "theme.h"
#include "ui/context.h"

namespace zelm {

namespace ui {
void probe_end_frame();
}

void begin_frame() {
    use_theme(platform::apps_use_light_theme().value_or(true));
    ui::context().repaint_at = std::numeric_limits<double>::infinity();
    ui::context().untitled_cards = 0;
}

void end_frame() { ui::probe_end_frame(); }

double repaint_delay() {
    const double at = ui::context().repaint_at;
    if (at == std::numeric_limits<double>::infinity()) return -1.0;
    const double delay = at - ImGui::GetTime();
    return delay < 0 ? 0.0 : delay;
}

bool input_pending() { return ImGui::GetCurrentContext()->InputEventsQueue.Size > 0; }

}  // namespace zelm
