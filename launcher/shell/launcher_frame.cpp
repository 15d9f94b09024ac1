// draw_launcher_frame: one window over the whole viewport holding the
// header, the navigation, the accent line, the current page, the footer and
// then every global modal in a fixed order. The frame keeps no state: the
// page and the prompt flags live in the model and change only through its
// operations, so whatever opens a modal, the frame opens it the next frame.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "emoji_text.h"
#include "file_picker.h"
#include "launcher_bindings.h"
#include "launcher_ui.h"
#include "shell_seams.h"

#include "cyc_mods.h"

static ImVec4 colour(const LauncherTheme &theme, int index, float alpha = 1.0f)
{
    const float *c = theme.colors[index];
    return ImVec4(c[0], c[1], c[2], c[3] * alpha);
}

// Unlike GetColorU32, this conversion does not apply the style's alpha, so colours made here do
// not fade inside a disabled block.
static ImU32 colour32(const LauncherTheme &theme, int index, float alpha = 1.0f)
{
    return ImGui::ColorConvertFloat4ToU32(colour(theme, index, alpha));
}

static void text_coloured(const LauncherTheme &theme, int index, const char *text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, colour(theme, index));
    ImGui::TextUnformatted(zel_text_or_empty(text));
    ImGui::PopStyleColor();
}

// TextWrapped takes a format string, so the text is passed as an argument; a percent sign in it is
// then drawn as it is.
static void text_wrapped_coloured(const LauncherTheme &theme, int index, const char *text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, colour(theme, index));
    ImGui::TextWrapped("%s", zel_text_or_empty(text));
    ImGui::PopStyleColor();
}

// The model's platform name wins over the profile's display name. With neither the result is an
// empty string, which lets callers test the first character without a null check.
static const char *console_display_name(const LauncherModel *model)
{
    if (model->platform_name && *model->platform_name)
        return model->platform_name;
    return model->profile ? zel_text_or_empty(model->profile->display_name) : "";
}

// ---------------------------------------------------------------------------
// Header and navigation

static void draw_header(LauncherModel *model, const LauncherTheme &theme, ImVec2 *after_title)
{
    // The title block and the navigation share this top position. The navigation moves the cursor
    // to the right edge, so the position below the title is handed back for the caller to continue
    // from.
    const ImVec2 top = ImGui::GetCursorPos();
    const float fs = ImGui::GetFontSize();
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    // Estimated height of the text block, used to centre the brand image beside it before the text
    // is drawn. With font size 16 and spacing 4 it is 44.8, or 64.8 with a version line.
    float block = 1.55f * fs + spacing + fs;
    if (zel_version_text()[0])
        block += fs + spacing;

    const ZelTexture brand = launcher_texture(ZEL_TEX_BRAND);
    if (brand.width > 0 && brand.height > 0) {
        const LauncherConsoleProfile *profile = model->profile;
        const bool own = profile && profile->brand_image && *profile->brand_image;
        // A profile's own image is 32 high and as wide as its shape asks, up to 130: 200x100 gives
        // 64, while 800x100 would give 256 and is held at 130. The default image gets a 44x33 box.
        const float w = own ? std::min(130.0f, 32.0f * (float)brand.width / (float)brand.height) : 44.0f;
        const float h = own ? 32.0f : 33.0f;
        // An image taller than the text block starts at the top instead of above it.
        ImGui::SetCursorPosY(top.y + std::max(0.0f, (block - h) * 0.5f));
        draw_fitted_image(brand, w, h);
        ImGui::SameLine(0, 12);
        // The image was moved down to centre it, so the text has to be moved back up to the
        // header's top.
        ImGui::SetCursorPosY(top.y);
    }

    // The group keeps every line of text to the right of the image; without it the second line
    // would start at the window's left edge.
    ImGui::BeginGroup();
    ImGui::SetWindowFontScale(1.55f);
    ImGui::TextUnformatted(model->title ? model->title : "(null)");
    // The scale belongs to the window and stays until changed, so it is put back before the
    // smaller lines.
    ImGui::SetWindowFontScale(1.0f);
    const ZelTexture wordmark = launcher_texture(ZEL_TEX_WORDMARK);
    // A loaded wordmark replaces the console's name; the name is text and appears only without
    // one.
    if (wordmark.width > 0 && wordmark.height > 0) {
        ImGui::Dummy(ImVec2(0, 2));
        draw_fitted_image(wordmark, 240, 20);
    } else if (*console_display_name(model)) {
        text_coloured(theme, 12, console_display_name(model));
    }
    if (zel_version_text()[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, colour(theme, 12));
        ImGui::Text("Version %s", zel_version_text());
        ImGui::PopStyleColor();
    }
    ImGui::EndGroup();
    *after_title = ImGui::GetCursorPos();

    // Navigation at the right content edge, 6 below the header's top.
    const float right = ImGui::GetWindowContentRegionMax().x;
    const float y = top.y + 6;
    const int page = model->page;
    if (page == LAUNCHER_PAGE_DASHBOARD) {
        const bool mods = model->mod_provider != nullptr;
        const bool assist = model->assist_mode != 0;
        const bool credits = model->credits_text && *model->credits_text;
        // The flags add up as 0 or 1, so n is the number of buttons shown. Three buttons take 3 *
        // 110 + 2 * 6 = 342 from the right edge. A new button has to be counted here as well as
        // drawn below.
        const int n = 1 + mods + assist + credits;
        ImGui::SetCursorPos(ImVec2(right - (float)(n * 110 + (n - 1) * 6), y));
        if (ImGui::Button("Settings", ImVec2(110, 34)))
            launcher_page_set(model, LAUNCHER_PAGE_SETTINGS);
        if (mods) {
            ImGui::SameLine(0, 6);
            const bool editable = launcher_mods_editable(model) != 0;
            ImGui::BeginDisabled(!editable);
            if (ImGui::Button("Mods", ImVec2(110, 34)))
                launcher_page_set(model, LAUNCHER_PAGE_MODS);
            ImGui::EndDisabled();
            // Asked after the disabled block has ended but before another item is drawn, so it
            // still refers to the Mods button.
            if (!editable && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
                ImGui::SetTooltip("%s", "Please select a valid game disc first.");
        }
        if (assist) {
            ImGui::SameLine(0, 6);
            if (ImGui::Button("Assist Tools", ImVec2(110, 34)))
                launcher_page_set(model, LAUNCHER_PAGE_ASSIST);
        }
        if (credits) {
            ImGui::SameLine(0, 6);
            if (ImGui::Button("Credits", ImVec2(110, 34)))
                launcher_page_set(model, LAUNCHER_PAGE_CREDITS);
        }
    } else if (page == LAUNCHER_PAGE_LOBBY_ROOM) {
        // The lobby room has a plain label where other pages have Back. It is centred in the
        // height of a 34-high button.
        const char *lobby = "LOBBY";
        const ImVec2 size = ImGui::CalcTextSize(lobby);
        ImGui::SetCursorPos(ImVec2(right - size.x, y + (34 - size.y) * 0.5f));
        text_coloured(theme, 10, lobby);
    } else {
        float x = right - 110;
        // The player's name can be edited from the lobby list and the netplay chooser only; the
        // button sits 6 to the left of Back.
        if (model->netplay_on && (page == LAUNCHER_PAGE_LOBBY_LIST || page == LAUNCHER_PAGE_NETPLAY_CHOOSER)) {
            char name[96];
            zel_emoji_encode(zel_text_or_empty(launcher_netplay_display_name(model)), name, sizeof name);
            ImGui::SetCursorPos(ImVec2(x - 6 - 170, y));
            char label[128];
            // An empty name shows a request to set one. The encoded name has at most 95 bytes, so
            // with the 13-byte id suffix it fits the label.
            snprintf(label, sizeof label, "%s##player_name", name[0] ? name : "Set player name");
            if (ImGui::Button(label, ImVec2(170, 34)))
                launcher_netplay_begin_name_edit(model);
        }
        ImGui::SetCursorPos(ImVec2(x, y));
        // Back leads one level up: the lobby list and the sign-in page return to the netplay
        // chooser, the others reaching this branch to the dashboard.
        if (ImGui::Button("< Back", ImVec2(110, 34)))
            launcher_page_set(model, page == LAUNCHER_PAGE_LOBBY_LIST || page == LAUNCHER_PAGE_SIGN_IN
                                         ? LAUNCHER_PAGE_NETPLAY_CHOOSER
                                         : LAUNCHER_PAGE_DASHBOARD);
    }
}

// Draws a 2-high line fading from left to right with a soft glow, between a gap of 8 above and 12
// below.
static void draw_accent_line(const LauncherTheme &theme)
{
    ImGui::Dummy(ImVec2(0, 8));
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    const ImVec2 q(p.x + w, p.y + 2);
    ImDrawList *draw = ImGui::GetWindowDrawList();
    static const float grow[3] = {6, 4, 2};
    // The widest rectangle comes first and is the faintest: 1/60, 2/60 and 3/60 alpha. They
    // overlap, so the glow is close to a tenth right at the line.
    for (int i = 0; i < 3; i++)
        draw->AddRectFilled(ImVec2(p.x - grow[i], p.y - grow[i]), ImVec2(q.x + grow[i], q.y + grow[i]),
                            colour32(theme, 10, (float)(i + 1) / 60.0f), grow[i]);
    const ImU32 left = colour32(theme, 10, 0.9f), right = colour32(theme, 10, 0.15f);
    draw->AddRectFilledMultiColor(p, q, left, right, right, left);
    // Drawing through the draw list does not move the cursor, so the line's height is reserved by
    // hand.
    ImGui::Dummy(ImVec2(w, 2));
    ImGui::Dummy(ImVec2(0, 12));
}

// ---------------------------------------------------------------------------
// Pages drawn here

static uint8_t mods_tab; // 0 features, 1 installed packages

// Shows the ROM patch, then the packages that failed to load, then features or installed packages.
// The patch part does not need a mod provider, so it is drawn before that check.
static void draw_mods_page(LauncherModel *model, const LauncherTheme &theme)
{
    VantryLauncherCModProvider *p = model->mod_provider;
    if (model->patch_offered)
        draw_rom_patch(model, theme);
    if (!p)
        return;
    if (model->patch_offered)
        ImGui::Dummy(ImVec2(0, 2));
    // Counted as 0 unless the provider can both count and describe broken packages.
    const int broken = p->broken_package_count && p->get_broken_package ? p->broken_package_count(p->user_data) : 0;
    if (broken > 0) {
        char header[96];
        snprintf(header, sizeof header,
                 broken == 1 ? "%d mod package could not be loaded" : "%d mod packages could not be loaded", broken);
        if (ImGui::CollapsingHeader(header, ImGuiTreeNodeFlags_DefaultOpen)) {
            text_wrapped_coloured(theme, 12,
                                  "These are not installed. Fix the manifest and restart, or run: hbmod validate "
                                  "<path>");
            for (int i = 0; i < broken; i++) {
                // Cleared for each entry, so nothing of the previous package is shown if the
                // provider fills in only some fields.
                LauncherModPackage package = {};
                // An entry the provider cannot describe is skipped, so fewer rows than the
                // header's number may appear.
                if (!p->get_broken_package(p->user_data, i, &package))
                    continue;
                ImGui::PushID(i);
                text_coloured(theme, 14, package.name);
                if (package.warning[0])
                    ImGui::TextWrapped("%s", package.warning);
                ImGui::PopID();
            }
        }
    }
    // The features view calls all six of these, so one missing callback removes the whole view and
    // its tab buttons.
    const bool features = p->feature_count && p->get_feature && p->get_feature_option && p->get_feature_option_choice &&
                          p->set_feature_enabled && p->set_feature_option;
    if (!features) {
        // Written to the shared tab value too, so the packages tab stays chosen if features are
        // offered later.
        mods_tab = 1;
        draw_mod_packages(model, theme);
        return;
    }
    if (ImGui::RadioButton("Features", mods_tab == 0))
        mods_tab = 0;
    ImGui::SameLine();
    if (ImGui::RadioButton("Installed packages", mods_tab == 1))
        mods_tab = 1;
    ImGui::Spacing();
    if (mods_tab == 0)
        draw_mod_features(model, theme);
    else
        draw_mod_packages(model, theme);
}

// Draws the shortcut table for Assist Tools, or for plain host shortcuts when assist mode is off.
// A click on a cell only starts a capture; the cell shows a prompt while the model says that row
// is being captured.
static void draw_assist_shortcuts(LauncherModel *model, const LauncherTheme &theme)
{
    const bool assist = model->assist_mode != 0;
    text_coloured(theme, 10, assist ? "ASSIST CONTROLS" : "HOST SHORTCUTS");
    text_coloured(theme, 12,
                  assist ? "Global controls; they only operate while Assist Tools is enabled."
                         : "Press a controller button or chord.");
    // The controller column exists only while the pad is ready. Column count, setup and cells all
    // depend on this one value and have to agree.
    const bool pad_ready = launcher_psx_pad_ready(model) != 0;
    const int columns = pad_ready ? 3 : 2;
    // Rows index the settings arrays, so the model's count is held to LAUNCHER_SHORTCUTS.
    const int count = std::min<int>(model->shortcut_count, LAUNCHER_SHORTCUTS);
    if (ImGui::BeginTable("assist_binds", columns)) {
        ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthFixed, 150);
        ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthFixed, 180);
        if (pad_ready)
            ImGui::TableSetupColumn("Controller", ImGuiTableColumnFlags_WidthFixed, 180);
        ImGui::TableHeadersRow();
        for (int row = 0; row < count; row++) {
            // The button ids are the same in each row, so the row number has to be part of the id.
            ImGui::PushID(row);
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(zel_text_or_empty(model->shortcut_names[row]));
            // True for one row at most. The capture's device is tested apart, so the prompt
            // appears in the keyboard or the controller cell but not in both.
            const bool capturing = model->capture_armed && model->capture_shortcut && model->capture_target == row;

            ImGui::TableSetColumnIndex(1);
            const int key = model->settings.shortcut_keys[row];
            // Key 0 and values outside SDL's scancode range are shown as unbound, as are keys SDL
            // has no name for.
            const char *name = key > 0 && key < SDL_NUM_SCANCODES ? SDL_GetScancodeName((SDL_Scancode)key) : "";
            char label[160];
            // Only the part from "###" on makes the id, so the button stays the same item while
            // its text changes to the prompt and back.
            snprintf(label, sizeof label, "%s###key",
                     capturing && !model->capture_pad ? "[ press a key... ]"
                     : *name                          ? name
                                                      : "(unbound)");
            if (ImGui::Button(label, ImVec2(170, 0)))
                launcher_capture_assist_begin(model, row, 0);

            if (pad_ready) {
                ImGui::TableSetColumnIndex(2);
                char pad[112] = "";
                if (capturing && model->capture_pad)
                    snprintf(pad, sizeof pad, "%s", "[ press a button... ]");
                else
                    binds_shortcut_label(model, model->settings.shortcut_pads[row], pad);
                snprintf(label, sizeof label, "%s###pad", pad);
                if (ImGui::Button(label, ImVec2(170, 0)))
                    launcher_capture_assist_begin(model, row, 1);
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (pad_ready) {
        draw_psx_chord_hint(model, theme);
    } else {
        // Without the column the user is told why: source 2 for the first player is a gamepad that
        // is not connected, and another value means no gamepad is selected.
        text_coloured(theme, 12,
                      model->settings.input_source[0] == 2
                          ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                          : "Controller shortcuts hidden: set Player 1's input source to a gamepad.");
    }
    if (ImGui::Button(assist ? "Reset Assist Controls" : "Reset Host Shortcuts")) {
        launcher_shortcuts_reset(model);
        // Runs after the reset because it reads the restored keys from the settings and hands each
        // one to the binding code. In the other order the old keys would be passed on.
        for (int row = 0; row < count; row++)
            binds_psx_hotkey_set(model, row, model->settings.shortcut_keys[row]);
    }
    if (model->capture_armed && model->capture_shortcut)
        text_coloured(theme, 14, "Listening... (Esc cancels, Backspace unbinds)");
}

static void draw_assist_page(LauncherModel *model, const LauncherTheme &theme)
{
    ImGui::BeginChild("assist_tools_page", ImVec2(0, 0), ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY);
    draw_section_title("ASSIST TOOLS / CHEATS");
    bool enabled = model->settings.assist_tools_enabled != 0;
    if (ImGui::Checkbox("Enable Assist Tools / Cheats", &enabled))
        model->settings.assist_tools_enabled = enabled;
    const char *text = model->assist_text;
    text_wrapped_coloured(theme, 12,
                          text && *text ? text
                                        : "This optional host mode enables game-specific convenience features. The "
                                          "game window should disclose when it is active.");
    // The slider appears only with fewer than two assist profiles and a real range; equal limits
    // leave nothing to choose.
    if (model->assist_profile_count < 2 && model->assist_count_min < model->assist_count_max) {
        text_coloured(theme, 10, "FAST-FORWARD SPEED");
        text_coloured(theme, 12, "Target emulation speed while Fast-forward is held or latched.");
        ImGui::SetNextItemWidth(360);
        int speed = model->settings.assist_count;
        // A slider also accepts typed numbers, which may lie outside its range, so the value is
        // clamped: 50 with a maximum of 8 is stored as 8.
        if (ImGui::SliderInt("##assist_fast_forward_speed", &speed, model->assist_count_min, model->assist_count_max,
                             "%dx"))
            model->settings.assist_count = std::clamp(speed, model->assist_count_min, model->assist_count_max);
    }
    // All three are needed: the host has to support bindings, and the table reads one name for
    // each shortcut.
    if (model->host_bindings && model->shortcut_names && model->shortcut_count > 0)
        draw_assist_shortcuts(model, theme);
    ImGui::EndChild();
}

// Falls back to a fixed sentence for missing credits. The header hides its Credits button in that
// case, but draw_page also comes here for page values it does not know.
static void draw_credits_page(LauncherModel *model, const LauncherTheme &theme)
{
    ImGui::BeginChild("credits_page", ImVec2(0, 0), ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY);
    draw_section_title("CREDITS");
    const char *credits = model->credits_text;
    text_wrapped_coloured(theme, 11, credits && *credits ? credits : "Credits have not been supplied for this title.");
    ImGui::EndChild();
}

// Draws one page by the model's page number. The header runs earlier in the frame, so a click on
// its buttons already changes the page drawn here.
static void draw_page(LauncherModel *model, const LauncherTheme &theme, int logical_width)
{
    switch (model->page) {
    case LAUNCHER_PAGE_DASHBOARD: draw_dashboard(model, theme, logical_width); break;
    case LAUNCHER_PAGE_SETTINGS: draw_settings_tab(model, theme); break;
    case LAUNCHER_PAGE_CONTROLLER:
        // This page comes from a table in the profile. Without a table or a matching row the body
        // stays empty.
        if (model->profile && model->profile->controller_config_pages)
            if (const LauncherPage *row =
                    launcher_find_page(model->profile->controller_config_pages, "controller_config", model))
                row->draw(model, theme);
        break;
    case LAUNCHER_PAGE_LOBBY_LIST: draw_lobby_browser(model, theme); break;
    case LAUNCHER_PAGE_MODS: draw_mods_page(model, theme); break;
    case LAUNCHER_PAGE_ASSIST: draw_assist_page(model, theme); break;
    case LAUNCHER_PAGE_LOBBY_ROOM: draw_lobby_room(model, theme); break;
    case LAUNCHER_PAGE_NETPLAY_CHOOSER: draw_netplay_chooser(model, theme); break;
    case LAUNCHER_PAGE_SIGN_IN: draw_sign_in_page(model, theme); break;
    default: // 6 and any other value
        draw_credits_page(model, theme);
        break;
    }
}

// ---------------------------------------------------------------------------
// Global modals

static void centre_next(ImGuiCond cond = ImGuiCond_Appearing)
{
    // The pivot of 0.5 puts the window's middle, not its corner, on the centre. The default
    // condition acts only when the popup appears, so it can be moved afterwards.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), cond, ImVec2(0.5f, 0.5f));
}

// Opens the popup every frame its flag is set; false (and closed) while the
// flag is clear.
static bool begin_prompt(const char *title, bool flag)
{
    // Opened only when it is not open yet, so a popup that is already up is left alone. One that
    // was closed while its flag is still set comes back on the next frame.
    if (flag && !ImGui::IsPopupOpen(title))
        ImGui::OpenPopup(title);
    centre_next();
    // On false nothing was begun, so EndPopup must not be called. When begin_prompt returns true,
    // the caller has to call it.
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return false;
    // This is how most prompts close: a button's operation clears the flag in the model, and the
    // next frame ends the popup here.
    if (!flag) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return false;
    }
    return true;
}

// The wrap position is an x coordinate in the window, so the current x is added to turn a width
// into a position.
static void wrapped_at(float width, const char *text)
{
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted(zel_text_or_empty(text));
    ImGui::PopTextWrapPos();
}

static void wrapped_at_coloured(const LauncherTheme &theme, int index, float width, const char *text)
{
    ImGui::PushStyleColor(ImGuiCol_Text, colour(theme, index));
    wrapped_at(width, text);
    ImGui::PopStyleColor();
}

// Returns the part after the last '/', as a pointer into the given path, so it lives only as long
// as the path does. A path without '/' comes back whole. The path must not be null.
static const char *bios_name(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The prepare / "Generate & rebuild…" button of both BIOS prompts.
static void bios_prepare_button(LauncherModel *model, void (*run)(LauncherModel *))
{
    // When the model offers its own prepare step, the button carries that step's text and is
    // always enabled. The generate button below is for the other case and checks its conditions
    // itself.
    if (launcher_bios_prepare_available(model)) {
        if (ImGui::Button(zel_text_or_empty(launcher_bios_prepare_button_text(model)), ImVec2(200, 32)))
            run(model);
        return;
    }
    const bool content = model->content_chosen && model->content_path[0];
    const bool builds = model->rebuild || model->disc_prepare || model->disc_prepare_simple;
    // Needs a chosen disc image with a path and at least one of the three ways to build.
    const bool enabled = content && builds;
    ImGui::BeginDisabled(!enabled);
    if (ImGui::Button("Generate & rebuild\xE2\x80\xA6", ImVec2(200, 32)))
        run(model);
    ImGui::EndDisabled();
    // The missing disc is named first, as the user can fix that here. Only then comes the missing
    // build support, with the longer text when building is not enabled.
    if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        if (!content)
            ImGui::SetTooltip("%s", "Select a disc image first");
        else if (model->build_enabled)
            ImGui::SetTooltip("%s", "Generate is unavailable.");
        else
            ImGui::SetTooltip("%s", "Generate is unavailable (project/SDK not found).\nLaunch from Corvel, or run the "
                                    "game from its source tree (src/current).");
    }
}

// Asks before changing to a BIOS the current build does not contain. It shows the pending choice,
// while the prompt for PLAY shows the one already in the settings.
static void draw_bios_switch_prompt(LauncherModel *model, const LauncherTheme &theme)
{
    if (!begin_prompt("Switch BIOS?", model->bios_switch_prompt))
        return;
    const bool available = launcher_bios_prepare_available(model) != 0;
    wrapped_at(420, available ? launcher_bios_prepare_help_text(model)
                              : "This retail BIOS is not compiled into the current build yet. Generate & rebuild will "
                                "emit its BIOS C and rebuild the game binary with your current disc and toolchain. "
                                "OpenBIOS switches never need this \xE2\x80\x94 use Use OpenBIOS instead.");
    ImGui::PushStyleColor(ImGuiCol_Text, colour(theme, 12));
    if (model->bios_pending_path[0])
        ImGui::Text("Selected: %s", bios_name(model->bios_pending_path));
    else
        ImGui::TextUnformatted("Selected: OpenBIOS");
    ImGui::PopStyleColor();
    if (model->bios_message[0])
        wrapped_at_coloured(theme, 14, 420, model->bios_message);
    ImGui::Spacing();
    bios_prepare_button(model, launcher_flow_bios_switch_prepare);
    ImGui::SameLine();
    // The recheck runs before the BIOS is set. Cancel runs the recheck alone and sets nothing.
    if (ImGui::Button("Use OpenBIOS", ImVec2(130, 32))) {
        launcher_bios_recheck(model);
        launcher_bios_set(model, "");
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(100, 32)))
        launcher_bios_recheck(model);
    ImGui::EndPopup();
}

// The prompt that stands between PLAY and the game when the BIOS still needs preparing. Its
// buttons call operations on the model, and it closes once they clear bios_prompt_open.
static void draw_bios_play_prompt(LauncherModel *model, const LauncherTheme &theme)
{
    if (!begin_prompt("BIOS not ready to Play", model->bios_prompt_open))
        return;
    const bool available = launcher_bios_prepare_available(model) != 0;
    wrapped_at(440, available ? launcher_bios_prepare_help_text(model)
                              : "The selected retail BIOS is not compiled into this build. Generate & rebuild with it "
                                "(same disc and toolchain), switch to OpenBIOS to Play without rebuilding, or cancel "
                                "and keep the current selection.");
    ImGui::PushStyleColor(ImGuiCol_Text, colour(theme, 12));
    if (model->settings.bios_path[0])
        ImGui::Text("Current selection: %s", model->settings.bios_path);
    else
        ImGui::TextUnformatted("Current selection: OpenBIOS");
    ImGui::PopStyleColor();
    if (model->bios_message[0])
        wrapped_at_coloured(theme, 14, 440, model->bios_message);
    ImGui::Spacing();
    // Same button as in the switch prompt but with another operation, since here the BIOS is
    // already in the settings and nothing is pending.
    bios_prepare_button(model, launcher_flow_bios_prepare);
    ImGui::SameLine();
    if (ImGui::Button("Use OpenBIOS", ImVec2(130, 32)))
        launcher_bios_prompt_use_builtin(model);
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(100, 32)))
        launcher_bios_prompt_close(model);
    ImGui::EndPopup();
}

// Two independent prompts, each with its own flag. Both start long jobs, so nothing runs until the
// user confirms, and neither closes itself: the flag has to be cleared by the operation called.
static void draw_fmv_prompts(LauncherModel *model, const LauncherTheme &theme)
{
    if (begin_prompt("Optimize FMV Playback?", model->fmv_optimize_prompt)) {
        wrapped_at(460, "This will rebuild an instrumented binary, run the intro FMV in PGO training mode (video "
                        "window open \xE2\x80\x94 do not close or interact with it), then rebuild the game with those "
                        "profiles. Existing generated C is reused; the setup wizard is not run.");
        wrapped_at_coloured(theme, 14, 460,
                            "Expect several minutes. Keep this launcher open until training finishes, then the "
                            "optimized binary relaunches.");
        wrapped_at_coloured(theme, 12, 460,
                            "Each peer may run this independently for rollback netplay. Digests must still match.");
        ImGui::Spacing();
        if (ImGui::Button("Start training", ImVec2(160, 32)))
            launcher_job_start_fmv_optimize(model);
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(100, 32)))
            launcher_fmv_optimize_prompt_close(model);
        ImGui::EndPopup();
    }
    if (begin_prompt("Apply FMV Timing Opt?", model->fmv_timing_prompt)) {
        wrapped_at(460, "This regenerates game C from game.toml (including load_charge_batch for VLC leaves), then "
                        "rebuilds. It does not disable load-delay and does not run PGO training.");
        wrapped_at_coloured(theme, 14, 460,
                            "Expect a few minutes for generate + rebuild. The launcher will relaunch the new binary "
                            "when done.");
        wrapped_at_coloured(theme, 12, 460,
                            "Both peers need the same load_charge_batch setting for matching rollback digests.");
        ImGui::Spacing();
        if (ImGui::Button("Generate & rebuild", ImVec2(180, 32)))
            launcher_job_start_regenerate(model);
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(100, 32)))
            launcher_rebuild_prompt_close(model);
        ImGui::EndPopup();
    }
}

static void draw_picker_modal(const LauncherTheme &theme)
{
    // The picker's own state takes the place of a model flag. When it is embedded in another view
    // it is not drawn here.
    const bool wanted = zel_builtin_picker_active() && !zel_builtin_picker_embedded();
    const char *id = "##builtin_picker_modal";
    if (wanted && !ImGui::IsPopupOpen(id))
        ImGui::OpenPopup(id);
    // Centred on each frame, as the window cannot be moved and its height follows the contents; a
    // height of 0 below asks for that automatic fit.
    centre_next(ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(720, 0));
    if (!ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoTitleBar))
        return;
    // Once the picker is finished the popup is closed rather than drawn, and EndPopup is still due
    // in both cases.
    if (!wanted)
        ImGui::CloseCurrentPopup();
    else
        zel_builtin_picker_draw(theme, 1);
    ImGui::EndPopup();
}

// Confirms the footer's checkbox before the launcher stops appearing, and tells the user how to
// get it back. The setting is changed only by the confirm operation.
static void draw_skip_launcher_prompt(LauncherModel *model)
{
    if (!begin_prompt("Skip the launcher on boot?", model->skip_launcher_confirm))
        return;
    wrapped_at(460, "The launcher will no longer appear - the game boots straight in. Run with \"--launcher\" or set "
                    "\"SkipLauncher = 0\" in config.ini to bring it back.");
    ImGui::Spacing();
    if (ImGui::Button("Cancel", ImVec2(120, 0))) {
        launcher_skip_launcher_cancel(model);
        // Closes the popup at once, without waiting for begin_prompt to notice the cleared flag on
        // the next frame.
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Skip on Boot", ImVec2(140, 0))) {
        launcher_skip_launcher_confirm(model);
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Nothing is reset until the second button is pressed; the footer's button only asks for this
// prompt.
static void draw_restore_defaults_prompt(LauncherModel *model)
{
    if (!begin_prompt("Restore default settings?", model->defaults_confirm_open))
        return;
    wrapped_at(460, "This resets display, audio, controller, and launcher choices. Your selected ROM, SRAM, and save "
                    "states are not changed.");
    ImGui::Spacing();
    if (ImGui::Button("Cancel", ImVec2(120, 0))) {
        launcher_defaults_restore_cancel(model);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Restore Defaults", ImVec2(150, 0))) {
        // The model's operation does the reset; the popup is then closed in the same frame.
        launcher_defaults_restore(model);
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// No job object counts as not running.
static bool commit_running(void)
{
    LauncherModCommitJob *job = launcher_mod_commit_job();
    return job && job->running;
}

// Called after the header, body and footer, so a prompt requested by a click there can open in the
// same frame. The functions are called on each frame, and those shown here decide from their flag
// whether to draw.
static void draw_global_modals(LauncherModel *model, const LauncherTheme &theme)
{
    draw_setup_wizard_modal(model, theme);
    draw_bios_switch_prompt(model, theme);
    draw_bios_play_prompt(model, theme);
    draw_fmv_prompts(model, theme);
    draw_picker_modal(theme);
    draw_picker_warning_modal();
    draw_skip_launcher_prompt(model);
    draw_player_name_modal(model, theme);
    draw_network_settings_modal(model, theme);
    draw_host_lobby_modal(model, theme);
    draw_join_lobby_modal(model, theme);
    draw_join_direct_modal(model, theme);
    draw_automatch_modals(model, theme);
    draw_moderation_modal(model, theme);
    draw_report_modal(model, theme);
    draw_restore_defaults_prompt(model);
}

// ---------------------------------------------------------------------------

static void follow_netplay_room(LauncherModel *model)
{
    // The provider decides whether the player is in a room, and the page follows. Being in a room
    // leads to the room page from any other page; leaving it leads to the lobby list, but only
    // from the room page. Without in_lobby the page is left alone.
    LauncherNetplayProvider *table = model->netplay_provider;
    if (!model->netplay_on || !table || !table->in_lobby)
        return;
    const bool in_room = table->in_lobby(table->user_data) != 0;
    if (in_room && model->page != LAUNCHER_PAGE_LOBBY_ROOM)
        launcher_page_set(model, LAUNCHER_PAGE_LOBBY_ROOM);
    else if (!in_room && model->page == LAUNCHER_PAGE_LOBBY_ROOM)
        launcher_page_set(model, LAUNCHER_PAGE_LOBBY_LIST);
}

// Draws one whole frame from top to bottom. It needs an ImGui frame already begun by the caller,
// and a null model draws nothing.
void draw_launcher_frame(LauncherModel *model, const LauncherTheme &theme, int logical_width)
{
    if (!model)
        return;
    const ImGuiViewport *viewport = ImGui::GetMainViewport();
    // Position and size apply to the next window begun, so they are set before Begin, on each
    // frame, to follow the viewport when it is resized.
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    draw_launcher_backdrop(viewport->Pos, viewport->Size);
    // The window is transparent so that the backdrop shows through. The colour is popped right
    // after Begin, or the windows drawn later would inherit it.
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0));
    // It covers the whole viewport, so it must not come to the front when clicked, where it would
    // hide other windows.
    ImGui::Begin("##launcher", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::PopStyleColor();

    // Done before anything is drawn, so header, body and footer all start from the same page.
    follow_netplay_room(model);
    ImVec2 after_title;
    draw_header(model, theme, &after_title);
    // The navigation left the cursor at the right edge; this goes back below the title.
    ImGui::SetCursorPos(after_title);
    draw_accent_line(theme);

    // Keeps 92 free for the footer and spacing: 600 available gives a body of 508. Very low
    // windows still get 80, and then the footer runs past the bottom.
    const float height = std::max(80.0f, ImGui::GetContentRegionAvail().y - 92);
    begin_transparent_child("body", 0, 0, ImVec2(0, height));
    draw_page(model, theme, logical_width);
    ImGui::EndChild();
    // Belongs to begin_transparent_child, which leaves a style colour pushed. It is popped only
    // after the child has ended.
    ImGui::PopStyleColor();

    draw_launcher_footer(model, theme);
    // While a mod commit is running no modal is drawn. The flags stay in the model, so a waiting
    // prompt appears once the job is done.
    if (!commit_running())
        draw_global_modals(model, theme);
    ImGui::End();
}
