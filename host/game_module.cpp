// Forwarders from the window to the game module's descriptor.
#include "game_module.h"

#include "cyc_machine.h"
#include "diag_log.h"
#include "view.h"

// A weak reference: it pulls nothing out of the game library by itself, so a
// program has a module only when something else links the definition in.
__attribute__((weak)) CycGameModule *cyc_game_module_descriptor(void);

CycGameModule *cyc_game_module_get(void)
{
    static CycGameModule *module = cyc_game_module_descriptor ? cyc_game_module_descriptor() : nullptr;
    return module;
}

uint32_t cyc_game_module_audio_rate(uint32_t fallback)
{
    const CycGameModule *m = cyc_game_module_get();
    return m && m->audio_rate ? m->audio_rate : fallback;
}

void cyc_game_module_event(const SDL_Event *event, int player)
{
    const CycGameModule *m = cyc_game_module_get();
    if (m && m->event)
        m->event(m->user, event, player);
}

void cyc_game_module_frame_begin(void)
{
    const CycGameModule *m = cyc_game_module_get();
    if (m && m->frame_begin)
        m->frame_begin(m->user);
}

// The mod runtime's end of frame already ran inside cyc_run_frame (the
// machine calls it through its mod runtime record).
void cyc_game_module_frame_end(void)
{
    if (cyc_diaglog_is_open())
        cyc_diaglog_heartbeat(cyc_frame_number, cyc_machine_cycles(), cyc_cpu.pc);
    cyc_present_invalidate();
    const CycGameModule *m = cyc_game_module_get();
    if (m && m->frame_end)
        m->frame_end(m->user);
}

void cyc_game_module_state_loaded(void)
{
    const CycGameModule *m = cyc_game_module_get();
    if (m && m->state_loaded)
        m->state_loaded(m->user);
    cyc_present_invalidate();
}

void cyc_game_module_audio(const int16_t *samples, size_t count)
{
    const CycGameModule *m = cyc_game_module_get();
    if (m && m->audio)
        m->audio(m->user, samples, count);
}
