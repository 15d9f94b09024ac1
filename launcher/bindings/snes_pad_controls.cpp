// SNES pads in the runtime's config file: [GamepadMap] holds each player's
// twelve pad-button tokens, and one "Controller.<guid>" section per pad
// remembers its controls, deadzone and name. Nothing is cached: every read
// goes to the file.
#include "bindings_internal.h"
#include "console_bindings.h"
#include "launcher_bindings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// This is the order of the comma-separated list in the file. Slots 6 to 9 are the launcher's a, b,
// x and y, and their defaults are swapped in pairs: button a starts on the pad token "B", b on
// "A".
const char *const slot_defaults[SNES_CONTROL_SLOTS] = {"DpadUp", "DpadDown", "DpadLeft", "DpadRight",
                                                       "Back",   "Start",    "B",        "A",
                                                       "Y",      "X",        "Lb",       "Rb"};
// Launcher button (up down left right a b x y l r start select) to slot.
const int button_slot[SNES_CONTROL_SLOTS] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
// Indexed by the captured button code, in the order of SDL's controller buttons, so code 9 is "Lb"
// and code 11 is "DpadUp". Reordering it would store the wrong button.
const char *const button_tokens[15] = {"A",  "B",  "X",      "Y",        "Back",     "Guide",    "Start",    "L3",
                                       "R3", "Lb", "Rb",     "DpadUp",   "DpadDown", "DpadLeft", "DpadRight"};

bool blank(char c)
{
    return c == ' ' || c == '\t';
}

std::string strip(const std::string &s)
{
    size_t a = 0, b = s.size();
    while (a < b && blank(s[a]))
        a++;
    while (b > a && (blank(s[b - 1]) || s[b - 1] == '\r' || s[b - 1] == '\n'))
        b--;
    return s.substr(a, b - a);
}

bool equal_nocase(const std::string &a, const char *b)
{
    return launcher_text_equal_nocase(a.c_str(), b) != 0;
}

// Calls back for every key line of the config file's sections: false from
// the callback stops. False when the file cannot be read.
template <typename F> bool each_line(F &&f)
{
    char *text = nullptr;
    size_t length = 0;
    if (binds_read_file(binds_config_file(), &text, &length) != BINDS_FILE_OK)
        return false;
    std::vector<std::string> lines;
    binds_split_lines(text, length, &lines);
    // The lines are held as strings of their own, so the buffer can go before the callbacks run.
    free(text);
    std::string section;
    for (const std::string &raw : lines) {
        const std::string line = strip(raw);
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            const size_t end = line.find(']');
            // Unlike a key, the name between the brackets is not stripped, and without a ']' the
            // rest of the line is the name. Keys before the first header arrive with an empty
            // section.
            section = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // The key arrives stripped but the value is raw, so callbacks strip it themselves.
        if (!f(section, strip(line.substr(0, eq)), line.substr(eq + 1)))
            break;
    }
    return true;
}

bool snes_model(const LauncherModel *m)
{
    return binds_profile_is(m, "snes");
}

// Player 1..8 with a pad GUID.
bool pad_player(const LauncherModel *m, int player)
{
    return snes_model(m) && player >= 1 && player <= LAUNCHER_PLAYERS && m->settings.pad_device[player - 1][0];
}

std::string pad_section(const LauncherModel *m, int player)
{
    return std::string("Controller.") + m->settings.pad_device[player - 1];
}

// The index counts from 0 while the key counts from 1: index 0 gives "Controls", index 1
// "ControlsP2" and index 7 "ControlsP8". An index outside 1..7 also gives "Controls", so callers
// check the range where it matters.
void players_key(int index, char out[16])
{
    if (index >= 1 && index <= 7)
        snprintf(out, 16, "ControlsP%d", index + 1);
    else
        snprintf(out, 16, "Controls");
}

std::string joined(const char tokens[SNES_CONTROL_SLOTS][48])
{
    std::string s;
    for (int i = 0; i < SNES_CONTROL_SLOTS; i++) {
        if (i)
            s += ", ";
        s += tokens[i];
    }
    // Twelve tokens of at most 47 characters and eleven separators make 586, so the cap is not
    // reached by terminated tokens. It matches the 768-byte buffer that snes_pad_profile_load
    // reads the list into.
    if (s.size() > 767)
        s.resize(767);
    return s;
}

void set_pad_value(const LauncherModel *m, int player, const char *key, const char *value)
{
    ini_set_value(binds_config_file(), pad_section(m, player).c_str(), key, value);
}

int clamp100(int v)
{
    return v < 0 ? 0 : v > 100 ? 100 : v;
}

// A pad held by a player other than i: on gamepad with pad_slot = id + 1.
bool held_by_other(const LauncherModel *m, int i, int id, int limit)
{
    // Slots hold the pad id plus 1, so that 0 can mean no pad; the comparison has to add the 1
    // too.
    for (int k = 0; k < limit && k < LAUNCHER_PLAYERS; k++)
        if (k != i && m->settings.input_source[k] == 2 && m->settings.pad_slot[k] == id + 1)
            return true;
    return false;
}

} // namespace

// The defaults go in first, so a missing file, a missing key or a short list leaves default tokens
// in the remaining slots. An empty piece does replace its default and means unbound:
// "DpadUp,,DpadLeft" unbinds slot 1 and keeps the defaults from slot 3 on.
void snes_controls_read(int index, char out[SNES_CONTROL_SLOTS][48])
{
    for (int i = 0; i < SNES_CONTROL_SLOTS; i++)
        snprintf(out[i], 48, "%s", slot_defaults[i]);
    char key[16];
    players_key(index, key);
    each_line([&](const std::string &section, const std::string &k, const std::string &value) {
        if (section.size() != 10 || !equal_nocase(section, "GamepadMap") || !equal_nocase(k, key))
            return true;
        std::string v = value;
        const size_t hash = v.find('#');
        if (hash != std::string::npos)
            v.resize(hash);
        size_t start = 0;
        // Pieces after the twelfth are ignored.
        for (int slot = 0; slot < SNES_CONTROL_SLOTS; slot++) {
            const size_t comma = v.find(',', start);
            const std::string piece = strip(v.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            snprintf(out[slot], 48, "%s", piece.c_str());
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        // Stopping here makes the first matching line the one that counts.
        return false;
    });
}

// One key holds all twelve tokens, so changing one slot means reading the list, replacing the
// token and writing everything back, as snes_capture_pad does.
void snes_controls_write(int index, const char tokens[SNES_CONTROL_SLOTS][48])
{
    char key[16];
    players_key(index, key);
    ini_set_value(binds_config_file(), "GamepadMap", key, joined(tokens).c_str());
}

void snes_controls_reset(int index)
{
    char tokens[SNES_CONTROL_SLOTS][48];
    for (int i = 0; i < SNES_CONTROL_SLOTS; i++)
        snprintf(tokens[i], 48, "%s", slot_defaults[i]);
    snes_controls_write(index, tokens);
}

// Two spellings of a shoulder button share a label: "Lb" and "L1" both read "L1". A token not in
// the table is shown as it stands, cut to 31 characters, and a null token gives an empty label.
void snes_control_label(const char *token, char out[32])
{
    static const char *const table[][2] = {
        {"L1", "L1"},   {"Lb", "L1"},       {"R1", "R1"},   {"Rb", "R1"},           {"L2", "L2"},
        {"R2", "R2"},   {"L3", "L3"},       {"R3", "R3"},   {"Back", "Back"},       {"Guide", "Guide"},
        {"Start", "Start"}, {"DpadUp", "D-Pad Up"}, {"DpadDown", "D-Pad Down"}, {"DpadLeft", "D-Pad Left"},
        {"DpadRight", "D-Pad Right"},
    };
    if (!out)
        return;
    const char *t = token ? token : "";
    for (const auto &row : table) {
        if (launcher_text_equal_nocase(t, row[0])) {
            snprintf(out, 32, "%s", row[1]);
            return;
        }
    }
    snprintf(out, 32, "%s", t);
}

// Labels are in launcher button order and tokens in slot order, with button_slot between them:
// button 10, start, takes its token from slot 5.
void snes_build_pad_labels(LauncherModel *m, int index)
{
    if (!m || index < 0 || index >= LAUNCHER_PLAYERS)
        return;
    char tokens[SNES_CONTROL_SLOTS][48];
    snes_controls_read(index, tokens);
    for (int b = 0; b < SNES_CONTROL_SLOTS; b++) {
        const char *token = tokens[button_slot[b]];
        if (token[0])
            snes_control_label(token, m->pad_labels[index][b]);
        else
            binds_copy_label(m->pad_labels[index][b], "(unbound)");
    }
}

// Type 0 unbinds, type 1 is a pad button and type 2 an axis. Of the axes only 4 and 5, the
// triggers, are accepted, and only in the positive direction. Any other input returns without
// touching the file or the label.
void snes_capture_pad(LauncherModel *m, int index, int button, int type, int code, int direction)
{
    if (!m || index < 0 || index >= LAUNCHER_PLAYERS || button < 0 || button >= SNES_CONTROL_SLOTS)
        return;
    const int slot = button_slot[button];
    // Null means the input is not usable, while an empty string is a real token that unbinds the
    // slot, so the two must stay distinct.
    const char *token = nullptr;
    if (type == 0)
        token = "";
    else if (type == 1 && code >= 0 && code <= 14)
        token = button_tokens[code];
    else if (type == 2 && direction >= 0 && (code == 4 || code == 5))
        token = code == 4 ? "L2" : "R2";
    if (!token)
        return;
    char tokens[SNES_CONTROL_SLOTS][48];
    snes_controls_read(index, tokens);
    snprintf(tokens[slot], 48, "%s", token);
    snes_controls_write(index, tokens);
    if (token[0])
        snes_control_label(token, m->pad_labels[index][button]);
    else
        binds_copy_label(m->pad_labels[index][button], "(unbound)");
}

// Returns 1 only for a value that is present and not empty. The output is emptied first, so it is
// a valid string on failure too. A value longer than the buffer is cut and still counts as found.
int snes_pad_setting_get(const char *guid, const char *key, char *out, int size)
{
    if (out && size > 0)
        out[0] = 0;
    if (!guid || !guid[0] || !key)
        return 0;
    const std::string section = std::string("Controller.") + guid;
    std::string found;
    bool hit = false;
    each_line([&](const std::string &s, const std::string &k, const std::string &value) {
        if (!equal_nocase(s, section.c_str()) || !equal_nocase(k, key))
            return true;
        found = strip(value);
        hit = true;
        // The search ends at the first matching key even when its value is empty, and the result
        // is then 0.
        return false;
    });
    if (!hit || found.empty())
        return 0;
    if (out && size > 0)
        snprintf(out, (size_t)size, "%s", found.c_str());
    return 1;
}

int snes_pad_has_profile(LauncherModel *m, int player)
{
    if (!pad_player(m, player))
        return 0;
    const char *guid = m->settings.pad_device[player - 1];
    // Only the return values matter here, so a buffer too short for the values is enough.
    char buf[8];
    return snes_pad_setting_get(guid, "Controls", buf, sizeof buf) || snes_pad_setting_get(guid, "Name", buf, sizeof buf);
}

// The controls come from the player's line in the file, not from the labels in the model, and are
// copied into the pad's own section. snes_pad_profile_load is the way back.
void snes_pad_profile_save(LauncherModel *m, int player)
{
    if (!pad_player(m, player))
        return;
    char tokens[SNES_CONTROL_SLOTS][48];
    snes_controls_read(player - 1, tokens);
    set_pad_value(m, player, "Controls", joined(tokens).c_str());
    char dz[16];
    snprintf(dz, sizeof dz, "%d", clamp100(m->settings.deadzone[player - 1]));
    set_pad_value(m, player, "Deadzone", dz);
    if (m->pad_names[player - 1][0]) {
        // The name is cleaned in a copy, so the one in the model keeps its form.
        char name[64];
        snprintf(name, sizeof name, "%s", m->pad_names[player - 1]);
        binds_clean_name(name);
        set_pad_value(m, player, "Name", name);
    }
}

// The name goes both to the file and to the model, so what is shown agrees with what was stored
// after cleaning and the cut to 63 characters.
void snes_pad_rename(LauncherModel *m, int player, const char *name)
{
    if (!pad_player(m, player) || !name || !name[0])
        return;
    char clean[64];
    snprintf(clean, sizeof clean, "%s", name);
    binds_clean_name(clean);
    set_pad_value(m, player, "Name", clean);
    set_pad_value(m, player, "NameCustom", "1");
    launcher_text_copy(m->pad_names[player - 1], sizeof m->pad_names[player - 1], clean);
}

// The keys are emptied, not removed. snes_pad_setting_get treats an empty value as missing, so
// snes_pad_has_profile then returns 0 and a later load uses the default deadzone. The player's
// current controls in [GamepadMap] are not changed.
void snes_pad_forget(LauncherModel *m, int player)
{
    if (!pad_player(m, player))
        return;
    set_pad_value(m, player, "Controls", "");
    set_pad_value(m, player, "Name", "");
    set_pad_value(m, player, "NameCustom", "0");
    set_pad_value(m, player, "Deadzone", "");
}

void snes_pad_profile_load(LauncherModel *m, int player)
{
    if (!pad_player(m, player))
        return;
    const char *guid = m->settings.pad_device[player - 1];
    char controls[768];
    // Without stored controls the player's line stays as it is. It is written before the labels
    // are rebuilt, because snes_build_pad_labels reads the tokens from the file.
    if (snes_pad_setting_get(guid, "Controls", controls, sizeof controls)) {
        char key[16];
        players_key(player - 1, key);
        ini_set_value(binds_config_file(), "GamepadMap", key, controls);
    }
    char dz[32];
    // A missing deadzone becomes 10. A stored "250" is clamped to 100, and text that is not a
    // number gives 0.
    m->settings.deadzone[player - 1] = snes_pad_setting_get(guid, "Deadzone", dz, sizeof dz) ? clamp100(atoi(dz)) : 10;
    char name[64];
    if (snes_pad_setting_get(guid, "Name", name, sizeof name))
        launcher_text_copy(m->pad_names[player - 1], sizeof m->pad_names[player - 1], name);
    binds_build_labels(m, player);
}

// Works in three passes: gamepad players without a GUID get a free pad, players with one have
// their slot checked against the connected pads, and names are filled in last. With a null list
// only the names stored in the file are applied.
void binds_snes_sync_pads(LauncherModel *m, ZelGamepadInfo *pads, int count)
{
    if (!snes_model(m) || m->player_limit <= 0)
        return;
    const int limit = m->player_limit;
    const int P = limit < LAUNCHER_PLAYERS ? limit : LAUNCHER_PLAYERS;
    LauncherSettings &s = m->settings;
    if (pads) {
        for (int i = 0; i < P; i++) {
            if (s.input_source[i] != 2 || s.pad_device[i][0] || count <= 0)
                continue;
            for (int k = 0; k < count; k++) {
                if (!pads[k].guid[0] || held_by_other(m, i, pads[k].id, limit))
                    continue;
                launcher_input_source_set(m, i, 2, pads[k].id, pads[k].name, pads[k].guid);
                snes_pad_profile_load(m, i + 1);
                break;
            }
        }
        for (int j = 0; j < P; j++) {
            if (s.input_source[j] != 2 || !s.pad_device[j][0])
                continue;
            // A slot whose pad is no longer listed is cleared, and the step below can then find
            // the same GUID under a new id in the same pass.
            if (s.pad_slot[j] != 0) {
                bool present = false;
                for (int k = 0; k < count; k++)
                    present = present || pads[k].id + 1 == s.pad_slot[j];
                if (!present)
                    s.pad_slot[j] = 0;
            }
            if (s.pad_slot[j] == 0 && count > 0) {
                for (int k = 0; k < count; k++) {
                    // Pads of one model can share a GUID, so the holder is checked as well. With
                    // ids 0 and 1 alike and player 1 on slot 1, player 2 passes over id 0 and gets
                    // id 1, slot 2.
                    if (strcmp(pads[k].guid, s.pad_device[j]) != 0 || held_by_other(m, j, pads[k].id, limit))
                        continue;
                    s.pad_slot[j] = pads[k].id + 1;
                    m->pad_instance[j] = pads[k].id;
                    break;
                }
            }
        }
    }
    for (int j = 0; j < P; j++) {
        if (s.input_source[j] != 2 || !s.pad_device[j][0])
            continue;
        char name[64];
        // A name stored for the GUID comes before the one the device reports, so a renamed pad
        // keeps its name when it is connected again.
        if (snes_pad_setting_get(s.pad_device[j], "Name", name, sizeof name)) {
            launcher_text_copy(m->pad_names[j], sizeof m->pad_names[j], name);
            continue;
        }
        if (!pads || count <= 0)
            continue;
        for (int k = 0; k < count; k++) {
            if (strcmp(pads[k].guid, s.pad_device[j]) != 0)
                continue;
            launcher_text_copy(m->pad_names[j], sizeof m->pad_names[j], pads[k].name);
            m->pad_instance[j] = pads[k].id;
            break;
        }
    }
}
