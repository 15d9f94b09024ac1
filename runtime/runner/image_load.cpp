// Reading the game image, cartridge or disk, the checks against the build
// and the cartridge's battery and Datach saves.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "build_constants.h"
#include "diag_log.h"
#include "file_io.h"
#include "runner.h"
#include "runner_host_deps.h"
#include "runner_machine_deps.h"

// A header is 16 bytes; the largest NES 2.0 cartridge holds 64 MiB of PRG
// and 64 MiB of CHR ROM besides a trainer and miscellaneous ROM.
enum : size_t { CYC_IMAGE_MIN_BYTES = 16, CYC_IMAGE_MAX_BYTES = (size_t)160 << 20 };

// Refusals a player can mend also get a box in a windowed run.
static int refuse(const CycRunOptions *o, const char *text)
{
    if (!o->headless)
        cyc_window_error_box("Cannot start game", text);
    return 2;
}

static int load_failure(const CycRunOptions *o)
{
    cyc_diaglog_warn("cannot load selected ROM (invalid or unsupported cartridge)\n");
    return refuse(o, "Cannot read the selected ROM, or its cartridge format is unsupported. Select the original ROM "
                     "again in the launcher.");
}

// Disk images: an fwNES header, or a headerless side starting with the
// disk-info block ("\x01*NINTENDO-HVC*").
static int looks_like_disk(const uint8_t *b, size_t n)
{
    if (n >= 16 && !memcmp(b, "FDS\x1a", 4))
        return 1;
    return n >= 15 && !memcmp(b, "\x01*NINTENDO-HVC*", 15);
}

int cyc_runner_unavailable(const char *feature)
{
    fprintf(stderr, "%s is not available in this build\n", feature);
    return 2;
}

static int cartridge_saves(const CycRunOptions *o, CycRunImage *img)
{
    img->save_path = nullptr;
    img->datach_path = nullptr;
    if (o->no_save)
        return -1;
    img->save_path = o->save_file;
    img->datach_path = o->datach_save_file;
    if (!o->headless && !img->save_path && cyc_machine_battery_size(0) > 0) {
        if (!cyc_save_default_path(o->image_path, "sav", img->default_save)) {
            fputs("cannot create cartridge save path\n", stderr);
            return 2;
        }
        img->save_path = img->default_save;
    }
    // A save that could not be written at the end would lose the run's
    // progress: its place is checked before anything runs.
    for (const char *save : {img->save_path, img->datach_path}) {
        char reason[160];
        if (save && !cyc_file_check_output(save, CYC_OUTPUT_REPLACE, reason, sizeof reason)) {
            fprintf(stderr, "[cyc run] %s: %s\n", save, reason);
            return 2;
        }
    }
    if ((img->save_path && !cyc_save_same_file(img->save_path, o->image_path)) ||
        (img->datach_path && !cyc_save_same_file(img->datach_path, o->image_path))) {
        fputs("save files must be different from the ROM image\n", stderr);
        return 2;
    }
    if (img->save_path && img->datach_path && !cyc_save_same_file(img->save_path, img->datach_path)) {
        fputs("cartridge and Datach saves must use different files\n", stderr);
        return 2;
    }
    if (img->save_path && !cyc_save_load(img->save_path, 0))
        return 2;
    if (img->datach_path && !cyc_save_load(img->datach_path, 1))
        return 2;
    return -1;
}

int cyc_runner_load_image(const CycRunOptions *o, CycRunImage *img)
{
    memset(img, 0, sizeof *img);
    cyc_diaglog_write("reading selected ROM");
    size_t size = 0;
    uint8_t *bytes = nullptr;
    char reason[160];
    if (cyc_file_read_checked(o->image_path, CYC_IMAGE_MIN_BYTES, CYC_IMAGE_MAX_BYTES, "an image", &bytes, &size,
                              reason, sizeof reason) != CYC_READ_OK) {
        cyc_diaglog_warn("[cyc run] %s: %s\n", o->image_path, reason);
        return load_failure(o);
    }
    img->bytes = bytes;
    img->size = size;

    const char *dot = strrchr(o->image_path, '.');
    const bool qd = dot && !strcmp(dot, ".qd");
    const bool qd_upper = dot && !strcmp(dot, ".QD");
    CycCartHeader header;
    if (!cyc_ines_parse_header(bytes, size, &header)) {
        if (qd || qd_upper || looks_like_disk(bytes, size)) {
            img->is_disk = 1;
            return cyc_runner_unavailable("Famicom Disk System support");
        }
        return load_failure(o);
    }
    // The loader parses the header again itself.
    if (!cyc_cart_load_ines(bytes, size))
        return load_failure(o);
    img->header = header;

    const uint32_t *mix = cyc_build_header_mix;
    if (!cyc_header_timing_ok(&header, o->region_pal) ||
        !cyc_header_hash_matches(&header, o->region_pal, cyc_native_cart_hash, mix)) {
        cyc_diaglog_warn("Cartridge metadata differs from the compiled program; regenerate native code\n");
        return refuse(o, "The ROM cartridge metadata differs from this build. Select the matching original ROM in the "
                         "launcher.");
    }
    const uint32_t prg_hash = cyc_machine_prg_hash();
    if (prg_hash != cyc_native_prg_hash) {
        cyc_diaglog_warn("PRG ROM does not match the ROM '%s' was recompiled from (hash %08X, expected %08X)\n",
                         cyc_build_program_name, prg_hash, cyc_native_prg_hash);
        return refuse(o, "The selected ROM's program data differs from this build. Select the matching original ROM "
                         "in the launcher.");
    }
    return cartridge_saves(o, img);
}
