// Names newer than the Dear ImGui release we build against, mapped onto the
// nearest 1.90.1 equivalents. Include this instead of imgui.h.
#pragma once
#include <imgui.h>

// Child window border flag (spelled without the final s in 1.90.1).
enum { ImGuiChildFlags_Borders = ImGuiChildFlags_Border };

// Style colours added later. The keyboard-navigation cursor is the old
// navigation highlight. Text links have no slot in 1.90.1 and no widget draws
// them, so their colour is kept beside the style (an alias of another slot
// would paint that slot's widgets in the link colour, or links in theirs).
enum {
    ImGuiCol_NavCursor = ImGuiCol_NavHighlight,
};
inline ImVec4 &imgui_compat_text_link_color() {
    static ImVec4 value(0.26f, 0.59f, 0.98f, 1.00f); // the dark preset's link colour
    return value;
}

// Button flag that lets a button take keyboard navigation: the default here.
enum { ImGuiButtonFlags_EnableNav = 0 };

// io.ConfigNavCursorVisibleAlways: kept as a field of our own.
inline bool &imgui_compat_nav_cursor_visible_always() {
    static bool value = false;
    return value;
}

// io.PlatformOpenInShellFn: kept as a hook of our own. Null: the launcher
// opens the path or URL with SDL's URL opener (no shell).
typedef bool (*ImGuiCompatOpenInShellFn)(ImGuiContext *ctx, const char *path);
inline ImGuiCompatOpenInShellFn &imgui_compat_platform_open_in_shell_fn() {
    static ImGuiCompatOpenInShellFn fn = nullptr;
    return fn;
}
