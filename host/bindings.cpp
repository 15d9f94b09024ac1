// Input bindings over SDL2's name tables (they need no SDL_Init) and the
// per-pass mapper. The mapper's scratch state lives on its own stack: it
// allocates nothing and never fails.
#include "bindings.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstring>

// Turns key and controller codes into text and back, fills a binding set with defaults, and maps
// one input sample to joypad bytes, extra bits and held actions. The parsers feed
// cyc_bindings_apply_module_defaults, whose results land in the same CycBindings that
// cyc_bindings_map_frame later reads. Within a pass, actions are resolved first and record their
// inputs as claims, then controllers are handed to players, and only then are game buttons tested
// against what is left. Nothing is kept between passes, so output depends solely on the bindings
// and the sample.
static const char *const button_keys[CYC_BINDING_BUTTONS] = {"a",  "b",    "select", "start",
                                                             "up", "down", "left",   "right"};
static const char *const button_labels[CYC_BINDING_BUTTONS] = {"A",  "B",    "Select", "Start",
                                                               "Up", "Down", "Left",   "Right"};
static const char *const action_keys[CYC_BINDING_ACTIONS] = {"disk",       "menu",       "fast_forward", "screenshot",
                                                             "fullscreen", "state_menu", "rewind"};
static const char *const action_titles[CYC_BINDING_ACTIONS] = {
    "Disk (show / swap side)", "Menu", "Fast-forward (hold)", "Screenshot", "Fullscreen", "Save-state menu", "Rewind"};
static const char *const game_button_keys[CYC_BINDING_EXTRA] = {"l", "r"};
static const char *const game_button_labels[CYC_BINDING_EXTRA] = {"Game L", "Game R"};

// N is deduced from the table, so the bound follows its real size. The sign test comes first
// because a negative index cast to size_t would become huge.
template <size_t N> static const char *lookup(const char *const (&table)[N], int index)
{
    return index >= 0 && (size_t)index < N ? table[index] : "";
}

const char *cyc_binding_button_key(int index)
{
    return lookup(button_keys, index);
}
const char *cyc_binding_button_label(int index)
{
    return lookup(button_labels, index);
}
const char *cyc_binding_action_key(int id)
{
    return lookup(action_keys, id);
}
const char *cyc_binding_action_title(int id)
{
    return lookup(action_titles, id);
}
const char *cyc_binding_game_button_key(int index)
{
    return lookup(game_button_keys, index);
}
const char *cyc_binding_game_button_label(int index)
{
    return lookup(game_button_labels, index);
}

// snprintf's length, held to what the buffer took.
static size_t put(char *buffer, size_t size, const char *text)
{
    // Without this exit a zero size would make size - 1 below wrap around.
    if (!size)
        return 0;
    int n = snprintf(buffer, size, "%s", text);
    // snprintf reports the untruncated length, so "Return" into a 4-byte buffer gives 6 and is cut
    // to 3, the characters really stored.
    return n < 0 ? 0 : (size_t)n < size ? (size_t)n : size - 1;
}

static const char *scancode_name(CycKeyBinding code)
{
    if (code < 1 || code >= CYC_KEY_COUNT)
        return nullptr;
    const char *name = SDL_GetScancodeName((SDL_Scancode)code);
    // SDL answers an unnamed scancode with an empty string; folding that into null leaves callers
    // one case to test.
    return name && *name ? name : nullptr;
}

static const char *button_name(int button)
{
    if (button < 0 || button >= CYC_PAD_BUTTONS)
        return nullptr;
    return SDL_GameControllerGetStringForButton((SDL_GameControllerButton)button);
}

static const char *axis_name(int axis)
{
    if (axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX)
        return nullptr;
    return SDL_GameControllerGetStringForAxis((SDL_GameControllerAxis)axis);
}

size_t cyc_binding_key_format(CycKeyBinding code, char *buffer, size_t size)
{
    const char *name = scancode_name(code);
    return put(buffer, size, name ? name : "None");
}

int cyc_binding_key_parse(const char *text, CycKeyBinding *code)
{
    while (*text == ' ' || *text == '\t')
        text++;
    // Blank text counts as a successful "none", so it clears a binding rather than failing.
    if (!*text || !SDL_strcasecmp(text, "none")) {
        *code = 0;
        return 1;
    }
    SDL_Scancode sc = SDL_GetScancodeFromName(text);
    // Codes must stay below CYC_KEY_COUNT because they index the per-key tables used by the
    // mapper.
    if (sc != SDL_SCANCODE_UNKNOWN && (int)sc < CYC_KEY_COUNT) {
        *code = (CycKeyBinding)sc;
        return 1;
    }
    // Short spellings tried only after SDL's own lookup has failed; the numbers are SDL scancodes,
    // such as 40 for Return and 225 for Left Shift.
    static const struct {
        const char *name;
        CycKeyBinding code;
    } aliases[] = {{"enter", 40}, {"esc", 41}, {"lshift", 225}, {"rshift", 229}, {"lctrl", 224}, {"rctrl", 228}};
    for (const auto &a : aliases) {
        if (!SDL_strcasecmp(text, a.name)) {
            *code = a.code;
            return 1;
        }
    }
    return 0;
}

size_t cyc_binding_pad_format(CycPadBinding code, char *buffer, size_t size)
{
    char text[256];
    // Codes count from 1 so that 0 can mean unbound; code 5 is SDL button 4, "back". Codes 22 to
    // 99 have no button and print "none".
    if (code >= 1 && code < CYC_PAD_AXIS_BASE) {
        const char *name = button_name(code - 1);
        return put(buffer, size, name ? name : "none");
    }
    if (code >= CYC_PAD_AXIS_BASE && code < CYC_PAD_CHORD_BASE) {
        const char *name = axis_name((code - CYC_PAD_AXIS_BASE) / 2);
        if (!name)
            return put(buffer, size, "none");
        // The axis base is even, so the code's lowest bit is the direction: 109 is axis 4, odd,
        // hence "lefttrigger+".
        snprintf(text, sizeof text, "%s%c", name, (code & 1) ? '+' : '-');
        return put(buffer, size, text);
    }
    if (code > CYC_PAD_CHORD_BASE) {
        const uint32_t set = (uint32_t)(code - CYC_PAD_CHORD_BASE);
        size_t used = 0;
        text[0] = 0;
        // A positive int32 code less the chord base stays below 2^31, so bits 0 to 30 cover every
        // possible set. Code 1144 leaves 144, bits 4 and 7, and prints "back+leftstick".
        for (int bit = 0; bit < 31; bit++) {
            if (!(set & (1u << bit)))
                continue;
            const char *name = button_name(bit);
            int n = snprintf(text + used, sizeof text - used, "%s%s", used ? "+" : "", name ? name : "?");
            // On a full buffer snprintf has still terminated the text, so stopping here keeps what
            // fitted and used never passes the end.
            if (n < 0 || (size_t)n >= sizeof text - used)
                break;
            used += (size_t)n;
        }
        return put(buffer, size, text);
    }
    return put(buffer, size, "none");
}

// Works on a lower-cased local copy because the text is cut apart in place. Tries "none" first,
// then a trailing sign as an axis, then button names joined by '+'. *code is written only once the
// whole text has been accepted.
int cyc_binding_pad_parse(const char *text, CycPadBinding *code)
{
    while (*text == ' ' || *text == '\t')
        text++;
    char s[128];
    size_t n = 0;
    while (text[n] && n < sizeof s - 1) {
        s[n] = text[n];
        n++;
    }
    s[n] = 0;
    // Only the first entry of a comma-separated list counts. Trailing blanks are trimmed after
    // this cut, so those before the comma go too.
    if (char *comma = strchr(s, ','))
        *comma = 0;
    n = strlen(s);
    while (n && (s[n - 1] == ' ' || s[n - 1] == '\t'))
        s[--n] = 0;
    // The cast matters: tolower is undefined for negative values, which a plain char above 127 may
    // be.
    for (size_t k = 0; k < n; k++)
        s[k] = (char)tolower((unsigned char)s[k]);
    if (!n || !strcmp(s, "none")) {
        *code = 0;
        return 1;
    }
    // A chord needs a name after each '+', so a final sign can only mean an axis. "righttrigger+"
    // is axis 5, positive: 100 + 10 + 1 = 111.
    if (s[n - 1] == '+' || s[n - 1] == '-') {
        const bool positive = s[n - 1] == '+';
        s[n - 1] = 0;
        // SDL's lookup also takes a leading sign; a name must not bring one.
        if (s[0] == '+' || s[0] == '-')
            return 0;
        SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(s);
        if (axis == SDL_CONTROLLER_AXIS_INVALID)
            return 0;
        *code = CYC_PAD_AXIS_BASE + 2 * (int)axis + (positive ? 1 : 0);
        return 1;
    }
    uint32_t set = 0;
    char *name = s;
    for (;;) {
        char *plus = strchr(name, '+');
        if (plus)
            *plus = 0;
        SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name);
        // An empty or unknown part rejects the whole chord. Blanks around a '+' are not trimmed,
        // so they make a name unknown.
        if (button == SDL_CONTROLLER_BUTTON_INVALID || (int)button >= CYC_PAD_BUTTONS)
            return 0;
        set |= 1u << (int)button;
        if (!plus)
            break;
        name = plus + 1;
    }
    // True when just one bit is set, which also covers a repeated name such as "a+a". A lone
    // button takes the plain form: "back" is set 16, bit 4, code 5. The loop above has set at
    // least one bit, so the search below ends.
    if ((set & (set - 1)) == 0) {
        int button = 0;
        while (!(set & (1u << button)))
            button++;
        *code = button + 1;
    } else {
        *code = CYC_PAD_CHORD_BASE + (CycPadBinding)set;
    }
    return 1;
}

// Either part may be missing: the slash appears only when both exist, and "DISK" stands in when
// neither does. A non-zero key without a name still counts as a part and shows as "NONE".
size_t cyc_binding_label_upper(CycKeyBinding key, CycPadBinding pad, char *buffer, size_t size)
{
    const char *key_part = nullptr;
    if (key != 0) {
        key_part = scancode_name(key);
        if (!key_part)
            key_part = "None";
    }
    // Declared out here because pad_part may point into it until the final text is built.
    char pad_text[256];
    const char *pad_part = nullptr;
    // The empty chord is no binding, like 0.
    if (pad != 0 && pad != CYC_PAD_CHORD_BASE) {
        // Compact names for common prompts; 109 and 111 are the positive directions of the left
        // and right triggers. Other codes fall back to cyc_binding_pad_format.
        static const struct {
            CycPadBinding code;
            const char *name;
        } short_names[] = {{5, "BACK"}, {6, "GUIDE"}, {7, "START"}, {8, "L3"},  {9, "R3"},
                           {10, "LB"},  {11, "RB"},   {109, "LT"},  {111, "RT"}};
        for (const auto &s : short_names)
            if (s.code == pad)
                pad_part = s.name;
        if (!pad_part) {
            cyc_binding_pad_format(pad, pad_text, sizeof pad_text);
            pad_part = pad_text;
        }
    }
    char text[600];
    if (key_part && pad_part)
        snprintf(text, sizeof text, "%s / %s", key_part, pad_part);
    else
        snprintf(text, sizeof text, "%s", key_part ? key_part : pad_part ? pad_part : "DISK");
    for (char *p = text; *p; p++)
        *p = (char)toupper((unsigned char)*p);
    return put(buffer, size, text);
}

void cyc_bindings_defaults(CycBindings *b)
{
    // Zero is meaningful in every field: extra buttons unbound, any device accepted, no action
    // disabled.
    memset(b, 0, sizeof *b);
    b->source[0] = 1;
    b->source[1] = 2;
    b->deadzone[0] = b->deadzone[1] = 30;
    // Both tables follow the button order A, B, Select, Start, Up, Down, Left, Right. The keys are
    // Z, X, backslash, Return and the arrows.
    static const CycKeyBinding keys[CYC_BINDING_BUTTONS] = {29, 27, 49, 40, 82, 81, 80, 79};
    static const CycPadBinding pads[CYC_BINDING_BUTTONS] = {1, 3, 5, 7, 12, 13, 14, 15};
    for (int i = 0; i < CYC_BINDING_BUTTONS; i++) {
        b->buttons[0][i] = {keys[i], pads[i]};
        b->buttons[1][i] = {0, pads[i]};
    }
    // Indexed by action id, key first. 1144 is back+leftstick (16 + 128) and 1272 is
    // back+rightstick (16 + 256).
    static const CycBinding shortcuts[CYC_BINDING_ACTIONS] = {{7, 10}, {41, 11},   {43, 111}, {69, 0},
                                                              {68, 0}, {64, 1144}, {65, 1272}};
    memcpy(b->shortcuts, shortcuts, sizeof shortcuts);
}

// Call it after cyc_bindings_defaults, which would wipe these values. Text that fails to parse
// leaves its slot as it was, while "none" clears it. Keys go to player 1 only, pad codes to both
// players.
void cyc_bindings_apply_module_defaults(CycBindings *b, const CycGameBindingDefaults *d)
{
    if (!d)
        return;
    if (d->key_l)
        cyc_binding_key_parse(d->key_l, &b->extra[0][0].key);
    if (d->key_r)
        cyc_binding_key_parse(d->key_r, &b->extra[0][1].key);
    CycPadBinding code;
    // The && ensures code is read only after a successful parse has set it.
    if (d->pad_l && cyc_binding_pad_parse(d->pad_l, &code))
        b->extra[0][0].pad = b->extra[1][0].pad = code;
    if (d->pad_r && cyc_binding_pad_parse(d->pad_r, &code))
        b->extra[0][1].pad = b->extra[1][1].pad = code;
    // Only the pad half of a shortcut is replaced; its key stays.
    for (int i = 0; i < CYC_BINDING_ACTIONS; i++)
        if (d->shortcut_pads[i])
            cyc_binding_pad_parse(d->shortcut_pads[i], &b->shortcuts[i].pad);
}

// Runs two passes so that a named device is reserved before free controllers are given out. If
// player 2 names controller 0 and player 1 is on the keyboard, player 2 gets 0 and player 1 gets
// 1; a single pass would have given 0 to player 1. A null sample yields -1 for both.
void cyc_bindings_assign_pads(const CycBindings *b, const CycInputSample *s, int32_t out[2])
{
    out[0] = out[1] = -1;
    int count = s ? s->controllers : 0;
    if (count < 0)
        count = 0;
    if (count > CYC_MAX_CONTROLLERS)
        count = CYC_MAX_CONTROLLERS;
    bool taken[CYC_MAX_CONTROLLERS] = {};
    for (int p = 0; p < 2; p++) {
        if (b->source[p] != 2 || !b->device[p][0])
            continue;
        for (int c = 0; c < count; c++) {
            // Identical controllers can share an id, so the taken flag lets two players naming the
            // same one receive separate units.
            if (!taken[c] && !strncmp(s->device[c], b->device[p], CYC_DEVICE_ID_SIZE)) {
                out[p] = c;
                taken[c] = true;
                break;
            }
        }
    }
    // A player whose named device is absent also lands here and takes the first free controller.
    // Player 1 gets one even with the keyboard as source.
    for (int p = 0; p < 2; p++) {
        // A keyboard player 2 gets no controller.
        const bool wants = p == 0 ? (b->source[0] == 1 || b->source[0] == 2) : b->source[1] == 2;
        if (out[p] >= 0 || !wants)
            continue;
        for (int c = 0; c < count; c++) {
            if (!taken[c]) {
                out[p] = c;
                taken[c] = true;
                break;
            }
        }
    }
}

namespace
{

// Inputs claimed by held actions this pass; they press no game button.
struct Used {
    uint8_t keys[CYC_KEY_COUNT];
    uint32_t buttons[CYC_MAX_CONTROLLERS];
    CycPadBinding axis[CYC_MAX_CONTROLLERS];
};

// Bits 0 to 20, the buttons a chord may contain.
const uint32_t chord_mask = (1u << CYC_PAD_BUTTONS) - 1;
const Used no_claims = {};

// A true result also proves that key is a valid index into Used::keys, which callers rely on. Code
// 0 is never down, so unbound slots stay silent.
bool key_down(const CycInputSample *s, CycKeyBinding key)
{
    return s->keys && key > 0 && key < s->key_count && key < CYC_KEY_COUNT && s->keys[key];
}

// Whether the code is pressed on controller c at the threshold; inputs that
// used has claimed do not count.
bool pad_down(const CycInputSample *s, int c, CycPadBinding code, int threshold, const Used &used)
{
    // Claimed buttons are removed up front, so a chord containing one of them fails as well. With
    // back+leftstick held as an action, a Select bound to back is not pressed.
    const uint32_t down = s->buttons[c] & ~used.buttons[c];
    if (code >= 1 && code <= CYC_PAD_BUTTONS)
        return down & (1u << (code - 1));
    if (code >= CYC_PAD_AXIS_BASE && code < CYC_PAD_AXIS_BASE + 2 * CYC_PAD_AXES) {
        const int value = s->axes[c][(code - CYC_PAD_AXIS_BASE) / 2];
        // The claim is compared as a full code, so claiming one direction leaves the opposite one
        // usable.
        return used.axis[c] != code && ((code & 1) ? value >= threshold : value <= -threshold);
    }
    if (code > CYC_PAD_CHORD_BASE) {
        const uint32_t set = (uint32_t)(code - CYC_PAD_CHORD_BASE);
        // A set with bits beyond the known buttons never matches. Extra held buttons do not
        // prevent a match.
        return !(set & ~chord_mask) && (down & set) == set;
    }
    return false;
}

// Expects a code that pad_down has just reported as pressed, so the last branch receives only axis
// codes.
void pad_claim(Used *used, int c, CycPadBinding code)
{
    if (code >= 1 && code <= CYC_PAD_BUTTONS)
        used->buttons[c] |= 1u << (code - 1);
    else if (code > CYC_PAD_CHORD_BASE)
        used->buttons[c] |= (uint32_t)(code - CYC_PAD_CHORD_BASE);
    else
        used->axis[c] = code;
}

// One game button of a player: its key under source 1, its pad code on the
// player's controller under source 1 or 2.
bool binding_pressed(const CycInputSample *s, const Used &used, int source, int controller, CycBinding binding,
                     int threshold)
{
    // key_down must come first, since it range-checks the key before it indexes used.keys.
    if (source == 1 && key_down(s, binding.key) && !used.keys[binding.key])
        return true;
    return controller >= 0 && pad_down(s, controller, binding.pad, threshold, used);
}

} // namespace

void cyc_bindings_map_frame(const CycBindings *b, const CycInputSample *s, CycMappedInput *out)
{
    memset(out, 0, sizeof *out);
    out->controller[0] = out->controller[1] = -1;
    Used used;
    memset(&used, 0, sizeof used);
    int count = s->controllers < 0 ? 0 : s->controllers > CYC_MAX_CONTROLLERS ? CYC_MAX_CONTROLLERS : s->controllers;

    // Alt+Return toggles fullscreen and never reaches the game's Start.
    if ((key_down(s, SDL_SCANCODE_LALT) || key_down(s, SDL_SCANCODE_RALT)) &&
        (key_down(s, SDL_SCANCODE_RETURN) || key_down(s, SDL_SCANCODE_KP_ENTER))) {
        out->action[CYC_ACTION_FULLSCREEN] = 1;
        // Both keys of each pair are claimed without asking which is held; a claim on an idle key
        // has no effect.
        used.keys[SDL_SCANCODE_LALT] = used.keys[SDL_SCANCODE_RALT] = 1;
        used.keys[SDL_SCANCODE_RETURN] = used.keys[SDL_SCANCODE_KP_ENTER] = 1;
    }

    for (int a = 0; a < CYC_BINDING_ACTIONS; a++) {
        if (b->disabled_actions & (1u << a))
            continue;
        const CycBinding sc = b->shortcuts[a];
        // The key and every controller are all tested, even once the action is on, so that each
        // held input gets claimed.
        if (key_down(s, sc.key)) {
            out->action[a] = 1;
            used.keys[sc.key] = 1;
        }
        for (int c = 0; c < count; c++) {
            // Actions see every input; only the game buttons honour claims.
            if (pad_down(s, c, sc.pad, 16384, no_claims)) {
                out->action[a] = 1;
                pad_claim(&used, c, sc.pad);
            }
        }
    }

    cyc_bindings_assign_pads(b, s, out->controller);

    for (int p = 0; p < 2; p++) {
        const int source = b->source[p];
        if (source == 0)
            continue;
        // The lower limit keeps the threshold above zero, where a centred stick would read as
        // tilted; the upper one keeps it within reach. A setting of 30 gives 30 * 32767 / 100 =
        // 9830.
        int dz = b->deadzone[p] < 5 ? 5 : b->deadzone[p] > 95 ? 95 : b->deadzone[p];
        const int threshold = dz * 32767 / 100;
        const int c = out->controller[p];
        uint8_t pad = 0;
        for (int i = 0; i < CYC_BINDING_BUTTONS; i++)
            if (binding_pressed(s, used, source, c, b->buttons[p][i], threshold))
                pad |= (uint8_t)(0x80 >> i);
        // The left stick acts as a second direction pad, whatever the bindings say. SDL's y axis
        // grows downwards, so negative is Up.
        if (c >= 0) {
            const int x = s->axes[c][SDL_CONTROLLER_AXIS_LEFTX], y = s->axes[c][SDL_CONTROLLER_AXIS_LEFTY];
            if (y <= -threshold)
                pad |= 0x08;
            else if (y >= threshold)
                pad |= 0x04;
            if (x <= -threshold)
                pad |= 0x02;
            else if (x >= threshold)
                pad |= 0x01;
        }
        // Opposite directions can meet when keys, pad and stick are combined, for example the Up
        // key with the stick held down; both bits are then dropped.
        if ((pad & 0x0C) == 0x0C)
            pad &= (uint8_t)~0x0C;
        if ((pad & 0x03) == 0x03)
            pad &= (uint8_t)~0x03;
        out->pad[p] = pad;
        for (int e = 0; e < CYC_BINDING_EXTRA; e++)
            if (binding_pressed(s, used, source, c, b->extra[p][e], threshold))
                out->extra[p] |= 1 << e;
    }
}
