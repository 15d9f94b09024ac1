// The launcher's footer: a separator, then by page the skip-launcher switch,
// "Restore Defaults", the lobby list's netplay actions or the lobby bar, and
// on the main pages PLAY (RESUME over a running game) with "QUIT GAME" or
// "NETPLAY" beside it. PLAY turns the launcher's state into action 1 after
// the BIOS prompt, the patched ROM and the mod commit had their say; a
// disabled PLAY explains itself in a tooltip.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "imgui_internal.h"
#include "launcher_ui.h"
#include "shell_seams.h"

#include "cyc_mods.h"
#include "emoji_text.h"

// The index picks one of the theme's RGBA colours; alpha scales the colour's own alpha rather than
// replacing it.
static ImVec4 colour(const LauncherTheme &theme, int index, float alpha = 1.0f)
{
    const float *c = theme.colors[index];
    return ImVec4(c[0], c[1], c[2], c[3] * alpha);
}

// The published theme; the default theme outside the run loop.
static const LauncherTheme &theme_in_use(void)
{
    if (const LauncherTheme *theme = launcher_theme_current())
        return *theme;
    // Filled on first use and static, so the returned reference stays valid after the call.
    static LauncherTheme fallback;
    static bool filled = false;
    if (!filled) {
        launcher_theme_fill(LAUNCHER_THEME_DEFAULT, &fallback);
        filled = true;
    }
    return fallback;
}

// Draws the button by hand over an invisible one that handles the input. Since draw list calls add
// no items, the invisible button is still the last item on return, and callers rely on that for
// hover tests, tooltips and default focus.
int draw_play_button(const char *id, const char *label, int enabled, int with_play_icon, const ImVec2 &size)
{
    const LauncherTheme &theme = theme_in_use();
    const float r = theme.metrics[4];
    ImGui::BeginDisabled(!enabled);
    const ImVec2 a = ImGui::GetCursorScreenPos();
    // Invisible buttons are skipped by keyboard and gamepad navigation unless this flag is given.
    const bool pressed = ImGui::InvisibleButton(id, size, ImGuiButtonFlags_EnableNav);
    const bool hovered = ImGui::IsItemHovered();
    // The focus ring is left out while ImGui hides its navigation highlight, for example during
    // mouse use.
    const bool focused = ImGui::IsItemFocused() && !GImGui->NavDisableHighlight;
    const ImVec2 b(a.x + size.x, a.y + size.y);
    ImDrawList *draw = ImGui::GetWindowDrawList();
    // GetColorU32 applies the disabled block's alpha.
    auto u32 = [&](int index, float alpha) { return ImGui::GetColorU32(colour(theme, index, alpha)); };

    const float g = enabled && hovered ? 0.16f : 0.1f;
    // A glow from six stacked rectangles, the widest first. n = 6 reaches 12 pixels out with alpha
    // g / 6 and n = 1 reaches 2 pixels with alpha g, so the overlap grows stronger towards the
    // button.
    for (int n = 6; n >= 1; n--) {
        const float grow = 2.0f * (float)n;
        draw->AddRectFilled(ImVec2(a.x - grow, a.y - grow), ImVec2(b.x + grow, b.y + grow),
                            u32(7, (float)(7 - n) * g / 6.0f), r + grow);
    }
    draw->AddRectFilled(a, b, u32(8, 1.0f), r);
    draw->PushClipRect(a, b, true);
    // Corner colours run clockwise from the top left, which makes colour 7 the top edge and colour
    // 8 the bottom edge.
    draw->AddRectFilledMultiColor(a, b, u32(7, 1.0f), u32(7, 1.0f), u32(8, 1.0f), u32(8, 1.0f));
    draw->PopClipRect();
    draw->AddRect(a, b, u32(7, hovered ? 0.9f : 0.5f), r, 0, 1.0f);
    if (focused)
        draw->AddRect(ImVec2(a.x - 2, a.y - 2), ImVec2(b.x + 2, b.y + 2), u32(15, 1.0f), r + 2, 0, theme.metrics[10]);

    // Stops at a "##" in the label, so an id suffix is neither measured nor drawn.
    const char *end = ImGui::FindRenderedTextEnd(label);
    const ImVec2 text = ImGui::CalcTextSize(label, end);
    // The icon takes 21: a triangle 11 wide and a gap of 10. For a button 210 wide and text 40
    // wide, the content is 61 and starts 74.5 from the left edge.
    const float content = with_play_icon ? 21.0f + text.x : text.x;
    float x = a.x + (size.x - content) * 0.5f;
    const float mid = a.y + size.y * 0.5f;
    if (with_play_icon) {
        const float half = 0.55f * 11.0f;
        draw->AddTriangleFilled(ImVec2(x, mid - half), ImVec2(x + 11, mid), ImVec2(x, mid + half), u32(9, 1.0f));
        x += 21;
    }
    draw->AddText(ImVec2(x, mid - text.y * 0.5f), u32(9, 1.0f), label, end);
    ImGui::EndDisabled();
    return pressed && enabled;
}

// ---------------------------------------------------------------------------
// PLAY

static void play_pressed(LauncherModel *model)
{
    // The steps run from the BIOS to the patch to the mods, and each can stop the start. An
    // unprepared BIOS only opens its prompt here, so the user has to press PLAY again or go on
    // from the prompt.
    if (launcher_bios_prepare_needed_for_play(model)) {
        launcher_bios_prompt_open(model);
        return;
    }
    // A failed patch build stops the start. If the patch is offered and switched on, the Mods page
    // is shown, because the patch controls are drawn there.
    if (!launcher_patch_build(model)) {
        if (model->patch_offered && model->settings.patch_enabled)
            launcher_page_set(model, LAUNCHER_PAGE_MODS);
        return;
    }
    launcher_mod_commit_play(model, launcher_mod_commit_job());
}

// Writes the first reason that applies, so the order of the tests is the order in which the user
// is asked to fix things: BIOS, content, disc check, running job. It does not test whether PLAY is
// allowed, so call it only when it is not. Text longer than the buffer is cut off.
void launcher_play_blocked_reason(const LauncherModel *model, char *out, size_t size)
{
    const char *word = model->content_word && *model->content_word ? model->content_word : "ROM";
    if (model->bios_required && launcher_bios_missing(model)) {
        snprintf(out, size, "Select the %s first", model->bios_word && *model->bios_word ? model->bios_word : "BIOS");
        return;
    }
    // Reached only when a BIOS is there but cannot be used, since the missing case has returned
    // above.
    if (model->bios_required && !model->bios_usable) {
        snprintf(out, size, "%s", "Select a valid BIOS first (or Use OpenBIOS when this build allows it).");
        return;
    }
    // A size text of "--" counts as no valid content, even when a file has been chosen.
    if (!model->content_chosen || strcmp(model->content_size_text, "--") == 0) {
        snprintf(out, size, "Select a valid %s first", word);
        return;
    }
    // Without a profile the content is treated as not disc based, and the disc state is ignored.
    const bool disc = model->profile && model->profile->disc_based;
    if (disc && (model->disc_state == 0 || model->disc_state == 3)) {
        snprintf(out, size, "Select a verified %s first", word);
        return;
    }
    if (model->job_busy) {
        snprintf(out, size, "%s", "Wait for the current setup job to finish");
        return;
    }
    // With no explanation to show, the general request to select content is used instead of a
    // status line followed by a blank.
    if (!model->explanation[0]) {
        snprintf(out, size, "Select a valid %s first", word);
        return;
    }
    char status[65];
    launcher_content_status_line(model, status, sizeof status);
    snprintf(out, size, "%s\n%s", status, model->explanation);
}

static void play_disabled_tooltip(const LauncherModel *model)
{
    char text[1200];
    launcher_play_blocked_reason(model, text, sizeof text);
    ImGui::BeginTooltip();
    // Wraps at 32 font sizes, so the width follows the font scale.
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32.0f);
    // Drawn unformatted because the text comes from the model and may contain percent signs.
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

// ---------------------------------------------------------------------------
// Lobby list actions

static void netplay_refresh(LauncherModel *model)
{
    LauncherNetplayProvider *table = model->netplay_provider;
    // In LAN mode a refresh means connecting again; otherwise the server's list is requested, if
    // the provider can do that, and the browser is reloaded.
    if (launcher_netplay_lan_mode(model)) {
        launcher_netplay_connect(model);
    } else if (model->netplay_on && table) {
        if (table->refresh_lobbies)
            table->refresh_lobbies(table->user_data);
        launcher_netplay_browser_reload(model);
    }
    // The selection is dropped in every case, since an index into the old list may point at
    // another lobby after a reload.
    model->netplay_selection = -1;
}

// State 1 means already queued, so the same button leaves the queue. Otherwise a provider with
// several queues opens the chooser, and one with a single queue, or with no way to count them,
// joins the default queue directly.
static void automatch_pressed(LauncherModel *model, int state)
{
    LauncherNetplayProvider *table = model->netplay_provider;
    if (!table)
        return;
    if (state == 1) {
        if (table->leave_queue)
            table->leave_queue(table->user_data);
    } else if (table->queue_count && table->queue_count(table->user_data) > 1) {
        launcher_netplay_open(model, LAUNCHER_NETPLAY_OPEN_AUTOMATCH);
    } else {
        launcher_netplay_automatch_join(model, nullptr); // the server's default queue
    }
}

// Draws the lobby list's buttons, or one menu holding the same actions when the footer is narrow.
// The provider's callbacks are optional, so each is tested before it is called and a missing one
// reads as 0.
static void draw_netplay_actions(LauncherModel *model, const LauncherTheme &theme, ImVec2 row, float width)
{
    LauncherNetplayProvider *table = model->netplay_on ? model->netplay_provider : nullptr;
    const bool offered = table && table->automatch_available && table->automatch_available(table->user_data);
    const int state = table && table->automatch_state ? table->automatch_state(table->user_data) : 0;
    const int waiting = table && table->queue_waiting ? table->queue_waiting(table->user_data) : 0;
    const int seconds = table && table->queue_seconds ? std::max(0, table->queue_seconds(table->user_data)) : 0;
    const bool matched = state == 2 || state == 3;
    const bool lan = launcher_netplay_lan_mode(model) != 0;
    char raw[64], label[80];
    // Minutes are not padded but seconds are: 125 seconds show as 2:05.
    if (state == 1)
        snprintf(raw, sizeof raw, "\xE2\x9A\xA1 %s %d:%02d", "Queued", seconds / 60, seconds % 60);
    else
        snprintf(raw, sizeof raw, "\xE2\x9A\xA1 %s", "Automatch");
    zel_emoji_encode(raw, label, sizeof label);
    // A found match (state 2 or 3) must be answered first, so the button is disabled until then.
    const bool automatch_enabled = offered && !matched;
    // Must be called right after the automatch widget, because it asks about the last item. The
    // flag is needed for the tooltip to show on a disabled button, where the explanation matters
    // most.
    auto automatch_tooltip = [&] {
        if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            return;
        // The first true condition wins, so a match on offer hides the queue texts. With netplay
        // off the table is null and the first text is used.
        const char *tip = !table       ? "This build has no automatch support yet"
                          : matched    ? "Answer the match offer to continue"
                          : state == 1 ? (waiting > 0 ? "Others are waiting in this queue - click to leave"
                                                      : "Nobody else is waiting yet - click to leave")
                          : offered    ? "Queue for a match against anyone else waiting"
                                       : "This lobby server does not offer automatch";
        ImGui::SetTooltip("%s", tip);
    };
    const char *refresh_tip = "Reload server lobbies and rescan LAN/Direct IP";

    if (width < (float)LAUNCHER_FOOTER_COMPACT_WIDTH) {
        ImGui::SetCursorScreenPos(row);
        if (ImGui::Button("Actions##np_footer", ImVec2(160, 46)))
            ImGui::OpenPopup("##netplay_footer_menu");
        if (ImGui::BeginPopup("##netplay_footer_menu")) {
            // A fixed-size child with a permanent scrollbar keeps the menu small whatever the
            // number of entries.
            ImGui::BeginChild("##np_footer_scroll", ImVec2(220, 168), 0, ImGuiWindowFlags_AlwaysVerticalScrollbar);
            if (ImGui::Selectable("Host Lobby"))
                launcher_netplay_host_defaults(model);
            if (ImGui::Selectable("Network Settings"))
                launcher_netplay_open(model, LAUNCHER_NETPLAY_OPEN_NETWORK_SETTINGS);
            if (ImGui::Selectable("Refresh"))
                netplay_refresh(model);
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("%s", refresh_tip);
            if (lan) {
                if (ImGui::Selectable("Join Direct"))
                    launcher_netplay_open(model, LAUNCHER_NETPLAY_OPEN_JOIN_DIRECT);
            } else {
                if (ImGui::Selectable(label, false, automatch_enabled ? 0 : ImGuiSelectableFlags_Disabled))
                    automatch_pressed(model, state);
                automatch_tooltip();
            }
            ImGui::EndChild();
            ImGui::EndPopup();
        }
        return;
    }
    ImGui::SetCursorScreenPos(row);
    if (draw_play_button("##np_host", "Host Lobby", 1, 0, ImVec2(190, 46)))
        launcher_netplay_host_defaults(model);
    ImGui::SetCursorScreenPos(ImVec2(row.x + 200, row.y));
    if (ImGui::Button("Network Settings", ImVec2(170, 46)))
        launcher_netplay_open(model, LAUNCHER_NETPLAY_OPEN_NETWORK_SETTINGS);
    ImGui::SetCursorScreenPos(ImVec2(row.x + 380, row.y));
    if (ImGui::Button("Refresh", ImVec2(120, 46)))
        netplay_refresh(model);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", refresh_tip);
    // Right-aligned. The buttons on the left end at 380 + 120 = 500, so from a width of 690
    // upwards this one does not overlap them.
    const float right = row.x + width - 190;
    ImGui::SetCursorScreenPos(ImVec2(right, row.y));
    if (lan) {
        if (ImGui::Button("Join Direct", ImVec2(190, 46)))
            launcher_netplay_open(model, LAUNCHER_NETPLAY_OPEN_JOIN_DIRECT);
        return;
    }
    // The id is passed apart from the label, so the button keeps its identity while the queue time
    // in the label changes.
    if (draw_play_button("##np_automatch", label, automatch_enabled, 0, ImVec2(190, 46)))
        automatch_pressed(model, state);
    automatch_tooltip();
    if (state == 1) {
        char text[32];
        snprintf(text, sizeof text, "%d waiting", waiting);
        // Centred under the 190-wide button, 2 pixels below its 46-high bottom edge.
        const float w = ImGui::CalcTextSize(text).x;
        ImGui::GetWindowDrawList()->AddText(ImVec2(right + (190 - w) * 0.5f, row.y + 46 + 2),
                                            ImGui::GetColorU32(colour(theme, 12)), text);
    }
}

// ---------------------------------------------------------------------------

void draw_launcher_footer(LauncherModel *model, const LauncherTheme &theme)
{
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList *draw = ImGui::GetWindowDrawList();
    const ImU32 left = ImGui::GetColorU32(colour(theme, 6, 0.2f));
    const ImU32 right = ImGui::GetColorU32(colour(theme, 10, 0.7f));
    draw->AddRectFilledMultiColor(p, ImVec2(p.x + width, p.y + 1.5f), left, right, right, left);
    // The row starts 23.75 below the cursor and is 46 high, so the footer takes 69.75 in all.
    const ImVec2 row(p.x, p.y + 1.5f + 22.25f);
    const int page = model->page;

    if (page == LAUNCHER_PAGE_DASHBOARD) {
        // Centres the checkbox in the 46-high row: a frame height of 20 puts it 13 down.
        ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + (46 - ImGui::GetFrameHeight()) * 0.5f));
        // A local copy for the widget only. The click goes to the toggle operation, and the box
        // shows the model's value again on the next frame.
        bool skip = model->settings.skip_launcher != 0;
        if (ImGui::Checkbox("Skip launcher on boot", &skip))
            launcher_skip_launcher_toggle(model);
    } else if (page == LAUNCHER_PAGE_SETTINGS && launcher_defaults_available(model)) {
        // The button is 34 high, so 6 above and below centre it in the row.
        ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + 6));
        if (ImGui::Button("Restore Defaults", ImVec2(150, 34)))
            launcher_defaults_restore_request(model);
    }

    if (page == LAUNCHER_PAGE_LOBBY_ROOM) {
        draw_lobby_footer(model, theme, row.x, row.y, width);
    } else if (page == LAUNCHER_PAGE_LOBBY_LIST) {
        draw_netplay_actions(model, theme, row, width);
    } else {
        // A pad's B or Start, or Backspace, takes the focus to the footer.
        const bool idle = !ImGui::GetIO().WantTextInput && !ImGui::IsAnyItemActive() &&
                          !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
        // The keys count only while nothing is being typed, held or shown as a popup; otherwise
        // Backspace in a text field would also move the focus. The leftmost button drawn below
        // takes the request and clears it, so PLAY gets it only when there is no side button.
        bool focus = idle && (ImGui::IsKeyPressed(ImGuiKey_GamepadFaceRight) ||
                              ImGui::IsKeyPressed(ImGuiKey_GamepadStart) || ImGui::IsKeyPressed(ImGuiKey_Backspace));
        // Leaves room for PLAY (210), a gap of 12 and the side button (170). At width 800 the side
        // button spans 408 to 578 and PLAY starts at 590.
        const float side_x = row.x + width - 210 - 170 - 12;
        if (model->in_game) {
            ImGui::SetCursorScreenPos(ImVec2(side_x, row.y));
            if (focus) {
                // Applies to the next widget submitted, so it has to come before the button.
                ImGui::SetKeyboardFocusHere();
                focus = false;
            }
            if (ImGui::Button("QUIT GAME", ImVec2(170, 46)))
                model->action = LAUNCHER_ACTION_CLOSE;
        } else if (model->netplay_on && page <= LAUNCHER_PAGE_CONTROLLER) {
            // The page test above is a numeric comparison, so which pages show NETPLAY depends on
            // the order of the page constants.
            ImGui::SetCursorScreenPos(ImVec2(side_x, row.y));
            if (focus) {
                ImGui::SetKeyboardFocusHere();
                focus = false;
            }
            if (ImGui::Button("NETPLAY", ImVec2(170, 46)))
                launcher_page_set(model, LAUNCHER_PAGE_NETPLAY_CHOOSER);
        }
        if (page != LAUNCHER_PAGE_NETPLAY_CHOOSER) {
            // PLAY also stays enabled when only the BIOS still has to be prepared, because
            // pressing it is what opens the BIOS prompt.
            const bool enabled = launcher_play_allowed(model) || launcher_bios_prepare_needed_for_play(model);
            ImGui::SetCursorScreenPos(ImVec2(row.x + width - 210, row.y));
            if (focus)
                ImGui::SetKeyboardFocusHere();
            const bool pressed =
                draw_play_button("##play", model->in_game ? "RESUME" : "PLAY", enabled, 1, ImVec2(210, 46));
            // Read right after the button while it is still the last item, and with the flag so
            // that a disabled PLAY reports hovering too.
            const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
            if (pressed)
                play_pressed(model);
            // Makes PLAY the item where keyboard and gamepad navigation starts when the window
            // appears.
            if (pressed || enabled)
                ImGui::SetItemDefaultFocus();
            if (!enabled && hovered) {
                play_disabled_tooltip(model);
                // A disabled button reports no press, so the click is read from the mouse. In a
                // build that can run the setup, it opens the wizard.
                if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && model->build_enabled)
                    model->setup_wizard_open = 1;
            }
        }
    }
    // The footer's row: 46 high below the separator's gap.
    ImGui::SetCursorScreenPos(ImVec2(p.x, row.y + 46));
    // An item has to follow a cursor move for the window to count the space, so an empty one
    // closes the footer.
    ImGui::Dummy(ImVec2(0, 0));
}
