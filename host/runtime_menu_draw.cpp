// The runtime menu drawn with Dear ImGui inside the caller's frame: a dimmed
// backdrop, one centred window (title row, section list and page rows in one
// or two panes, footer with hints and toast, Resume button) and a notice
// window at the top. Sizes come from the theme's metrics, scaled up in the
// large layout; everything is derived again every frame. The drawer changes
// the model only through its operations, except for the cursor, the page
// flag, `editing` and the toast countdown.
#include "runtime_menu.h"

#include "imgui_compat.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Dear ImGui tells windows apart by these names and hides whatever follows "##", so the two must
// stay different from each other.
static const char kMenuWindow[] = "##vantry-runtime-ui";
static const char kNoticeWindow[] = "##vantry-runtime-ui-toast";

static float clampf(float v, float lo, float hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

static float maxf(float a, float b)
{
    return a > b ? a : b;
}

// `alpha` multiplies the colour's own alpha instead of replacing it, so a translucent theme colour
// stays translucent.
static ImVec4 vec4(RuntimeMenuColor c, float alpha = 1.0f)
{
    return ImVec4(c.r, c.g, c.b, c.a * alpha);
}

// Packed form for the ImDrawList calls. It bypasses the style's global alpha, so the caller has to
// pass any fading itself.
static ImU32 u32(RuntimeMenuColor c, float alpha = 1.0f)
{
    return ImGui::ColorConvertFloat4ToU32(vec4(c, alpha));
}

// Hover follows the mouse only while it moves, so that a pointer resting on
// the menu does not undo keyboard navigation every frame.
static bool mouse_moved()
{
    const ImGuiIO &io = ImGui::GetIO();
    return io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f;
}

// Derives the window size from the display and scales all the theme's metrics by one factor. On
// 1920 x 1080 the normal layout gives 780 x 680 with two panes. The large one takes m = 1080: rows
// of 92 (91.8 clamped), a margin of 54, a window of 1866 x 1026 and a section pane of 373.2. `out`
// is written only on success.
int runtime_menu_layout(const RuntimeMenu *menu, float display_w, float display_h, RuntimeMenuLayout *out)
{
    // The negated comparisons also turn away NaN sizes, which `<= 0` would let through.
    if (!menu || !out || !(display_w > 0.0f) || !(display_h > 0.0f))
        return 0;
    RuntimeMenuTheme t;
    runtime_theme_for_system(&t, menu->system_code);
    float m = display_w < display_h ? display_w : display_h;
    RuntimeMenuLayout l = {};
    l.large = (menu->layout_flags & RUNTIME_MENU_LAYOUT_LARGE) != 0;
    float k = 1.0f;
    if (l.large) {
        l.row_height = clampf(0.085f * m, 92.0f, 124.0f);
        // Row height is the reference: the other metrics grow by the same ratio, so the theme's
        // proportions survive in the large layout.
        k = l.row_height / t.row_height;
        float margin = maxf(0.05f * m, 40.0f);
        l.width = display_w - margin;
        l.height = display_h - margin;
    } else {
        l.row_height = t.row_height;
        // The 48 pixels are the total for both sides, so the centred window keeps 24 on each until
        // the fixed maximum takes over.
        l.width = display_w - 48.0f < 780.0f ? display_w - 48.0f : 780.0f;
        l.height = display_h - 48.0f < 680.0f ? display_h - 48.0f : 680.0f;
    }
    // A display smaller than the margin would give a zero or negative size, and ImGui reads a zero
    // window size as a request to auto-fit.
    l.width = maxf(l.width, 1.0f);
    l.height = maxf(l.height, 1.0f);
    l.spacing = t.spacing * k;
    l.inset = t.inset * k;
    l.edge = t.edge * k;
    l.small_rounding = t.small_rounding * k;
    l.window_rounding = t.window_rounding * k;
    // The test uses the window's width, not the display's: the normal layout needs a display of
    // 688 pixels (640 + 48) for two panes.
    l.two_panes = l.width >= (l.large ? 900.0f : 640.0f);
    l.sections_width = l.large ? clampf(0.2f * l.width, 280.0f, 520.0f) : 190.0f;
    *out = l;
    return 1;
}

// Builds the text by kind. Actions and text entries are answered before the integer lookup because
// their text does not come from an integer value. The buffer is terminated first, so a null menu
// or item leaves an empty text.
void runtime_menu_display_value(const RuntimeMenu *menu, const RuntimeMenuItem *item, char *buf, uint64_t size)
{
    if (!buf || !size)
        return;
    buf[0] = 0;
    if (!menu || !item)
        return;
    if (item->kind == RUNTIME_MENU_ACTION) {
        snprintf(buf, size, "OPEN");
        return;
    }
    if (item->kind == RUNTIME_MENU_TEXT) {
        runtime_menu_item_value_text(menu, item, buf, size);
        if (!buf[0])
            snprintf(buf, size, "(not set)");
        return;
    }
    int32_t v = 0;
    if (!runtime_menu_get_value(menu, item, &v)) {
        snprintf(buf, size, "Unavailable");
        return;
    }
    // Any non-zero value counts as on. A choice without labels falls through to the last branch
    // and shows its plain number.
    if (item->kind == RUNTIME_MENU_TOGGLE) {
        snprintf(buf, size, "%s", v ? "On" : "Off");
    } else if (item->kind == RUNTIME_MENU_CHOICE && item->choice_labels && item->choice_count) {
        const char *label = runtime_menu_choice_label(item, v);
        snprintf(buf, size, "%s", label ? label : "Unavailable");
    } else if (item->id && !strcmp(item->id, "input.gyro_sensitivity")) {
        // This setting is held in hundredths: 150 shows as "1.50x".
        snprintf(buf, size, "%.2fx", v / 100.0);
    } else {
        snprintf(buf, size, "%d", (int)v);
    }
}

// Draws the category list and passes clicks and hover to the model. `single_pane` says that the
// list stands alone, so that a click must open the page; beside the rows, a click only changes
// which page they show.
void draw_runtime_sections(RuntimeMenu *menu, const RuntimeMenuTheme *theme, int single_pane)
{
    if (!menu || !theme || !ImGui::GetCurrentContext())
        return;
    bool moved = mouse_moved();
    for (uint64_t i = 0; i < menu->category_count; i++) {
        ImGui::PushID((int)i);
        bool selected = i == menu->category;
        // Kept from before the selection so it can be put back: changing the section in two panes,
        // or by hover, must not move the focus between the list and the rows.
        uint32_t page = menu->in_category;
        if (ImGui::Selectable(menu->categories[i], selected, 0, ImVec2(0.0f, theme->row_height))) {
            if (!selected) {
                runtime_menu_select_category(menu, i);
                if (!single_pane)
                    menu->in_category = page;
            } else if (single_pane) {
                // With the list alone, the selected category's page is not on screen yet, so
                // clicking it must still select it. In two panes its rows are already visible and
                // the click needs no action.
                runtime_menu_select_category(menu, i);
            }
        } else if (!selected && moved && ImGui::IsItemHovered()) {
            runtime_menu_select_category(menu, i);
            menu->in_category = page;
        }
        ImGui::PopID();
    }
}

// The "##edit" field of the text entry on its row; ends the entry on Enter
// (committing) or Escape.
static void draw_text_entry(RuntimeMenu *menu, const RuntimeMenuItem *item, ImVec2 row_min, float row_w, float row_h,
                            const RuntimeMenuTheme *theme, int large)
{
    // Tested before the field is submitted and before any style push, so this early return
    // discards the text without leaving the style stack unbalanced.
    if (ImGui::IsKeyPressed(ImGuiKey_Escape, true)) {
        menu->editing = 0;
        return;
    }
    // In the large layout a row 1000 wide gets a field of 420; the limits matter below about 571
    // and above about 1238.
    float fw = large ? clampf(0.42f * row_w, 240.0f, 520.0f) : 200.0f;
    float fh = large ? maxf(0.72f * theme->row_height, ImGui::GetFrameHeight()) : ImGui::GetFrameHeight();
    ImGui::SetCursorScreenPos(ImVec2(row_min.x + row_w - theme->inset - fw, row_min.y + (row_h - fh) * 0.5f));
    ImGui::SetNextItemWidth(fw);
    const ImGuiStyle &style = ImGui::GetStyle();
    // ImGui makes a field as high as the font plus twice the vertical padding, so this padding
    // yields `fh`: font 40 and height 80 need 20.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(style.FramePadding.x, maxf((fh - ImGui::GetFontSize()) * 0.5f, 0.0f)));
    // Focus is requested only while no item is active. That starts typing without a click, yet
    // does not restart the field every frame or take over a mouse press on another widget.
    if (!ImGui::IsAnyItemActive())
        ImGui::SetKeyboardFocusHere();
    // The field edits the menu's own buffer in place and returns true only on Enter, so typing
    // alone stores nothing. The old text starts out selected, and the first key replaces it.
    bool enter = ImGui::InputText("##edit", menu->edit_buffer, sizeof menu->edit_buffer,
                                  ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    ImGui::PopStyleVar();
    if (enter) {
        runtime_menu_commit_text(menu, item, menu->edit_buffer);
        menu->editing = 0;
    }
}

// Each setting is one unlabelled Selectable, which supplies the hit area and highlight; label,
// value and help are then painted over it through the draw list, and the buttons or text field are
// placed on top. Sub-page rows are plain Selectables. Clicks set the cursor first and then call
// the model's operations.
void draw_runtime_setting_rows(RuntimeMenu *menu, const RuntimeMenuTheme *theme, int large)
{
    if (!menu || !theme || !ImGui::GetCurrentContext())
        return;
    bool moved = mouse_moved();
    const float rh = theme->row_height;
    const float bw = large ? maxf(0.9f * rh, 76.0f) : 38.0f;
    const float gap = large ? 12.0f : 6.0f;
    const float line_h = ImGui::GetTextLineHeight();
    ImDrawList *dl = ImGui::GetWindowDrawList();
    uint64_t rows = runtime_menu_page_count(menu);
    for (uint64_t r = 0; r < rows; r++) {
        char name[RUNTIME_MENU_PATH_SIZE];
        const RuntimeMenuItem *item = runtime_menu_page_item(menu, r, name, sizeof name);
        // No row is highlighted while the focus is on the section list, although the cursor still
        // has a value.
        bool holds = menu->in_category && menu->cursor == r;
        // The row number goes into the ID, so "##setting", "-" and "+" can repeat on every row
        // without clashing.
        ImGui::PushID((int)r);
        if (!item) {
            char label[RUNTIME_MENU_PATH_SIZE + 8];
            snprintf(label, sizeof label, "%s  >", name);
            bool entered = false;
            if (ImGui::Selectable(label, holds, 0, ImVec2(0.0f, rh))) {
                menu->editing = 0;
                menu->cursor = r;
                menu->in_category = 1;
                entered = runtime_menu_enter_submenu(menu, r) != 0;
            } else if (moved && !menu->editing && ImGui::IsItemHovered()) {
                menu->cursor = r;
                menu->in_category = 1;
            }
            ImGui::PopID();
            if (entered)
                break; // the rows below belong to the page left behind
            continue;
        }

        // Read once and reused at the end of the row, so BeginDisabled and EndDisabled stay paired
        // even if a click below changes the host's answer.
        bool enabled = runtime_menu_item_enabled(menu, item) != 0;
        bool has_help = item->help && item->help[0];
        bool integer = item->kind == RUNTIME_MENU_RANGE;
        if (!enabled)
            ImGui::BeginDisabled();
        // Taken before the Selectable moves the layout position on; everything painted on the row
        // is placed from this corner.
        ImVec2 row_min = ImGui::GetCursorScreenPos();
        float row_w = ImGui::GetContentRegionAvail().x;
        float right = row_min.x + row_w;
        // The label wraps short of the value (and the integer buttons), the
        // help text inside the row; the row grows by their extra lines.
        char value[128];
        runtime_menu_display_value(menu, item, value, sizeof value);
        // Room for both buttons: 2 x 38 + 6 = 82 plus one spacing in the normal layout. The value
        // then ends one inset to the left of "-".
        const float reserve = integer ? 2.0f * bw + gap + theme->spacing : 0.0f;
        const float value_x = right - theme->inset - reserve - ImGui::CalcTextSize(value).x;
        const char *label = item->label ? item->label : "";
        // The floor of 1 matters when a long value leaves no room: ImGui takes a wrap width of
        // zero or less as no wrapping at all.
        const float label_wrap = maxf(value_x - theme->spacing - (row_min.x + theme->inset), 1.0f);
        const float help_wrap = maxf(row_w - 2.0f * theme->inset, 1.0f);
        // At least one line, so that an empty label cannot make the row shorter than `rh` in the
        // sum below.
        const float label_h = maxf(ImGui::CalcTextSize(label, nullptr, false, label_wrap).y, line_h);
        const float help_h = has_help ? maxf(ImGui::CalcTextSize(item->help, nullptr, false, help_wrap).y, line_h) : 0;
        // The theme's height already covers one label line, so only additions count. With rh 44,
        // lines of 13 and spacing 8, a label of two lines and help of one give 44 + 13 + 8 = 65.
        float row_h = rh + (label_h - line_h) + (has_help ? theme->spacing + (help_h - line_h) : 0.0f);
        // Without the overlap flag the row, submitted first, would keep the mouse from the buttons
        // or the text field lying on it.
        ImGuiSelectableFlags sflags =
            integer || item->kind == RUNTIME_MENU_TEXT ? ImGuiSelectableFlags_AllowOverlap : ImGuiSelectableFlags_None;
        if (ImGui::Selectable("##setting", holds, sflags, ImVec2(0.0f, row_h))) {
            menu->editing = 0; // another activation ends a text entry unsaved
            menu->cursor = r;
            menu->in_category = 1;
            // runtime_menu_activate is given no row, hence the cursor is set before it. A click on
            // an integer row only moves the cursor; its value changes through the buttons.
            if (!integer)
                runtime_menu_activate(menu, 1, 1, 0);
        } else if (moved && !menu->editing && ImGui::IsItemHovered()) {
            menu->cursor = r;
            menu->in_category = 1;
        }
        // Where the next row begins. It is restored after the buttons and the field, which move
        // the layout position themselves.
        ImVec2 after = ImGui::GetCursorScreenPos();
        // Worked out afresh instead of reusing `holds`, since the click or hover just handled may
        // have moved the cursor or begun a text entry.
        bool selected = menu->in_category && menu->cursor == r;
        bool editing_here = selected && menu->editing && item->kind == RUNTIME_MENU_TEXT;

        ImVec2 text_pos(row_min.x + theme->inset, row_min.y + theme->spacing);
        ImFont *font = ImGui::GetFont();
        const float font_size = ImGui::GetFontSize();
        // The draw list does not apply ImGui's disabled fading, so a disabled label is dimmed here
        // by hand.
        dl->AddText(font, font_size, text_pos, enabled ? u32(theme->text) : u32(theme->text_dim, 0.65f), label, nullptr,
                    label_wrap);
        // The text field takes the place of the value, so both are not drawn together.
        if (!editing_here)
            dl->AddText(ImVec2(value_x, text_pos.y), selected && enabled ? u32(theme->accent) : u32(theme->text_dim),
                        value);
        if (has_help)
            dl->AddText(font, font_size, ImVec2(text_pos.x, text_pos.y + label_h + 2.0f), u32(theme->text_dim),
                        item->help, nullptr, help_wrap);

        // A disabled row loses its buttons but keeps their reserved space, so its value stays in
        // the same column.
        if (integer && enabled) {
            float bh = large ? maxf(0.72f * rh, ImGui::GetFrameHeight()) : ImGui::GetFrameHeight();
            ImGui::SetCursorScreenPos(
                ImVec2(right - theme->spacing - 2.0f * bw - gap, row_min.y + (row_h - bh) * 0.5f));
            int step = 0;
            if (ImGui::Button("-", ImVec2(bw, bh)))
                step = -1;
            ImGui::SameLine(0.0f, gap);
            if (ImGui::Button("+", ImVec2(bw, bh)))
                step = 1;
            // Acts after both buttons are submitted. The step becomes the direction, and accept
            // stays 0, unlike a click on the row.
            if (step) {
                menu->editing = 0;
                menu->cursor = r;
                menu->in_category = 1;
                runtime_menu_activate(menu, step, 0, 0);
            }
        }
        if (editing_here && enabled)
            draw_text_entry(menu, item, row_min, row_w, row_h, theme, large);
        ImGui::SetCursorScreenPos(after);
        if (!enabled)
            ImGui::EndDisabled();
        ImGui::PopID();
    }
}

// Shows the notice for as long as the menu has one; no countdown applies here. The window sizes
// itself to the text, hangs centred from the top edge and takes neither mouse, focus nor
// navigation, so it cannot disturb the menu below it.
void draw_runtime_toast(RuntimeMenu *menu, const RuntimeMenuTheme *theme)
{
    if (!menu || !theme || !ImGui::GetCurrentContext() || !runtime_menu_has_notice(menu))
        return;
    const ImGuiIO &io = ImGui::GetIO();
    if (!(io.DisplaySize.x > 0.0f) || !(io.DisplaySize.y > 0.0f))
        return;
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, theme->edge), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
    // This replaces the alpha of the window background, so the panel colour pushed below
    // contributes only its red, green and blue.
    ImGui::SetNextWindowBgAlpha(0.92f * menu->opacity);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, theme->window_rounding);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(theme->edge, theme->inset));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, vec4(theme->panel_bg));
    ImGui::PushStyleColor(ImGuiCol_Border, vec4(theme->accent, 0.85f));
    ImGui::PushStyleColor(ImGuiCol_Text, vec4(theme->text));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                             ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoFocusOnAppearing |
                             ImGuiWindowFlags_NoNav;
    if (ImGui::Begin(kNoticeWindow, nullptr, flags)) {
        if (menu->notice_title[0]) {
            ImGui::PushStyleColor(ImGuiCol_Text, vec4(theme->accent));
            ImGui::TextUnformatted(menu->notice_title);
            ImGui::PopStyleColor();
        }
        if (menu->notice_title[0] && menu->notice_body[0])
            ImGui::Separator();
        if (menu->notice_body[0])
            ImGui::TextUnformatted(menu->notice_body);
    }
    // ImGui requires End whatever Begin returned, so it stays outside the condition.
    ImGui::End();
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(3);
}

// Counts the toast down by the frame's real time at 60 frames per second,
// carrying the fraction, so its lifetime is the same at any frame rate. The
// carried float drifts below whole frames (5/12 of a frame per drawn frame
// at 144 Hz adds up to 179.9999 after 3 s): a frame within 1/1024 counts whole.
static void toast_countdown(RuntimeMenu *menu, float delta_time)
{
    const float slack = 1.0f / 1024.0f;
    if (!menu->toast_frames)
        return;
    float f = 60.0f * delta_time;
    // A zero, negative or NaN frame time leaves the countdown untouched.
    if (!(f > 0.0f))
        return;
    f += menu->toast_fraction;
    // Ending here also protects the unsigned subtraction below: past this point `whole` is smaller
    // than the frames left.
    if (f + slack >= (float)menu->toast_frames) {
        menu->toast_frames = 0;
        menu->toast_fraction = 0.0f;
        return;
    }
    // At 144 Hz the sum runs 0.417, 0.833, 1.25: the third drawn frame takes off one and carries
    // 0.25.
    uint32_t whole = (uint32_t)(f + slack);
    menu->toast_frames -= whole;
    // When the slack rounded the sum up, as 1.9995 to 2, the remainder would be negative; it is
    // dropped to zero.
    menu->toast_fraction = f > (float)whole ? f - (float)whole : 0.0f;
}

// Lays out the window from top to bottom, but measures the footer before drawing the panes,
// because they get the height it leaves. Navigation buttons are handled ahead of the rows, so a
// page change shows in the same frame.
static void draw_menu_contents(RuntimeMenu *menu, const RuntimeMenuTheme *theme, const RuntimeMenuLayout *l)
{
    const ImGuiIO &io = ImGui::GetIO();
    const ImGuiStyle &style = ImGui::GetStyle();
    if (l->large) {
        float m = io.DisplaySize.x < io.DisplaySize.y ? io.DisplaySize.x : io.DisplaySize.y;
        ImFont *font = ImGui::GetFont();
        float base = font->FontSize * font->Scale * io.FontGlobalScale;
        // Aims at text of 3.6 % of the display's shorter side, within 34 to 48 pixels: at 1080
        // that is 38.88, a scale of about 2.99 for a 13 pixel font. It is set before any text is
        // measured, since all the sizes below depend on it.
        float scale = base > 0.0f ? clampf(clampf(0.036f * m, 34.0f, 48.0f) / base, 1.0f, 4.0f) : 1.0f;
        ImGui::SetWindowFontScale(scale);
    }

    ImGui::PushStyleColor(ImGuiCol_Text, vec4(theme->accent));
    ImGui::TextUnformatted(menu->title ? menu->title : "Settings");
    ImGui::PopStyleColor();
    if (menu->subtitle && menu->subtitle[0]) {
        ImGui::SameLine();
        ImGui::SetCursorPosX(ImGui::GetWindowWidth() - style.WindowPadding.x - ImGui::CalcTextSize(menu->subtitle).x);
        ImGui::TextDisabled("%s", menu->subtitle);
    }
    ImGui::Separator();

    ImVec2 avail = ImGui::GetContentRegionAvail();
    float resume_w = ImGui::CalcTextSize("Resume").x + 2.0f * theme->edge;
    // Zero lets ImGui choose the button's height from its label in the normal layout.
    float resume_h = 0.0f;
    if (l->large) {
        resume_w = maxf(resume_w, 320.0f);
        resume_h = maxf(0.82f * theme->row_height, ImGui::GetFrameHeight());
    }
    // Applied last, so on a narrow window this share wins over the 320 minimum and the footer text
    // keeps most of the width.
    if (resume_w > 0.4f * avail.x)
        resume_w = 0.4f * avail.x;
    float footer_w = maxf(avail.x - resume_w - style.ItemSpacing.x, 1.0f);

    char footer[192];
    if (l->large)
        snprintf(footer, sizeof footer, "Tap a section or setting");
    else
        snprintf(footer, sizeof footer, "%s  Select    %s  Back    D-pad / Arrows  Navigate",
                 menu->select_hint ? menu->select_hint : "Select", menu->back_hint ? menu->back_hint : "Back");
    float text_h = ImGui::CalcTextSize(footer, nullptr, false, footer_w).y;
    // A toast makes the footer taller and the panes shorter for as long as it lasts. It is
    // measured at the width it is later wrapped to.
    if (menu->toast_frames)
        text_h += ImGui::CalcTextSize(menu->toast, nullptr, false, footer_w).y + style.ItemSpacing.y;
    float footer_h = maxf(l->large ? resume_h : ImGui::GetFrameHeight(), text_h);
    // Kept positive because BeginChild reads zero or a negative height as relative to the space
    // left, which would push the footer out of place.
    float content_h = maxf(avail.y - footer_h - theme->edge - 2.0f, 1.0f);

    char crumb[RUNTIME_MENU_PATH_SIZE + 64];
    if (l->two_panes) {
        ImGui::BeginChild("##sections", ImVec2(l->sections_width, content_h), ImGuiChildFlags_Borders);
        // Drawn before the items, so a section picked in this frame already fills the pane beside
        // it.
        draw_runtime_sections(menu, theme, 0);
        ImGui::EndChild();
        ImGui::SameLine();
        ImGui::BeginChild("##items", ImVec2(0.0f, content_h), ImGuiChildFlags_Borders);
        // Only sub-pages need the way back here; from a category's first page the section list is
        // in view anyway.
        if (menu->path[0]) {
            if (ImGui::SmallButton("< Back"))
                runtime_menu_back(menu);
            ImGui::SameLine();
            runtime_menu_breadcrumb(menu, crumb, sizeof crumb);
            ImGui::PushStyleColor(ImGuiCol_Text, vec4(theme->accent));
            ImGui::TextUnformatted(crumb);
            ImGui::PopStyleColor();
        }
        ImGui::Separator();
        draw_runtime_setting_rows(menu, theme, l->large);
        ImGui::EndChild();
    } else {
        ImGui::BeginChild("##content", ImVec2(0.0f, content_h), ImGuiChildFlags_Borders);
        if (menu->in_category) {
            // The reset runs only after a click for which runtime_menu_back answered 0. The branch
            // is already chosen by then, so the section list can appear on the next frame at the
            // earliest.
            if (ImGui::SmallButton("< Back") && !runtime_menu_back(menu))
                runtime_menu_reset_navigation(menu);
            ImGui::SameLine();
            runtime_menu_breadcrumb(menu, crumb, sizeof crumb);
            ImGui::TextUnformatted(crumb);
            ImGui::Separator();
            draw_runtime_setting_rows(menu, theme, l->large);
        } else {
            draw_runtime_sections(menu, theme, 1);
        }
        ImGui::EndChild();
    }

    ImGui::Separator();
    ImGui::BeginChild("##footer", ImVec2(footer_w, footer_h), ImGuiChildFlags_None,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    // Wraps at the child's right edge. The borderless child has no padding, so this matches the
    // `footer_w` used for measuring.
    ImGui::PushTextWrapPos(0.0f);
    // Passed through "%s" because the host's hints may contain percent signs.
    ImGui::TextDisabled("%s", footer);
    if (menu->toast_frames) {
        ImGui::PushStyleColor(ImGuiCol_Text, vec4(theme->accent));
        ImGui::TextUnformatted(menu->toast);
        ImGui::PopStyleColor();
    }
    ImGui::PopTextWrapPos();
    ImGui::EndChild();
    // Runs after the toast is drawn, so the measured footer and the drawn text agree within a
    // frame and even the shortest toast is seen once.
    toast_countdown(menu, io.DeltaTime);

    ImGui::SameLine();
    if (ImGui::Button("Resume", ImVec2(resume_w, resume_h)))
        runtime_menu_close(menu);
}

// Works on a copy of the theme with the layout's scaled metrics, so the section and row drawers
// need only the theme. The caller's copy keeps its original sizes. Styles are pushed before Begin,
// because window padding and rounding are read there.
static void draw_menu_window(RuntimeMenu *menu, const RuntimeMenuTheme *base, const RuntimeMenuLayout *l)
{
    const ImGuiIO &io = ImGui::GetIO();
    RuntimeMenuTheme theme = *base;
    theme.row_height = l->row_height;
    theme.spacing = l->spacing;
    theme.inset = l->inset;
    theme.edge = l->edge;
    theme.small_rounding = l->small_rounding;
    theme.window_rounding = l->window_rounding;

    // Turns 0..1 into an alpha byte: 0.5 becomes 128.
    int dim = (int)lroundf(255.0f * menu->dim);
    // The background list is painted behind every ImGui window, so it darkens the game and not the
    // menu.
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0.0f, 0.0f), io.DisplaySize, IM_COL32(0, 0, 0, dim));

    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(l->width, l->height), ImGuiCond_Always);

    const ImGuiStyle &style = ImGui::GetStyle();
    // At least 30 pixels in the large layout, wide enough to drag with a finger.
    float bar = l->large ? maxf(30.0f, 1.5f * theme.edge) : style.ScrollbarSize;
    float grab = l->large ? maxf(30.0f, 1.5f * theme.edge) : style.GrabMinSize;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, theme.window_rounding);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, theme.small_rounding);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, theme.small_rounding);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(theme.edge, theme.edge));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(theme.spacing, theme.spacing));
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, bar);
    ImGui::PushStyleVar(ImGuiStyleVar_GrabMinSize, grab);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, vec4(theme.window_bg, 0.98f * menu->opacity));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, vec4(theme.panel_bg, 0.96f * menu->opacity));
    ImGui::PushStyleColor(ImGuiCol_Border, vec4(theme.border));
    ImGui::PushStyleColor(ImGuiCol_Text, vec4(theme.text));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, vec4(theme.text_dim));
    // Selectable takes its colours from the Header entries, so these three style the section and
    // setting rows.
    ImGui::PushStyleColor(ImGuiCol_Header, vec4(theme.row_selected));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, vec4(theme.row_hover));
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, vec4(theme.row_active));
    ImGui::PushStyleColor(ImGuiCol_Button, vec4(theme.button));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, vec4(theme.row_selected));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, vec4(theme.row_active));

    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                             ImGuiWindowFlags_NoSavedSettings;
    // ImGui's own key and gamepad navigation stays off outside a text entry; otherwise its focus
    // would move alongside the menu's cursor.
    if (!menu->editing)
        flags |= ImGuiWindowFlags_NoNavInputs;
    if (ImGui::Begin(kMenuWindow, nullptr, flags))
        draw_menu_contents(menu, &theme, l);
    ImGui::End();
    // Both counts must equal the pushes above, 11 colours and 7 variables; change them together.
    ImGui::PopStyleColor(11);
    ImGui::PopStyleVar(7);
}

// Per-frame entry point. The notice is drawn whether or not the menu is open, with the unscaled
// theme, and after the menu window. Without a usable display size neither appears.
void draw_runtime_menu(RuntimeMenu *menu)
{
    if (!menu || !ImGui::GetCurrentContext())
        return;
    const ImGuiIO &io = ImGui::GetIO();
    RuntimeMenuLayout layout;
    if (!runtime_menu_layout(menu, io.DisplaySize.x, io.DisplaySize.y, &layout))
        return;
    RuntimeMenuTheme theme;
    runtime_theme_for_system(&theme, menu->system_code);
    if (menu->open)
        draw_menu_window(menu, &theme, &layout);
    draw_runtime_toast(menu, &theme);
}
