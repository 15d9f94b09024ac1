// Collection and hand-over of the game module's command-line options.
#include "game_options.h"

#include <cstdlib>
#include <cstring>

#include "cyc_mods.h"

// The module's option table and option-set callback. This program's
// presentation module has not registered any yet, so every option is
// unknown and the runner refuses it.
static const CycGameOption *module_options = nullptr;
static uint64_t module_option_count = 0;
static int (*module_option_set)(void *user, const char *name, const char *value) = nullptr;
static void (*module_power_on)(void *user) = nullptr;

struct Collected {
    const char *name;
    const char *value; // null: the option takes none
};
static Collected *collected = nullptr;
static size_t collected_count = 0;

int cyc_game_option_collect(int argc, char **argv, int *index, int *needs_value)
{
    const char *arg = argv[*index];
    for (uint64_t k = 0; k < module_option_count; k++) {
        const CycGameOption *opt = &module_options[k];
        if (strcmp(arg, opt->name))
            continue;
        const char *value = nullptr;
        if (opt->takes_value) {
            if (*index + 1 >= argc) {
                *needs_value = 1;
                return 1;
            }
            value = argv[++*index];
        }
        Collected *grown = (Collected *)realloc(collected, (collected_count + 1) * sizeof *grown);
        if (!grown) {
            *needs_value = 1;
            return 1;
        }
        collected = grown;
        collected[collected_count++] = {opt->name, value};
        return 1;
    }
    return 0;
}

size_t cyc_game_options_format(char *buffer, size_t size)
{
    if (!size)
        return 0;
    size_t used = 0;
    buffer[0] = 0;
    for (size_t k = 0; k < collected_count; k++) {
        const Collected *c = &collected[k];
        int n = snprintf(nullptr, 0, "OPTION %s%s%s\n", c->name, c->value ? " " : "", c->value ? c->value : "");
        if (n < 0 || used + (size_t)n >= size)
            break;
        snprintf(buffer + used, size - used, "OPTION %s%s%s\n", c->name, c->value ? " " : "", c->value ? c->value : "");
        used += (size_t)n;
    }
    return used;
}

void cyc_game_options_usage(FILE *stream)
{
    if (!module_option_count)
        return;
    fputs("       game options:\n", stream);
    for (uint64_t k = 0; k < module_option_count; k++)
        fprintf(stream, "         %s%s  %s\n", module_options[k].name, module_options[k].takes_value ? " VALUE" : "",
                module_options[k].help ? module_options[k].help : "");
}

int cyc_game_options_apply(void)
{
    if (!cyc_hooks_check_registrations()) {
        fputs("[cyc hooks] a mod plugin is registered for a hook site this program does not declare; fix game.toml "
              "[[mod_function_hook]] or the plugin\n",
              stderr);
        return 0;
    }
    for (size_t k = 0; k < collected_count; k++) {
        const Collected *c = &collected[k];
        if (!module_option_set || !module_option_set(nullptr, c->name, c->value)) {
            fprintf(stderr, "%s: invalid value%s%s\n", c->name, c->value ? " " : "", c->value ? c->value : "");
            return 0;
        }
    }
    if (module_power_on)
        module_power_on(nullptr);
    return 1;
}
