// Texts of pad binding codes: 1..99 a controller button + 1, 100..999 an
// axis direction (100 + 2 x axis, + 1 for "+"), 1000 and up a chord whose
// bit n above 1000 is button n; anything else is unbound.
#include "launcher_bindings.h"

#include <cstdio>
#include <cstring>
#include <string>

// The result is never null or empty: it is SDL's own name, a console name from the table, or
// "button" when SDL has no name for the index.
const char *launcher_pad_button_name(int button)
{
    const char *name = SDL_GameControllerGetStringForButton((SDL_GameControllerButton)button);
    if (!name || !name[0])
        return "button";
    static const struct {
        const char *sdl, *console;
    } renamed[] = {
        {"back", "select"}, {"leftstick", "l3"}, {"rightstick", "r3"}, {"leftshoulder", "l1"}, {"rightshoulder", "r1"},
    };
    for (const auto &r : renamed)
        if (strcmp(name, r.sdl) == 0)
            return r.console;
    return name;
}

void launcher_pad_binding_label(int code, char *out, int size)
{
    if (!out || size <= 0)
        return;
    std::string text;
    if (code >= 1 && code <= 99) {
        text = launcher_pad_button_name(code - 1);
    } else if (code >= 100 && code <= 999) {
        // Axis codes come in pairs from an even base, so halving gives the axis and the low bit
        // gives the sign: 103 is axis (103 - 100) / 2 = 1 and odd, which reads "lefty+".
        const char *axis = SDL_GameControllerGetStringForAxis((SDL_GameControllerAxis)((code - 100) / 2));
        text = std::string(axis && axis[0] ? axis : "axis") + ((code & 1) ? '+' : '-');
    } else if (code >= 1000) {
        // Code 1005 leaves mask 5, bits 0 and 2, and reads "a + x". Code 1000 itself has no bits
        // set, so the text stays empty and becomes "(unbound)".
        const unsigned mask = (unsigned)code - 1000u;
        for (int b = 0; b < 32; b++) {
            if (!(mask & (1u << b)))
                continue;
            if (!text.empty())
                text += " + ";
            text += launcher_pad_button_name(b);
        }
    }
    if (text.empty())
        text = "(unbound)";
    // 95 characters plus the terminator fill the label buffer of binds_shortcut_label exactly.
    if (text.size() > 95)
        text.resize(95);
    snprintf(out, (size_t)size, "%s", text.c_str());
}

static bool is_psx(const LauncherModel *m)
{
    return m && m->profile && m->profile->id && strcmp(m->profile->id, "psx") == 0;
}

int launcher_psx_pad_ready(const LauncherModel *m)
{
    if (!is_psx(m))
        return 1;
    // Only player 1 is checked, and source 2 is the gamepad.
    if (m->settings.input_source[0] != 2)
        return 0;
    const char *guid = m->settings.pad_device[0];
    int count = 0;
    const ZelGamepadInfo *pads = zel_gamepads_listed(&count);
    for (int i = 0; i < count; i++) {
        // An id of 0 never counts as a match here; such a pad can still match by its GUID below.
        if (pads[i].id != 0 && pads[i].id == m->pad_instance[0])
            return 1;
        if (guid[0] && pads[i].guid[0] && strcmp(pads[i].guid, guid) == 0)
            return 1;
    }
    return 0;
}

void binds_shortcut_label(const LauncherModel *m, int code, char out[112])
{
    char label[96];
    launcher_pad_binding_label(code, label, sizeof label);
    // Chords from 1000 up already list their buttons and get no prefix. The longest result, 9 + 95
    // characters and the terminator, is 105 bytes and fits the 112.
    if (is_psx(m) && code >= 1 && code <= 999)
        snprintf(out, 112, "select + %s", label);
    else
        snprintf(out, 112, "%s", label);
}
