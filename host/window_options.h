// The game window's command-line options, set by the runner's parse before
// the window prepares its settings.
#pragma once

#include <cstdint>

struct CycWindowOptions {
    const char *virtual_pad; // virtual-controller script, or null
    int64_t exit_after;      // -1: run until closed
    const char *config;      // settings file, or null for config.ini beside the program
    int32_t tcp_port;        // 0 not given, negative: server off
    uint8_t tcp_given;
    uint8_t hidden;
    uint8_t uncapped;
    uint8_t pause_unfocused;
};

extern CycWindowOptions cyc_window_options;

int cyc_window_parse_option(const char *option, const char *value);
