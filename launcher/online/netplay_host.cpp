// The Host Lobby form: opened by the footer's "Host Lobby", drawn by the
// frame while its request is set. The launcher checks the UDP port and
// hands the form to the table's create_lobby.
#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "launcher_pages.h"
#include "netplay_ports.h"
#include "netplay_table.h"
#include "shell_seams.h"

// The modal's error line.
static char error_line[160];

void netplay_host_reset(void)
{
    error_line[0] = 0;
}

static const char *const type_labels[2] = {"Standard \xE2\x80\x94 1 console, 2 players",
                                           "VOV-Idad \xE2\x80\x94 2 consoles, 4 players"};

// Checks what hosting needs in order, first the mounted dump, then a display name, and returns
// early with a status or the name editor if one is absent. The request is raised on the last line,
// so the form stays shut until both checks pass.
void launcher_netplay_host_defaults(LauncherModel *model)
{
    if (!model)
        return;
    LauncherNetplayState &s = launcher_netplay_state();
    if (!launcher_netplay_ready(model)) {
        launcher_netplay_status(model, model->disc_note[0] ? model->disc_note
                                                          : "Mount the supported .cue dump before hosting.");
        return;
    }
    const char *name = launcher_netplay_display_name(model);
    if (!name[0]) {
        launcher_netplay_begin_name_edit(model);
        return;
    }
    s.host_form.lan_only = s.mode == 1;
    if (!s.host_form.lan_only)
        launcher_netplay_connect(model);
    launcher_netplay_refresh_local_addresses(model);
    // A lobby name that is already there is kept; an empty one is built from the display name, so
    // Player1 gets "Player1's Lobby". The name check above makes sure the part before 's isn't
    // empty.
    if (!model->netplay_lobby_name[0])
        snprintf(model->netplay_lobby_name, sizeof model->netplay_lobby_name, "%s's Lobby",
                 launcher_netplay_display_name(model));
    s.requests.host_lobby = 1;
}

// Bounds a player count to 2..8: 0 becomes 2, 5 stays 5 and 12 becomes 8.
static int clamp_players(int n)
{
    return std::min(8, std::max(2, n));
}

// netplay_status doubles as the advertised address here, the same text create_lobby puts into the
// endpoint. With fewer than two local addresses there is nothing to choose, so the text is shown
// read-only; otherwise a combo writes the picked address into it.
static void draw_address_cell(LauncherModel *model)
{
    LauncherNetplayState &s = launcher_netplay_state();
    if (s.address_count < 2) {
        ImGui::SetNextItemWidth(-FLT_MIN);
        ImGui::InputText("##host_ip", model->netplay_status, sizeof model->netplay_status,
                         ImGuiInputTextFlags_ReadOnly);
        return;
    }
    auto shown = [](const LauncherNetplayAddress &a, char *out, size_t size) {
        if (a.label[0])
            snprintf(out, size, "%s (%s)", a.label, a.address);
        else
            snprintf(out, size, "%s", a.address);
    };
    int current = 0;
    for (int i = 0; i < s.address_count; i++)
        if (strcmp(s.addresses[i].address, model->netplay_status) == 0)
            current = i;
    char preview[160];
    shown(s.addresses[current], preview, sizeof preview);
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (page_combo_begin("##host_ip", preview)) {
        for (int i = 0; i < s.address_count; i++) {
            char item[160];
            shown(s.addresses[i], item, sizeof item);
            ImGui::PushID(i);
            if (ImGui::Selectable(item, i == current)) {
                netplay_copy(model->netplay_status, sizeof model->netplay_status, s.addresses[i].address);
                netplay_copy(s.host_form.preferred_address, sizeof s.host_form.preferred_address,
                             s.addresses[i].address);
                launcher_netplay_save_network_settings(model);
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
}

// Turns the form into a create_lobby call on the provider t. A failed step returns with the
// request still set, so the form stays open with its fields intact; success saves the port and
// address used, clears the request and closes the popup.
static void create_lobby(LauncherModel *model, LauncherNetplayProvider *t)
{
    LauncherNetplayState &s = launcher_netplay_state();
    LauncherNetplayHostForm &form = s.host_form;
    // An empty name skips this test because "Netplay Lobby" replaces it further down. The refusal
    // goes to name_error, which is drawn under the name field, and not to error_line at the foot
    // of the form.
    if (t && t->name_rejected && model->netplay_lobby_name[0] &&
        t->name_rejected(t->user_data, model->netplay_lobby_name)) {
        netplay_copy(form.name_error, sizeof form.name_error,
                     "That lobby name can't be used. Please rename the lobby.");
        return;
    }
    if (!t || !t->create_lobby)
        return;
    const bool lan = form.lan_only != 0;
    if (!lan)
        launcher_netplay_connect(model);
    char endpoint[96];
    snprintf(endpoint, sizeof endpoint, "%s:%s", model->netplay_status, model->netplay_host_port);
    const int port = endpoint_port(endpoint);
    char busy[160];
    snprintf(busy, sizeof busy, lan ? "Port %s is already in use. Choose a different port for this LAN lobby."
                                    : "No free UDP port near %s. Try again.",
             model->netplay_host_port);
    // An online lobby may move to another port: if 7778 is taken and the probe answers 7780, the
    // endpoint is rewritten to end in 7780. A LAN lobby must keep the typed port, so a taken one
    // is an error.
    if (!lan) {
        const int free_port = udp_port_probe(port, 32);
        if (free_port < 0 || (free_port != port && endpoint_with_port(endpoint, sizeof endpoint, free_port) != 0)) {
            netplay_copy(error_line, sizeof error_line, busy);
            return;
        }
    } else if (!udp_port_is_free(port)) {
        netplay_copy(error_line, sizeof error_line, busy);
        return;
    }
    const char *name = model->netplay_lobby_name[0] ? model->netplay_lobby_name : "Netplay Lobby";
    // The lower of the seat count and the bounded choice wins: a choice of 6 with 2 LAN seats
    // gives 2. The result is written back so the form holds the number that was sent.
    const int seats = std::min(launcher_netplay_seat_count(model, lan), clamp_players(form.max_players));
    form.max_players = seats;
    if (t->set_rollback)
        t->set_rollback(t->user_data, form.rollback);
    if (t->set_input_prediction)
        t->set_input_prediction(t->user_data, s.match_settings.input_prediction);
    if (t->set_input_delay)
        t->set_input_delay(t->user_data, s.match_settings.input_delay);
    const int result = t->create_lobby(t->user_data, name, endpoint, form.password, &model->settings, lan, seats);
    if (result == -4) {
        netplay_copy(error_line, sizeof error_line, busy);
        return;
    }
    if (result != 0) {
        netplay_copy(error_line, sizeof error_line, "Could not create lobby.");
        return;
    }
    // The probe may have changed the port, so the field takes the text after the endpoint's last
    // colon. Saving follows these copies so that the settings hold the port really used.
    const char *colon = strrchr(endpoint, ':');
    netplay_copy(model->netplay_host_port, sizeof model->netplay_host_port, colon ? colon + 1 : "");
    netplay_copy(s.lan_host_endpoint, sizeof s.lan_host_endpoint, endpoint);
    netplay_copy(form.preferred_address, sizeof form.preferred_address, model->netplay_status);
    launcher_netplay_save_network_settings(model);
    error_line[0] = 0;
    model->netplay_room_seats = seats;
    // A room made without a live server connection counts as a LAN room too, even if the form
    // wasn't set to LAN only.
    s.in_lan_room = lan || !t->is_connected || !t->is_connected(t->user_data);
    // The request has to be cleared along with closing the popup, or netplay_begin_modal would
    // open it again on the next frame.
    s.requests.host_lobby = 0;
    ImGui::CloseCurrentPopup();
}

void draw_host_lobby_modal(LauncherModel *model, const LauncherTheme &theme)
{
    if (!model)
        return;
    LauncherNetplayState &s = launcher_netplay_state();
    LauncherNetplayHostForm &form = s.host_form;
    // The false branch has no EndPopup, as netplay_begin_modal has already balanced it. Dropping
    // error_line here also covers a form closed from elsewhere by clearing its request.
    if (!netplay_begin_modal("Host Lobby", s.requests.host_lobby, 520)) {
        error_line[0] = 0;
        return;
    }
    LauncherNetplayProvider *t = launcher_netplay_table(model);

    zel_text_item_coloured(theme, 12, "Lobby name");
    ImGui::SetNextItemWidth(430);
    // InputText returns true on the frame the text changes, so the first edit removes the refusal
    // message; until then it stays under the field.
    if (ImGui::InputText("##host_lobby_name", model->netplay_lobby_name, sizeof model->netplay_lobby_name))
        form.name_error[0] = 0;
    else if (form.name_error[0])
        netplay_wrapped(theme, 14, form.name_error, 430);
    ImGui::Spacing();

    const bool types = t && t->lobby_types && t->lobby_types(t->user_data);
    int type = 0;
    if (types) {
        zel_text_item_coloured(theme, 12, "Lobby Type");
        type = t->lobby_type ? t->lobby_type(t->user_data) : 0;
        ImGui::SetNextItemWidth(220);
        if (page_combo_begin("##host_lobby_kind", type_labels[type == 1])) {
            for (int i = 0; i < 2; i++)
                if (ImGui::Selectable(type_labels[i], (type == 1) == (i == 1)) && t->set_lobby_type)
                    t->set_lobby_type(t->user_data, i);
            ImGui::EndCombo();
        }
        // Read again because the combo may have just changed it; the seat count and note below
        // then match the new type in the same frame.
        type = t->lobby_type ? t->lobby_type(t->user_data) : 0;
        if (type == 1) {
            ImGui::SameLine();
            zel_text_item_coloured(theme, 12, "P1/P2 on console A, P3/P4 on console B");
            form.max_players = 4;
        } else {
            form.max_players = 2;
        }
        ImGui::Spacing();
    }

    const bool lan = form.lan_only != 0;
    // Without lobby types the combo offers 2 up to limit. Below 3 there is nothing to choose, and
    // with lobby types the type has set the count already, so in both cases the combo is disabled.
    const int limit = std::min(8, launcher_netplay_seat_count(model, lan));
    const int online_limit = launcher_netplay_seat_count(model, 0);
    const bool combo_off = types || limit < 3;
    // Repeated on each draw since the limit depends on the LAN choice: 4 seats from the lobby type
    // shrink to 2 if the LAN count is 2.
    form.max_players = std::min(launcher_netplay_seat_count(model, lan), clamp_players(form.max_players));
    zel_text_item_coloured(theme, 12, "Max Players");
    char players[16];
    snprintf(players, sizeof players, "%d", form.max_players);
    ImGui::SetNextItemWidth(140);
    ImGui::BeginDisabled(combo_off);
    if (page_combo_begin("##host_max_players", players)) {
        for (int n = 2; n <= limit; n++) {
            char item[16];
            snprintf(item, sizeof item, "%d", n);
            if (ImGui::Selectable(item, n == form.max_players)) {
                form.max_players = n;
                if (t && t->set_max_players) {
                    const int answer = t->set_max_players(t->user_data, n);
                    // The answer also carries the rollback setting: 0 turns it off, a positive
                    // value turns it on, and a negative one leaves form.rollback as it was.
                    if (answer >= 0)
                        form.rollback = answer != 0;
                }
            }
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
    if (lan && !types && limit < online_limit) {
        char note[64];
        snprintf(note, sizeof note, "(LAN / Direct IP rooms are %d-player)", limit);
        ImGui::SameLine();
        zel_text_item_coloured(theme, 12, note);
        snprintf(note, sizeof note, "Host online for up to %d players.", online_limit);
        zel_text_item_coloured(theme, 12, note);
    } else if (combo_off) {
        ImGui::SameLine();
        zel_text_item_coloured(theme, 12, !types ? "(this game is 2-player)"
                                          : type == 1 ? "(set by lobby type)"
                                                      : "(one console seats 2)");
    }

    if (t && t->spectators_allowed && t->set_spectators_allowed && !lan) {
        bool allowed = t->spectators_allowed(t->user_data) != 0;
        if (ImGui::Checkbox("Allow Spectators", &allowed))
            t->set_spectators_allowed(t->user_data, allowed);
        ImGui::SameLine();
        zel_text_item_coloured(theme, 12, "up to 4, on top of the players");
    }

    if (ImGui::BeginTable("##host_lan_conn", 2)) {
        ImGui::TableSetupColumn("ip", ImGuiTableColumnFlags_WidthFixed, 300);
        ImGui::TableSetupColumn("port", ImGuiTableColumnFlags_WidthFixed, 120);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        zel_text_item_coloured(theme, 12, "Advertised IP Address");
        ImGui::TableSetColumnIndex(1);
        zel_text_item_coloured(theme, 12, "Port");
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        draw_address_cell(model);
        ImGui::TableSetColumnIndex(1);
        ImGui::SetNextItemWidth(-FLT_MIN);
        ImGui::InputText("##host_port", model->netplay_host_port, sizeof model->netplay_host_port,
                         ImGuiInputTextFlags_CallbackCharFilter, netplay_digits_filter);
        // True once, when the field loses focus after a change, so the settings are saved once per
        // edit instead of on each key.
        if (ImGui::IsItemDeactivatedAfterEdit())
            launcher_netplay_save_network_settings(model);
        ImGui::EndTable();
    }

    zel_text_item_coloured(theme, 12, "Password (optional)");
    ImGui::SetNextItemWidth(430);
    ImGui::InputText("##host_password", form.password, sizeof form.password, ImGuiInputTextFlags_Password);
    ImGui::Spacing();

    if (ImGui::Button("Cancel", ImVec2(120, 0))) {
        s.requests.host_lobby = 0;
        error_line[0] = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    const bool ready = launcher_netplay_ready(model) != 0;
    const char *advertised = model->netplay_status;
    // "Unavailable" and "Detecting..." share the buffer with the address, so they must be ruled
    // out by text before the buffer can be used as a host.
    const bool enabled = netplay_port_text_valid(model->netplay_host_port) && advertised[0] &&
                         strcmp(advertised, "Unavailable") != 0 && strcmp(advertised, "Detecting...") != 0 && ready;
    ImGui::BeginDisabled(!enabled);
    const bool pressed = ImGui::Button("Create Lobby", ImVec2(150, 0));
    ImGui::EndDisabled();
    // Disabled items don't report hovering without this flag, and the tooltip is needed just when
    // the button is off. The test looks at the last item, so no widget may come between it and the
    // button.
    if (!ready && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", model->disc_note[0] ? model->disc_note : "Mount the supported .cue dump for netplay.");
    if (pressed && enabled)
        create_lobby(model, t);
    if (error_line[0])
        netplay_wrapped(theme, 14, error_line, 0);
    ImGui::EndPopup();
}
