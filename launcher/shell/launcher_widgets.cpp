// Drawing routines the pages and the frame share. Colours are theme indices;
// the routines without a theme argument read the theme the run loop
// publishes and fall back to the GUI's text colour outside the loop.
#include <algorithm>
#include <cstdint>

#include "launcher_ui.h"

// Paints the launcher's small shapes and rows, mostly by reading the cursor position, drawing into
// the window's draw list and submitting an item so that the layout moves on. Colours are looked up
// in the theme by index, with the alpha multiplied in; an index has to lie inside the theme's
// table. Style colours are popped by the routine that pushed them, except in
// begin_transparent_child, which leaves one to its caller.
static ImVec4 theme_colour(const LauncherTheme &theme, int index, float alpha = 1.0f)
{
    const float *c = theme.colors[index];
    return ImVec4(c[0], c[1], c[2], c[3] * alpha);
}

static ImU32 current_colour(int index, float alpha = 1.0f)
{
    const LauncherTheme *theme = launcher_theme_current();
    // Without a theme the index has no effect and only alpha still tells colours apart, so the
    // backdrop's two gradient ends become the same colour.
    if (!theme)
        return ImGui::GetColorU32(ImGuiCol_Text, alpha);
    return ImGui::ColorConvertFloat4ToU32(theme_colour(*theme, index, alpha));
}

bool begin_transparent_child(const char *id, ImGuiChildFlags child_flags, ImGuiWindowFlags window_flags,
                             const ImVec2 &size)
{
    // The colour is pushed before BeginChild because the child paints its background as it begins.
    // It stays pushed whatever BeginChild returns, so the caller's EndChild and pop must not
    // depend on the result.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    return ImGui::BeginChild(id, size, child_flags, window_flags);
}

void draw_section_title(const char *title)
{
    title = zel_text_or_empty(title);
    const float h = ImGui::GetTextLineHeight();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImU32 colour = current_colour(10);
    ImDrawList *draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(ImVec2(p.x, p.y + 0.12f * h), ImVec2(p.x + 3, p.y + 0.9f * h), colour, 1.5f);
    // Letter-spaced, one byte at a time: titles are plain ASCII.
    float x = p.x + 10;
    for (const char *c = title; *c; c++) {
        draw->AddText(ImVec2(x, p.y), colour, c, c + 1);
        // The step is the glyph's own width plus 2.2 pixels of spacing: a glyph 8 pixels wide puts
        // the next one 10.2 further right.
        x += ImGui::CalcTextSize(c, c + 1).x + 2.2f;
    }
    // Draw-list calls leave the cursor where it was; the dummy reserves the line so that the next
    // item lands below the title.
    ImGui::Dummy(ImVec2(x - (p.x + 10), h));
    ImGui::Spacing();
}

void draw_verdict_mark(bool good, const LauncherTheme &theme)
{
    const float h = ImGui::GetTextLineHeight();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    // Both marks are laid out in fractions of the line height around this middle line. At h = 20
    // the tick runs from 3.2 across to 8, 5.2 below the middle, then up to 16.8, 5.2 above it.
    const float m = p.y + 0.5f * h;
    ImDrawList *draw = ImGui::GetWindowDrawList();
    if (good) {
        const ImU32 c = ImGui::ColorConvertFloat4ToU32(theme_colour(theme, 13));
        draw->AddLine(ImVec2(p.x + 0.16f * h, m), ImVec2(p.x + 0.4f * h, m + 0.26f * h), c, 2);
        draw->AddLine(ImVec2(p.x + 0.4f * h, m + 0.26f * h), ImVec2(p.x + 0.84f * h, m - 0.26f * h), c, 2);
    } else {
        const ImU32 c = ImGui::ColorConvertFloat4ToU32(theme_colour(theme, 14));
        draw->AddLine(ImVec2(p.x + 0.22f * h, m - 0.24f * h), ImVec2(p.x + 0.78f * h, m + 0.24f * h), c, 2);
        draw->AddLine(ImVec2(p.x + 0.22f * h, m + 0.24f * h), ImVec2(p.x + 0.78f * h, m - 0.24f * h), c, 2);
    }
    ImGui::Dummy(ImVec2(h, h));
}

void draw_meta_row(const char *label, const char *value, const LauncherTheme &theme, bool show_mark, bool good)
{
    // Needs an open table of at least two columns, since columns 0 and 1 are entered without a
    // check.
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(theme, 12));
    // TextUnformatted shows the bytes as they are; ImGui::Text would read a % in a label or value
    // as a format.
    ImGui::TextUnformatted(zel_text_or_empty(label));
    ImGui::PopStyleColor();
    ImGui::TableSetColumnIndex(1);
    ImGui::TextUnformatted(zel_text_or_empty(value));
    // A two-column table has no mark column to enter.
    if (ImGui::TableGetColumnCount() > 2 && ImGui::TableSetColumnIndex(2) && show_mark)
        draw_verdict_mark(good, theme);
}

void draw_fitted_image(const ZelTexture &texture, float width, float height)
{
    // A texture without a size would divide by zero below, so the box is only reserved.
    if (texture.width <= 0 || texture.height <= 0) {
        ImGui::Dummy(ImVec2(width, height));
        return;
    }
    // The smaller ratio keeps the proportions: 400 by 200 in a box of 100 by 100 takes min(0.25,
    // 0.5) and is drawn 100 by 50. Small textures are enlarged by the same rule, and the item
    // takes the drawn size, not the box's.
    const float scale = std::min(width / (float)texture.width, height / (float)texture.height);
    ImGui::Image((ImTextureID)(uintptr_t)texture.name,
                 ImVec2((float)texture.width * scale, (float)texture.height * scale));
}

void draw_readonly_field(const char *id, char *buffer, size_t size, const LauncherTheme &theme)
{
    ImVec4 frame = theme_colour(theme, 4);
    frame.x *= 0.65f;
    frame.y *= 0.65f;
    frame.z *= 0.65f;
    ImGui::PushStyleColor(ImGuiCol_Text, theme_colour(theme, 12));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, frame);
    // Hovered and active get the same darkened colour as the resting frame, so the field does not
    // react like an editable one.
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, frame);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, frame);
    ImGui::InputText(id, buffer, size, ImGuiInputTextFlags_ReadOnly);
    // The count has to match the four pushes above, or the style stack is left unbalanced for
    // whatever is drawn next.
    ImGui::PopStyleColor(4);
}

bool draw_choice_card(const LauncherTheme &theme, const char *id, const char *title, const char *body, bool selected,
                      float width)
{
    // The button inside has the same name on every card; the pushed id is what keeps the cards of
    // one window apart.
    ImGui::PushID(id);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 size(width, 150);
    // The button comes first because the hover and focus queries below refer to the last submitted
    // item. The card is then painted over its rectangle.
    const bool clicked = ImGui::InvisibleButton("##card", size);
    const bool lit = ImGui::IsItemHovered() || ImGui::IsItemFocused();
    ImDrawList *draw = ImGui::GetWindowDrawList();
    const ImVec2 q(p.x + size.x, p.y + size.y);
    draw->AddRectFilled(p, q, ImGui::ColorConvertFloat4ToU32(theme_colour(theme, lit ? 3 : 2)), 10);
    if (lit)
        draw->AddRect(p, q, ImGui::ColorConvertFloat4ToU32(theme_colour(theme, selected ? 7 : 15)), 10, 0, 2);
    else
        draw->AddRect(p, q, ImGui::ColorConvertFloat4ToU32(theme_colour(theme, 6)), 10, 0, 1);
    draw->AddText(ImVec2(p.x + 20, p.y + 18), ImGui::ColorConvertFloat4ToU32(theme_colour(theme, selected ? 10 : 11)),
                  zel_text_or_empty(title));
    // The body wraps 20 pixels in from the left and 28 from the right, so a card 300 wide wraps at
    // 252. The lower bound of 1 matters because ImGui takes a wrap width of 0 as no wrapping.
    draw->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(p.x + 20, p.y + 50),
                  ImGui::ColorConvertFloat4ToU32(theme_colour(theme, 12)), zel_text_or_empty(body), nullptr,
                  std::max(1.0f, width - 20 - 28));
    // Puts the next item 164 pixels below the card's top: its height of 150 and a gap of 14.
    ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + 150 + 14));
    ImGui::PopID();
    return clicked;
}

void draw_launcher_backdrop(const ImVec2 &position, const ImVec2 &size)
{
    ImDrawList *draw = ImGui::GetBackgroundDrawList();
    const ImVec2 &p = position;
    // Two gradients meet at 42 % of the height: colour 0 runs down to colour 1 and back again.
    // Both use colour 1 at the split, so no edge shows there.
    const float split = p.y + 0.42f * size.y;
    const ImU32 c0 = current_colour(0), c1 = current_colour(1);
    draw->AddRectFilledMultiColor(p, ImVec2(p.x + size.x, split), c0, c0, c1, c1);
    draw->AddRectFilledMultiColor(ImVec2(p.x, split), ImVec2(p.x + size.x, p.y + size.y), c1, c1, c0, c0);
    const ImU32 glow = current_colour(7, 0.1f), clear = current_colour(7, 0.0f);
    draw->AddRectFilledMultiColor(p, ImVec2(p.x + size.x, p.y + 90), glow, glow, clear, clear);
    const LauncherTheme *theme = launcher_theme_current();
    if (theme && theme->scanlines) {
        // The foreground list is drawn after the windows, so the lines lie over the whole
        // interface, one every 3 units: 240 of them for a height of 720.
        ImDrawList *front = ImGui::GetForegroundDrawList();
        const ImU32 line = current_colour(16);
        for (float y = p.y; y < p.y + size.y; y += 3)
            front->AddLine(ImVec2(p.x, y), ImVec2(p.x + size.x, y), line, 1);
    }
}
