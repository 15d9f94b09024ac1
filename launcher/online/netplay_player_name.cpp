// The Player Name modal: the name other players see, and signing in or out
// of the account service when the table offers it.
#include <cstdio>
#include <cstring>

#include "emoji_text.h"
#include "launcher_pages.h"
#include "netplay_room.h"
#include "shell_seams.h"
#include "netplay_table.h"

// Draws a modal that edits the local player's name, with a sign-in section above the name field.
// Each frame draw_player_name_modal reads the shared name_edit record (open flag, text buffer,
// error line), lets draw_sign_in_section show the account part and report its state, and hands
// Save or Enter to save_name. State 2 means signed in and decides where a saved name goes: to the
// provider's account, or to the launcher settings and perhaps the lobby name. Failed sign-in
// starts and refused names share one error line under the field.
static const char *const name_refused = "That name can't be used. Please pick another one.";

// The wrap position is counted from the cursor, so width holds wherever the text starts. A
// negative colour selects the uncoloured item.
static void wrapped(const LauncherTheme &theme, int colour, float width, const char *text)
{
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    if (colour >= 0)
        zel_text_item_coloured(theme, colour, text);
    else
        zel_text_item(text);
    ImGui::PopTextWrapPos();
}

// A missing slot and a null result both become "", so callers can test the first character without
// a null check.
static const char *table_text(LauncherNetplayProvider *t, const char *(*slot)(void *))
{
    const char *text = slot ? slot(t->user_data) : nullptr;
    return text ? text : "";
}

// The sign-in section; returns the state it drew (-1: no section).
static int draw_sign_in_section(LauncherNetplayProvider *t, LauncherNetplayNameEdit &edit,
                                const LauncherTheme &theme)
{
    if (!t || !t->sign_in_state || !t->sign_in_available || !t->sign_in_available(t->user_data))
        return -1;
    // Read once, before the buttons: after a click on "Sign out" the caller still gets 2 for this
    // frame and asks again on the next.
    const int state = t->sign_in_state(t->user_data);
    if (state == 2) {
        zel_text_item_coloured(theme, 12, "Signed in as");
        char name[128];
        const char *account = table_text(t, t->account_name);
        zel_emoji_encode(account[0] ? account : "Signed in", name, sizeof name);
        zel_text_item_coloured(theme, 13, name);
        const char *handle = table_text(t, t->account_handle);
        if (handle[0]) {
            char line[96];
            snprintf(line, sizeof line, "@%s", handle);
            zel_text_item_coloured(theme, 12, line);
        }
        if (ImGui::Button("Sign out", ImVec2(120, 0))) {
            if (t->sign_out)
                t->sign_out(t->user_data);
            edit.error[0] = 0;
        }
        ImGui::Separator();
        return state;
    }
    if (state == 1) {
        zel_text_item_coloured(theme, 10, "Waiting for Discord\xE2\x80\xA6");
        wrapped(theme, -1, 360,
                "Finish signing in on the page that opened in your browser, then come back here.");
    } else {
        wrapped(theme, -1, 360,
                "Sign in with Discord so your name is yours across sessions. Online play requires sign-in; LAN "
                "does not.");
        if (ImGui::Button("Sign in with Discord", ImVec2(200, 0)) && t->sign_in) {
            if (t->sign_in(t->user_data) != 0) {
                const char *why = table_text(t, t->sign_in_error);
                netplay_copy(edit.error, sizeof edit.error, why[0] ? why : "Could not start the sign-in.");
            } else {
                edit.error[0] = 0;
            }
        }
        // This reason is drawn from the state, not from edit.error, so typing in the name field
        // does not clear it.
        if (state == 3) {
            const char *why = table_text(t, t->sign_in_error);
            if (why[0])
                wrapped(theme, 14, 360, why);
        }
    }
    ImGui::Separator();
    return state;
}

// An accepted name closes the modal; a refused one keeps it open with the
// error line.
static bool save_name(LauncherModel *model, LauncherNetplayProvider *t, LauncherNetplayNameEdit &edit,
                      bool signed_in)
{
    if (t && t->name_rejected && t->name_rejected(t->user_data, edit.buffer)) {
        netplay_copy(edit.error, sizeof edit.error, name_refused);
        return false;
    }
    // signed_in can only be true when draw_sign_in_section was given a provider, so t needs no
    // null test in this branch.
    if (signed_in) {
        // The account has to take the name first; after a refusal set_player_name is not reached.
        if (t->set_account_name && t->set_account_name(t->user_data, edit.buffer) != 0) {
            netplay_copy(edit.error, sizeof edit.error, name_refused);
            return false;
        }
        if (t->set_player_name)
            t->set_player_name(t->user_data, edit.buffer);
    } else {
        char old_default[128];
        // Built before the settings name is overwritten, since the old default could not be
        // recognised afterwards. With "Ann" stored, a lobby still called "Ann's Lobby" is renamed
        // after the new display name, while "Friday race" is kept.
        snprintf(old_default, sizeof old_default, "%s's Lobby", model->settings.player_name);
        netplay_copy(model->settings.player_name, sizeof model->settings.player_name, edit.buffer);
        netplay_copy(model->netplay_player_name, sizeof model->netplay_player_name, edit.buffer);
        if (!model->netplay_lobby_name[0] || strcmp(model->netplay_lobby_name, old_default) == 0) {
            char lobby[128];
            snprintf(lobby, sizeof lobby, "%s's Lobby", launcher_netplay_display_name(model));
            netplay_copy(model->netplay_lobby_name, sizeof model->netplay_lobby_name, lobby);
        }
        if (t && t->set_player_name)
            t->set_player_name(t->user_data, model->settings.player_name);
    }
    edit.open = 0;
    edit.error[0] = 0;
    return true;
}

void draw_player_name_modal(LauncherModel *model, const LauncherTheme &theme)
{
    if (!model)
        return;
    LauncherNetplayNameEdit &edit = launcher_netplay_state().name_edit;
    const char *title = "Player Name";
    if (edit.open && !ImGui::IsPopupOpen(title))
        ImGui::OpenPopup(title);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    // The flag was cleared while the popup was still up. CloseCurrentPopup works only between
    // Begin and End, hence the test here.
    if (!edit.open) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    LauncherNetplayProvider *t = launcher_netplay_table(model);
    const int state = draw_sign_in_section(t, edit, theme);
    const bool signed_in = state == 2;
    zel_text_item(signed_in ? "Display name (other players see this)" : "Player name");

    ImGui::SetNextItemWidth(320);
    const bool enter = ImGui::InputText("##player_name", edit.buffer, sizeof edit.buffer,
                                        ImGuiInputTextFlags_EnterReturnsTrue);
    // Asks about the last item, so it must directly follow the InputText, whose own result reports
    // Enter and not edits.
    if (ImGui::IsItemEdited())
        edit.error[0] = 0;
    else if (edit.error[0])
        wrapped(theme, 14, 320, edit.error);
    ImGui::Spacing();

    bool close = false;
    if (ImGui::Button("Cancel", ImVec2(120, 0))) {
        const char *name = launcher_netplay_display_name(model);
        netplay_copy(edit.buffer, sizeof edit.buffer, name);
        edit.open = 0;
        edit.error[0] = 0;
        // Cancelling without any name in place also clears asked and leaves for page 0; with a
        // name the player stays on the page.
        if (!name[0]) {
            edit.asked = 0;
            launcher_page_set(model, 0);
        }
        close = true;
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(!edit.buffer[0]);
    const bool save = ImGui::Button("Save", ImVec2(120, 0));
    ImGui::EndDisabled();
    // Cancel wins over a save in the same frame. Enter does not pass through the disabled Save
    // button, so the empty test is repeated for it.
    if (!close && (save || (enter && edit.buffer[0])))
        close = save_name(model, t, edit, signed_in);
    if (close)
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}
