// The settings tab: the display page in a left column, the audio page and
// the profile's further right-column pages stacked in a right column, the
// hotkeys last at full width. One width test decides whether two columns
// fit; its answer (settings_two_columns) also tells the display and audio
// pages whether their children keep the fixed 240-pixel column height.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "imgui_internal.h"
#include "launcher_pages.h"

// Lays out the settings pages and supplies the text, label and width helpers for their rows. On
// each draw, draw_settings_tab works out the column width, stores the answer in
// settings_two_columns before a page runs, then places each block by the screen position of those
// already drawn. Within a row the order matters: combo_row_width or value_column_width measures
// while the cursor is still left of the label, and draw_setting_label then uses that width to push
// the value to the right edge. The text helpers accept null and also report what they draw to the
// ImGui test engine when that is compiled in.
bool settings_two_columns = true;

static ImVec4 colour_of(const LauncherTheme &theme, int index)
{
    const float *c = theme.colors[index];
    return ImVec4(c[0], c[1], c[2], c[3]);
}

static float column_gap(const LauncherTheme &theme)
{
    return theme.metrics[2];
}

int display_rows_extended(const LauncherModel *m)
{
    if (!m)
        return 0;
    // One optional row is enough for 1, and draw_settings_tab then lets the display child grow
    // with its content instead of holding it at 240 pixels. A new optional row belongs in this
    // list too, or it can be cut off in the two-column layout. The aspect row needs both a name
    // table and a count of at least 1.
    return m->window_size_row || launcher_renderer_row_shown(m) || m->supersampling_row || m->antialiasing_row ||
           m->texture_filter_row || m->screen_model_row || m->scanlines_row || m->fmv_filter_row ||
           m->frame_interpolation_row || m->rewind_rows || m->skip_fmv_row ||
           (m->aspect_names && m->aspect_count >= 1) || m->view_mode_flags || m->shader_row || m->scaling_filter_row ||
           m->affine_smoothing_row || m->frame_blend_row || m->vsync_row || m->run_ahead_row ||
           m->screen_layout_count >= 1 || m->integer_scaling_row || m->hd_pack_row;
}

int audio_rows_extended(const LauncherModel *m)
{
    if (!m)
        return 0;
    // The same switch for the audio child: a single extra row, language or device list releases it
    // from the fixed height.
    return m->hq_spu_row || m->language_count > 0 || m->audio_device_count > 0;
}

// ---------------------------------------------------------------------------
// Texts

void zel_text_item(const char *text)
{
    text = zel_text_or_empty(text);
    ImGui::TextUnformatted(text);
    // The test engine macro refers to a context variable named g, so the local must keep that
    // name. The id is 0 because plain text has no ImGui id of its own.
    ImGuiContext &g = *GImGui;
    IMGUI_TEST_ENGINE_ITEM_INFO(0, text, g.LastItemData.StatusFlags);
}

void zel_text_note(const char *text)
{
    // Reports the text against the status flags of the item drawn last, so the call has to come
    // directly after that item.
    ImGuiContext &g = *GImGui;
    IMGUI_TEST_ENGINE_ITEM_INFO(0, zel_text_or_empty(text), g.LastItemData.StatusFlags);
}

bool page_combo_begin(const char *id, const char *preview, ImGuiComboFlags flags)
{
    ImGuiContext &g = *GImGui;
    // The id is taken before BeginCombo because an open combo makes its popup the current window,
    // where the same string would hash to another id. The caller owes an EndCombo when the result
    // is true, and none when it is false.
    const ImGuiID item = ImGui::GetID(id);
    const bool open = ImGui::BeginCombo(id, zel_text_or_empty(preview), flags);
    IMGUI_TEST_ENGINE_ITEM_INFO(item, id, g.LastItemData.StatusFlags);
    zel_text_note(preview);
    return open;
}

void page_section_title(const char *title)
{
    draw_section_title(title);
    zel_text_note(title);
}

void zel_text_item_coloured(const LauncherTheme &theme, int colour, const char *text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, colour_of(theme, colour));
    zel_text_item(text);
    ImGui::PopStyleColor();
}

static bool continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Gives the longest prefix of at most max_bytes bytes that does not split a UTF-8 character. For
// "a\xC3\xA9" with a limit of 2, byte 2 is a continuation byte, so n steps back to 1 and just the
// "a" is kept.
size_t zel_utf8_fit(const char *text, size_t max_bytes)
{
    text = zel_text_or_empty(text);
    // Looking one byte past the limit is enough to tell "fits" from "too long" without walking a
    // long string to its end. Past this test text[max_bytes] is a real byte of the string, so the
    // loop below may read it.
    size_t n = strnlen(text, max_bytes + 1);
    if (n <= max_bytes)
        return n;
    n = max_bytes;
    while (n > 0 && continuation((unsigned char)text[n]))
        n--;
    return n;
}

void zel_utf8_copy(char *out, size_t size, const char *text)
{
    if (!out || size == 0)
        return;
    // One byte is held back for the terminator, so the output is terminated for each size of 1 or
    // more.
    const size_t n = zel_utf8_fit(text, size - 1);
    memcpy(out, zel_text_or_empty(text), n);
    out[n] = 0;
}

static const char *next_code_point(const char *p)
{
    // At the end of the string the pointer stays put, since the terminator is neither stepped over
    // nor a continuation byte. That lets ellipsize_left use the terminator as its stop.
    if (*p)
        p++;
    while (continuation((unsigned char)*p))
        p++;
    return p;
}

// Drops whole characters from the front until an ellipsis plus the remaining tail fits the width,
// which keeps the file name end of a path visible. Returns the number of bytes written without the
// terminator.
size_t ellipsize_left(const char *text, char *out, size_t size, float width)
{
    if (!out || size == 0)
        return 0;
    text = zel_text_or_empty(text);
    if (ImGui::CalcTextSize(text).x <= width) {
        zel_utf8_copy(out, size, text);
        return strlen(out);
    }
    static const char ellipsis[] = "\xE2\x80\xA6";
    char work[320];
    for (const char *tail = next_code_point(text); *tail; tail = next_code_point(tail)) {
        // sizeof ellipsis is 4, three bytes plus the terminator, so a tail of up to 316 bytes
        // fills the 320-byte buffer exactly: 3 + 316 + 1.
        const size_t n = zel_utf8_fit(tail, sizeof work - sizeof ellipsis);
        memcpy(work, ellipsis, sizeof ellipsis - 1);
        memcpy(work + sizeof ellipsis - 1, tail, n);
        work[sizeof ellipsis - 1 + n] = 0;
        if (ImGui::CalcTextSize(work).x <= width) {
            zel_utf8_copy(out, size, work);
            return strlen(out);
        }
    }
    // Reached when not even the last character fits beside the ellipsis; the ellipsis is then
    // written whatever its own width.
    zel_utf8_copy(out, size, ellipsis);
    return strlen(out);
}

int zel_open_in_shell(const char *path_or_url)
{
    if (!path_or_url || !*path_or_url)
        return 0;
    // A handler registered with the ImGui platform layer is preferred and its result reduced to 0
    // or 1. SDL_OpenURL reports success as 0, hence the comparison below, so both routes return 1
    // for success.
    if (ImGuiCompatOpenInShellFn fn = imgui_compat_platform_open_in_shell_fn())
        return fn(ImGui::GetCurrentContext(), path_or_url) ? 1 : 0;
    return SDL_OpenURL(path_or_url) == 0;
}

// ---------------------------------------------------------------------------
// Row widgets

struct LabelHelp {
    // Compared byte for byte with the label a page draws; rewording a label there without changing
    // it here silently loses the tooltip.
    const char *label;
    const char *help;
};

static const LabelHelp label_help[] = {
    {"Volume", "Adjust output volume without changing game speed."},
    {"Sample rate", "Choose the host audio output sample rate; game speed is unchanged."},
    {"High-quality SPU", "Enhanced audio processing where supported; audible differences can be subtle."},
    {"VSync", "Synchronize presentation with the display to reduce tearing. This does not increase game simulation "
              "speed."},
    {"Renderer", "Choose the graphics backend. OpenGL is needed for external texture replacements."},
    {"Internal resolution", "Choose the resolution used to draw the game; higher settings require more GPU work."},
    {"Dynamic resolution", "Allow internal resolution to decrease when the GPU cannot keep up."},
    {"Lowest resolution", "Lowest resolution permitted by dynamic resolution."},
    {"Antialiasing", "Smooth polygon edges; higher quality can require more GPU work."},
    {"FMV filtering", "Choose how original video frames are scaled. This does not add video detail."},
    {"Language", "Select the launcher interface language. The game's own language may be selected separately."},
};

void draw_setting_label(const char *label, const LauncherTheme &theme, float value_width)
{
    label = zel_text_or_empty(label);
    ImGui::AlignTextToFramePadding();
    zel_text_item_coloured(theme, 12, label);
    // Refers to the text just drawn, so the help table is searched only while the pointer rests on
    // that label.
    if (ImGui::IsItemHovered())
        for (const LabelHelp &h : label_help)
            if (strcmp(h.label, label) == 0) {
                ImGui::SetTooltip("%s", h.help);
                break;
            }
    ImGui::SameLine(0, 0);
    const float gap = column_gap(theme);
    // The space left after the label, less the value's width, is skipped so the value ends at the
    // right edge. With 400 pixels left and a 150-pixel value the cursor moves 250. In a narrow row
    // the theme gap is the smallest step, so label and value do not touch.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(gap, ImGui::GetContentRegionAvail().x - value_width));
}

void draw_row_label(const char *label, const LauncherTheme &theme)
{
    ImGui::AlignTextToFramePadding();
    zel_text_item_coloured(theme, 12, label);
    ImGui::SameLine(0, column_gap(theme));
}

// The shared width rule: wanted at least 150, held to the space after the
// label and a gap, never below 150.
static float fit_value_width(float wanted, const char *label, const LauncherTheme &theme)
{
    wanted = std::max(wanted, 150.0f);
    // Has to be measured before the label is drawn, because the label's width is subtracted here.
    // With 350 available, a 120-pixel label and a gap of 16, 214 remain: a wanted 300 becomes 214,
    // while a wanted 180 stays. With 200 available just 64 remain and the result is 150, wider
    // than the space.
    const float space =
        ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize(zel_text_or_empty(label)).x - column_gap(theme);
    if (wanted > space)
        return space > 150 ? space : 150;
    return wanted;
}

void measure_combo_item(const char *text, void *user)
{
    // Callback for launcher_option_widest_value; user must point to a float that the caller has
    // initialised, as it is only ever raised.
    float *widest = (float *)user;
    const float w = ImGui::CalcTextSize(zel_text_or_empty(text)).x;
    if (w > *widest)
        *widest = w;
}

float combo_row_width(const LauncherModel *model, const char *label, const LauncherTheme &theme,
                      LauncherOptionCycleFn cycle, LauncherOptionNameFn name)
{
    // Sizing by the widest of the option's values, not the current one, keeps the control from
    // changing width as the user cycles. Without both callbacks the width falls to the 150 minimum
    // or the little more that padding asks for.
    float widest = 0;
    if (cycle && name)
        launcher_option_widest_value(model, cycle, name, measure_combo_item, &widest);
    return fit_value_width(widest + 2 * ImGui::GetStyle().FramePadding.x, label, theme);
}

float value_column_width(const char *label, const LauncherTheme &theme, bool with_frame_height, float content_width)
{
    float wanted = content_width + 2 * ImGui::GetStyle().FramePadding.x;
    // Room for a square as high as a frame, such as a combo's arrow button. Content of 100 with 8
    // pixels of padding and a 30-pixel frame gives 146, which fit_value_width then raises to 150.
    if (with_frame_height)
        wanted += ImGui::GetFrameHeight();
    return fit_value_width(wanted, label, theme);
}

void draw_mod_option_label(const char *label)
{
    label = zel_text_or_empty(label);
    const float x = ImGui::GetCursorPosX();
    // 490 is the 260-pixel label column plus the 230-pixel control. A label of up to 240 leaves at
    // least 20 pixels before the control; a longer label, or a narrower area, puts the control on
    // the line below.
    if (ImGui::GetContentRegionAvail().x >= 490 && ImGui::CalcTextSize(label).x <= 240) {
        ImGui::TextWrapped("%s", label);
        ImGui::SameLine(0, 0);
        ImGui::SetCursorPosX(x + 260);
    } else {
        ImGui::TextWrapped("%s", label);
    }
    const float avail = ImGui::GetContentRegionAvail().x;
    // The floor of 1 matters because ImGui gives zero and negative item widths other meanings.
    ImGui::SetNextItemWidth(avail < 230 ? std::max(avail, 1.0f) : 230);
}

// ---------------------------------------------------------------------------
// The tab

static void end_transparent_child(void)
{
    // The child must end before the colour is popped, undoing begin_transparent_child in reverse
    // order.
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

void draw_settings_tab(LauncherModel *model, const LauncherTheme &theme)
{
    if (!model)
        return;
    if (model->snes_config_host) {
        ImGui::BeginDisabled();
        zel_text_item("Changes are saved when you press Play or close the launcher.");
        ImGui::EndDisabled();
        ImGui::Spacing();
    }
    const float gap = column_gap(theme);
    const float avail = ImGui::GetContentRegionAvail().x;
    // A column has to hold this long label, a 150-pixel value and three gaps. If the label
    // measures 200 and the gap is 20, 410 is needed: 1000 available gives halves of 490 and two
    // columns, 800 gives 390 and one.
    const float needed = ImGui::CalcTextSize("Affine background smoothing").x + 150 + 3 * gap;
    const float half = (avail - gap) * 0.5f;
    const bool two = half >= needed;
    settings_two_columns = two;
    const float cw = two ? half : avail;

    const bool extended = display_rows_extended(model) != 0;
    const bool audio_extended = audio_rows_extended(model) != 0;
    const char *const *list = model->profile ? model->profile->settings_pages : nullptr;
    const LauncherPage *video = list ? launcher_find_page(list, "video", model) : nullptr;
    const LauncherPage *audio = list ? launcher_find_page(list, "audio", model) : nullptr;
    const LauncherPage *hotkeys = list ? launcher_find_page(list, "hotkeys", model) : nullptr;
    const bool psx = model->profile && strcmp(model->profile->id, "psx") == 0;
    const float x0 = ImGui::GetCursorScreenPos().x;

    float yl = 0, yr = 0, xr = x0;
    bool right = false;
    if (video) {
        // A fixed child is 240 pixels high; otherwise the height is 0 with AutoResizeY, so the
        // child follows its content.
        const bool fixed = two && !extended;
        begin_transparent_child("set_l", fixed ? ImGuiChildFlags_None : ImGuiChildFlags_AutoResizeY, 0,
                                ImVec2(cw, fixed ? 240.0f : 0.0f));
        video->draw(model, theme);
        end_transparent_child();
        // After EndChild the last item is the child itself, so this is the column's bottom edge in
        // screen coordinates.
        yl = ImGui::GetItemRectMax().y;
        if (audio) {
            if (two)
                ImGui::SameLine(0, gap);
            else
                ImGui::SetCursorScreenPos(ImVec2(x0, yl + gap));
        }
    } else {
        xr = ImGui::GetCursorScreenPos().x;
    }
    if (audio) {
        xr = ImGui::GetCursorScreenPos().x;
        const bool fixed = two && !audio_extended;
        begin_transparent_child("set_r", fixed ? ImGuiChildFlags_None : ImGuiChildFlags_AutoResizeY, 0,
                                ImVec2(cw, fixed ? 240.0f : 0.0f));
        audio->draw(model, theme);
        end_transparent_child();
        yr = ImGui::GetItemRectMax().y;
        right = true;
    }

    bool further = false, hotkeys_drawn = false;
    for (const char *const *k = list; k && *k; k++) {
        const char *key = *k;
        if (!*key || strcmp(key, "video") == 0 || strcmp(key, "audio") == 0)
            continue;
        // A "psx" profile takes its hotkeys page in this loop, at its place in the page list. For
        // other profiles the page is skipped here and drawn after the columns.
        const bool is_hotkeys = strcmp(key, "hotkeys") == 0;
        if (is_hotkeys && !psx)
            continue;
        const LauncherPage *row = launcher_find_page(list, key, model);
        if (!row || (!is_hotkeys && row->column != 1))
            continue;
        // Further pages continue under the audio page at its left edge and width. Without an audio
        // page they are drawn in the normal flow.
        if (right) {
            ImGui::SetCursorScreenPos(ImVec2(xr, yr + gap));
            char id[64] = "set_r_";
            // The key makes each child's id distinct. The prefix takes 6 bytes and the copy at
            // most 41 more plus the terminator, well inside the buffer.
            zel_utf8_copy(id + 6, 48 - 6, key);
            begin_transparent_child(id, ImGuiChildFlags_AutoResizeY, 0, ImVec2(cw, 0));
            row->draw(model, theme);
            end_transparent_child();
        } else {
            row->draw(model, theme);
        }
        yr = ImGui::GetItemRectMax().y;
        further = true;
        hotkeys_drawn |= is_hotkeys;
    }
    // The stacked pages moved the cursor by hand, so it goes back to the left edge below the
    // taller column. With bottoms at 700 and 500 and a gap of 16, the next item starts at 716.
    if (further && right)
        ImGui::SetCursorScreenPos(ImVec2(x0, std::max(yl, yr) + gap));
    if (hotkeys && !hotkeys_drawn)
        hotkeys->draw(model, theme);
}
