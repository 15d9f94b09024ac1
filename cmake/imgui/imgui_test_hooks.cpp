// The GUI's item hooks when no test records items: a test kit that defines
// them replaces these (weak) ones at link time. The GUI calls them only while
// a context's TestEngineHookItems is set, which nothing but a test does.
#include "imgui_internal.h"

#define HOOK __attribute__((weak))

HOOK void ImGuiTestEngineHook_ItemAdd(ImGuiContext *, ImGuiID, const ImRect &, const ImGuiLastItemData *) {}
HOOK void ImGuiTestEngineHook_ItemInfo(ImGuiContext *, ImGuiID, const char *, ImGuiItemStatusFlags) {}
HOOK void ImGuiTestEngineHook_Log(ImGuiContext *, const char *, ...) {}
HOOK const char *ImGuiTestEngine_FindItemDebugLabel(ImGuiContext *, ImGuiID)
{
    return nullptr;
}
