// Forwarders from the runtime to the game module's callbacks. An empty slot
// means the module does without it.
#include "cyc_runner.h"
#include "runner_host_deps.h"

// The module's state-loaded callback; this program's presentation module
// has not registered its descriptor yet.
static void *module_user = nullptr;
static void (*module_state_loaded)(void *user) = nullptr;

void cyc_game_module_state_loaded(void)
{
    if (module_state_loaded)
        module_state_loaded(module_user);
    cyc_present_invalidate();
}
