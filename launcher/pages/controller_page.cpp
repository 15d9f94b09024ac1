// The dashboard's controller page: player tabs and one card per player
// (picture, controller type, the input-source combo, "Configure" and the
// connection dot), the input-source combo's items, and the psx chord hint.
#include "controller_pages.h"

#include "imgui_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

ImVec4 colour(const LauncherTheme &theme, int i)
{
    const float *c = theme.colors[i];
    return ImVec4(c[0], c[1], c[2], c[3]);
}

bool profile_is(const LauncherModel *m, const char *id)
{
    return m->profile && m->profile->id && strcmp(m->profile->id, id) == 0;
}

// Limits the index to the valid player range, so the drawing functions can index the settings
// without further checks.
int clamp_player(int p)
{
    return p < 0 ? 0 : p >= LAUNCHER_PLAYERS ? LAUNCHER_PLAYERS - 1 : p;
}

// One combo item; its selected state is also reported to the GUI's item
// hooks as a checked item.
bool source_item(const char *label, bool selected)
{
    // The hook below reads the id and flags of the last item, so nothing may be submitted between
    // this call and the report. In builds without ImGui's test engine the macro does nothing, and
    // only the picked result matters.
    const bool picked = ImGui::Selectable(label, selected);
    ImGuiContext &g = *GImGui;
    IMGUI_TEST_ENGINE_ITEM_INFO(ImGui::GetItemID(), label,
                                g.LastItemData.StatusFlags | ImGuiItemStatusFlags_Checkable |
                                    (selected ? ImGuiItemStatusFlags_Checked : 0));
    return picked;
}

// "Controller" for a pad without a name of its own.
const char *pad_label(const char *name)
{
    // The literal name "Gamepad" counts as no name, just like null or an empty string.
    return !name || !name[0] || strcmp(name, "Gamepad") == 0 ? "Controller" : name;
}

// A null or empty GUID never matches. When identical pads share a GUID, the first one in the list
// is returned.
const ZelGamepadInfo *live_by_guid(const char *guid)
{
    int count = 0;
    const ZelGamepadInfo *pads = zel_gamepads_listed(&count);
    for (int i = 0; i < count; i++)
        if (guid && guid[0] && strcmp(pads[i].guid, guid) == 0)
            return &pads[i];
    return nullptr;
}

// One line of the pad list. The texts are copied into the entry because some of them are built in
// loop-local buffers that are gone by the time the list is drawn. For a pad that is not connected,
// the id may be 0 or a remembered instance.
struct SourceEntry {
    char guid[40];
    char label[64];
    int32_t id;
    uint8_t connected;
};
enum { SOURCE_ENTRIES_MAX = 32 };

bool listed(const SourceEntry *list, int n, const char *guid)
{
    for (int i = 0; i < n; i++)
        if (strcmp(list[i].guid, guid) == 0)
            return true;
    return false;
}

// Entries beyond SOURCE_ENTRIES_MAX are dropped silently, and texts that are too long are cut to
// the size of their field. The order of the calls is the order on screen.
void add_entry(SourceEntry *list, int *n, const char *guid, const char *label, int id, bool connected)
{
    if (*n >= SOURCE_ENTRIES_MAX)
        return;
    SourceEntry &e = list[(*n)++];
    snprintf(e.guid, sizeof e.guid, "%s", guid);
    snprintf(e.label, sizeof e.label, "%s", label);
    e.id = id;
    e.connected = connected;
}

void draw_nes_pads(LauncherModel *m, int p)
{
    int count = 0;
    const ZelGamepadInfo *pads = zel_gamepads_listed(&count);
    const bool gamepad = m->settings.input_source[p] == 2;
    const char *want = m->settings.pad_device[p];
    const int slot = m->settings.pad_slot[p];
    for (int i = 0; i < count; i++) {
        const ZelGamepadInfo &pad = pads[i];
        const bool same_guid = pad.guid[0] && want[0] && strcmp(pad.guid, want) == 0;
        // A slot is stored as the pad id plus one, so that 0 can mean no particular slot. If the
        // GUID matches, slot 0 or this pad's slot selects it: of two identical pads with ids 0 and
        // 1, slot 2 marks only the second. If the GUID differs, the slot alone has to match.
        const bool selected = gamepad && (same_guid ? slot == 0 || slot == pad.id + 1
                                                    : strcmp(pad.guid, want) != 0 && slot != 0 && slot == pad.id + 1);
        // Identical pads have the same name, so the list index keeps their item ids distinct.
        ImGui::PushID(i);
        if (source_item(zel_text_or_empty(pad.name), selected))
            launcher_input_source_set(m, p, 2, pad.id, pad.name, pad.guid);
        ImGui::PopID();
    }
    // A disabled line is shown so that the list explains why there is nothing to pick.
    if (count == 0) {
        ImGui::BeginDisabled();
        ImGui::Selectable("(no gamepad connected)", false);
        ImGui::EndDisabled();
    }
}

// Works in two stages: it first collects the entries, then draws them with their taken and
// selected states. For psx there is one entry per GUID, including pads that are not plugged in;
// for the others there is one entry per live pad.
void draw_listed_pads(LauncherModel *m, int p)
{
    const bool psx = profile_is(m, "psx");
    SourceEntry list[SOURCE_ENTRIES_MAX];
    int n = 0;
    int count = 0;
    const ZelGamepadInfo *pads = zel_gamepads_listed(&count);
    if (psx) {
        const int remembered = binds_psx_remembered_count();
        for (int i = 0; i < remembered; i++) {
            char guid[40] = "", name[64] = "";
            // Skips records that cannot be read, have no GUID or repeat one already in the list.
            if (!binds_psx_remembered_at(i, guid, sizeof guid, name, sizeof name) || !guid[0] || listed(list, n, guid))
                continue;
            const ZelGamepadInfo *live = live_by_guid(guid);
            // The name of the live device replaces the remembered one, unless the user gave the
            // pad a custom name or the device reports only an empty or generic name.
            if (live && !binds_psx_has_custom_name(guid) && live->name[0] && strcmp(live->name, "Gamepad") != 0)
                snprintf(name, sizeof name, "%s", live->name);
            add_entry(list, &n, guid, pad_label(name), live ? live->id : 0, live != nullptr);
        }
        const char *own = m->settings.pad_device[p];
        // The player's assigned pad is added even if it is neither remembered nor connected, so
        // the current choice still appears in the list.
        if (m->settings.input_source[p] == 2 && own[0] && !listed(list, n, own))
            add_entry(list, &n, own, pad_label(m->pad_names[p]), m->pad_instance[p], live_by_guid(own) != nullptr);
        for (int i = 0; i < count; i++)
            if (pads[i].guid[0] && !listed(list, n, pads[i].guid))
                add_entry(list, &n, pads[i].guid, pad_label(pads[i].name), pads[i].id, true);
    } else {
        for (int i = 0; i < count; i++) {
            if (!pads[i].guid[0])
                continue;
            // Counts the earlier pads with the same GUID, so that identical ones can be told
            // apart: the first keeps its plain name, the second becomes "Name (2)", the third
            // "Name (3)".
            int earlier = 0;
            for (int k = 0; k < i; k++)
                earlier += strcmp(pads[k].guid, pads[i].guid) == 0;
            char label[64];
            if (earlier > 0)
                snprintf(label, sizeof label, "%s (%d)", pad_label(pads[i].name), earlier + 1);
            else
                snprintf(label, sizeof label, "%s", pad_label(pads[i].name));
            add_entry(list, &n, pads[i].guid, label, pads[i].id, true);
        }
    }

    const int players = std::clamp<int>(launcher_player_count(m), 1, LAUNCHER_PLAYERS);
    const bool gamepad = m->settings.input_source[p] == 2;
    for (int e = 0; e < n; e++) {
        const SourceEntry &entry = list[e];
        bool taken = false;
        for (int k = 0; k < players && !taken; k++) {
            if (k == p || m->settings.input_source[k] != 2)
                continue;
            // A stored slot identifies one exact device, so it is preferred for connected pads
            // outside psx. With two identical pads of ids 0 and 1, another player on slot 2 blocks
            // only the second; a GUID comparison would block both.
            if (!psx && entry.connected && m->settings.pad_slot[k] != 0)
                taken = m->settings.pad_slot[k] == entry.id + 1;
            else
                taken = strcmp(m->settings.pad_device[k], entry.guid) == 0;
        }
        bool selected = false;
        if (gamepad) {
            // The same rule as for the taken state, applied to this player. The two must stay in
            // step, or an entry could be shown as selected and blocked by different criteria.
            if (!psx && entry.connected && m->settings.pad_slot[p] != 0)
                selected = m->settings.pad_slot[p] == entry.id + 1;
            else
                selected = strcmp(m->settings.pad_device[p], entry.guid) == 0;
        }
        char text[96];
        if (entry.connected)
            snprintf(text, sizeof text, "%s", entry.label);
        else
            snprintf(text, sizeof text, "%s %s", entry.label, "(disconnected)");
        ImGui::PushID(e);
        if (taken)
            ImGui::BeginDisabled();
        if (source_item(text, selected)) {
            launcher_input_source_set(m, p, 2, entry.id, entry.label, entry.guid);
            if (psx) {
                // The pad's stored profile has to be loaded before the labels are rebuilt, or the
                // labels would still describe the bindings of the previous pad. The snes branch
                // follows the same order but passes the player number counted from 1.
                binds_psx_pad_profile_load(m, p);
                binds_rebuild_labels(m);
            } else if (profile_is(m, "n64")) {
                binds_rebuild_labels(m);
            } else if (profile_is(m, "snes")) {
                snes_pad_profile_load(m, p + 1);
                binds_rebuild_labels(m);
            }
        }
        if (taken)
            ImGui::EndDisabled();
        ImGui::PopID();
    }
    if (n == 0) {
        ImGui::BeginDisabled();
        ImGui::Selectable("(no gamepad connected)", false);
        ImGui::EndDisabled();
    }
}

// Kept between frames and shared by the page, its reset and the getter. It can go out of date when
// the number of players drops, so the page checks it before use.
int selected_tab;

void reset_page_state(void)
{
    selected_tab = 0;
}

} // namespace

void draw_input_source_combo(LauncherModel *m, int p)
{
    if (!m)
        return;
    p = clamp_player(p);
    // Read once before any item is drawn, so the marks for none and keyboard stay consistent
    // within the frame even if a click changes the setting. The values are 0 for none, 1 for
    // keyboard and 2 for gamepad.
    const int source = m->settings.input_source[p];
    const bool psx = profile_is(m, "psx");
    if (source_item("None", source == 0)) {
        launcher_input_source_set(m, p, 0, 0, nullptr, nullptr);
        if (psx)
            binds_rebuild_labels(m);
    }
    // Only player 1 can be offered the mouse. In that case the keyboard is split into two items
    // that share source 1 and differ in keyboard_mode.
    if (m->keyboard_mouse && p == 0) {
        if (source_item("Keyboard + Mouse", source == 1 && m->settings.keyboard_mode != 0))
            launcher_keyboard_source_set(m, 1);
        if (source_item("Keyboard", source == 1 && m->settings.keyboard_mode == 0))
            launcher_keyboard_source_set(m, 0);
    } else if (source_item("Keyboard", source == 1)) {
        launcher_input_source_set(m, p, 1, 0, nullptr, nullptr);
        if (psx)
            binds_rebuild_labels(m);
    }
    // The nes profile lists live pads in a simpler way, without blocking those that other players
    // use.
    if (profile_is(m, "nes"))
        draw_nes_pads(m, p);
    else
        draw_listed_pads(m, p);
}

void controller_page_reset(void)
{
    reset_page_state();
}

int controller_page_selected_tab(void)
{
    return selected_tab;
}

// The card's title: player 1's seat in a netplay match comes from the
// table's launch record.
static int netplay_seat(const LauncherModel *m)
{
    // Falls back to seat 1 when there is no provider, no launch record or no valid slot. Slots
    // count from 0, so slot 2 is shown as player 3.
    const LauncherNetplayProvider *table = m->netplay_provider;
    if (!table || !table->user_data || !table->take_launch)
        return 1;
    LauncherNetplayLaunch launch = {};
    if (table->take_launch(table->user_data, &launch) && launch.valid && launch.slot >= 0)
        return launch.slot + 1;
    return 1;
}

void draw_player_card(LauncherModel *m, const LauncherTheme &theme, int p, float width)
{
    p = clamp_player(p);
    char id[16];
    snprintf(id, sizeof id, "player%d", p);
    ImGui::BeginChild(id, ImVec2(width, 0), ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY, 0);
    ImGui::PushID(p);
    // Measured inside the child, so border and padding are already taken off. The picture, the
    // type buttons and the combo are all sized from this value.
    const float card = ImGui::GetContentRegionAvail().x;

    char title[64];
    if (p == 0 && m->netplay_on)
        snprintf(title, sizeof title, "%s %d / %s", "PLAYER", netplay_seat(m), "NETPLAY");
    else
        snprintf(title, sizeof title, "%s %d", "PLAYER", p + 1);
    draw_section_title(title);

    // Picture.
    const int type = m->settings.controller_type[p < 2 ? p : 1];
    const bool keyboard = m->settings.input_source[p] == 1;
    const bool type_list = m->profile && m->profile->controller_types && m->profile->controller_type_count > 0;
    int which = ZEL_TEX_PAD;
    if (m->profile && m->profile->analog_pad_image) {
        // A keyboard has no sticks, so without a type list from the profile it gets the digital
        // picture whatever type is stored. Otherwise type 2 selects the digital picture and all
        // other types the analog one.
        if (keyboard && !type_list)
            which = ZEL_TEX_PAD_DIGITAL;
        else
            which = type == 2 ? ZEL_TEX_PAD_DIGITAL : ZEL_TEX_PAD_ANALOG;
    }
    const ZelTexture tex = launcher_texture(which);
    if (tex.name && tex.width > 0 && tex.height > 0) {
        // The picture is fitted into 120 by 78 with its proportions kept. A texture of 240 by 100
        // gives factors of 0.5 and 0.78; the smaller one wins, and the picture is drawn at 120 by
        // 50.
        const float scale = std::min(120.0f / tex.width, 78.0f / tex.height);
        const ImVec2 size(tex.width * scale, tex.height * scale);
        if (card > size.x)
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (card - size.x) * 0.5f);
        ImGui::Image((ImTextureID)(intptr_t)tex.name, size, ImVec2(0, 0), ImVec2(1, 1));
    } else {
        // An empty box of the full picture size takes the place of a missing texture, so the
        // controls below do not move up.
        if (card > 120)
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (card - 120) * 0.5f);
        ImGui::Dummy(ImVec2(120, 78));
    }
    ImGui::Dummy(ImVec2(0, 6));

    // Controller types.
    if (m->analog_row && m->multitap_analog_row) {
        static const LauncherControllerType fallback[2] = {{1, "Analog", 0}, {2, "D-Pad", 0}};
        const LauncherControllerType *types = type_list ? m->profile->controller_types : fallback;
        const int count = type_list ? std::min<int>(m->profile->controller_type_count, 8) : 2;
        // The buttons share the width left after the gaps of 4. Two buttons in a card 248 wide get
        // (248 - 4) / 2 = 122 each.
        const float w = (card - (count - 1) * 4) / count;
        for (int i = 0; i < count; i++) {
            if (i > 0)
                ImGui::SameLine(0, 4);
            ImGui::PushID(i);
            const bool current = type == types[i].type;
            // With the built-in pair of types, analog is not available to a keyboard player. The
            // button is still drawn, but disabled, so the row keeps its shape.
            const bool locked = keyboard && !type_list && types[i].type == 1;
            if (locked) {
                ImGui::PushStyleColor(ImGuiCol_Button, colour(theme, 4));
                ImGui::PushStyleColor(ImGuiCol_Text, colour(theme, 12));
                ImGui::BeginDisabled();
                ImGui::Button(zel_text_or_empty(types[i].name), ImVec2(w, 28));
                ImGui::EndDisabled();
                ImGui::PopStyleColor(2);
            } else {
                ImGui::PushStyleColor(ImGuiCol_Button, colour(theme, current ? 7 : 4));
                ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour(theme, current ? 7 : 5));
                ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour(theme, 7));
                ImGui::PushStyleColor(ImGuiCol_Text, colour(theme, current ? 9 : 11));
                if (ImGui::Button(zel_text_or_empty(types[i].name), ImVec2(w, 28)))
                    launcher_controller_type_set(m, p, types[i].type);
                // The pop count must equal the four pushes above; the locked branch pushes two
                // colours and pops two.
                ImGui::PopStyleColor(4);
            }
            ImGui::PopID();
        }
        ImGui::Dummy(ImVec2(0, 6));
    }

    // Input source.
    ImGui::SetNextItemWidth(card);
    if (ImGui::BeginCombo("##src", zel_text_or_empty(launcher_player_source_name(m, p)))) {
        draw_input_source_combo(m, p);
        ImGui::EndCombo();
    }

    // Configure and the connection dot.
    ImGui::Dummy(ImVec2(0, 4));
    const float gap = theme.metrics[1];
    const float button = (card - gap) * 0.5f;
    if (ImGui::Button("Configure", ImVec2(button, 32)))
        launcher_page_open_controller(m, p);
    ImGui::SameLine(0, gap);
    // The dot shows whether a source is assigned to the player. It does not look at the list of
    // live devices.
    const bool connected = m->settings.input_source[p] != 0;
    const char *status = connected ? "connected" : "not assigned";
    const float line = ImGui::GetTextLineHeight();
    // The extra 18 is the dot's box of 10 plus the gap of 8 before the text, so dot and text are
    // centred as one group in the right half of the row.
    const float w = ImGui::CalcTextSize(status).x + 18;
    ImVec2 at = ImGui::GetCursorPos();
    at.x += (button - w) * 0.5f;
    at.y += (32 - line) * 0.5f;
    ImGui::SetCursorPos(at);
    const ImVec2 screen = ImGui::GetCursorScreenPos();
    ImDrawList *draw = ImGui::GetWindowDrawList();
    const ImVec2 centre(screen.x + 5, screen.y + line * 0.5f);
    if (connected)
        draw->AddCircleFilled(centre, 5, ImGui::GetColorU32(colour(theme, 13)));
    else
        draw->AddCircle(centre, 5, ImGui::GetColorU32(colour(theme, 12)), 0, 1.5f);
    // Draw list calls take up no layout space, so this reserves the area of the dot and lets the
    // text follow on the same line.
    ImGui::Dummy(ImVec2(10, line));
    ImGui::SameLine(0, 8);
    zel_text_item_coloured(theme, connected ? 13 : 12, status);

    if (p < launcher_pak_port_count(m)) {
        ImGui::Dummy(ImVec2(0, 6));
        draw_pak_kind_combo(m, p, card);
    }
    ImGui::PopID();
    ImGui::EndChild();
}

void draw_controller_page(LauncherModel *m, const LauncherTheme &theme)
{
    if (!m || m->tpak_page)
        return;
    const int players = std::clamp<int>(launcher_player_count(m), 1, LAUNCHER_PLAYERS);
    // Returns to the first player when the stored tab no longer exists, for example tab 3 after
    // the count has dropped to 2.
    if (selected_tab >= players || selected_tab < 0)
        selected_tab = 0;
    if (players > 1) {
        const float avail = ImGui::GetContentRegionAvail().x;
        // Tabs share the row equally but never exceed 120 each. Four tabs in 400 pixels get (400 -
        // 12) / 4 = 97.
        const float w = std::min((avail - (players - 1) * 4) / players, 120.0f);
        for (int i = 0; i < players; i++) {
            if (i > 0)
                ImGui::SameLine(0, 4);
            const bool current = i == selected_tab;
            ImGui::PushStyleColor(ImGuiCol_Button, colour(theme, current ? 7 : 4));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour(theme, current ? 7 : 5));
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour(theme, 7));
            ImGui::PushStyleColor(ImGuiCol_Text, colour(theme, current                            ? 9
                                                               : m->settings.input_source[i] != 0 ? 11
                                                                                                  : 12));
            char label[32];
            // ImGui builds the id only from the part starting at "###", so the visible text can
            // change without the tab losing its state.
            snprintf(label, sizeof label, "%s %d###ptab%d", "PLAYER", i + 1, i);
            if (ImGui::Button(label, ImVec2(w, 30)))
                selected_tab = i;
            ImGui::PopStyleColor(4);
        }
        ImGui::Dummy(ImVec2(0, theme.metrics[1]));
    }

    const float avail = ImGui::GetContentRegionAvail().x;
    const float gap = theme.metrics[2];
    const int t = selected_tab;
    // This child leaves a style colour pushed, which is why the function ends with both EndChild
    // and PopStyleColor, in that order.
    begin_transparent_child("pc", ImGuiChildFlags_AutoResizeY, 0, ImVec2(0, 0));
    const bool pak = t < launcher_pak_port_count(m);
    const bool body = pak && pak_kind_has_body(launcher_pak_present(m, t));
    // Two columns are used only if each gets at least 300 pixels beside the gap. A Pak without a
    // body still leaves the card at half width; in the narrow layout the section goes below the
    // card.
    if (pak && avail >= 600 + gap) {
        const float w = (avail - gap) * 0.5f;
        draw_player_card(m, theme, t, w);
        if (body) {
            ImGui::SameLine(0, gap);
            draw_pak_section(m, theme, t, w);
        }
    } else {
        draw_player_card(m, theme, t, avail);
        if (pak && body) {
            ImGui::Dummy(ImVec2(0, gap));
            draw_pak_section(m, theme, t, avail);
        }
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

// Does nothing for other profiles, so callers can call it without checking. The hint appears at
// most once, as soon as one shortcut with a pad code from 1 to 999 is found.
void draw_psx_chord_hint(const LauncherModel *m, const LauncherTheme &theme)
{
    if (!m || !profile_is(m, "psx"))
        return;
    const int n = std::clamp<int>(m->shortcut_count, 0, LAUNCHER_SHORTCUTS);
    for (int i = 0; i < n; i++)
        if (m->settings.shortcut_pads[i] >= 1 && m->settings.shortcut_pads[i] <= 999) {
            zel_text_item_coloured(theme, 12,
                                   "Single-button shortcuts fire with Select held; capture two buttons "
                                   "together for a chord without Select.");
            return;
        }
}
