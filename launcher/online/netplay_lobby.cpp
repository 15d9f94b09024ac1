// The lobby screens: the netplay chooser (page 8), the lobby list (page 3)
// with its players-online panel and server chat, joining a listed lobby,
// the Join Lobby, Join Direct and Network Settings modals, and the region
// flag of every list. Remote texts (lobby and player names, errors) are
// drawn as data, never as formats.
#include <cctype>
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "emoji_text.h"
#include "launcher_pages.h"
#include "netplay_chat.h"
#include "netplay_moderation.h"
#include "netplay_ports.h"
#include "netplay_room.h"
#include "netplay_table.h"
#include "shell_seams.h"

// Shared by the listed, password and direct joins, which stop with this text when
// udp_lan_bind_address gives no local endpoint to bind.
#define NO_FREE_PORT "No free UDP port near 7778. Try again."

// The lobby list read the network settings file (once per process).
static bool settings_read;
// The frame the lobby list was last drawn on: a gap means it was left.
static int list_frame = -2;
// When the chooser began waiting for a saved sign-in, -1 when not waiting.
static double check_started = -1;

void netplay_lobby_reset(void)
{
    settings_read = false;
    list_frame = -2;
    check_started = -1;
}

static LauncherNetplayState &st(void)
{
    return launcher_netplay_state();
}

static void text_in(const LauncherTheme &theme, int colour, const char *text)
{
    zel_text_item_coloured(theme, colour, text);
}

static bool starts_with(const char *text, const char *prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// A port text of digits only whose value is 1..65535.
bool netplay_port_text_valid(const char *text)
{
    // At most five characters keeps the value at 99999 or less, so the sum can't overflow a 32-bit
    // long. "00080" passes as 80, while "0", "65536" and "80a" are refused.
    if (!text || !text[0] || strlen(text) > 5)
        return false;
    long value = 0;
    for (const char *p = text; *p; p++) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + (*p - '0');
    }
    return value >= 1 && value <= 65535;
}

// Dear ImGui calls this for a typed character and drops the character when the result is nonzero.
// It filters characters but not ranges, so the finished text still needs netplay_port_text_valid.
int netplay_digits_filter(ImGuiInputTextCallbackData *data)
{
    return data->EventChar < '0' || data->EventChar > '9';
}

void netplay_center_next_window(void)
{
    const ImGuiViewport *viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
}

// Opens the modal while its request is set; false while it is closed. A
// request cleared from elsewhere closes it.
bool netplay_begin_modal(const char *name, uint8_t &request, float width)
{
    // The IsPopupOpen test keeps OpenPopup to a frame where the popup is still closed. The caller
    // must clear request itself when it closes the popup, or this line opens it again next frame.
    if (request && !ImGui::IsPopupOpen(name))
        ImGui::OpenPopup(name);
    // Position and size must be set before BeginPopupModal, which drops them if the popup is
    // closed. A height of 0 fits the content, and a width of 0 from the caller skips the size so
    // both sides fit.
    netplay_center_next_window();
    if (width > 0)
        ImGui::SetNextWindowSize(ImVec2(width, 0));
    if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
        return false;
    // The popup has begun by now, so EndPopup has to be called here before returning false. The
    // caller owes an EndPopup after a true result and none after a false one.
    if (!request) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Region flag

void draw_region_flag(const LauncherTheme &theme, const char *region)
{
    // The first letter is tested before the second is read, so an empty region stops at its
    // terminator. Returning here also skips the SameLine at the end, so the name that follows
    // takes the flag's place.
    if (!region || !isalpha((unsigned char)region[0]) || !isalpha((unsigned char)region[1]) ||
        (unsigned char)region[0] > 127 || (unsigned char)region[1] > 127)
        return;
    const char a = (char)toupper((unsigned char)region[0]), b = (char)toupper((unsigned char)region[1]);
    const char *backend = zel_emoji_backend_name();
    // The directwrite backend isn't taken as able to draw flags, so with it the flag needs a yes
    // from flag_atlas_has. With neither, the letters are drawn as text, such as [US].
    const bool emoji_backend = zel_emoji_backend_available() && backend && strcmp(backend, "directwrite") != 0;
    if (emoji_backend || flag_atlas_has(a, b)) {
        // Two regional indicators, U+1F1E6 + letter.
        char utf8[9] = {};
        int n = 0;
        for (char letter : {a, b}) {
            // For U the letter offset is 20, giving U+1F1FA, and the four lines below write it as
            // the UTF-8 bytes F0 9F 87 BA. Two letters take 8 bytes, and the ninth of utf8 stays
            // zero as the terminator.
            const unsigned cp = 0x1F1E6u + (unsigned)(letter - 'A');
            utf8[n++] = (char)(0xF0 | (cp >> 18));
            utf8[n++] = (char)(0x80 | ((cp >> 12) & 0x3F));
            utf8[n++] = (char)(0x80 | ((cp >> 6) & 0x3F));
            utf8[n++] = (char)(0x80 | (cp & 0x3F));
        }
        char encoded[32];
        zel_emoji_encode(utf8, encoded, sizeof encoded);
        zel_text_item(encoded);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%c%c", a, b);
    } else {
        char text[8];
        snprintf(text, sizeof text, "[%c%c]", a, b);
        text_in(theme, 12, text);
    }
    ImGui::SameLine(0, 6);
}

// ---------------------------------------------------------------------------
// Footer and frame requests

void draw_netplay_view_combo(LauncherModel *model)
{
    if (!model || !model->netplay_views || model->netplay_view_count < 2)
        return;
    const int count = model->netplay_view_count;
    int &view = model->settings.view_mode;
    // A view_mode outside the list shows an empty preview and isn't changed here until the player
    // picks an entry.
    const char *shown = view >= 0 && view < count && model->netplay_views[view] ? model->netplay_views[view] : "";
    ImGui::SetNextItemWidth(200);
    if (page_combo_begin("Your display##netplay_view", shown)) {
        for (int i = 0; i < count; i++) {
            ImGui::PushID(i);
            if (ImGui::Selectable(model->netplay_views[i] ? model->netplay_views[i] : "", i == view))
                view = i;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", "Only changes your view. Other players can use a different size.");
    ImGui::Spacing();
}

void launcher_netplay_open(LauncherModel *model, int which)
{
    if (!model)
        return;
    LauncherNetplayRequests &r = st().requests;
    if (which == LAUNCHER_NETPLAY_OPEN_NETWORK_SETTINGS)
        r.network_settings = 1;
    else if (which == LAUNCHER_NETPLAY_OPEN_JOIN_DIRECT)
        r.join_direct = 1;
    else if (which == LAUNCHER_NETPLAY_OPEN_AUTOMATCH)
        r.automatch = 1;
}

int launcher_netplay_lan_mode(const LauncherModel *model)
{
    return model && st().mode == 1;
}

// The selection is a row index, so after a reload it could point at another lobby; -1 means no row
// and makes launcher_netplay_join_selected ask for one.
void launcher_netplay_browser_reload(LauncherModel *model)
{
    if (model)
        model->netplay_selection = -1;
}

// ---------------------------------------------------------------------------
// Chooser (page 8)

void draw_netplay_chooser(LauncherModel *model, const LauncherTheme &theme)
{
    if (!model)
        return;
    draw_netplay_view_combo(model);
    LauncherNetplayProvider *t = launcher_netplay_table(model);
    if (t && t->poll)
        t->poll(t->user_data);
    const float width = ImGui::GetContentRegionAvail().x;
    // Two cards and the 24 gap must fit side by side: a width of 800 gives 385 each and 794 in
    // all, and above 900 the cards stay at 420.
    const float card = width > 900 ? 420.0f : (width - 30) / 2;
    text_in(theme, 10, "NETPLAY");
    netplay_wrapped(theme, 11, "How do you want to play? You can change this any time by coming back here.",
                    width < 760 ? width : 760);
    ImGui::Dummy(ImVec2(0, 18));
    const ImVec2 top = ImGui::GetCursorPos();

    const char *lan_body = "Play with someone on your network, or connect straight to an address they give you. No "
                           "account, no lobby server.";
    if (draw_choice_card(theme, "lan", "LAN / Direct IP", lan_body, st().mode == 1, card)) {
        model->lobby_connecting = 0;
        st().mode = 1;
        model->lobby_status[0] = 0;
        launcher_page_set(model, LAUNCHER_PAGE_LOBBY_LIST);
    }
    zel_text_note(lan_body);

    const char *unavailable = "Online play is not available in this build.";
    const char *find = "Find players on the lobby server. Sign in with Discord so your name is yours across sessions.";
    // sign_in_slots tells whether the provider has the sign-in functions, available whether
    // sign-in can be used now. By the uses below, state 1 is a check in progress, 2 is signed in
    // and 3 is a failed sign-in with an error text.
    const bool sign_in_slots = t && t->sign_in_state && t->sign_in && t->sign_in_available;
    const bool available = t && t->sign_in_available && t->sign_in_available(t->user_data);
    const int state = t && t->sign_in_state ? t->sign_in_state(t->user_data) : 0;
    const double now = ImGui::GetTime();
    bool enabled;
    const char *body;
    bool checking = false;
    if (!t || !t->connect) {
        enabled = false;
        body = unavailable;
    } else if (sign_in_slots && available && state == 1) {
        // The card stays disabled for the first five seconds of the check. With a start at 12.0 it
        // opens just after 17.0, and a click then leads to the sign-in page because state isn't 2
        // yet.
        checking = true;
        if (check_started < 0)
            check_started = now;
        enabled = now - check_started > 5.0;
        body = enabled ? find : "Checking your saved sign-in\xE2\x80\xA6";
    } else {
        // Leaving the checking state forgets the start time, so a later check gets its full five
        // seconds.
        check_started = -1;
        enabled = true;
        body = available ? find : "Online play requires Discord sign-in. Sign-in is currently unavailable.";
    }
    // The cursor is moved by hand because the first card and its note have already pushed it down;
    // top was saved before them so both cards start at one height.
    ImGui::SetCursorPos(ImVec2(top.x + card + 24, top.y));
    ImGui::BeginDisabled(!enabled);
    const bool clicked = draw_choice_card(theme, "online", "Online Netplay", body, st().mode == 2, card);
    ImGui::EndDisabled();
    zel_text_note(body);
    if (clicked && enabled) {
        if (state == 2) {
            model->lobby_connecting = 0;
            st().mode = 2;
            launcher_netplay_status(model, NETPLAY_CONNECTING);
            launcher_page_set(model, LAUNCHER_PAGE_LOBBY_LIST);
        } else {
            launcher_page_set(model, LAUNCHER_PAGE_SIGN_IN);
        }
    }

    ImGui::SetCursorPos(ImVec2(top.x, top.y + 190));
    if (t && state == 2 && available) {
        text_in(theme, 12, "Signed in as");
        ImGui::SameLine();
        char name[128];
        zel_emoji_encode(zel_text_or_empty(t->account_name ? t->account_name(t->user_data) : nullptr), name,
                         sizeof name);
        text_in(theme, 13, name);
    } else if (checking) {
        text_in(theme, 12,
                now - check_started > 5.0 ? "Still checking your saved sign-in. Online play requires sign-in."
                                          : "Checking your saved sign-in\xE2\x80\xA6");
    } else if (t && state == 3 && available) {
        char error[256];
        netplay_copy(error, sizeof error, t->sign_in_error ? t->sign_in_error(t->user_data) : nullptr);
        char line[320];
        snprintf(line, sizeof line, "Not signed in%s%s", error[0] ? " \xE2\x80\x94 " : "", error);
        netplay_wrapped(theme, 14, line, 760);
    }
}

// ---------------------------------------------------------------------------
// Joining

static void joined(LauncherModel *model, const LauncherNetplayLobbyInfo &row)
{
    // Records the room after a successful join, for listed and password joins alike. An id of
    // "lan:host:port" marks a LAN room and loses its four-character prefix to become the host
    // endpoint; another id clears that endpoint so no earlier LAN host lingers.
    const bool lan = starts_with(row.id, "lan:");
    if (lan) {
        st().in_lan_room = 1;
        netplay_copy(st().lan_host_endpoint, sizeof st().lan_host_endpoint, row.id + 4);
    } else {
        st().in_lan_room = 0;
        st().lan_host_endpoint[0] = 0;
    }
    model->netplay_room_seats = row.max_players > 1 ? row.max_players : launcher_netplay_seat_count(model, lan);
}

// Joins the row at netplay_selection. An open lobby is joined at once; a locked one gets no join
// call here but raises the join_lobby request, and draw_join_lobby_modal does the join with the
// password.
void launcher_netplay_join_selected(LauncherModel *model)
{
    LauncherNetplayProvider *t = launcher_netplay_table(model);
    if (!t)
        return;
    if (model->netplay_selection < 0) {
        launcher_netplay_status(model, "Select a lobby from the server list.");
        return;
    }
    // The row is asked for again by index, as the list may have changed since it was clicked. The
    // last byte of id is then set to zero, so that a full id field still ends as a string.
    LauncherNetplayLobbyInfo row{};
    if (!t->get_lobby || !t->get_lobby(t->user_data, model->netplay_selection, &row, 0)) {
        launcher_netplay_status(model, "Selected lobby is no longer available.");
        return;
    }
    row.id[sizeof row.id - 1] = 0;
    if (row.locked) {
        st().join_password[0] = 0;
        st().requests.join_lobby = 1;
        return;
    }
    if (!t->join_lobby)
        return;
    char bind[64];
    if (udp_lan_bind_address(bind, sizeof bind) != 0) {
        launcher_netplay_status(model, NO_FREE_PORT);
        return;
    }
    // 0 is success; -3 gets its own message about LAN addresses, and other codes share the general
    // one. A wrong password has no message here since locked rows have left above and the password
    // sent is empty.
    const int result = t->join_lobby(t->user_data, row.id, "", bind);
    if (result == 0)
        joined(model, row);
    else if (result == -3)
        launcher_netplay_status(model,
                                "No LAN/Direct IP lobby at that address. If the host is online, join from the server "
                                "list.");
    else
        launcher_netplay_status(model, "Could not join lobby.");
}

// Asks for the password of the lobby picked in launcher_netplay_join_selected. A refused join
// leaves the popup open for another try; success or Cancel clears the request as well as closing
// the popup, which netplay_begin_modal requires.
void draw_join_lobby_modal(LauncherModel *model, const LauncherTheme &theme)
{
    if (!model || !netplay_begin_modal("Join Lobby", st().requests.join_lobby, 0))
        return;
    zel_text_item("Password");
    ImGui::SetNextItemWidth(320);
    ImGui::InputText("##join_lobby_password", st().join_password, sizeof st().join_password,
                     ImGuiInputTextFlags_Password);
    if (model->lobby_status[0])
        netplay_wrapped(theme, 14, model->lobby_status, 320);
    if (ImGui::Button("Cancel", ImVec2(120, 0))) {
        st().requests.join_lobby = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    LauncherNetplayProvider *t = launcher_netplay_table(model);
    if (ImGui::Button("Join", ImVec2(120, 0)) && t && t->get_lobby && t->join_lobby) {
        LauncherNetplayLobbyInfo row{};
        char bind[64];
        if (!t->get_lobby(t->user_data, model->netplay_selection, &row, 0)) {
            // The row vanished: nothing to join.
        } else if (udp_lan_bind_address(bind, sizeof bind) != 0) {
            launcher_netplay_status(model, NO_FREE_PORT);
        } else {
            row.id[sizeof row.id - 1] = 0;
            const int result = t->join_lobby(t->user_data, row.id, st().join_password, bind);
            if (result == 0) {
                joined(model, row);
                st().requests.join_lobby = 0;
                model->lobby_status[0] = 0;
                ImGui::CloseCurrentPopup();
            } else {
                launcher_netplay_status(model, result == -2   ? "Incorrect password."
                                               : result == -3 ? "No LAN/Direct IP lobby at that address."
                                                              : "Could not join lobby.");
            }
        }
    }
    ImGui::EndPopup();
}

// Joins by typed host and port, without a listed row. Because no row is at hand, the endpoint is
// built here with the "lan:" prefix that joined() looks for in ids, and the seat count comes from
// launcher_netplay_seat_count instead of the lobby.
void draw_join_direct_modal(LauncherModel *model, const LauncherTheme &theme)
{
    if (!model || !netplay_begin_modal("Join Direct##join_direct", st().requests.join_direct, 0))
        return;
    netplay_wrapped(theme, 11,
                    "Join a LAN/Direct IP lobby by IP (or pick a LAN row from the lobby list after Refresh "
                    "\xE2\x80\x94 hosts announce via UDP broadcast). The host must create with LAN/Direct IP Only "
                    "checked and keep the waiting room open. Use their LAN IP on the same network, or their Public "
                    "IP with UDP port-forwarded to the host PC. Online (Oskel) lobbies: join from the server list "
                    "instead.",
                    460);
    zel_text_item("Host IP");
    ImGui::SetNextItemWidth(280);
    ImGui::InputText("##join_direct_host", model->netplay_address, sizeof model->netplay_address);
    zel_text_item("Port");
    ImGui::SetNextItemWidth(160);
    ImGui::InputText("##join_direct_port", model->netplay_join_port, sizeof model->netplay_join_port,
                     ImGuiInputTextFlags_CallbackCharFilter, netplay_digits_filter);
    zel_text_item("Password (optional)");
    ImGui::SetNextItemWidth(280);
    ImGui::InputText("##join_direct_password", st().join_direct_password, sizeof st().join_direct_password,
                     ImGuiInputTextFlags_Password);
    if (model->lobby_status[0])
        netplay_wrapped(theme, 14, model->lobby_status, 460);
    if (ImGui::Button("Cancel", ImVec2(120, 0))) {
        st().requests.join_direct = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    // The host just has to be non-empty, while the port goes through the full check. ready is
    // tested again below, so the join depends on the check itself and not on the button state
    // alone.
    const bool ready = model->netplay_address[0] && netplay_port_text_valid(model->netplay_join_port);
    ImGui::BeginDisabled(!ready);
    const bool pressed = ImGui::Button("Join Direct", ImVec2(140, 0));
    ImGui::EndDisabled();
    LauncherNetplayProvider *t = launcher_netplay_table(model);
    if (pressed && ready && t && t->join_lobby) {
        char endpoint[96], bind[64];
        snprintf(endpoint, sizeof endpoint, "lan:%s:%s", model->netplay_address, model->netplay_join_port);
        if (udp_lan_bind_address(bind, sizeof bind) != 0) {
            launcher_netplay_status(model, NO_FREE_PORT);
        } else {
            const int result = t->join_lobby(t->user_data, endpoint, st().join_direct_password, bind);
            if (result == 0) {
                st().in_lan_room = 1;
                // Kept without the "lan:" prefix, the same form joined() stores, so
                // lan_host_endpoint reads host:port after both kinds of join.
                snprintf(st().lan_host_endpoint, sizeof st().lan_host_endpoint, "%s:%s", model->netplay_address,
                         model->netplay_join_port);
                model->netplay_room_seats = launcher_netplay_seat_count(model, 1);
                model->lobby_status[0] = 0;
                st().requests.join_direct = 0;
                ImGui::CloseCurrentPopup();
            } else if (result == -2) {
                launcher_netplay_status(model, "Incorrect password.");
            } else if (result == -3) {
                launcher_netplay_status(model, "No response from that IP:port. Check the host is in the LAN waiting "
                                               "room, UDP is forwarded, and the firewall allows the game port.");
            } else {
                launcher_netplay_status(model,
                                        "Could not join (lobby full, already started, or game/version mismatch).");
            }
        }
    }
    ImGui::EndPopup();
}

// Edits s.lobby_url in place, so the text changes before anything is saved. Save or Enter hands it
// to the provider, saves it and connects; Cancel has to put the provider's URL back over the
// edited text.
void draw_network_settings_modal(LauncherModel *model, const LauncherTheme &theme)
{
    LauncherNetplayState &s = st();
    if (!model || !netplay_begin_modal("Network Settings", s.requests.network_settings, 520))
        return;
    text_in(theme, 12, "Lobby server URL");
    ImGui::SetNextItemWidth(440);
    const bool entered =
        ImGui::InputText("##lobby_server_url", s.lobby_url, sizeof s.lobby_url, ImGuiInputTextFlags_EnterReturnsTrue);
    LauncherNetplayProvider *t = launcher_netplay_table(model);
    if (ImGui::Button("Cancel", ImVec2(120, 0))) {
        netplay_copy(s.lobby_url, sizeof s.lobby_url, t && t->lobby_url ? t->lobby_url(t->user_data) : nullptr);
        s.requests.network_settings = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(!s.lobby_url[0]);
    const bool saved = ImGui::Button("Save", ImVec2(120, 0));
    ImGui::EndDisabled();
    // Enter isn't covered by the disabled Save button, so an empty URL is ruled out here once
    // more. The provider gets the new URL before the connect call, which would otherwise run while
    // it still had the old one.
    if ((saved || entered) && s.lobby_url[0]) {
        if (t && t->set_lobby_url)
            t->set_lobby_url(t->user_data, s.lobby_url);
        launcher_netplay_save_network_settings(model);
        launcher_netplay_connect(model);
        s.requests.network_settings = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// ---------------------------------------------------------------------------
// Lobby list (page 3)

static void centred_text(const LauncherTheme &theme, int colour, const char *text, float row_height)
{
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (row_height - ImGui::GetTextLineHeight()) * 0.5f);
    text_in(theme, colour, text);
}

// Draws one table row per lobby that get_lobby can fill. A double click on the row or its Join
// button joins through launcher_netplay_join_selected, and both set netplay_selection first
// because that function reads it.
static void draw_lobby_rows(LauncherModel *model, const LauncherTheme &theme, LauncherNetplayProvider *t, int count)
{
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_ScrollY;
    if (!ImGui::BeginTable("netplay_lobby_table", 5, flags))
        return;
    ImGui::TableSetupColumn("Lobby", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Players", ImGuiTableColumnFlags_WidthFixed, 64);
    ImGui::TableSetupColumn("Spectators", ImGuiTableColumnFlags_WidthFixed, 82);
    ImGui::TableSetupColumn("Latency", ImGuiTableColumnFlags_WidthFixed, 64);
    ImGui::TableSetupColumn("Join", ImGuiTableColumnFlags_WidthFixed, 80);
    ImGui::TableHeadersRow();
    const float h = 32;
    if (count <= 0) {
        ImGui::TableNextRow(0, h);
        ImGui::TableSetColumnIndex(0);
        centred_text(theme, 11, "No lobbies yet - host one.", h);
    }
    for (int i = 0; i < count; i++) {
        LauncherNetplayLobbyInfo row{};
        // Skipping comes before PushID, which keeps the push and pop calls in pairs.
        if (!t->get_lobby || !t->get_lobby(t->user_data, i, &row, 0))
            continue;
        row.id[sizeof row.id - 1] = 0;
        row.name[sizeof row.name - 1] = 0;
        ImGui::PushID(i);
        ImGui::TableNextRow(0, h);
        ImGui::TableSetColumnIndex(0);
        // The cell's start is saved so that the flag and name can be drawn over the Selectable,
        // which moves the cursor on. AllowOverlap lets the Join button in the last column take its
        // own clicks although the Selectable spans it.
        const ImVec2 cell = ImGui::GetCursorPos();
        if (ImGui::Selectable("##lobby_row", i == model->netplay_selection,
                              ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowOverlap |
                                  ImGuiSelectableFlags_AllowDoubleClick,
                              ImVec2(0, h))) {
            model->netplay_selection = i;
            model->lobby_status[0] = 0;
            if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
                launcher_netplay_join_selected(model);
        }
        ImGui::SetCursorPos(ImVec2(cell.x, cell.y + (h - ImGui::GetTextLineHeight()) * 0.5f));
        // The two region bytes are copied with a zero after them, so draw_region_flag gets a
        // terminated string whatever follows them in the row.
        char region[3] = {row.region[0], row.region[1], 0};
        draw_region_flag(theme, region);
        const char *suffix = row.lobby_type == 1 && row.locked ? "  [VOV-Idad] [locked]"
                             : row.lobby_type == 1             ? "  [VOV-Idad]"
                             : row.locked                      ? "  [locked]"
                                                               : "";
        char name[200];
        snprintf(name, sizeof name, "%s%s", row.name[0] ? row.name : "Unnamed lobby", suffix);
        text_in(theme, 11, name);

        char cell_text[32];
        ImGui::TableSetColumnIndex(1);
        snprintf(cell_text, sizeof cell_text, "%d/%d", row.players, row.max_players);
        centred_text(theme, 11, cell_text, h);
        ImGui::TableSetColumnIndex(2);
        if (row.spectators_allowed && row.spectator_seats > 0) {
            snprintf(cell_text, sizeof cell_text, "%d/%d", row.spectators_present, row.spectator_seats);
            centred_text(theme, 11, cell_text, h);
        } else {
            centred_text(theme, 12, "No", h);
        }
        ImGui::TableSetColumnIndex(3);
        // A negative latency is shown as a dash, as no value is known. An estimate reads "~45 ms"
        // in colour 12 instead of 11, to set it apart from a plain "45 ms".
        if (row.latency_ms < 0) {
            centred_text(theme, 12, "\xE2\x80\x94", h);
        } else {
            snprintf(cell_text, sizeof cell_text, row.latency_estimate ? "~%d ms" : "%d ms", row.latency_ms);
            centred_text(theme, row.latency_estimate ? 12 : 11, cell_text, h);
        }
        ImGui::TableSetColumnIndex(4);
        ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - 64) * 0.5f,
                                   ImGui::GetCursorPosY() + (h - 24) * 0.5f));
        ImGui::BeginDisabled(!launcher_netplay_ready(model));
        if (ImGui::Button("Join", ImVec2(64, 24))) {
            model->netplay_selection = i;
            model->lobby_status[0] = 0;
            launcher_netplay_join_selected(model);
        }
        ImGui::EndDisabled();
        ImGui::PopID();
    }
    ImGui::EndTable();
}

// Requires online_count and get_online_player, which draw_lobby_browser tests before it shows the
// panel. The heading gives the provider's full count, while entries that can't be read or belong
// to blocked accounts are left out of the table.
static void draw_players_online(LauncherModel *model, const LauncherTheme &theme, LauncherNetplayProvider *t)
{
    const int count = t->online_count(t->user_data);
    text_in(theme, 10, "PLAYERS ONLINE");
    ImGui::SameLine();
    char number[16];
    snprintf(number, sizeof number, "%d", count);
    text_in(theme, 12, number);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", "Players on the lobby server for this game.");
    if (count < 1) {
        netplay_wrapped(theme, 12, "Nobody else is online for this game.", 0);
        return;
    }
    if (!ImGui::BeginTable("netplay_online_table", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY))
        return;
    ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Where", ImGuiTableColumnFlags_WidthFixed, 72);
    for (int i = 0; i < count; i++) {
        LauncherNetplayOnlinePlayer p{};
        if (!t->get_online_player(t->user_data, i, &p, 0))
            continue;
        p.name[sizeof p.name - 1] = 0;
        p.account_id[sizeof p.account_id - 1] = 0;
        p.lobby_name[sizeof p.lobby_name - 1] = 0;
        // A blocked player has no row; one who is merely listed keeps the row and gets "(ignored)"
        // below. The player's own entry is exempt from both tests.
        if (!p.is_self && moderation_is_blocked(p.account_id))
            continue;
        ImGui::PushID(i);
        ImGui::TableNextRow(0, 26);
        ImGui::TableSetColumnIndex(0);
        char region[3] = {p.region[0], p.region[1], 0};
        draw_region_flag(theme, region);
        char name[128];
        // The encoded copy is for display; draw_player_menu below gets the name as the provider
        // gave it, along with the account id.
        zel_emoji_encode(p.name[0] ? p.name : "Player", name, sizeof name);
        if (p.is_self) {
            text_in(theme, 10, name);
            ImGui::SameLine();
            text_in(theme, 12, "(you)");
        } else {
            text_in(theme, 11, name);
            draw_player_menu(model, theme, p.account_id, p.name, nullptr);
            if (moderation_is_listed(p.account_id)) {
                ImGui::SameLine();
                text_in(theme, 12, "(ignored)");
            }
        }
        ImGui::TableSetColumnIndex(1);
        if (p.in_lobby) {
            text_in(theme, p.hosting ? 13 : 11, p.hosting ? "Hosting" : "In lobby");
            if (p.lobby_name[0] && ImGui::IsItemHovered()) {
                char lobby[128];
                zel_emoji_encode(p.lobby_name, lobby, sizeof lobby);
                ImGui::SetTooltip("%s", lobby);
            }
        } else {
            text_in(theme, 12, "Browsing");
        }
        ImGui::PopID();
    }
    ImGui::EndTable();
}

// Runs the list page for one frame. Order matters: sign-in check, one-time settings, start of the
// list, poll, then the connection state and rows that poll may have changed. Leaving the page for
// a while resets lobby_connecting, which makes the start step run again.
void draw_lobby_browser(LauncherModel *model, const LauncherTheme &theme)
{
    LauncherNetplayProvider *t = launcher_netplay_table(model);
    if (!t)
        return;
    LauncherNetplayState &s = st();
    // Online mode needs a sign-in on each draw, so a player whose sign-in ends while the list is
    // open is sent to the sign-in page. LAN mode skips the test.
    if (s.mode == 2 && (!t->sign_in_state || t->sign_in_state(t->user_data) != 2)) {
        launcher_page_set(model, LAUNCHER_PAGE_SIGN_IN);
        return;
    }
    draw_netplay_view_combo(model);
    // Coming back to the list (it was not drawn last frame) starts again.
    const int frame = ImGui::GetFrameCount();
    // If the last draw was frame 100, frame 101 goes on as before and frame 250 starts again. The
    // equal case allows a second draw in one frame, and the -2 start value makes the first draw
    // count as a return.
    if (list_frame != frame - 1 && list_frame != frame)
        model->lobby_connecting = 0;
    list_frame = frame;

    // Must come before the connect further down, so the provider has the saved URL by then. An
    // empty saved URL leaves the provider's own in place.
    if (!settings_read) {
        settings_read = true;
        launcher_netplay_load_network_settings(model);
        if (s.lobby_url[0] && t->set_lobby_url)
            t->set_lobby_url(t->user_data, s.lobby_url);
        if (t->enable_service)
            t->enable_service(t->user_data, 1);
        if (t->enable_service_b)
            t->enable_service_b(t->user_data, 1);
        launcher_netplay_refresh_local_addresses(model);
    }
    // asked keeps the name editor from coming back on the next frame when the player closes it
    // without giving a name.
    if (!launcher_netplay_display_name(model)[0] && !s.name_edit.open && !s.name_edit.asked) {
        s.name_edit.asked = 1;
        launcher_netplay_begin_name_edit(model);
    }
    const bool lan = s.mode == 1;
    // LAN needs no server, so the list is refreshed and lobby_connecting is set at once; online
    // goes through launcher_netplay_connect. Either way the selection is dropped, as its index
    // belonged to the earlier list.
    if (!model->lobby_connecting) {
        if (lan) {
            if (t->set_browse_mode)
                t->set_browse_mode(t->user_data, 1);
            if (t->refresh_lobbies)
                t->refresh_lobbies(t->user_data);
            model->lobby_connecting = 1;
            model->lobby_status[0] = 0;
        } else {
            launcher_netplay_connect(model);
        }
        model->netplay_selection = -1;
    }
    // Polling first lets the error, launch and connection tests below work with this frame's
    // state.
    if (t->poll)
        t->poll(t->user_data);
    netplay_error_text(model, t);
    if (t->launch_pending && t->launch_pending(t->user_data))
        launcher_netplay_start_match(model);

    const bool connected = t->is_connected && t->is_connected(t->user_data);
    if (connected) {
        if (t->connecting)
            t->connecting(t->user_data);
        if (starts_with(model->lobby_status, "Connecting"))
            model->lobby_status[0] = 0;
    } else if (!(t->connecting && t->connecting(t->user_data)) && model->lobby_connecting &&
               starts_with(model->lobby_status, "Connecting")) {
        // Not connected, no longer trying, and the status still says Connecting: the attempt has
        // failed. The lobby_connecting test rules out a list that hasn't started yet.
        launcher_netplay_status(model, "Could not reach lobby server.");
    }

    const ImVec2 region = ImGui::GetContentRegionAvail();
    // The player panel needs both slots and enough room: at 880 wide the list keeps 880 - 300 - 20
    // = 560. Without the panel the width is 0, which Dear ImGui takes as all that is left.
    const bool panel = !lan && t->online_count && t->get_online_player && region.x >= 880;
    const bool chat = !lan && t->server_chat_count && t->server_chat_line && t->server_chat_send && connected;
    const float gap = std::max(10.0f, 2 * ImGui::GetStyle().ItemSpacing.y);
    const float list_width = panel ? region.x - 300 - 20 : 0;
    // With 700 high and a gap of 10 the list gets 700 - 230 - 10 - 2 = 458, leaving the chat its
    // 230. At 430 or less the list takes the full height and the chat follows beneath it.
    const float list_height = chat && region.y > 430 ? region.y - 230 - gap - 2 : 0;

    ImGui::BeginChild("netplay_lobbies", ImVec2(list_width, list_height), ImGuiChildFlags_Border);
    text_in(theme, 10, "LOBBIES");
    if (model->lobby_status[0])
        netplay_wrapped(theme, 14, model->lobby_status, 0);
    launcher_netplay_publish_blocked(model);
    // The browse mode is set before lobby_count is asked, so count and rows are read under the
    // mode of this page: 1 for LAN, 2 for online.
    if (t->set_browse_mode)
        t->set_browse_mode(t->user_data, lan ? 1 : 2);
    draw_lobby_rows(model, theme, t, t->lobby_count ? t->lobby_count(t->user_data) : 0);
    // EndChild is due whatever BeginChild returned, unlike EndTable and EndPopup.
    ImGui::EndChild();
    if (panel) {
        ImGui::SameLine(0, 20);
        ImGui::BeginChild("netplay_online", ImVec2(300, list_height), ImGuiChildFlags_Border);
        draw_players_online(model, theme, t);
        ImGui::EndChild();
    }
    if (chat) {
        ImGui::BeginChild("netplay_server_chat", ImVec2(0, 230), ImGuiChildFlags_Border);
        // Hands the server chat to the shared panel as callbacks with their user_data. The chat
        // test above has made sure that the three functions are there, and s.server_chat keeps the
        // panel's state between frames.
        const LauncherNetplayChatOps ops = {t->user_data, t->server_chat_count, t->server_chat_line,
                                            t->server_chat_send};
        draw_chat_panel(model, theme, ops, "server_chat", "SERVER CHAT",
                        "Everyone online for this game sees this \xE2\x80\x94 no history, only what is said while "
                        "you are here.",
                        "Message everyone playing this game\xE2\x80\xA6", "Server chat is not available right now.",
                        s.server_chat);
        ImGui::EndChild();
    }
}
