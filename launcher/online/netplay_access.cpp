// Netplay provider access: the pages' shared state, the display name, the
// lobby-server connection, the automatch join and the local address list.
// Every operation starts from launcher_netplay_table: without a usable
// table it does nothing.
#include "netplay_table.h"

#include <cstring>

#include "launcher_pages.h"
#include "netplay_moderation.h"

// Holds the state shared by the netplay pages and carries out their provider operations: choosing
// the shown name, connecting, joining a queue and listing local addresses. Each provider operation
// fetches the table and checks the optional callbacks it uses before calling them. Results go into
// this state and into text fields of the model, which the pages can read. The preferred address
// ties the address list to the network settings: loading fills it, a refresh checks it against the
// current list and saving writes it back.
static LauncherNetplayState state;

LauncherNetplayState &launcher_netplay_state(void)
{
    return state;
}

void launcher_netplay_state_reset(void)
{
    // Clears the bytes directly, so the state may hold only plain data; a member with a
    // constructor, such as a string, would be corrupted.
    memset(&state, 0, sizeof state);
    netplay_signin_reset();
    netplay_lobby_reset();
    netplay_host_reset();
}

void netplay_wrapped(const LauncherTheme &theme, int colour, const char *text, float wrap)
{
    const float *c = theme.colors[colour];
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(c[0], c[1], c[2], c[3]));
    // A positive wrap is a width from the cursor; otherwise 0 makes ImGui wrap at the edge of the
    // window.
    ImGui::PushTextWrapPos(wrap > 0 ? ImGui::GetCursorPosX() + wrap : 0.0f);
    zel_text_item(text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

void netplay_copy(char *out, size_t size, const char *text)
{
    zel_utf8_copy(out, size, text ? text : "");
}

void launcher_netplay_status(LauncherModel *model, const char *text)
{
    if (model)
        netplay_copy(model->lobby_status, sizeof model->lobby_status, text);
}

const char *launcher_netplay_display_name(const LauncherModel *model)
{
    if (!model)
        return "";
    LauncherNetplayProvider *t = launcher_netplay_table(model);
    // The account name is used only in sign-in state 2 and when it is not empty; otherwise the
    // player name from the settings is shown.
    if (t && t->sign_in_state && t->account_name && t->sign_in_state(t->user_data) == 2) {
        // The table's text is copied at once; the name lives until the next call.
        static char account[64];
        netplay_copy(account, sizeof account, t->account_name(t->user_data));
        if (account[0])
            return account;
    }
    return model->settings.player_name;
}

void launcher_netplay_begin_name_edit(LauncherModel *model)
{
    if (!model)
        return;
    LauncherNetplayNameEdit &edit = state.name_edit;
    netplay_copy(edit.buffer, sizeof edit.buffer, launcher_netplay_display_name(model));
    edit.error[0] = 0;
    edit.open = 1;
}

void launcher_netplay_connect(LauncherModel *model)
{
    LauncherNetplayProvider *t = launcher_netplay_table(model);
    if (!t)
        return;
    // Passed on before any connection attempt, so that the attempt can already use the name.
    if (t->set_player_name && model->settings.player_name[0])
        t->set_player_name(t->user_data, model->settings.player_name);
    const bool connected = t->is_connected && t->is_connected(t->user_data);
    // With an attempt already running, or no way to start one, only the lobby list is refreshed; a
    // second connect call is avoided.
    if ((t->connecting && t->connecting(t->user_data)) || !t->connect) {
        if (t->refresh_lobbies)
            t->refresh_lobbies(t->user_data);
        model->lobby_connecting = 1;
        if (!connected)
            launcher_netplay_status(model, NETPLAY_CONNECTING);
        return;
    }
    if (!connected)
        t->connect(t->user_data);
    if (t->refresh_lobbies)
        t->refresh_lobbies(t->user_data);
    model->lobby_connecting = 1;
    // Uses the answer taken before connect was called, so the call that starts the attempt also
    // shows the status.
    if (!connected)
        launcher_netplay_status(model, NETPLAY_CONNECTING);
}

void launcher_netplay_automatch_join(LauncherModel *model, const LauncherNetplayQueue *queue)
{
    LauncherNetplayProvider *t = launcher_netplay_table(model);
    if (!t || !t->join_queue)
        return;
    // A caller without a queue joins with a zeroed one, so the provider always receives a valid
    // pointer.
    LauncherNetplayQueue fallback{};
    // 0 means success here and clears any earlier status text.
    if (t->join_queue(t->user_data, queue ? queue : &fallback) == 0) {
        model->lobby_status[0] = 0;
        return;
    }
    const char *error = t->last_error ? t->last_error(t->user_data) : nullptr;
    launcher_netplay_status(model, error && error[0] ? error : "Could not join the automatch queue.");
}

void launcher_netplay_refresh_local_addresses(LauncherModel *model)
{
    LauncherNetplayProvider *t = launcher_netplay_table(model);
    if (!t)
        return;
    // The list is rebuilt from scratch, so addresses that have disappeared do not linger.
    state.address_count = 0;
    if (t->local_address)
        for (int i = 0; i < LAUNCHER_NETPLAY_ADDRESSES; i++) {
            LauncherNetplayAddress entry{};
            // A false answer ends the list, while an empty address below is merely skipped.
            if (!t->local_address(t->user_data, i, &entry))
                break;
            // Terminated by hand before the strcmp below, as the provider may have filled the
            // whole field.
            entry.address[63] = 0;
            entry.label[63] = 0;
            if (!entry.address[0])
                continue;
            bool seen = false;
            // The first entry with an address wins and keeps its label; later duplicates are
            // dropped.
            for (int k = 0; k < state.address_count; k++)
                seen = seen || strcmp(state.addresses[k].address, entry.address) == 0;
            if (!seen)
                state.addresses[state.address_count++] = entry;
        }
    if (state.address_count == 0 && t->primary_address) {
        char address[64] = {};
        // The comma expression terminates the buffer before its first character is tested, so an
        // empty answer adds no entry.
        if (t->primary_address(t->user_data, address, sizeof address) && (address[63] = 0, address[0])) {
            LauncherNetplayAddress &entry = state.addresses[state.address_count++];
            memset(&entry, 0, sizeof entry);
            netplay_copy(entry.address, sizeof entry.address, address);
            netplay_copy(entry.label, sizeof entry.label, "Local network");
        }
    }
    LauncherNetplayHostForm &form = state.host_form;
    // The preferred address is left alone here, so it can be matched again once the machine has
    // addresses.
    if (state.address_count == 0) {
        netplay_copy(model->netplay_status, sizeof model->netplay_status, "Unavailable");
        return;
    }
    // The preferred address (the network settings file's, else the one
    // advertised now) stays when this machine still has it.
    char preferred[64];
    netplay_copy(preferred, sizeof preferred, form.preferred_address[0] ? form.preferred_address : model->netplay_status);
    // The first address is the default. With A and B listed and B preferred, B is chosen; if B is
    // gone, A takes its place and becomes the new preference.
    const char *chosen = state.addresses[0].address;
    for (int k = 0; k < state.address_count; k++)
        if (strcmp(state.addresses[k].address, preferred) == 0)
            chosen = state.addresses[k].address;
    netplay_copy(model->netplay_status, sizeof model->netplay_status, chosen);
    netplay_copy(form.preferred_address, sizeof form.preferred_address, chosen);
}

void launcher_netplay_load_network_settings(LauncherModel *model)
{
    if (!model)
        return;
    NetplayNetworkSettings file{};
    // The result is a set of flags, one for each setting found; settings missing from the file
    // leave the current values untouched.
    const int found = netplay_network_settings_read(NETPLAY_NETWORK_SETTINGS_PATH, &file);
    if (found & NETPLAY_SETTINGS_URL)
        netplay_copy(state.lobby_url, sizeof state.lobby_url, file.lobby_url);
    if (found & NETPLAY_SETTINGS_IP) {
        netplay_copy(model->netplay_status, sizeof model->netplay_status, file.preferred_ip);
        netplay_copy(state.host_form.preferred_address, sizeof state.host_form.preferred_address, file.preferred_ip);
    }
    if (found & NETPLAY_SETTINGS_PORT)
        netplay_copy(model->netplay_host_port, sizeof model->netplay_host_port, file.port);
}

void launcher_netplay_save_network_settings(LauncherModel *model)
{
    if (!model)
        return;
    NetplayNetworkSettings file{};
    netplay_copy(file.lobby_url, sizeof file.lobby_url, state.lobby_url);
    const char *ip = state.host_form.preferred_address;
    // Without a preferred address, the one currently advertised in the model is saved.
    netplay_copy(file.preferred_ip, sizeof file.preferred_ip, ip[0] ? ip : model->netplay_status);
    netplay_copy(file.port, sizeof file.port, model->netplay_host_port);
    netplay_network_settings_write(NETPLAY_NETWORK_SETTINGS_PATH, &file);
}
