// The window's options as the runner hands them over.
#include "window_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

CycWindowOptions cyc_window_options = {nullptr, -1, nullptr, 0, 0, 0, 0, 0};

int cyc_window_parse_option(const char *option, const char *value)
{
    CycWindowOptions *w = &cyc_window_options;
    if (!strcmp(option, "--virtual-pad")) {
        w->virtual_pad = value;
    } else if (!strcmp(option, "--exit-after")) {
        w->exit_after = strtoll(value, nullptr, 10);
    } else if (!strcmp(option, "--config")) {
        w->config = value;
    } else if (!strcmp(option, "--tcp")) {
        w->tcp_port = (int32_t)strtol(value, nullptr, 10);
        w->tcp_given = 1;
    } else if (!strcmp(option, "--hidden")) {
        w->hidden = 1;
    } else if (!strcmp(option, "--uncapped")) {
        w->uncapped = 1;
    } else if (!strcmp(option, "--pause-unfocused")) {
        w->pause_unfocused = 1;
    } else {
        fprintf(stderr, "unknown argument: %s\n", option);
        return 0;
    }
    return 1;
}
