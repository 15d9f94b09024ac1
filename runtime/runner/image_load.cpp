// Reading the game image, cartridge or disk, the checks against the build
// and the cartridge's battery and Datach saves.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sys/stat.h>

#include "build_constants.h"
#include "build_rom_header.h"
#include "content_skip.h"
#include "cyc_hash.h"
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

// The assists' word lists of the build, KORVANE_FDS_HLE and --fds-hle into
// their layers; -1, or 2 after an unknown word.
static int hle_layers(const CycRunOptions *o)
{
    cyc_fds_hle_layers_reset();
    char message[512];
    if (!cyc_fds_hle_parse_sources(cyc_build_fds_hle_words, getenv("KORVANE_FDS_HLE"), o->fds_hle, message,
                                   sizeof message)) {
        fprintf(stderr, "%s\n", message);
        return 2;
    }
    // The window's settings; unset in a headless run.
    CycFdsHleLayers *layers = cyc_fds_hle_layers();
    for (uint32_t k = 0; k < CYC_FDS_HLE_OPTIONS; k++)
        layers->layer[CYC_FDS_HLE_LAYER_SETTINGS][k] = o->settings_hle[k] < 0x80 ? o->settings_hle[k] : 0xFF;
    return -1;
}

// The disk-ID anchor of the loaded BIOS and the sides' headers, then the
// resolution of the layers.
static void hle_resolve(const CycFdsBiosCheck *check)
{
    CycFdsHleProgram program = {};
    program.disk_program = 1;
    cyc_fds_hle_find_anchor(check->crc, check->path, &program.anchor);
    program.side_count = cyc_fds_side_count();
    program.readable_sides = cyc_fds_readable_sides();
    cyc_fds_hle_set_program(&program);
    cyc_fds_hle_resolve();
}

// The loaded image's classification and identity, kept for the save service.
static CycFdsImageLayout disk_layout;
static CycDiskImageIdentity disk_identity;

// 1 when path names an existing file that is the image itself (a missing
// file never is).
static bool names_image(const char *path, const char *image)
{
    struct stat a, b;
    return path && stat(path, &a) == 0 && stat(image, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The disk-save file: -1 when absent or applied, else the exit code.
static int read_disk_save(const char *path)
{
    cyc_disk_save_set_status("NO SAVE YET");
    const CycFdsImageLayout &l = disk_layout;
    const uint64_t limit = cyc_disk_save_size_limit(l.side_count);
    uint8_t *bytes = nullptr;
    size_t size = 0;
    char reason[160];
    const int read = cyc_file_read_checked(path, 0, (size_t)limit, "a disk save", &bytes, &size, reason, sizeof reason);
    if (read == CYC_READ_MISSING) {
        printf("fds: no disk save yet at %s; writes will be saved there\n", path);
        return -1;
    }
    int32_t status = CYC_DISK_SAVE_CORRUPT;
    uint32_t records = 0;
    if (read == CYC_READ_OK) {
        status = cyc_disk_save_check(bytes, size, &disk_identity, &records);
    } else if (read != CYC_READ_SIZE) {
        fprintf(stderr, "cannot read disk save %s: %s\n", path, reason);
        return 2;
    }
    // A file larger than any valid one is refused unread.
    if (status != CYC_DISK_SAVE_VALID) {
        free(bytes);
        fprintf(stderr, "disk save %s is %s; not applied, left as it is (move it away to start from the image)\n", path,
                cyc_disk_save_refusal_text(status));
        return 2;
    }
    uint32_t side = 0;
    const int applied = cyc_disk_save_apply(bytes, size, &side);
    free(bytes);
    if (!applied) {
        fprintf(stderr, "disk save %s: side %u could not be put back\n", path, side);
        return 2;
    }
    printf("fds: disk save %s: %u changed side%s put back\n", path, records, records == 1 ? "" : "s");
    cyc_disk_save_note_load(0, records, (uint32_t)size);
    cyc_disk_save_set_status("SAVE LOADED");
    return -1;
}

// A Mesen 0.9.9 disk save: an IPS patch of the image. Every side of the
// patched image whose stream differs from the live one replaces it.
static int import_ips(const char *path, const uint8_t *image, size_t image_size, uint32_t forced,
                      const CycFdsProfile *profile)
{
    uint8_t *patch = nullptr;
    size_t patch_size = 0;
    char reason[160];
    if (cyc_file_read_checked(path, 0, CYC_FILE_READ_MAX, "a patch", &patch, &patch_size, reason, sizeof reason) !=
        CYC_READ_OK) {
        fprintf(stderr, "cannot read %s\n", path);
        return 2;
    }
    // Applied to a copy of the image, classified again, and compared side
    // by side; any failure refuses the whole patch.
    size_t size = 0;
    const size_t full = cyc_ips_full_size(patch, patch_size, image_size);
    uint8_t *patched = full ? (uint8_t *)malloc(full) : nullptr;
    bool ok = patched && cyc_ips_apply(patch, patch_size, image, image_size, patched, full, &size);
    free(patch);
    CycFdsImageLayout l;
    ok = ok && cyc_fds_image_classify(patched, size, forced, &l) && l.side_count == cyc_fds_side_count();
    const int structured = profile->kind != CYC_FDS_KIND_MESEN;
    const int fixed_crc = profile->crc_mode == 1;
    uint32_t replaced = 0;
    uint8_t *stream = nullptr;
    for (uint32_t s = 0; ok && s < l.side_count; s++) {
        const uint32_t n = cyc_fds_side_stream_from_image(&l, s, structured, fixed_crc, nullptr, 0);
        free(stream);
        stream = (uint8_t *)malloc(n ? n : 1);
        ok = stream && n && cyc_fds_side_stream_from_image(&l, s, structured, fixed_crc, stream, n) == n;
        uint32_t live = 0;
        const uint8_t *data = ok ? cyc_fds_side_data(s, &live) : nullptr;
        if (ok && (live != n || memcmp(data, stream, n))) {
            ok = cyc_fds_side_replace(s, stream, n) != 0;
            replaced++;
        }
    }
    free(stream);
    free(patched);
    if (!ok) {
        fprintf(stderr, "%s is not a Mesen disk save for this image\n", path);
        return 2;
    }
    printf("fds: Mesen save %s: %u side%s from it%s\n", path, replaced, replaced == 1 ? "" : "s",
           cyc_disk_save_path() ? " (written to the disk save at the next save)" : "");
    cyc_disk_save_note_load(1, replaced, (uint32_t)patch_size);
    cyc_disk_save_set_status("MESEN SAVE LOADED");
    return -1;
}

// The disk save and the Mesen import, after the disk is loaded and before
// power-on. Nothing is written here: a refusal leaves every file as it was.
static int disk_saves(const CycRunOptions *o, CycRunImage *img, const CycFdsProfile *profile)
{
    const char *save = o->save_file;
    if (!save && !o->headless && !o->no_save) {
        if (cyc_save_default_path(o->image_path, "fdssave", img->default_save))
            save = img->default_save;
    }
    if (o->no_save)
        save = nullptr;
    for (const char *path : {save, o->fds_export_ips}) {
        char reason[160];
        if (path && !cyc_file_check_output(path, CYC_OUTPUT_REPLACE, reason, sizeof reason)) {
            fprintf(stderr, "[cyc run] %s: %s\n", path, reason);
            return 2;
        }
    }
    for (const char *path : {save, o->fds_export_ips, o->fds_import_ips}) {
        if (names_image(path, o->image_path)) {
            fprintf(stderr, "%s is the disk image; saves never write the image\n", path);
            return 2;
        }
    }
    if (save && o->fds_export_ips && !cyc_save_same_file(save, o->fds_export_ips)) {
        fputs("the disk save and --fds-export-ips must be different files\n", stderr);
        return 2;
    }
    const uint32_t forced = profile->qd_layout ? (uint32_t)CYC_FDS_FORM_QD : 0u;
    cyc_fds_image_classify(img->bytes, img->size, forced, &disk_layout);
    cyc_fds_image_identity(&disk_layout, &disk_identity);
    CycDiskSaveSetup setup = {save, o->fds_export_ips, img->bytes, img->size, disk_layout, disk_identity};
    if (!cyc_disk_save_setup(&setup)) {
        fputs("disk save path too long\n", stderr);
        return 2;
    }
    if (o->fds_export_ips || o->fds_import_ips) {
        if (disk_layout.form == CYC_FDS_FORM_QD) {
            fputs("--fds-export-ips / --fds-import-ips: Mesen 0.9.9 has no .qd saves\n", stderr);
            return 2;
        }
        const uint64_t whole = (uint64_t)disk_layout.side_count * CYC_FDS_SIDE_SIZE + disk_layout.base;
        if (img->size != whole) {
            fprintf(stderr,
                    "--fds-export-ips / --fds-import-ips: the image is not a whole number of sides (%zu bytes)\n",
                    img->size);
            return 2;
        }
    }
    if (save) {
        const int code = read_disk_save(save);
        if (code >= 0)
            return code;
    } else {
        cyc_disk_save_set_status("SAVING OFF");
    }
    cyc_disk_save_mark_saved();
    if (o->fds_import_ips)
        return import_ips(o->fds_import_ips, img->bytes, img->size, forced, profile);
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
    int code = -1;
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
    code = disk_saves(o, img, profile);
    if (code < 0)
        code = hle_layers(o);
    if (code >= 0) {
        free(check);
        return code;
    }
    hle_resolve(check);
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

// One verdict with the launcher, which checks the SHA-256 of what follows
// a copier or iNES header: an image whose program data are the build's own
// runs with the build's own header, whatever header it came with (none, a
// copier's, other bytes in the iNES one), and says so in one line. False
// when the image is not the build's game or already carries its header.
static bool with_build_header(const char *path, CycRunImage *img)
{
    if (!cyc_build_rom_header || !cyc_build_rom_sha256)
        return false;
    const uint64_t skip = cyc_content_skip(img->bytes, img->size < 16 ? img->size : 16, img->size);
    if (skip == 16 && memcmp(img->bytes, cyc_build_rom_header, 16) == 0)
        return false;
    // An old iNES 1.0 header with text in bytes 12-15 that is the build's
    // once bytes 7-15 are read as zero: the loader's own rule covers it.
    if (skip == 16 && (img->bytes[7] & 0x0C) != 0x08 &&
        (img->bytes[12] | img->bytes[13] | img->bytes[14] | img->bytes[15]) != 0) {
        uint8_t cleaned[16];
        memcpy(cleaned, img->bytes, 7);
        memset(cleaned + 7, 0, 9);
        if (memcmp(cleaned, cyc_build_rom_header, 16) == 0)
            return false;
    }
    const size_t body = img->size - (size_t)skip;
    uint8_t digest[32];
    char hex[65];
    cyc_sha256(img->bytes + skip, body, digest);
    cyc_hash_hex(digest, sizeof digest, hex);
    if (strcmp(hex, cyc_build_rom_sha256) != 0)
        return false;
    uint8_t *bytes = (uint8_t *)malloc(16 + body);
    if (!bytes)
        return false;
    memcpy(bytes, cyc_build_rom_header, 16);
    memcpy(bytes + 16, img->bytes + skip, body);
    char what[64];
    if (skip == 0) {
        snprintf(what, sizeof what, "no iNES header");
    } else if (skip == 512) {
        snprintf(what, sizeof what, "a 512-byte copier header");
    } else {
        int first = 0, last = 15;
        while (img->bytes[first] == cyc_build_rom_header[first])
            first++;
        while (img->bytes[last] == cyc_build_rom_header[last])
            last--;
        if (first == last)
            snprintf(what, sizeof what, "header byte %d differs from the build's", first);
        else
            snprintf(what, sizeof what, "header bytes %d-%d differ from the build's", first, last);
    }
    cyc_diaglog_warn("[cyc run] %s: %s; the program data are the build's own, so it runs with the build's header\n",
                     path, what);
    free(img->bytes);
    img->bytes = bytes;
    img->size = 16 + body;
    return true;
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
    if (with_build_header(o->image_path, img)) {
        bytes = img->bytes;
        size = img->size;
    }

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
    char notice[160];
    if (cyc_ines_old_tail_notice(bytes, size, notice, sizeof notice))
        cyc_diaglog_warn("%s", notice);
    img->header = header;
    const int code = build_checks(o, &header);
    if (code >= 0)
        return code;
    return cartridge_saves(o, img);
}
