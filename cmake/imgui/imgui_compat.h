// Names newer than the Dear ImGui release we build against, mapped onto the
// nearest 1.90.1 equivalents. Include this instead of imgui.h.
#pragma once
#include <imgui.h>

// Child window border flag (spelled without the final s in 1.90.1).
enum { ImGuiChildFlags_Borders = ImGuiChildFlags_Border };

// Style colours added later: text links and the keyboard-navigation cursor.
enum {
    ImGuiCol_TextLink = ImGuiCol_ButtonHovered,
    ImGuiCol_NavCursor = ImGuiCol_NavHighlight,
};

// Button flag that lets a button take keyboard navigation: the default here.
enum { ImGuiButtonFlags_EnableNav = 0 };

// io.ConfigNavCursorVisibleAlways: kept as a field of our own.
inline bool &imgui_compat_nav_cursor_visible_always() {
    static bool value = false;
    return value;
}
