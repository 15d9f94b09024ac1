// The host's match settings: input delay D and input prediction P, set by
// hand in Lobby Settings or worked out from the peers' latency at PLAY.
#include "netplay_room.h"

// Applied to values read from the provider and to values typed in the modal, so
// match_settings.input_delay as set in those two places lies within
// NETPLAY_DELAY_MIN..NETPLAY_DELAY_MAX.
int netplay_clamp_input_delay(int frames)
{
    return frames < NETPLAY_DELAY_MIN ? NETPLAY_DELAY_MIN : frames > NETPLAY_DELAY_MAX ? NETPLAY_DELAY_MAX : frames;
}

int netplay_clamp_input_prediction(int frames)
{
    return frames < NETPLAY_PREDICTION_MIN   ? NETPLAY_PREDICTION_MIN
           : frames > NETPLAY_PREDICTION_MAX ? NETPLAY_PREDICTION_MAX
                                             : frames;
}

// rtt_ms is the full round trip in milliseconds. Rollback picks from a table of 4 to 10 frames;
// delay-sync computes a value from the latency and caps it.
int netplay_auto_input_delay(int rtt_ms, int rollback)
{
    if (rollback) {
        // The first row whose bound lies above the latency wins, so rows must stay in ascending
        // order. Bounds are exclusive: 49 ms gives 4, 50 ms gives 5, 199 ms gives 9, and 200 ms
        // falls through to 10. Zero or a negative latency lands in the first row.
        static const struct {
            int below_ms, frames;
        } steps[] = {{50, 4}, {80, 5}, {120, 7}, {160, 8}, {200, 9}};
        for (const auto &s : steps)
            if (rtt_ms < s.below_ms)
                return s.frames;
        return 10;
    }
    // Delay-sync: one frame per 33 ms of round trip plus a 3-frame pad.
    if (rtt_ms <= 0)
        return 4;
    // Adding 32 before the integer division rounds up: 33 ms gives 65 / 33 = 1, plus 3 = 4 frames,
    // while 34 ms gives 66 / 33 = 2, plus 3 = 5.
    const int d = (rtt_ms + 32) / 33 + 3;
    // An upper bound is enough here, because a positive latency yields at least 4.
    return d > NETPLAY_DELAY_MAX ? NETPLAY_DELAY_MAX : d;
}

// Derives P from a delay already chosen, so D has to be settled first. Delay 2 gives 6 and delay 8
// gives 12; delays under 2 share the value 6, which makes 6 the lowest result before the cap.
int netplay_auto_input_prediction(int delay)
{
    if (delay < 2)
        return 6;
    const int p = delay + 4;
    return p > NETPLAY_PREDICTION_MAX ? NETPLAY_PREDICTION_MAX : p;
}

// ---------------------------------------------------------------------------
// Lobby Settings modal

#include <cstdio>
#include <cstring>

#include "launcher_pages.h"

// The host reads the table's settings once per room (then edits them);
// guests follow the table every frame.
static bool settings_read;

// Makes the next frame drawn as host load the provider's values again. Without this call on a room
// change, the host would keep editing the values of the room before.
void netplay_room_settings_reread(void)
{
    settings_read = false;
}

// Refers to the item submitted last, so call it straight after the widget it explains. The
// AllowWhenDisabled flag lets guests read the help although their controls are greyed out.
static void help_tooltip(const char *text)
{
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(360);
        ImGui::TextUnformatted(text);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}

// A read-only copyable field that tells the item hooks its text.
static void readonly_field(const char *id, char *text, size_t size, const LauncherTheme &theme)
{
    draw_readonly_field(id, text, size, theme);
    zel_text_note(text);
}

// Copies what the provider can report into match_settings. A callback that is absent leaves its
// field unchanged, and the two frame counts are clamped on the way in.
static void read_settings(LauncherModel *model, LauncherNetplayProvider *t)
{
    LauncherNetplayState &np = launcher_netplay_state();
    LauncherNetplayMatchSettings &ms = np.match_settings;
    void *u = t->user_data;
    if (t->input_delay)
        ms.input_delay = netplay_clamp_input_delay(t->input_delay(u));
    if (t->input_prediction)
        ms.input_prediction = netplay_clamp_input_prediction(t->input_prediction(u));
    if (t->rollback)
        ms.rollback = t->rollback(u) != 0;
    // A LAN room gets zeros instead of the provider's flags, so values left from an earlier online
    // room do not carry over.
    if (np.in_lan_room) {
        ms.relay_flag_a = ms.relay_flag_b = 0;
    } else {
        if (t->relay_flag_a)
            ms.relay_flag_a = t->relay_flag_a(u);
        if (t->relay_flag_b)
            ms.relay_flag_b = t->relay_flag_b(u);
    }
    (void)model;
}

// Draws one of two layouts: a LAN room shows the host endpoint split into address and port plus
// the public address, and an online room shows the lobby server and, when there is one, the relay.
// It also stores the public address and the relay text in match_settings.
static void draw_room_addresses(LauncherNetplayProvider *t, const LauncherTheme &theme)
{
    LauncherNetplayState &np = launcher_netplay_state();
    LauncherNetplayMatchSettings &ms = np.match_settings;
    zel_text_item_coloured(theme, 10, "ROOM");
    if (np.in_lan_room) {
        char ip[64], port[16];
        // Splits at the last colon, so "host:7777" becomes "host" and "7777". Text without a colon
        // is taken whole as the address and the port falls back to 7777.
        const char *colon = strrchr(np.lan_host_endpoint, ':');
        if (colon) {
            snprintf(ip, sizeof ip, "%.*s", (int)(colon - np.lan_host_endpoint), np.lan_host_endpoint);
            netplay_copy(port, sizeof port, colon + 1);
        } else {
            netplay_copy(ip, sizeof ip, np.lan_host_endpoint);
            netplay_copy(port, sizeof port, "7777");
        }
        zel_text_item("LAN IP Address");
        readonly_field("##lobby_ip", ip, sizeof ip, theme);
        zel_text_item("Port");
        readonly_field("##lobby_port", port, sizeof port, theme);
        // The flag is raised before the call, so a failed lookup is not repeated on every frame
        // while it stays set.
        if (!ms.public_address_fetched) {
            ms.public_address_fetched = 1;
            ms.public_address[0] = 0;
            // A zero return empties the buffer again, in case the callback had written part of an
            // answer.
            if (t->public_address && !t->public_address(t->user_data, ms.public_address, sizeof ms.public_address))
                ms.public_address[0] = 0;
            ms.public_address[sizeof ms.public_address - 1] = 0;
        }
        // The placeholder goes into a separate copy, so match_settings.public_address stays empty
        // when the address is unknown.
        char shown[64];
        netplay_copy(shown, sizeof shown, ms.public_address[0] ? ms.public_address : "Unavailable");
        zel_text_item("Public IP Address");
        readonly_field("##lobby_public_ip", shown, sizeof shown, theme);
        ImGui::SameLine();
        const float h = ImGui::GetFrameHeight();
        // The click result is ignored; the button exists to be hovered for the tooltip that
        // follows.
        ImGui::Button("?##lobby_ip_help", ImVec2(h, h));
        help_tooltip("Direct IP over the internet needs UDP port forwarding on your router.\n\n1. On your router, "
                     "forward the Port shown above (UDP) from the Public IP Address to this PC's LAN IP Address.\n2. "
                     "Remote friends Join Direct with your Public IP and that Port.\n3. Players on your local network "
                     "can keep using the LAN IP Address.\n\nRouter menus differ (Port Forwarding, Virtual Server, or "
                     "NAT). Leave the lobby open while they connect.");
    } else {
        char server[256];
        const char *url = t->lobby_url ? t->lobby_url(t->user_data) : nullptr;
        // The provider's current URL comes first, then the stored lobby_url, then a plain
        // placeholder.
        netplay_copy(server, sizeof server,
                     url && *url ? url : np.lobby_url[0] ? np.lobby_url : "lobby server");
        zel_text_item("Lobby Server");
        readonly_field("##lobby_server", server, sizeof server, theme);
        if (t->match_relay) {
            char relay[200] = {0};
            // Needs both a success result and non-empty text; otherwise no relay row is drawn and
            // the stored match_relay keeps its last value.
            if (t->match_relay(t->user_data, relay, sizeof relay) && relay[0]) {
                relay[sizeof relay - 1] = 0;
                netplay_copy(ms.match_relay, sizeof ms.match_relay, relay);
                zel_text_item("Match Relay");
                ImGui::SameLine();
                zel_text_item(ms.match_relay);
            }
        }
    }
}

// Runs once per frame and is steered by requests.room_settings: a non-zero value opens the popup,
// and the value of `open` is written back, so closing it by either route clears the request. Edits
// go to match_settings and, where a setter exists, to the provider.
void draw_lobby_settings_modal(LauncherModel *model, const LauncherTheme &theme, const LauncherNetplayRoomSummary &room)
{
    LauncherNetplayProvider *t = launcher_netplay_table(model);
    LauncherNetplayState &np = launcher_netplay_state();
    if (!t)
        return;
    // The title doubles as the popup's ImGui id, so the same string has to reach IsPopupOpen,
    // OpenPopup and BeginPopupModal.
    const char *title = "Lobby Settings";
    bool open = np.requests.room_settings != 0;
    if (open && !ImGui::IsPopupOpen(title))
        ImGui::OpenPopup(title);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // A height of 0 makes ImGui fit the window to its content, which differs between LAN and
    // online rooms.
    ImGui::SetNextWindowSize(ImVec2(520, 0));
    // On false, EndPopup must not be called. This is also the path taken when the title bar's
    // close button has set `open` to false, hence the write-back before returning.
    if (!ImGui::BeginPopupModal(title, &open, 0)) {
        np.requests.room_settings = open;
        return;
    }
    LauncherNetplayMatchSettings &ms = np.match_settings;
    void *u = t->user_data;
    draw_room_addresses(t, theme);
    ImGui::Spacing();

    zel_text_item_coloured(theme, 10, "MATCH SETTINGS");
    if (!room.is_host) {
        ImGui::SameLine(0, 0);
        zel_text_item_coloured(theme, 12, " (set by the host)");
    }
    // Guests reload on every frame and so see the host's changes. The flag is raised for the host
    // alone, so frames drawn as a guest do not use up the host's one read.
    if (!room.is_host || !settings_read) {
        read_settings(model, t);
        if (room.is_host)
            settings_read = true;
    }
    // ImGui combines nested disabled scopes, so an inner BeginDisabled(false) cannot re-enable a
    // control for a guest. This scope lasts until just before the Close button.
    ImGui::BeginDisabled(!room.is_host);
    const int type_count = t->connection_type_count ? t->connection_type_count(u) : 0;
    if (type_count > 0 && t->connection_type_name) {
        // -1 stands for unknown. The range test before the name lookup keeps an index outside the
        // list from reaching the provider.
        const int current = t->connection_type ? t->connection_type(u) : -1;
        const char *name = current >= 0 && current < type_count ? t->connection_type_name(u, current) : nullptr;
        char preview[128];
        netplay_copy(preview, sizeof preview, name && *name ? name : "Unsupported connection type");
        zel_text_item("Connection type");
        if (page_combo_begin("##connection_type", preview)) {
            for (int i = 0; i < type_count; ++i) {
                char item[128];
                // ImGui hides what follows "##" but uses it in the id, so types with equal or
                // empty names stay separate items: name "A" at index 2 becomes "A##type2".
                snprintf(item, sizeof item, "%s##type%d", zel_text_or_empty(t->connection_type_name(u, i)), i);
                // The choice is not kept here; the next frame asks the provider which type is
                // current.
                if (ImGui::Selectable(item, i == current) && t->set_connection_type)
                    t->set_connection_type(u, i);
            }
            ImGui::EndCombo();
        }
    }

    zel_text_item("Manual Input Delay");
    ImGui::SameLine();
    zel_text_item_coloured(theme, 12, "(frames)");
    bool manual = ms.manual_delay != 0;
    if (ImGui::Checkbox("##manual_input_delay", &manual))
        ms.manual_delay = manual;
    help_tooltip("Off (default): at match start the host sets input delay from the highest peer latency in the "
                 "lobby.\n\nOn: use the frame value to the right for every player.");
    ImGui::SameLine();
    ImGui::BeginDisabled(!ms.manual_delay);
    ImGui::SetNextItemWidth(140);
    // The widget edits a local copy, and the clamped result is what gets stored and sent. An
    // out-of-range entry therefore shows as the nearest limit once it has been applied.
    int delay = ms.input_delay;
    const bool delay_changed = ImGui::InputInt("##lobby_input_delay", &delay, 1, 1);
    // IsItemDeactivatedAfterEdit asks about the last item, so nothing may be drawn between the
    // InputInt and this test.
    if (delay_changed || ImGui::IsItemDeactivatedAfterEdit()) {
        ms.input_delay = netplay_clamp_input_delay(delay);
        if (t->set_input_delay)
            t->set_input_delay(u, ms.input_delay);
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::SmallButton("?##input_delay_help");
    help_tooltip("Committed input delay D (send lead / buffer).\n\nWith rollback (Disable Rollback off), auto D from "
                 "max peer RTT (\xC2\xA7" "59/\xC2\xA7" "60 WAN-aware):\n  0\xE2\x80\x93" "50 ms \xE2\x86\x92 4, "
                 "50\xE2\x80\x93" "80 \xE2\x86\x92 5, 80\xE2\x80\x93" "120 \xE2\x86\x92 7,\n  120\xE2\x80\x93" "160 "
                 "\xE2\x86\x92 8, 160\xE2\x80\x93" "200 \xE2\x86\x92 9, 200+ \xE2\x86\x92 10.\nForced TURN floors at "
                 "6 (lobby RTT underestimates the relay path).\n\nWith delay-sync (Disable Rollback on), auto D "
                 "covers one-way RTT at 60 Hz plus a 3-frame jitter pad:\n  D = ceil(RTT_ms / 33.3) + 3  (min 3, max "
                 "20)\n\nToo low stalls when packets arrive late. Too high adds input lag for everyone.");

    // Prediction has a use only with rollback, so delay-sync locks the whole row. The number field
    // is editable when three conditions hold: host, rollback on, and the manual box ticked.
    ImGui::BeginDisabled(!ms.rollback);
    zel_text_item("Manual Input Prediction");
    ImGui::SameLine();
    zel_text_item_coloured(theme, 12, "(frames)");
    bool manual_p = ms.manual_prediction != 0;
    if (ImGui::Checkbox("##manual_input_prediction", &manual_p))
        ms.manual_prediction = manual_p;
    help_tooltip("Rollback invent runway P. Off (default): host sets P from peer RTT at match start. On: use the "
                 "frame value to the right.\n\nLocked when Disable Rollback is on (delay-sync).");
    ImGui::SameLine();
    ImGui::BeginDisabled(!ms.manual_prediction);
    ImGui::SetNextItemWidth(140);
    int prediction = ms.input_prediction;
    const bool prediction_changed = ImGui::InputInt("##lobby_input_prediction", &prediction, 1, 1);
    if (prediction_changed || ImGui::IsItemDeactivatedAfterEdit()) {
        // Same path as the delay: clamp, store, then tell the provider. The delay is not touched,
        // so a manual P does not follow later changes of D.
        ms.input_prediction = netplay_clamp_input_prediction(prediction);
        if (t->set_input_prediction)
            t->set_input_prediction(u, ms.input_prediction);
    }
    // The first call closes the manual-box scope and the second the rollback scope; the host scope
    // stays open for the multitap row.
    ImGui::EndDisabled();
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::SmallButton("?##input_prediction_help");
    help_tooltip("How far ahead of the remote tip a peer may invent hold-last inputs before stalling (phase_lock).\n\n"
                 "Tip: prediction should be 4 + delay.\n\nAuto (checkbox off): P = 4 + D (clamped 6..16).\nManual: "
                 "keep the same relationship unless you are deliberately tuning.\n\nOutside this window the fast "
                 "peer freezes until the buffer refills; sustained freezes raise delay.");

    if (launcher_multitap_analog_available(model)) {
        // The provider's value takes precedence, with the launcher's own setting as the fallback.
        // It is read anew each frame, so a tick lasts only if the setter took it.
        bool analog = t->multitap_analog ? t->multitap_analog(u) != 0 : launcher_multitap_analog_enabled(model) != 0;
        if (ImGui::Checkbox("Multitap analog (hack)", &analog) && t->set_multitap_analog)
            t->set_multitap_analog(u, analog);
        help_tooltip("Host-enforced DualShock sticks on multitap tap seats for this match "
                     "(match_caps.multitap_analog). Off = faithful digital taps. Peers apply the host setting at "
                     "launch.");
    }
    // Ends the host scope before the Close button, so guests can still close the window.
    ImGui::EndDisabled();

    ImGui::Spacing();
    if (ImGui::Button("Close", ImVec2(120, 0)))
        open = false;
    // CloseCurrentPopup acts on the popup being drawn, so it has to come before EndPopup. The
    // write-back after it stops the next frame from opening the popup again.
    if (!open)
        ImGui::CloseCurrentPopup();
    np.requests.room_settings = open;
    ImGui::EndPopup();
}
