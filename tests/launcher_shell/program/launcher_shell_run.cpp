// launcher-shell-run HOST [options]: runs run_window once with a fake host
// record and prints the result, the out path and the handed-back settings.
// HOST "nes" is NES-like (console "nes", the shortcut flag, eight shortcut
// names, integer scaling, VSync and rewind rows, the settings path given,
// the SHA-256 of the ROM's data expected); "psx"
// is a PlayStation-like host for four players (its settings tab shows the
// input and hotkeys pages); "disk" is the NES host of a disk program (content
// word "Disk", an FDS BIOS entry whose check takes any file that opens);
// "disc" a PlayStation-like disc host whose check names every disc
// "SKRW-00001" (the cover key); "none" passes no host record; "disc-close" is a PlayStation-like host whose disc check
// asks the launcher to end. --resume opens it over a running game,
// --defaults gives a defaults block (volume 55, window scale 2), --pick
// FOLDER asks for a "*.nes" file starting there before the launcher opens
// and prints the completion's answer. --text draws a line of text (emoji
// encoded) in the main font at (32, 32) over a black box, above the frame,
// while the dashboard is shown. --deadzone sets player 1's deadzone; a
// "bindings" line prints player 1's keys and pad codes and the first eight
// shortcut codes handed back. "n64" has a Transfer Pak in ports 1 (with a
// described cartridge) and 2 (empty); "gba" has the solar sensor in live
// mode; "build" has a build block whose toolchain is missing; "lobby" is
// the NES host with a netplay table: signed in, on a lobby server with
// lobbies, players online and server chat. --mods gives the host the test
// mod provider with its demo catalogue. --lobby-room puts the host's player
// in a lobby it hosts: four player seats, one spectator seat, five members.
// --cards gives the host the fake memory-card service with two cards
// ("/cards/Blue.mcd", "/cards/Red.mcd") in both slots.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "emoji_text.h"
#include "fake_mod_provider.h"
#include "file_picker.h"
#include "imgui_compat.h"
#include "launcher_shell.h"
#include "netplay_table.h"
#include "../../launcher_pages/memcard_fake_service.h"

static const char *text_line = nullptr;

// The build links this program with --wrap on draw_dashboard: the frame
// calls this wrapper, which draws the real dashboard and then --text.
#define DASHBOARD _Z14draw_dashboardP13LauncherModelRK13LauncherThemei
#define JOIN2(a, b) a##b
#define JOIN(a, b) JOIN2(a, b)
extern "C" void JOIN(__real_, DASHBOARD)(LauncherModel *, const LauncherTheme &, int);
extern "C" void JOIN(__wrap_, DASHBOARD)(LauncherModel *model, const LauncherTheme &theme, int width)
{
    JOIN(__real_, DASHBOARD)(model, theme, width);
    if (!text_line)
        return;
    char encoded[512];
    zel_emoji_encode(text_line, encoded, sizeof encoded);
    ImDrawList *draw = ImGui::GetForegroundDrawList();
    draw->AddRectFilled(ImVec2(24, 24), ImVec2(200, 64), IM_COL32(0, 0, 0, 255));
    draw->AddText(ImVec2(32, 32), IM_COL32(255, 255, 255, 255), encoded);
}

static int fds_bios_verify(void *, const char *bios_path, const char *, LauncherBiosVerdict *out)
{
    out->usable = launcher_file_opens(bios_path);
    return 1;
}

static int name_disc(const char *, LauncherDiscVerification *out, const LauncherConsoleProfile *, void *)
{
    snprintf(out->serial, sizeof out->serial, "SKRW-00001");
    snprintf(out->region, sizeof out->region, "NTSC-U");
    snprintf(out->disc_text, sizeof out->disc_text, "SKRW-00001");
    out->header_ok = 1;
    out->state = 1;
    out->sbi_state = 0;
    return 1;
}

static int close_on_identify(const char *, LauncherDiscVerification *out, const LauncherConsoleProfile *, void *)
{
    out->close = 1;
    return 1;
}

// The netplay table of --netplay: "ok" settles session 77 in slot 2.
static int fake_parse(void *, const char *text, char *error, int size)
{
    if (strncmp(text, "refuse", 6) == 0) {
        snprintf(error, (size_t)size, "refused: %s", text);
        return 1;
    }
    return 0;
}
static int fake_take(void *, LauncherNetplayLaunch *out)
{
    out->valid = 1;
    out->slot = 2;
    out->session_id = 77;
    return 1;
}

// The lobby of --lobby-room.
static LauncherNetplayMember room_member(int seat, const char *name, int host, int self, int ready, int latency)
{
    LauncherNetplayMember m = {};
    m.seat = seat;
    snprintf(m.name, sizeof m.name, "%s", name);
    m.host = host;
    m.is_self = self;
    m.ready = ready;
    m.latency_ms = latency;
    m.spectator = seat > 4;
    return m;
}
static const LauncherNetplayMember room_members[] = {
    room_member(1, "Ann", 1, 1, 1, -1), room_member(2, "Bob", 0, 0, 1, 48), room_member(3, "Cid", 0, 0, 0, 95),
    room_member(4, "Eve", 0, 0, 1, 130), room_member(5, "Dan", 0, 0, 1, 62),
};
static int room_yes(void *)
{
    return 1;
}
static int room_count(void *)
{
    return (int)(sizeof room_members / sizeof room_members[0]);
}
static int room_get(void *, int i, LauncherNetplayMember *out, int)
{
    if (i < 0 || i >= room_count(nullptr))
        return 0;
    *out = room_members[i];
    return 1;
}
static int room_seats(void *)
{
    return 4;
}
static int room_first_spectator(void *, int)
{
    return 5;
}
static int room_move(void *, int, int)
{
    return 0;
}
static void room_kick(void *, int) {}
// The "lobby" host: a signed-in player on a lobby server with three
// lobbies, four players online and a few server chat lines.
static const LauncherNetplayLobbyInfo lobby_rows[] = {
    {"l1", "Sunday Speedruns", 1, 2, 0, 38, 0, "DE", 1, 2, 0, 0},
    {"l2", "Friends only", 2, 4, 1, 120, 1, "US", 0, 0, 0, 1},
    {"lan:10.0.0.7:7777", "Living room", 1, 2, 0, -1, 0, "", 0, 0, 0, 0},
};
static const LauncherNetplayOnlinePlayer lobby_players[] = {
    {"Ann", "acc-ann", "DE", "", 0, 0, 1},
    {"Bob", "acc-bob", "US", "Friends only", 1, 1, 0},
    {"Cleo", "acc-cleo", "fr", "", 0, 0, 0},
    {"", "acc-dan", "", "Sunday Speedruns", 1, 0, 0},
};
static const LauncherNetplayChatLine lobby_chat[] = {
    {"", "s1", "", "Welcome to the lobby server.", 0, 1, 1},
    {"Bob", "m2", "acc-bob", "anyone up for a race?", 0, 0, 2},
    {"Ann", "m3", "acc-ann", "after this lobby fills", 1, 0, 3},
};
template <class T, size_t N> static int copy_row(const T (&rows)[N], int i, T *out)
{
    if (i < 0 || (size_t)i >= N)
        return 0;
    *out = rows[i];
    return 1;
}
static void lobby_table(LauncherNetplayProvider &t)
{
    t.connect = [](void *) {};
    t.is_connected = [](void *) { return 1; };
    t.lobby_count = [](void *) { return 3; };
    t.get_lobby = [](void *, int i, LauncherNetplayLobbyInfo *out, int) { return copy_row(lobby_rows, i, out); };
    t.online_count = [](void *) { return 4; };
    t.get_online_player = [](void *, int i, LauncherNetplayOnlinePlayer *out, int) {
        return copy_row(lobby_players, i, out);
    };
    t.server_chat_count = [](void *) { return 3; };
    t.server_chat_line = [](void *, int i, LauncherNetplayChatLine *out, int) { return copy_row(lobby_chat, i, out); };
    t.server_chat_send = [](void *, const char *) { return 0; };
    t.sign_in_available = [](void *) { return 1; };
    t.sign_in = [](void *) { return 0; };
    t.sign_in_state = [](void *) { return 2; };
    t.account_name = [](void *) { return "Ann"; };
}

static int describe_cart(const char *, const char *, LauncherPakInfo *out, void *)
{
    snprintf(out->title, sizeof out->title, "POCKET RED");
    snprintf(out->save_name, sizeof out->save_name, "red.srm");
    snprintf(out->cart_id, sizeof out->cart_id, "APAE");
    out->status = 4;
    return 1;
}

static int no_toolchain(void)
{
    return 0;
}

// --cards: the slots' block bits from the fake service's cards.
static int fake_card_inspect(const char *path, LauncherMemcardInspection *out)
{
    const auto f = FakeCardService::get().files.find(path);
    if (f == FakeCardService::get().files.end())
        return 0;
    out->formatted = 1;
    int block = 0;
    for (const FakeCardSave &save : f->second)
        for (uint32_t i = 0; i < save.blocks && block < 15; i++)
            out->block_used[block++] = 1;
    return 1;
}

static int usage()
{
    fputs("usage: launcher-shell-run nes|psx|disk|disc|disc-close|n64|gba|build|lobby|none [--settings PATH] "
          "[--rom PATH] [--keep-sdl]\n"
          "                          [--netplay] [--after-sdl] [--resume] [--defaults] [--pick FOLDER]\n"
          "                          [--text UTF8] [--deadzone N] [--password PATH] [--mods]\n"
          "                          [--lobby-room] [--cards]\n",
          stderr);
    return 2;
}

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage();
    const std::string kind = argv[1];
    const char *settings_path = nullptr, *rom = "", *pick = nullptr, *password = nullptr;
    bool keep = false, netplay = false, after = false, resume = false, defaults = false, mods = false,
         lobby_room = false, cards = false;
    int deadzone = 10;
    for (int i = 2; i < argc; i++) {
        if (strcmp(argv[i], "--settings") == 0 && i + 1 < argc)
            settings_path = argv[++i];
        else if (strcmp(argv[i], "--rom") == 0 && i + 1 < argc)
            rom = argv[++i];
        else if (strcmp(argv[i], "--keep-sdl") == 0)
            keep = true;
        else if (strcmp(argv[i], "--netplay") == 0)
            netplay = true;
        else if (strcmp(argv[i], "--mods") == 0)
            mods = true;
        else if (strcmp(argv[i], "--lobby-room") == 0)
            lobby_room = true;
        else if (strcmp(argv[i], "--after-sdl") == 0)
            after = true;
        else if (strcmp(argv[i], "--cards") == 0)
            cards = true;
        else if (strcmp(argv[i], "--resume") == 0)
            resume = true;
        else if (strcmp(argv[i], "--defaults") == 0)
            defaults = true;
        else if (strcmp(argv[i], "--pick") == 0 && i + 1 < argc)
            pick = argv[++i];
        else if (strcmp(argv[i], "--text") == 0 && i + 1 < argc)
            text_line = argv[++i];
        else if (strcmp(argv[i], "--password") == 0 && i + 1 < argc)
            password = argv[++i];
        else if (strcmp(argv[i], "--deadzone") == 0 && i + 1 < argc)
            deadzone = atoi(argv[++i]);
        else
            return usage();
    }
    if (kind != "nes" && kind != "psx" && kind != "disk" && kind != "disc" && kind != "disc-close" && kind != "none" &&
        kind != "n64" && kind != "gba" && kind != "build" && kind != "lobby")
        return usage();

    static const char *const shortcuts[8] = {"Save state", "Load state", "Rewind", "Fast forward",
                                             "Pause",      "Screenshot", "Menu",   "Reset"};
    static uint8_t sha[1][32];
    uint8_t *bytes = nullptr;
    size_t size = 0;
    LauncherHostConfig host = {};
    LauncherNetplayProvider table = {};
    host.title = "Skarrow 2";
    host.platform_name = "NINTENDO ENTERTAINMENT SYSTEM";
    host.console_id = "nes";
    host.settings_path = settings_path;
    host.host_bindings = 1;
    host.shortcut_names = shortcuts;
    host.shortcut_count = 8;
    host.assist_special_device = 8; // "Reset" takes pad chords
    host.integer_scaling_row = 1;
    host.vsync_row = 1;
    host.rewind_rows = 1;
    if (*rom && launcher_file_read_all(rom, (size_t)64 << 20, &bytes, &size)) {
        // The launcher hashes what follows an iNES header.
        const size_t skip = size > 16 && memcmp(bytes, "NES\x1A", 4) == 0 ? 16 : 0;
        sha256_digest(bytes + skip, size - skip, sha[0]);
        host.expected_sha256 = sha;
        host.expected_sha256_count = 1;
        free(bytes);
    }
    host.in_game = resume;
    // Player 1's host keys: arrows, Z, X, Return, Right Shift.
    static const int32_t host_keys[8] = {82, 81, 80, 79, 29, 27, 40, 229};
    static LauncherSettings defaults_block;
    if (defaults) {
        defaults_block.volume = 55;
        defaults_block.window_scale = 2;
        memcpy(defaults_block.key_bindings[0], host_keys, sizeof host_keys);
        host.defaults_block = &defaults_block;
    }
    if (kind == "psx") {
        host.platform_name = "PLAYSTATION";
        host.console_id = "psx";
        host.max_players = 4;
    }
    host.password_path = password;
    if (kind == "disk") {
        static const char *const bios_patterns[3] = {"*.rom", "*.bin", "*.*"};
        host.platform_name = "FAMICOM DISK SYSTEM";
        host.content_word = "Disk";
        host.bios_required = 1;
        host.bios_word = "FDS BIOS";
        host.bios_patterns = bios_patterns;
        host.bios_pattern_count = 3;
        host.bios_picker_title = "Famicom Disk System BIOS";
        host.bios_verify = fds_bios_verify;
    }
    if (kind == "disc") {
        host.platform_name = "PLAYSTATION";
        host.console_id = "psx";
        host.disc_identify = name_disc;
    }
    if (kind == "disc-close") {
        host.platform_name = "PLAYSTATION";
        host.console_id = "psx";
        host.disc_identify = close_on_identify;
    }
    if (kind == "n64") {
        host.platform_name = "NINTENDO 64";
        host.console_id = "n64";
        host.max_players = 4;
        host.tpak_page = 1;
        host.pak_port_limit = 4;
        host.pak_info = describe_cart;
    }
    if (kind == "gba") {
        host.platform_name = "GAME BOY ADVANCE";
        host.console_id = "gba";
        host.max_players = 1;
        host.solar_page = 1;
    }
    if (kind == "build") {
        host.platform_name = "PLAYSTATION";
        host.console_id = "psx";
        host.build_enabled = 1;
        host.toolchain_offered = 1;
        host.toolchain_probe = no_toolchain;
    }
    if (cards) {
        FakeCardService::get().two_cards("/cards/Blue.mcd", "/cards/Red.mcd");
        host.card_service = FakeCardService::table();
        host.memcard_inspect = fake_card_inspect;
    }
    if (kind == "lobby") {
        lobby_table(table);
        host.netplay_enabled = 1;
        host.netplay_provider = &table;
    }
    if (netplay) {
        table.parse_launch = fake_parse;
        table.take_launch = fake_take;
        host.netplay_provider = &table;
    }

    if (lobby_room) {
        table.in_lobby = room_yes;
        table.is_host = room_yes;
        table.member_count = room_count;
        table.get_member = room_get;
        table.room_seats = room_seats;
        table.spectators_on = room_yes;
        table.spectator_seat_count = room_yes;
        table.first_spectator_seat = room_first_spectator;
        table.move_member = room_move;
        table.kick_member = room_kick;
        host.netplay_enabled = 1;
        host.netplay_provider = &table;
    }

    static FakeModProvider fake_mods;
    if (mods) {
        fake_mods.fill_demo();
        host.mod_provider = fake_mods.get();
    }

    LauncherSettings *settings = (LauncherSettings *)calloc(1, sizeof(LauncherSettings));
    settings->volume = 80;
    settings->window_scale = 3;
    settings->netplay_match.valid = 5;
    settings->deadzone[0] = deadzone;
    memcpy(settings->key_bindings[0], host_keys, sizeof host_keys);
    if (kind == "n64") {
        settings->pak_state[0] = settings->pak_state[1] = 1;
        snprintf(settings->pak_cart_path[0], sizeof settings->pak_cart_path[0], "/carts/Pocket Red.gbc");
        snprintf(settings->pak_save_path[0], sizeof settings->pak_save_path[0], "/saves/red.srm");
    }
    if (kind == "gba") {
        snprintf(settings->solar_postal_code, sizeof settings->solar_postal_code, "10115");
        settings->solar_full_sun = 800;
    }
    if (cards) {
        snprintf(settings->memcard_path[0], sizeof settings->memcard_path[0], "%s", "/cards/Blue.mcd");
        snprintf(settings->memcard_path[1], sizeof settings->memcard_path[1], "%s", "/cards/Red.mcd");
        settings->memcard_enabled[0] = settings->memcard_enabled[1] = 1;
    }
    if (pick) {
        ZelPickerRequest request;
        request.start_path = pick;
        request.patterns = {"*.nes"};
        request.filter_label = "NES image (.nes)";
        request.on_done = [](const char *path) {
            printf("picked=%s\n", path ? path : "(null)");
            fflush(stdout);
        };
        zel_picker_request(nullptr, std::move(request));
    }
    char out[1024] = "";
    if (keep)
        zel_platform_keep_sdl(1);
    const int result =
        run_window("Skarrow 2 - Launcher", settings, kind == "none" ? nullptr : &host, ".", rom, out, sizeof out);
    printf("result=%d\nout=%s\n", result, out);
    printf("settings volume=%d window_scale=%d netplay_valid=%d netplay_session=%u netplay_slot=%d skip_launcher=%d\n",
           settings->volume, settings->window_scale, settings->netplay_match.valid, settings->netplay_match.session_id,
           settings->netplay_match.slot, settings->skip_launcher);
    printf("bindings deadzone=%d keys=", settings->deadzone[0]);
    for (int i = 0; i < 8; i++)
        printf("%s%d", i ? "," : "", settings->key_bindings[0][i]);
    printf(" pads=");
    for (int i = 0; i < 8; i++)
        printf("%s%d", i ? "," : "", settings->pad_bindings[0][i]);
    printf(" shortcut_keys=");
    for (int i = 0; i < 8; i++)
        printf("%s%d", i ? "," : "", settings->shortcut_keys[i]);
    printf(" shortcut_pads=");
    for (int i = 0; i < 8; i++)
        printf("%s%d", i ? "," : "", settings->shortcut_pads[i]);
    printf("\n");
    free(settings);

    if (after) {
        // The game window's needs after a kept SDL: a renderer and a pad.
        SDL_Window *w = SDL_CreateWindow("after", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        SDL_Renderer *r = w ? SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE) : nullptr;
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
        SDL_GameController *pad = index >= 0 ? SDL_GameControllerOpen(index) : nullptr;
        printf("after renderer=%s controller=%s\n", r ? "ok" : SDL_GetError(), pad ? "ok" : SDL_GetError());
        if (pad)
            SDL_GameControllerClose(pad);
        if (r)
            SDL_DestroyRenderer(r);
        if (w)
            SDL_DestroyWindow(w);
        SDL_Quit();
    }
    fflush(stdout);
    return 0;
}
