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

// The hint that ends a BIOS refusal: what the user can do from where the
// run was started.
static const char *bios_hint(const CycRunOptions *o)
{
    if (o->fds_bios && o->fds_bios[0])
        return "give --fds-bios the RAM Adapter BIOS";
    if (o->headless)
        return "give --fds-bios FILE, or build with game.toml [fds] bios (the window reads [FDS] Bios in its "
               "config.ini; headless runs do not)";
    return "choose it with Select BIOS... in the launcher, or set [FDS] Bios = <file> in config.ini beside the "
           "program";
}

// A BIOS refusal: one text on stderr and, in a windowed run, in a box.
static int bios_refusal(const CycRunOptions *o, const char *text)
{
    fprintf(stderr, "%s\n", text);
    if (!o->headless)
        cyc_window_error_box("FDS BIOS required", text);
    return 2;
}

// Finds and checks the BIOS; -1 with check->data (8 KB, the caller frees
// it), else the exit code after the refusal.
static int find_bios(const CycRunOptions *o, CycFdsBiosCheck *check)
{
    CycFdsBiosSources sources = {};
    sources.cli_path = o->fds_bios;
    // The window's settings are read only by windowed runs, the build's
    // BIOS only by headless ones.
    sources.config_path = o->headless ? nullptr : o->config_fds_bios;
    sources.build_path = o->headless ? cyc_build_fds_bios : nullptr;
    sources.given_crc = cyc_native_fds_bios_crc;
    const int32_t status = cyc_fds_bios_find(&sources, 1, check);
    if (status == CYC_FDS_BIOS_OK && check->data)
        return -1;
    free(check->data);
    check->data = nullptr;
    char text[2048];
    if (status == CYC_FDS_BIOS_NOT_BIOS) {
        // Only an 8 KB file can be the BIOS, whatever size a sidecar names.
        snprintf(text, sizeof text,
                 "%s (%s) is not the FDS BIOS: %llu bytes, CRC32 %08X; expected %u bytes, CRC32 %08X.\nTo use the "
                 "right file, %s.",
                 check->path, check->source, (unsigned long long)check->file_size, check->crc,
                 (unsigned)CYC_FDS_BIOS_SIZE, check->expected_crc, bios_hint(o));
    } else if (o->fds_bios && o->fds_bios[0]) {
        snprintf(text, sizeof text, "Cannot read the FDS BIOS %s (--fds-bios).", o->fds_bios);
    } else {
        snprintf(text, sizeof text, "%s needs the Famicom Disk System BIOS, and none is selected.\nTo provide it, %s.",
                 o->image_path, bios_hint(o));
    }
    return bios_refusal(o, text);
}

// Options whose disk services are not in this build yet.
static int disk_options_unavailable(const CycRunOptions *o)
{
    if (o->save_file)
        return cyc_runner_unavailable("--save-file (disk saves)");
    if (o->fds_import_ips)
        return cyc_runner_unavailable("--fds-import-ips (Mesen disk saves)");
    if (o->fds_export_ips)
        return cyc_runner_unavailable("--fds-export-ips (Mesen disk saves)");
    if (o->disk_event_count)
        return cyc_runner_unavailable("--fds-event (scheduled disk events)");
    if (o->fds_hle)
        return cyc_runner_unavailable("--fds-hle (BIOS-call assists)");
    return -1;
}

// A disk image: the BIOS, the RAM Adapter with the image's sides and the
// summary line. The build checks follow with the RAM Adapter's record.
static int load_disk(const CycRunOptions *o, CycRunImage *img, const CycFdsProfile *profile)
{
    if (o->spam_page >= 0 || o->acccoin) {
        fputs("--acccoin/--spam need a cartridge\n", stderr);
        return 2;
    }
    int code = disk_options_unavailable(o);
    if (code >= 0)
        return code;
    CycFdsBiosCheck *check = (CycFdsBiosCheck *)calloc(1, sizeof *check);
    if (!check)
        return load_failure(o);
    code = find_bios(o, check);
    if (code >= 0) {
        free(check);
        return code;
    }
    const int loaded = cyc_fds_load(check->data, CYC_FDS_BIOS_SIZE, img->bytes, img->size, profile);
    free(check->data);
    if (!loaded) {
        fprintf(stderr, "cannot load disk image %s\n", o->image_path);
        free(check);
        return 2;
    }
    const uint32_t sides = cyc_fds_side_count();
    printf("fds: %s, %u side%s, BIOS %s (CRC32 %08X), drive %s\n", o->image_path, sides, sides == 1 ? "" : "s",
           check->path, check->crc, cyc_fds_current_side() >= 0 ? "loaded" : "empty");
    fflush(stdout);
    free(check);
    cyc_runner_ram_adapter_header(&img->header);
    img->is_disk = 1;
    return -1;
}

// The record against the build: the timing rule, the metadata hash and the
// PRG hash. -1 when it matches.
static int build_checks(const CycRunOptions *o, const CycCartHeader *header)
{
    const uint32_t *mix = cyc_build_header_mix;
    if (!cyc_header_timing_ok(header, o->region_pal) ||
        !cyc_header_hash_matches(header, o->region_pal, cyc_native_cart_hash, mix)) {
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

    // Cartridge or disk: a cartridge header wins; otherwise the disk
    // classifier decides, ".qd" and ".QD" naming 65,536-byte sides.
    const char *dot = strrchr(o->image_path, '.');
    const bool qd = dot && (!strcmp(dot, ".qd") || !strcmp(dot, ".QD"));
    CycCartHeader header;
    if (!cyc_ines_parse_header(bytes, size, &header)) {
        CycFdsImageInfo info;
        if (!cyc_fds_image_classify(bytes, size, qd ? (uint32_t)CYC_FDS_FORM_QD : 0u, &info))
            return load_failure(o);
        CycFdsProfile profile = o->fds;
        profile.qd_layout = qd ? 1 : 0;
        int code = load_disk(o, img, &profile);
        if (code < 0)
            code = build_checks(o, &img->header);
        return code;
    }
    // The loader parses the header again itself.
    if (!cyc_cart_load_ines(bytes, size))
        return load_failure(o);
    img->header = header;
    const int code = build_checks(o, &header);
    if (code >= 0)
        return code;
    return cartridge_saves(o, img);
}
