// The mod-state registry: named blocks of extra state that travel with save
// states in their "MOD " sections. Names are copied; records only grow.
#include <cstring>

#include "cyc_mods.h"

// Keeps a fixed table of named save, load and check callbacks. Registration fills a record or
// updates the one already bearing the name, and a check can be attached only once that name
// exists. Savers and checks are fetched by index below the count, loaders by name. Clearing
// empties the table, so names handed out earlier, which point into it, then read as empty.
struct ModState {
    char name[CYC_MOD_STATE_NAME]; // at most 63 characters and the terminator
    CycModStateSave saver;
    CycModStateLoad loader;
    CycModStateCheck check; // attached afterwards; null when none
};

static ModState states[CYC_MOD_STATE_MAX];
static uint32_t state_count;

static ModState *find(const char *name)
{
    if (!name)
        return nullptr;
    for (uint32_t i = 0; i < state_count; i++)
        if (!strcmp(states[i].name, name))
            return &states[i];
    return nullptr;
}

bool cyc_mod_state_register(const char *name, CycModStateSave saver, CycModStateLoad loader)
{
    // The bounded length test leaves room for the terminator and stops reading a text that has
    // none within the limit.
    if (!name || !name[0] || strnlen(name, CYC_MOD_STATE_NAME) >= CYC_MOD_STATE_NAME || !saver || !loader)
        return false;
    if (ModState *s = find(name)) {
        // Registering again keeps the record's index and its attached check, and works even when
        // the table is full.
        s->saver = saver;
        s->loader = loader;
        return true;
    }
    if (state_count >= CYC_MOD_STATE_MAX)
        return false;
    ModState &s = states[state_count++];
    // Zeroing leaves the check null and supplies the terminator that the copy below omits.
    memset(&s, 0, sizeof s);
    memcpy(s.name, name, strlen(name));
    s.saver = saver;
    s.loader = loader;
    return true;
}

bool cyc_mod_state_attach(const char *name, CycModStateCheck check)
{
    ModState *s = check ? find(name) : nullptr;
    if (!s)
        return false;
    s->check = check;
    return true;
}

uint32_t cyc_mod_state_count(void)
{
    return state_count;
}

const char *cyc_mod_state_name(uint32_t index)
{
    return index < state_count ? states[index].name : nullptr;
}

CycModStateSave cyc_mod_state_saver(uint32_t index)
{
    return index < state_count ? states[index].saver : nullptr;
}

CycModStateCheck cyc_mod_state_data(uint32_t index)
{
    return index < state_count ? states[index].check : nullptr;
}

CycModStateLoad cyc_mod_state_loader(const char *name)
{
    const ModState *s = find(name);
    return s ? s->loader : nullptr;
}

void cyc_mod_state_registry_clear(void)
{
    memset(states, 0, sizeof states);
    state_count = 0;
}
