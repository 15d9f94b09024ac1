// Collection and hand-over of the game module's command-line options.
#include "game_options.h"

#include <cstdlib>
#include <cstring>

#include "cyc_mods.h"
#include "view.h"

// The module's option table; none without a module.
static uint64_t option_count(void)
{
    // Without a module, or with a null options pointer, the count is 0 whatever option_count says,
    // so every k below the result can index the table.
    const CycGameModule *m = cyc_game_module_get();
    return m && m->options ? m->option_count : 0;
}

// Neither string is copied: name points into the module's option table and value into argv, so
// both must outlive the list.
struct Collected {
    const char *name;
    const char *value; // null: the option takes none
};
static Collected *collected = nullptr;
static size_t collected_count = 0;

// Returns 1 when the argument names a module option, 0 when it does not. A value comes from the
// next argument and *index is left on it, not past it: an option at 3 with a value leaves 4.
int cyc_game_option_collect(int argc, char **argv, int *index, int *needs_value)
{
    const char *arg = argv[*index];
    const uint64_t count = option_count();
    for (uint64_t k = 0; k < count; k++) {
        const CycGameOption *opt = &cyc_game_module_get()->options[k];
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
        // The result goes to a separate pointer so that a failed realloc leaves the old list
        // reachable.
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
        // n leaves out the terminator, so a size of 20 holds a 19-character line but not a
        // 20-character one. The first line that does not fit ends the loop, so no line is cut
        // short.
        if (n < 0 || used + (size_t)n >= size)
            break;
        snprintf(buffer + used, size - used, "OPTION %s%s%s\n", c->name, c->value ? " " : "", c->value ? c->value : "");
        used += (size_t)n;
    }
    return used;
}

void cyc_game_options_usage(FILE *stream)
{
    const uint64_t count = option_count();
    if (!count)
        return;
    const CycGameOption *options = cyc_game_module_get()->options;
    fputs("       game options:\n", stream);
    for (uint64_t k = 0; k < count; k++)
        fprintf(stream, "         %s%s  %s\n", options[k].name, options[k].takes_value ? " VALUE" : "",
                options[k].help ? options[k].help : "");
}

// The hook check comes before any option reaches the module, and power_on runs only after every
// option was accepted. A refusal returns at once, with the earlier options already handed over.
int cyc_game_options_apply(void)
{
    if (!cyc_hooks_check_registrations()) {
        fputs("[cyc hooks] a mod plugin is registered for a hook site this program does not declare; fix game.toml "
              "[[mod_function_hook]] or the plugin\n",
              stderr);
        return 0;
    }
    const CycGameModule *m = cyc_game_module_get();
    for (size_t k = 0; k < collected_count; k++) {
        const Collected *c = &collected[k];
        if (!m || !m->option_set || !m->option_set(m->user, c->name, c->value)) {
            fprintf(stderr, "%s: invalid value%s%s\n", c->name, c->value ? " " : "", c->value ? c->value : "");
            return 0;
        }
    }
    if (m && m->power_on)
        m->power_on(m->user);
    cyc_present_invalidate();
    return 1;
}
