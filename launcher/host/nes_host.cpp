// launcher_host_launch: the host record, the two settings blocks and the
// shortcut rows are filled here in static storage, because the launcher
// keeps pointers into them for as long as it runs; run_window runs it once,
// and the edited block goes back into the window's settings whatever the
// launcher's result.
#include "launcher_host.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "build_constants.h"
#include "cyc_fds.h"
#include "diag_log.h"
#include "game_module.h"
#include "run_options.h"
#include "settings.h"

// The console this build serves. The entry keeps the family's shape: the
// N64 branch is not live here.
static const char CONSOLE_ID[] = "nes";

// The pattern arrays carry no terminator. fill_host passes their lengths as the literals 2 and 3,
// so adding or removing a pattern here means changing the matching count there.
static const char *const disk_patterns[2] = {"*.fds", "*.qd"};
static const char *const bios_patterns[3] = {"*.rom", "*.bin", "*.*"};

// Zeroed and refilled by fill_host on each launch. It holds plain pointers to the buffers below,
// so none of them can become a local of the function that fills it.
static LauncherHostConfig host;
static LauncherSettings block;    // edited by the launcher
static LauncherSettings defaults; // "Restore Defaults"
static char title[256];
static char cfg_path[1100];
static char password_path[1100];
static char icon_path[1100];
// Three parallel arrays sharing one row index. The rows follow the order of the actions list in
// launcher_host_launch, which the settings blocks are filled and read back with too.
static const char *shortcut_names[LAUNCHER_SHORTCUTS];
static int32_t shortcut_keys[LAUNCHER_SHORTCUTS];
static int32_t shortcut_pads[LAUNCHER_SHORTCUTS];
// Text storage for the extra-button rows, because shortcut_names keeps only pointers. The first
// index is the extra button's number, not the shortcut row.
static char player_rows[2][96];
static uint8_t expected_digest[1][32];
static CycFdsBiosSources bios_sources;
static char out_path[1024];

bool launcher_host_console_is_nes(const char *text)
{
    return text && launcher_text_equal_nocase(text, "nes");
}

// Treats null and the empty string alike, so callers can fall through to their next choice on
// either.
static bool given(const char *text)
{
    return text && text[0];
}

void launcher_host_title(const char *game_title, const char *program_name, const char *image_path, char *out,
                         size_t size)
{
    if (!out || size == 0)
        return;
    if (given(game_title)) {
        snprintf(out, size, "%s", game_title);
    } else if (given(program_name)) {
        snprintf(out, size, "%s", program_name);
    } else if (image_path) {
        const char *name = image_path;
        // The extension is searched for only after the last separator, so a dot in a folder name
        // is not mistaken for one: "my.roms/Game.v2.nes" leaves name at "Game.v2.nes" and gives
        // "Game.v2".
        for (const char *p = image_path; *p; p++)
            if (*p == '/' || *p == '\\')
                name = p + 1;
        const char *dot = strrchr(name, '.');
        const size_t n = dot ? (size_t)(dot - name) : strlen(name);
        // The precision ends the copy at the dot, since name itself runs on to the end of the
        // path. It is held to size - 1 before the cast to int.
        snprintf(out, size, "%.*s", (int)(n < size ? n : size - 1), name);
    } else {
        snprintf(out, size, "NES");
    }
}

// Returns 0 to 15, or -1 for any other character. The terminator is among those, which is what
// stops launcher_host_digest_decode on a short text.
static int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int launcher_host_digest_decode(const char *text, uint8_t out[32])
{
    // Every character is looked at before the next, so a short text ends at
    // its terminator and nothing past it is read.
    uint8_t bytes[32];
    if (!text)
        return 0;
    for (int i = 0; i < 64; i++) {
        const int v = hex_value(text[i]);
        if (v < 0)
            return 0;
        // The even digit is the high half and assigns the byte, the odd one is ORed in: "3f"
        // stores 0x30, then becomes 0x3f. The assignment must come first because bytes starts
        // uninitialised.
        if (i % 2 == 0)
            bytes[i / 2] = (uint8_t)(v << 4);
        else
            bytes[i / 2] |= (uint8_t)v;
    }
    if (text[64] != '\0')
        return 0;
    // out is written only after all 64 digits and the terminator have passed, so a refused text
    // cannot leave half a digest behind.
    memcpy(out, bytes, sizeof bytes);
    return 1;
}

int launcher_host_cfg_name(const char *config_path, char *out, size_t size)
{
    const char *path = config_path ? config_path : "config.ini";
    const char *name = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    // Keeps the folder part with its separator: "saves/config.ini" has a prefix of 6 characters
    // and gives "saves/rom.cfg", while a bare "config.ini" has a prefix of 0 and gives "rom.cfg".
    const int n = snprintf(out, size, "%.*srom.cfg", (int)(name - path), path);
    // snprintf returns the length it wanted, without the terminator, so a result equal to size has
    // already been cut and counts as not fitting.
    return n > 0 && (size_t)n < size;
}

int launcher_host_fds_bios_verify(void *user, const char *bios_path, const char *game_path,
                                  LauncherBiosVerdict *verdict)
{
    if (!verdict)
        return 0;
    // Cleared before the sources are looked at, so the caller finds an empty verdict even when 0
    // is returned.
    memset(verdict, 0, sizeof *verdict);
    const CycFdsBiosSources *sources = (const CycFdsBiosSources *)user;
    if (!sources)
        return 0;
    // A cartridge build given a cartridge needs no BIOS: nothing is read.
    if (sources->given_crc == 0 && !cyc_image_is_disk(game_path)) {
        verdict->usable = 1;
        verdict->usable_without_file = 1;
        return 1;
    }
    CycFdsBiosCheck check;
    memset(&check, 0, sizeof check);
    if (!given(sources->cli_path)) {
        // Without a command-line BIOS the file picked in the launcher takes the configured path's
        // place. This is done on a copy, so the shared record is unchanged for the next call.
        CycFdsBiosSources chosen = *sources;
        chosen.config_path = bios_path;
        verdict->usable = cyc_fds_bios_find(&chosen, 0, &check) == CYC_FDS_BIOS_OK;
        snprintf(verdict->message, sizeof verdict->message, "%s", check.message);
        return 1;
    }
    // With a command-line BIOS the picked file is still checked by itself, and a bad one is
    // refused with its own message. An empty pick skips this check, and the verdict then rests on
    // the search below.
    if (given(bios_path) && cyc_fds_bios_check_file(bios_path, sources->given_crc, 0, &check) != CYC_FDS_BIOS_OK) {
        verdict->usable = 0;
        snprintf(verdict->message, sizeof verdict->message, "%s", check.message);
        return 1;
    }
    // The picked file's check may have filled this record, and its text must not leak into the
    // message of the search.
    memset(&check, 0, sizeof check);
    verdict->usable = cyc_fds_bios_find(sources, 0, &check) == CYC_FDS_BIOS_OK;
    // The added note is 23 characters, so 32 spare bytes hold it after a message of full length.
    // The cut to the verdict's own size comes last.
    char text[sizeof check.message + 32];
    snprintf(text, sizeof text, "%s (--fds-bios, this run)", check.message);
    launcher_text_copy(verdict->message, sizeof verdict->message, text);
    return 1;
}

// The shortcut rows: the actions, then player 1's two extra game buttons
// with the module's labels. Default codes come from the default record.
static int fill_shortcut_rows(const CycSettings *stock, const CycGameModule *module, const int *actions, int count)
{
    int rows = 0;
    // Both loops also stop at LAUNCHER_SHORTCUTS, so surplus rows are dropped, not written past
    // the arrays. The stock bindings are indexed by action id, the row arrays by row.
    for (int i = 0; i < count && rows < LAUNCHER_SHORTCUTS; i++, rows++) {
        shortcut_names[rows] = cyc_binding_action_title(actions[i]);
        shortcut_keys[rows] = stock->bindings.shortcuts[actions[i]].key;
        shortcut_pads[rows] = stock->bindings.shortcuts[actions[i]].pad;
    }
    const CycGameBindingDefaults *labels = module ? module->binding_defaults : nullptr;
    // rows carries on from the actions while k restarts at 0. A missing or empty module label
    // falls back to the general button label.
    for (int k = 0; k < CYC_BINDING_EXTRA && rows < LAUNCHER_SHORTCUTS; k++, rows++) {
        const char *label = labels ? (k == 0 ? labels->label_l : labels->label_r) : nullptr;
        snprintf(player_rows[k], sizeof player_rows[k], "Player %d: %s", 1,
                 given(label) ? label : cyc_binding_game_button_label(k));
        shortcut_names[rows] = player_rows[k];
        shortcut_keys[rows] = stock->bindings.extra[0][k].key;
        shortcut_pads[rows] = stock->bindings.extra[0][k].pad;
    }
    return rows;
}

static void fill_host(const char *config_path, bool disk, const CycFdsBiosSources *bios,
                      const VantryLauncherCModProvider *mods, int rows)
{
    // Whatever is not set below stays null or 0, so a value from an earlier launch cannot survive.
    // The disk and BIOS blocks further down override or extend the general values, so they must
    // stay after them.
    memset(&host, 0, sizeof host);
    const bool n64 =
        launcher_text_equal_nocase(CONSOLE_ID, "n64") || launcher_text_equal_nocase(CONSOLE_ID, "nintendo64");
    if (n64) {
        host.platform_name = "NINTENDO 64";
        host.console_id = "n64";
        host.supersampling_row = 1;
        host.antialiasing_row = 1;
    } else {
        host.platform_name = "NINTENDO ENTERTAINMENT SYSTEM";
        host.console_id = "nes";
    }
    host.content_word = "ROM";
    host.title = title;
    host.max_players = 1;
    host.settings_path = config_path;
    host.renderer_row = 0;
    host.integer_scaling_row = 1;
    host.hd_pack_row = 0;
    host.rewind_rows = 1;
    host.vsync_row = 1;
    // Beside the default config.ini: a folder the program can write, also
    // when it runs from a read-only AppImage mount.
    password_path[0] = '\0';
    if (cyc_disk_saving_enabled() && cyc_settings_sibling_path(password_path, "skarrow2_password.txt") &&
        password_path[0]) {
        host.password_path = password_path;
        host.password_label = "Password";
    }
    // When the name does not fit, cfg_name stays null and the cut text in cfg_path is not handed
    // on.
    if (launcher_host_cfg_name(config_path, cfg_path, sizeof cfg_path))
        host.cfg_name = cfg_path;
    host.host_bindings = 1;
    host.mod_provider = cyc_diaglog_wrap_launcher_host(mods);
    host.defaults_block = &defaults;
    host.shortcut_names = shortcut_names;
    host.shortcut_count = rows;
    host.shortcut_default_keys = shortcut_keys;
    host.shortcut_default_pads = shortcut_pads;
    // The platform name changes but console_id does not. launcher_profile_choose maps this name to
    // the "nes" profile as well.
    if (disk) {
        host.platform_name = "FAMICOM DISK SYSTEM";
        host.content_word = "Disk";
        host.image_patterns = disk_patterns;
        host.image_pattern_count = 2;
        host.image_filter_label = "Famicom Disk System image (.fds, .qd)";
    }
    if (bios) {
        host.bios_required = 1;
        host.bios_word = "FDS BIOS";
        host.bios_patterns = bios_patterns;
        host.bios_pattern_count = 3;
        host.bios_picker_title = "Famicom Disk System BIOS";
        host.bios_verify = launcher_host_fds_bios_verify;
        bios_sources = *bios;
        // The configured path is dropped from the copy because launcher_host_fds_bios_verify
        // receives the launcher's current pick as an argument on each call.
        bios_sources.config_path = nullptr;
        host.bios_user_data = &bios_sources;
        host.host_saves_paths = 1;
    }
    // The window icon the build draws beside the program (assets/img).
    icon_path[0] = '\0';
    // SDL allocates this string and the caller must free it. When it is null, window_icon stays
    // null.
    if (char *base = SDL_GetBasePath()) {
        snprintf(icon_path, sizeof icon_path, "%sassets/img/icon.png", base);
        SDL_free(base);
        host.window_icon = icon_path;
    }
    // A build without a valid 64-digit digest leaves the pointer null and the count 0, so no
    // expected image is announced.
    if (launcher_host_digest_decode(cyc_build_rom_sha256, expected_digest[0])) {
        host.expected_sha256 = expected_digest;
        host.expected_sha256_count = 1;
    }
}

int launcher_host_launch(CycSettings *settings, const char *config_path, const CycGameModule *module,
                         const char **image_path, bool disk, const CycFdsBiosSources *bios,
                         const VantryLauncherCModProvider *mods)
{
    if (!settings)
        return LAUNCHER_HOST_FAILED;
    int actions[CYC_BINDING_ACTIONS];
    int count = 0;
    // This one list goes to both fills, the row table and the return. They must all use the same
    // order and count, or a key edited in one row would land on another action.
    for (int id = disk ? CYC_ACTION_DISK : CYC_ACTION_MENU; id <= CYC_ACTION_REWIND; id++)
        actions[count++] = id;

    launcher_host_settings_fill(settings, &block, actions, count);
    CycSettings stock;
    // The defaults are fresh settings with the module's bindings laid over them, not the user's
    // current ones. The shortcut rows take their default codes from the same record.
    cyc_settings_init(&stock);
    if (module)
        cyc_bindings_apply_module_defaults(&stock.bindings, module->binding_defaults);
    launcher_host_settings_fill(&stock, &defaults, actions, count);
    const int rows = fill_shortcut_rows(&stock, module, actions, count);

    const char *image = image_path ? *image_path : nullptr;
    launcher_host_title(cyc_build_window_title, cyc_build_program_name, image, title, sizeof title);
    fill_host(config_path, disk, bios, mods, rows);

    char window_title[300];
    snprintf(window_title, sizeof window_title, "%s - Launcher", title);
    zel_platform_keep_sdl(1);
    // The buffer is static, so it is emptied first. Otherwise a path from an earlier launch would
    // look like a new choice.
    out_path[0] = '\0';
    cyc_diaglog_write("entering launcher");
    const int result = run_window(window_title, &block, &host, ".", image ? image : "", out_path, sizeof out_path);
    cyc_diaglog_write("launcher returned action=%d", result);

    launcher_host_settings_return(&block, settings, actions, count);
    if (result == LAUNCHER_RUN_PLAY) {
        // An empty buffer means no other image was chosen, and the caller's path stays as it was.
        if (out_path[0] && image_path)
            *image_path = out_path;
        return LAUNCHER_HOST_START;
    }
    return result == LAUNCHER_RUN_CLOSED ? LAUNCHER_HOST_CLOSED : LAUNCHER_HOST_FAILED;
}
