// The runner's command line: one record of every option, filled in one pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "cli_options.h"
#include "cyc_fds.h"

struct CycRunSaveState {
    int64_t frame;
    const char *path;
};

struct CycRunOptions {
    const char *image_path;
    uint8_t headless;
    uint8_t frames_given;
    uint8_t console_given;

    int32_t spam_page; // -1 off
    int32_t spam_row;
    uint32_t spam_seed;
    uint8_t spam_no_dpad;
    uint8_t input_headless; // --input (rather than --window-input)
    const char *input_path;
    const char *datach_save_file;
    const char *barcode;
    int64_t barcode_frame;
    uint32_t barcode_module_cycles;
    const char *save_file;
    int32_t align;
    int32_t scale;
    int64_t frames;
    int8_t zapper_port; // -1 not set
    const char *zapper_input;
    uint8_t region_pal;
    int32_t extra_scanlines; // -1 not set
    uint8_t acccoin;
    const char *hash_out;
    int64_t trace_frame;
    const char *trace_out;
    const char *screenshot;
    int64_t shot_every;
    int64_t state_frame;
    const char *state_out;
    const char *wav_out;
    int32_t console; // 0 default, 1 nes, 2 famicom
    int64_t mem_frame;
    const char *mem_out;
    const char *ring_out;
    const char *frame_log;
    uint8_t frame_log_mesen; // --frame-log-at mesen
    int64_t ring_first, ring_last;
    int64_t frame_log_first, frame_log_last;
    const char *fds_bios;
    CycFdsProfile fds;         // the drive's profile; qd_layout is set by the image's name
    uint32_t disk_event_count; // --fds-event options, added to the disk's event list
    const char *fds_import_ips;
    const char *fds_export_ips;
    uint8_t no_save;
    const char *fds_hle;
    uint8_t realtime;
    const char *present_out;
    int64_t present_every;
    int32_t present_w, present_h; // 0: not set
    int32_t replay_video[4];      // mode -1: not set
    int32_t replay_view;          // -1: not set
    const char *load_state;
    const char *mods_root;
    const char *miss_log;
    const char *capture_log;
    const char *ram_view_list;

    // Run-wide switches, applied to their globals after a successful parse.
    uint8_t interp_only;  // --interp-only: cyc_native_enabled = 0
    uint8_t replay_exact; // --replay-exact: cyc_replay_exact = 1
    int8_t ram_init;      // --ram-init: 0 pattern, 1 zeros, 2 ones; -1 not given

    // Filled by the window's preparation in a windowed run.
    const char *config_fds_bios;
    uint8_t settings_hle[2]; // 0xFF unset
};

// Run-wide values outside the record.
extern uint8_t cyc_replay_exact;
extern uint8_t cyc_disk_saving;
extern CycRunSaveState *cyc_save_state_schedule;
extern uint32_t cyc_save_state_count;

bool cyc_disk_saving_enabled(void);

// Marks of the option table's rows (CycOption::marks).
enum {
    CYC_RUN_MARK_HEADLESS = 1, // selects a headless run
    CYC_RUN_MARK_FRAMES = 2,   // sets the frames-given flag
    CYC_RUN_MARK_CONSOLE = 4,  // sets the console-given flag
};

void cyc_run_options_defaults(CycRunOptions *o);
// Parses argv[1..argc-1]. Returns -1 to go on, else the exit code (after
// printing the refusal on stderr).
int cyc_run_options_parse(int argc, char **argv, CycRunOptions *o);
void cyc_run_usage(FILE *f, const char *program);

// The runner's option table, in the order of the option list.
extern const CycOption cyc_run_option_table[];
extern const size_t cyc_run_option_count;
