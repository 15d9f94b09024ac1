// cyc_runner_main: the command line, the image and its checks, power-on, and
// then the headless loop or the window.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "build_constants.h"
#include "cyc_cart.h"
#include "cyc_fds.h"
#include "cyc_machine.h"
#include "general_path.h"
#include "cyc_native.h"
#include "cyc_state.h"
#include "diag_log.h"
#include "file_io.h"
#include "cyc_input_script.h"
#include "runner.h"
#include "runner_host_deps.h"
#include "runner_machine_deps.h"

int cyc_runner_start_machine(const CycRunOptions *o, const CycRunImage *img)
{
    if (o->barcode) {
        if (o->barcode_frame < 0 || !cyc_machine_datach_barcode(o->barcode, o->barcode_module_cycles)) {
            fputs("barcode requires Datach, 8/12/13 digits with valid checksum, and a positive module duration\n",
                  stderr);
            return 2;
        }
    }
    if (o->headless) {
        char error[512];
        if (!cyc_mods_start(o->image_path, error, sizeof error)) {
            cyc_diaglog_warn("%s\n", error);
            return 2;
        }
    }
    cyc_audio_set_console(o->console_given ? o->console : cyc_native_default_console);
    if (!cyc_machine_set_region(o->region_pal ? 1 : 0)) {
        fputs("PAL timing is not supported for FDS\n", stderr);
        return 2;
    }
    const int max_align = o->region_pal ? 4 : 3;
    if (o->align < 0 || o->align > max_align) {
        fprintf(stderr, "--align: 0..%d for this region\n", max_align);
        return 2;
    }
    printf("ppu: implementation=%s (build-fixed)\n", cyc_ppu_implementation_name());
    cyc_machine_power_on((uint32_t)o->align);
    if (o->zapper_port >= 0)
        cyc_zapper_set_port((uint32_t)o->zapper_port);
    cyc_diaglog_write("machine powered on mapper=%u native_prg_hash=%08X actual_prg_hash=%08X",
                      (unsigned)img->header.mapper, cyc_native_prg_hash, cyc_machine_prg_hash());
    cyc_native_install();
    cyc_machine_reset();
    if (img->is_disk)
        cyc_disk_save_log_load();
    // The disk-action model's timing travels in every save state, also for
    // cartridges.
    const CycStateHostSection host = {cyc_disk_host_state_save, cyc_disk_host_state_load};
    cyc_state_set_host_section(&host);
    if (o->present_w > 0)
        cyc_view_set_drawable_size(o->present_w, o->present_h);
    if (!cyc_game_options_apply())
        return 2;
    if (o->extra_scanlines >= 0 && !cyc_machine_set_extra_scanlines((uint32_t)o->extra_scanlines)) {
        fputs("--extra-scanlines requires an MMC1, UxROM or MMC3 cartridge\n", stderr);
        return 2;
    }
    cyc_diaglog_write("initializing game presentation");
    if (o->replay_view >= 0) {
        // This build's game module has no view-mode callback.
        fputs("--replay-view: unavailable view mode\n", stderr);
        return 2;
    }
    if (o->replay_video[0] >= 0 && (!cyc_replay_exact || !cyc_view_restore(o->replay_video[0], o->replay_video[1],
                                                                           o->replay_video[2], o->replay_video[3]))) {
        fputs("--replay-video: invalid geometry\n", stderr);
        return 2;
    }
    cyc_diaglog_write("game presentation ready");
    return -1;
}

int cyc_runner_main(int argc, char **argv)
{
    CycRunOptions o;
    cyc_event_ring_dump_at_exit();
    cyc_run_options_defaults(&o);
    int code = cyc_run_options_parse(argc, argv, &o);
    if (code >= 0)
        return code;
    // Test driver: a run without any shortcut, to compare with one that takes them.
    const char *general = getenv("KORVANE_GENERAL_PATH");
    if (general && !strcmp(general, "1")) {
        cyc_machine_set_general_path(1);
        fputs("KORVANE_GENERAL_PATH=1: every cycle a full one, every PPU half-dot on the general path\n", stderr);
    }

    if (!o.image_path)
        o.image_path = cyc_build_default_image;
    if (o.headless && o.mods_root) {
        char error[512];
        if (!cyc_mods_load_catalog(o.mods_root, error, sizeof error)) {
            cyc_diaglog_warn("%s\n", error);
            return 2;
        }
    }
    if (!o.image_path) {
        cyc_run_usage(stderr, argv[0]);
        cyc_game_options_usage(stderr);
        return 2;
    }
    if (!o.headless) {
        // The launcher checks a BIOS chosen for a disk image as the load will.
        const CycFdsBiosSources bios = {o.fds_bios, nullptr, nullptr, cyc_native_fds_bios_crc};
        code = cyc_window_prepare(&o.image_path, &bios, &o.config_fds_bios, o.settings_hle);
        if (code == 1)
            return 0;
        if (code != 0)
            return 2;
        cyc_window_set_rom_path(o.image_path);
        cyc_window_set_present_out(o.present_out, o.present_every);
    }

    CycRunImage image;
    code = cyc_runner_load_image(&o, &image);
    if (code < 0)
        code = cyc_runner_start_machine(&o, &image);
    if (code < 0 && o.headless)
        code = cyc_headless_run(&o, &image);
    if (code < 0 && o.input_path) {
        // The window applies the pad bytes and extra words of the script.
        cyc_input_script_state.other_disk_events = o.disk_event_count;
        if (cyc_input_script_load(o.input_path))
            cyc_input_script_state.active = 1;
        else
            code = 2;
    }
    if (code < 0) {
        // Battery saves follow the game's changes during the run.
        const int autosave = cyc_battery_autosave_start(image.save_path, image.datach_path);
        code = cyc_window_run(cyc_build_window_title ? cyc_build_window_title : o.image_path, o.scale);
        // The disk's last changes; a failure keeps the previous file.
        if (image.is_disk && !cyc_fds_disk_save(CYC_DISK_SAVE_EXIT))
            code = 2;
        // The last battery changes after a played run; a run that did not
        // start writes nothing.
        if (autosave) {
            if (!cyc_battery_autosave_finish(code == 0) && code == 0)
                code = 2;
        } else {
            if (code == 0 && image.save_path && !cyc_save_write(image.save_path, 0))
                code = 2;
            if (code == 0 && image.datach_path && !cyc_save_write(image.datach_path, 1))
                code = 2;
        }
    }
    free(image.bytes);
    return code;
}
