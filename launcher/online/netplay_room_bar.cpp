// The room bar that stands in the footer's place on page 7: Leave Lobby,
// Settings / Room Info, and the host's PLAY with the automatic input delay
// and prediction (or the guest's waiting texts).
#include <cstdio>
#include <cstring>

#include "launcher_pages.h"
#include "netplay_room.h"
#include "shell_seams.h"

// Decides whether a lobby's match may start, starts it, and draws the row of buttons under the
// room. draw_lobby_footer fetches one room summary per frame and hands it both to
// netplay_room_play_blocked, whose text (or null) enables or disables the host's PLAY, and to
// netplay_room_start. The start first passes rollback, input delay and prediction to the provider
// and only then calls start_match. The delay and prediction it works out are also kept in the
// shared match settings. The provider slots it uses are tested for null before they are called.
const char *netplay_room_play_blocked(const LauncherNetplayRoomSummary &room)
{
    // The first test that holds wins, so one reason shows at a time: with one player seated who is
    // also not ready, the text asks for another player.
    if (room.seated < 2)
        return "Waiting for another player to join";
    // The local player's own gaps come before the room-wide ones, so the host reads what to do
    // here before being told to wait for others.
    if (room.local_cannot_play)
        return "Select your copy of the game first";
    if (room.local_files > 0)
        return "Select the files this lobby's mods need first";
    if (room.not_ready > 0)
        return "Waiting for every player to be ready (their copy of the game, or this lobby's mods)";
    if (room.need_files > 0)
        return "Waiting for every player to select the files this lobby's mods need";
    // Null is what enables PLAY; draw_lobby_footer compares the pointer, so even an empty text
    // would block.
    return nullptr;
}

void netplay_room_start(LauncherModel *model, LauncherNetplayProvider *t, const LauncherNetplayRoomSummary &room)
{
    if (!model || !t)
        return;
    // A reference, so the automatic values below stay in the shared settings as well as going to
    // the provider.
    LauncherNetplayMatchSettings &ms = launcher_netplay_state().match_settings;
    void *u = t->user_data;
    if (t->set_rollback)
        t->set_rollback(u, ms.rollback);
    const int rtt = room.peer_latency_max;
    // The automatic delay is worked out from the room's peer_latency_max. A manual delay keeps its
    // stored value and is not sent here.
    if (!ms.manual_delay && t->set_input_delay) {
        ms.input_delay = netplay_auto_input_delay(rtt, ms.rollback);
        t->set_input_delay(u, ms.input_delay);
    }
    // Must follow the delay step, because the prediction is derived from input_delay, be it the
    // value just computed or the manual one.
    if (ms.rollback && !ms.manual_prediction && t->set_input_prediction) {
        ms.input_prediction = netplay_auto_input_prediction(ms.input_delay);
        t->set_input_prediction(u, ms.input_prediction);
    }
    // Sends 1 when the query slot is absent or answers 0, and 0 when it answers anything else.
    if (t->set_start_option)
        t->set_start_option(u, t->start_option_query ? t->start_option_query(u, 1) == 0 : 1);
    // start_match reports success as 0. A missing slot counts as a refusal, and the values sent
    // above are not undone.
    if (!t->start_match || t->start_match(u, &model->settings) != 0) {
        launcher_netplay_status(model, "Could not start lobby (need at least two players, or server rejected start).");
        return;
    }
    model->lobby_status[0] = 0;
    // With a launch already pending the match begins in this same call; otherwise only the status
    // line changes here.
    if (t->launch_pending && t->launch_pending(u))
        launcher_netplay_start_match(model);
    else
        launcher_netplay_status(model, "Starting match\xE2\x80\xA6");
}

static void tooltip_text(const char *text)
{
    // Applies to the item drawn just before the call. AllowWhenDisabled is needed because PLAY is
    // disabled exactly when its tooltip has a reason to give.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", text);
}

void draw_lobby_footer(LauncherModel *model, const LauncherTheme &theme, float x, float y, float width)
{
    LauncherNetplayProvider *t = launcher_netplay_table(model);
    if (!t)
        return;
    LauncherNetplayRoomSummary room;
    launcher_netplay_room_summary(model, t, &room);

    ImGui::SetCursorScreenPos(ImVec2(x, y));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.72f, 0.20f, 0.24f, 1));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.84f, 0.28f, 0.32f, 1));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.58f, 0.14f, 0.18f, 1));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    // The click is only remembered here and acted on after the rest of the bar, so the room is not
    // left while its summary is still being drawn. The four colours are popped at once to keep the
    // other buttons unaffected.
    const bool leave = ImGui::Button("Leave Lobby", ImVec2(150, 46));
    ImGui::PopStyleColor(4);

    ImGui::SetCursorScreenPos(ImVec2(x + 150 + 160, y));
    if (ImGui::Button(room.is_host ? "Settings" : "Room Info", ImVec2(130, 46))) {
        netplay_room_settings_reread();
        launcher_netplay_state().requests.room_settings = 1;
    }
    tooltip_text(room.is_host ? "Room address, match settings, and the mod plan"
                              : "Room address and the settings the host chose");

    if (room.is_host) {
        ImGui::SetCursorScreenPos(ImVec2(x + width - 210, y));
        const char *blocked = netplay_room_play_blocked(room);
        if (draw_play_button("##lobby_play", "PLAY", blocked == nullptr, 1, ImVec2(210, 46)))
            netplay_room_start(model, t, room);
        if (blocked)
            tooltip_text(blocked);
    } else if (room.local_cannot_play) {
        const char *word = model->content_word && *model->content_word ? model->content_word : "ROM";
        char label[64];
        snprintf(label, sizeof label, "Select %s\xE2\x80\xA6", word);
        ImGui::SetCursorScreenPos(ImVec2(x + width - 210, y));
        if (draw_play_button("##lobby_select_rom", label, 1, 0, ImVec2(210, 46)))
            request_select_game(model);
        tooltip_text("The match cannot start until you select your copy of the game.");
    } else {
        const char *text = "Waiting for the host to start\xE2\x80\xA6";
        const ImVec2 size = ImGui::CalcTextSize(text);
        // Centres the text in the same 210 by 46 box the buttons use: a text of 100 by 16 pixels
        // moves 55 right and 15 down.
        ImGui::SetCursorScreenPos(ImVec2(x + width - 210 + (210 - size.x) * 0.5f, y + (46 - size.y) * 0.5f));
        zel_text_item_coloured(theme, 12, text);
    }
    if (leave)
        netplay_room_leave(model);
}
