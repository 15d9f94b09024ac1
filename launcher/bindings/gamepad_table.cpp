// The launcher's open game controllers: eight slots matched to SDL's
// joystick devices once per frame. A slot is free while its controller is
// null; its id is set before the open, so a failed open leaves it free and
// the next frame retries.
#include "launcher_bindings.h"

#include <cstdio>
#include <cstring>

namespace
{

// Pairs an open controller handle with the joystick instance id it was opened for, so the row of
// one frame finds the same handle in the next.
struct Slot {
    int32_t id;
    SDL_GameController *pad;
    // Set only once the sensor enable has succeeded, so it tells both that readings can be fetched
    // and that a switch-off is due before closing.
    int32_t gyro_on;
};

Slot slots[ZEL_GAMEPADS_MAX];
ZelGamepadInfo listed[ZEL_GAMEPADS_MAX];
int listed_count;

int sdl_has_gyro(void *, SDL_GameController *pad)
{
    return SDL_GameControllerHasSensor(pad, SDL_SENSOR_GYRO) == SDL_TRUE;
}
int sdl_set_enabled(void *, SDL_GameController *pad, int on)
{
    return SDL_GameControllerSetSensorEnabled(pad, SDL_SENSOR_GYRO, on ? SDL_TRUE : SDL_FALSE);
}
int sdl_read(void *, SDL_GameController *pad, float out[3])
{
    return SDL_GameControllerGetSensorData(pad, SDL_SENSOR_GYRO, out, 3);
}

const ZelGyroHooks sdl_hooks = {nullptr, sdl_has_gyro, sdl_set_enabled, sdl_read};
// Sensor calls go through this table. Each function pointer is checked for null before use, so a
// partly filled table just leaves the gyro off.
ZelGyroHooks hooks = sdl_hooks;

bool gyro_enable(SDL_GameController *pad, int on)
{
    // The enable hook follows SDL's convention of 0 for success; a missing hook counts as failure.
    return hooks.set_enabled && hooks.set_enabled(hooks.user, pad, on) == 0;
}

// Expects an open slot. The sensor is switched off first because that call needs the handle, and
// clearing the slot afterwards makes it free again.
void close_slot(Slot *s)
{
    if (s->gyro_on)
        gyro_enable(s->pad, 0);
    SDL_GameControllerClose(s->pad);
    *s = Slot{};
}

SDL_GameController *open_pad(int id)
{
    for (const Slot &s : slots)
        if (s.pad && s.id == id)
            return s.pad;
    return nullptr;
}

Slot *slot_for(int id)
{
    for (Slot &s : slots)
        if (s.pad && s.id == id)
            return &s;
    return nullptr;
}

// Takes SDL's device index, which shifts as pads come and go, while the row carries the stable
// instance id.
void open_into(Slot *s, int index, ZelGamepadInfo *row)
{
    s->id = row->id;
    s->gyro_on = 0;
    s->pad = SDL_GameControllerOpen(index);
    if (!s->pad)
        return;
    char *mapping = SDL_GameControllerMapping(s->pad);
    fprintf(stderr, "[launcher] gamepad opened: id=%u name=\"%s\" guid=%s mapping=\"%s\"\n", (unsigned)row->id,
            row->name[0] ? row->name : "Gamepad", row->guid[0] ? row->guid : "unknown", mapping ? mapping : "");
    // SDL allocates the mapping string for the caller, so it has to go back through SDL_free.
    if (mapping)
        SDL_free(mapping);
}

} // namespace

void zel_gamepad_gyro_hooks_set(const ZelGyroHooks *h)
{
    hooks = h ? *h : sdl_hooks;
}

// Rebuilds the rows from SDL's current devices, reusing handles by instance id. Null rows or no
// capacity return 0 before any slot is touched.
int zel_gamepads_enumerate(ZelGamepadInfo *rows, int capacity, int gyro)
{
    if (!rows || capacity <= 0)
        return 0;
    const int n = capacity < ZEL_GAMEPADS_MAX ? capacity : ZEL_GAMEPADS_MAX;
    memset(rows, 0, sizeof(ZelGamepadInfo) * (size_t)n);
    int filled = 0;
    const int devices = SDL_NumJoysticks();
    for (int i = 0; i < devices && filled < n; i++) {
        if (!SDL_IsGameController(i))
            continue;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        if (id < 0)
            continue;
        ZelGamepadInfo *row = &rows[filled];
        row->id = id;
        const char *name = SDL_GameControllerNameForIndex(i);
        snprintf(row->name, sizeof row->name, "%s", name && name[0] ? name : "Gamepad");
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), row->guid, sizeof row->guid);

        Slot *s = slot_for(id);
        // Slots of vanished pads are released only at the end of the call. With every slot taken,
        // a newcomer still gets its row now but is opened on a later call.
        if (!s) {
            for (Slot &free_slot : slots)
                if (!free_slot.pad) {
                    s = &free_slot;
                    break;
                }
            if (s)
                open_into(s, i, row);
        }
        if (s && s->pad) {
            if (gyro) {
                // Asked again on each call while the gyro is off, so a failed enable is retried.
                if (!s->gyro_on && hooks.has_gyro && hooks.has_gyro(hooks.user, s->pad) && gyro_enable(s->pad, 1))
                    s->gyro_on = 1;
                float v[3] = {0, 0, 0};
                if (s->gyro_on && hooks.read && hooks.read(hooks.user, s->pad, v) == 0) {
                    row->gyro_valid = 1;
                    // SDL orders gyro values x, y, z, so this is the rate around the z axis.
                    row->gyro = v[2];
                }
            } else if (s->gyro_on) {
                gyro_enable(s->pad, 0);
                s->gyro_on = 0;
            }
        }
        // The row counts even when the open failed; the button query then reports 0 for that id.
        filled++;
    }
    for (Slot &s : slots) {
        if (!s.pad)
            continue;
        bool kept = false;
        for (int r = 0; r < filled && !kept; r++)
            kept = rows[r].id == s.id;
        // A pad that found no room in the rows is closed here too, not just an unplugged one.
        if (!kept)
            close_slot(&s);
    }
    memcpy(listed, rows, sizeof(ZelGamepadInfo) * (size_t)filled);
    listed_count = filled;
    return filled;
}

void zel_gamepads_close_all(void)
{
    for (Slot &s : slots)
        if (s.pad)
            close_slot(&s);
    listed_count = 0;
}

// An id without an open handle counts as idle. Axis values from -7999 to 7999 are tolerated as
// rest noise, so 7999 is idle and 8000 is not.
int zel_gamepad_is_idle(int id)
{
    SDL_GameController *pad = open_pad(id);
    if (!pad)
        return 1;
    if (zel_gamepad_buttons(id) != 0)
        return 0;
    for (int a = 0; a < 6; a++) {
        const int v = SDL_GameControllerGetAxis(pad, (SDL_GameControllerAxis)a);
        if (v < -7999 || v > 7999)
            return 0;
    }
    return 1;
}

// Bit b stands for SDL button b: A (0) and Start (6) held together give 1 + 64 = 65.
unsigned zel_gamepad_buttons(int id)
{
    SDL_GameController *pad = open_pad(id);
    if (!pad)
        return 0;
    unsigned mask = 0;
    for (int b = 0; b < ZEL_GAMEPAD_BUTTONS; b++)
        if (SDL_GameControllerGetButton(pad, (SDL_GameControllerButton)b))
            mask |= 1u << b;
    return mask;
}

// Returns the shared array itself, so the rows change with the next enumeration and only the first
// count entries are valid.
const ZelGamepadInfo *zel_gamepads_listed(int *count)
{
    if (count)
        *count = listed_count;
    return listed;
}
