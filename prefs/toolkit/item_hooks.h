#pragma once
// Where the toolkit's item hooks go: every interactive item a frame adds reports its
// rectangle and then its label and status. A context whose TestEngine field points to an
// ItemSink gets these calls (and TestEngineHookItems must be set); any other context none.
struct ImGuiContext;

namespace zelm::toolkit {

class ItemSink {
public:
    virtual ~ItemSink() = default;
    // An item with an identity was added; (x0, y0)-(x1, y1) in screen points.
    virtual void item_add(unsigned id, float x0, float y0, float x1, float y1) = 0;
    // The same item's label (as given to the widget, "##" part included) and status flags.
    virtual void item_info(unsigned id, const char* label, int status_flags) = 0;
};

}  // namespace zelm::toolkit
