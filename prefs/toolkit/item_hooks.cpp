// The four functions that a toolkit built with IMGUI_ENABLE_TEST_ENGINE calls. They hand
// the item calls to the context's ItemSink and ignore the rest.
#include "item_hooks.h"

#include "imgui.h"
#include "imgui_internal.h"

void ImGuiTestEngineHook_ItemAdd(ImGuiContext* ctx, ImGuiID id, const ImRect& bb, const ImGuiLastItemData*) {
    if (auto* sink = static_cast<zelm::toolkit::ItemSink*>(ctx->TestEngine)) {
        sink->item_add(id, bb.Min.x, bb.Min.y, bb.Max.x, bb.Max.y);
    }
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext* ctx, ImGuiID id, const char* label, ImGuiItemStatusFlags flags) {
    if (auto* sink = static_cast<zelm::toolkit::ItemSink*>(ctx->TestEngine)) {
        sink->item_info(id, label, flags);
    }
}

void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}

const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID) { return nullptr; }
