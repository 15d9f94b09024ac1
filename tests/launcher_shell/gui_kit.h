// A GUI context without a back end for page and widget tests: the default
// font, a theme published as the pages' current theme, frames driven by a
// draw function, and mouse and key input fed through the GUI's event queue
// (which spreads a press and its release over two frames, as a person
// would).
#pragma once

#include "imgui_internal.h"
#include "launcher_ui.h"

#include <cstring>
#include <functional>
#include <string>

struct GuiKit {
    LauncherTheme theme{};
    std::function<void()> draw = [] {};

    explicit GuiKit(int theme_kind = LAUNCHER_THEME_NES, ImVec2 size = ImVec2(1100, 880))
    {
        ImGui::CreateContext();
        ImGuiIO &io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = size;
        io.DeltaTime = 1.0f / 60.0f;
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        unsigned char *pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        launcher_theme_fill(theme_kind, &theme);
        launcher_theme_set_current(&theme);
        launcher_theme_apply_style(theme);
    }
    ~GuiKit()
    {
        launcher_theme_set_current(nullptr);
        ImGui::DestroyContext();
    }
    GuiKit(const GuiKit &) = delete;
    GuiKit &operator=(const GuiKit &) = delete;

    void frame(int count = 1)
    {
        for (int i = 0; i < count; i++) {
            ImGui::NewFrame();
            draw();
            ImGui::Render();
        }
    }
    void move(ImVec2 p)
    {
        ImGui::GetIO().AddMousePosEvent(p.x, p.y);
        frame(2);
    }
    void click(ImVec2 p)
    {
        move(p);
        ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, true);
        ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Left, false);
        frame(3);
    }
    void key(ImGuiKey k)
    {
        ImGui::GetIO().AddKeyEvent(k, true);
        ImGui::GetIO().AddKeyEvent(k, false);
        frame(3);
    }
    void text(const char *utf8)
    {
        ImGui::GetIO().AddInputCharactersUTF8(utf8);
        frame(2);
    }

    static ImGuiWindow *window(const char *name)
    {
        return ImGui::FindWindowByName(name);
    }
    // The first child of parent whose name holds part ("body", ...).
    static ImGuiWindow *child(ImGuiWindow *parent, const char *part)
    {
        if (!parent)
            return nullptr;
        for (ImGuiWindow *c : parent->DC.ChildWindows)
            if (strstr(c->Name, part))
                return c;
        return nullptr;
    }
    // The item under the mouse in the last frame, also when disabled.
    static ImGuiID hovered()
    {
        return GImGui->HoveredIdPreviousFrame;
    }
};
