// The plugin registry: mod features by name, each with the guest address
// where it takes over and its handler. Records are only appended; names are
// the callers' texts, compared exactly, and the first match wins.
#include <cstring>

#include "cyc_mods.h"

// Maps guest addresses to handlers that can take over there. A plugin is registered switched off,
// is then enabled by name, and from then on is offered control whenever its address is run. The
// count of enabled records is kept in step with their flags so that running an address costs one
// test while nothing is enabled. Name pointers are stored as given, so the texts must outlive the
// registry's use of them.
struct Plugin {
    const char *name;
    uint16_t address;
    int32_t enabled;
    CycPluginHandler handler;
};

static Plugin plugins[CYC_PLUGIN_MAX];
static uint32_t plugin_count;
static uint32_t enabled_count;
static uint64_t handled_count;
static void (*change_callback)(void);

static Plugin *find(const char *name)
{
    if (!name)
        return nullptr;
    for (uint32_t i = 0; i < plugin_count; i++)
        if (!strcmp(plugins[i].name, name))
            return &plugins[i];
    return nullptr;
}

static void changed(void)
{
    if (change_callback)
        change_callback();
}

bool cyc_plugin_register(const char *name, uint16_t address, CycPluginHandler handler)
{
    if (!name || !name[0] || !handler)
        return false;
    // An identical repeat succeeds and leaves the enabled state alone; the same name with another
    // address or handler is refused.
    if (const Plugin *p = find(name))
        return p->address == address && p->handler == handler;
    if (plugin_count >= CYC_PLUGIN_MAX)
        return false;
    plugins[plugin_count++] = {name, address, 0, handler};
    return true;
}

bool cyc_plugin_enable(const char *name, int on)
{
    Plugin *p = find(name);
    if (!p)
        return false;
    int32_t state = on ? 1 : 0;
    // Only a real transition moves the count: enabling twice and disabling once must end at 0, not
    // 1.
    if (p->enabled != state) {
        p->enabled = state;
        enabled_count = state ? enabled_count + 1 : enabled_count - 1;
        changed();
    }
    return true;
}

void cyc_plugin_disable_all(void)
{
    for (uint32_t i = 0; i < plugin_count; i++)
        plugins[i].enabled = 0;
    enabled_count = 0;
    // Reported even when nothing was enabled, unlike a single enable that changes nothing.
    changed();
}

bool cyc_plugin_enabled(const char *name)
{
    const Plugin *p = find(name);
    return p && p->enabled;
}

bool cyc_plugin_run_at(uint16_t address)
{
    if (!enabled_count)
        return false;
    for (uint32_t i = 0; i < plugin_count; i++) {
        const Plugin &p = plugins[i];
        // A handler returning false declines, and the search goes on to later plugins at the same
        // address; only an accepted call is counted.
        if (p.enabled && p.address == address && p.handler(address)) {
            handled_count += 1;
            return true;
        }
    }
    return false;
}

uint64_t cyc_plugin_handled_count(void)
{
    return handled_count;
}

uint32_t cyc_plugin_count(void)
{
    return plugin_count;
}

bool cyc_plugin_at(uint32_t index, const char **name, uint16_t *address, int *enabled, CycPluginHandler *handler)
{
    if (index >= plugin_count)
        return false;
    const Plugin &p = plugins[index];
    if (name)
        *name = p.name;
    if (address)
        *address = p.address;
    if (enabled)
        *enabled = p.enabled;
    if (handler)
        *handler = p.handler;
    return true;
}

uint32_t cyc_plugin_enabled_count(void)
{
    return enabled_count;
}

void cyc_plugin_on_change(void (*callback)(void))
{
    change_callback = callback;
}

void cyc_plugin_registry_clear(void)
{
    memset(plugins, 0, sizeof plugins);
    plugin_count = enabled_count = 0;
    handled_count = 0;
    // The callback is dropped without being told of the clear.
    change_callback = nullptr;
}
