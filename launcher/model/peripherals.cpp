// Peripheral accessors: memory cards, local players and netplay seats, the
// multitap, the stylus, Transfer Pak ports, the audio device, MSU-1, the
// solar sensor and the display extras. Each reads and writes the stored
// settings block; the host's card inspection and pak description run
// synchronously on the UI thread.
#include "launcher_model.h"

#include <cstring>

// Guards and applies the changes the settings pages make to peripherals, and answers what those
// pages may show. Setters check the model pointer, then the slot or port range or the flag of the
// row, and silently ignore a call that fails the check. The player count depends on the profile
// and the multitap, and the number of pak ports follows the same rule, so toggling the multitap
// changes which ports are accepted. Blank cards are created through this replaceable table, whose
// entry may be null.
LauncherModelServices launcher_model_services = {nullptr, memcard_create_blank};

// lo must not exceed hi.
static int clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// A missing profile or id counts as no match; the model itself must not be null.
static bool on_profile(const LauncherModel *m, const char *id)
{
    return m->profile && m->profile->id && strcmp(m->profile->id, id) == 0;
}

// Host players after the profile cap, 1..8.
static int players(const LauncherModel *m)
{
    return clamp(m->player_limit, 1, LAUNCHER_PLAYERS);
}

// ---------------------------------------------------------------------------
// Memory cards

int launcher_memcard_status(const LauncherModel *m, int slot)
{
    // The result is a bit mask with bit b set for used block b. The picture at the end uses the
    // same form: 37 = 32 + 4 + 1 marks blocks 0, 2 and 5, and 9 = 8 + 1 marks blocks 0 and 3.
    if (!m || slot < 0 || slot > 1)
        return 0;
    // An actual inspection comes before all guesses, even for a card that was just created.
    if (m->memcard_inspected[slot])
        return m->memcard_blocks[slot];
    // A new card is shown empty, and so is one that the host can inspect but has not read
    // successfully.
    if (m->memcard_created[slot] || m->memcard_inspect)
        return 0;
    if (m->profile && m->profile->memcard_probe && m->profile->memcard_probe(m, slot))
        return 0;
    // The card page's picture of a card nobody could look into.
    return slot == 0 ? 37 : 9;
}

void launcher_memcard_path_set(LauncherModel *m, int slot, const char *path)
{
    if (!m || slot < 0 || slot > 1)
        return;
    launcher_text_copy(m->settings.memcard_path[slot], sizeof m->settings.memcard_path[slot], path);
    // All three flags are dropped before inspecting, so a failed or skipped inspection cannot
    // leave the previous card's state on the new path. The old block mask may stay, as it is not
    // read while memcard_inspected is 0.
    m->memcard_created[slot] = 0;
    m->memcard_formatted[slot] = 0;
    m->memcard_inspected[slot] = 0;
    if (!m->memcard_inspect || !m->settings.memcard_path[slot][0])
        return;
    LauncherMemcardInspection r;
    // Cleared so that fields the host does not fill read as unused and unformatted.
    memset(&r, 0, sizeof r);
    if (!m->memcard_inspect(m->settings.memcard_path[slot], &r))
        return;
    // With blocks 0 and 2 in use the mask is 1 + 4 = 5; fifteen blocks fit in 16 bits.
    uint16_t bits = 0;
    for (int b = 0; b < 15; b++)
        if (r.block_used[b])
            bits |= (uint16_t)(1u << b);
    m->memcard_blocks[slot] = bits;
    m->memcard_formatted[slot] = r.formatted != 0;
    m->memcard_inspected[slot] = 1;
}

void launcher_memcard_create(LauncherModel *m, int slot, const char *path)
{
    if (!m || slot < 0 || slot > 1 || !path || !path[0] || !launcher_model_services.memcard_create_blank)
        return;
    if (launcher_model_services.memcard_create_blank(path) != 0)
        return;
    // The path comes first because setting it clears memcard_created; in the other order the new
    // card would lose its flag.
    launcher_memcard_path_set(m, slot, path);
    m->memcard_created[slot] = 1;
}

void launcher_memcard_enable_toggle(LauncherModel *m, int slot)
{
    if (m && slot >= 0 && slot <= 1)
        m->settings.memcard_enabled[slot] = m->settings.memcard_enabled[slot] ? 0 : 1;
}

// A limit of zero or less means no limit, as does a null model. With a limit of 4, a count of 6
// becomes 4 and 3 stays 3.
int launcher_memcard_limit_clamp(const LauncherModel *m, int count)
{
    if (!m || m->memcard_limit <= 0 || count < m->memcard_limit)
        return count;
    return m->memcard_limit;
}

// ---------------------------------------------------------------------------
// Players, seats, multitap and stylus

int launcher_player_count(const LauncherModel *m)
{
    if (!m)
        return 1;
    const int n = players(m);
    // On the "psx" profile more than two players need the multitap: a limit of 4 gives 2 with it
    // off and 4 with it on.
    if (n > 2 && on_profile(m, "psx") && !m->settings.multitap)
        return 2;
    return n;
}

// Always answers from 2 to LAUNCHER_PLAYERS. The provider is asked first while netplay is on; an
// answer below 2 is ignored in favour of the player limit, and 2 is the last resort. The multitap
// plays no part here.
int launcher_netplay_seat_count(const LauncherModel *m, int lan_only)
{
    if (!m)
        return 2;
    const LauncherNetplayProvider *p = m->netplay_provider;
    if (m->netplay_on && p && p->seat_count) {
        const int seats = p->seat_count(p->user_data, lan_only != 0);
        if (seats > 1)
            return seats > LAUNCHER_PLAYERS ? LAUNCHER_PLAYERS : seats;
    }
    if (m->player_limit > 1)
        return m->player_limit > LAUNCHER_PLAYERS ? LAUNCHER_PLAYERS : m->player_limit;
    return 2;
}

// With a limit of two there is nothing for it to add, so the row stays away even on the right
// profile.
int launcher_multitap_available(const LauncherModel *m)
{
    return m && m->player_limit > 2 && on_profile(m, "psx");
}

// Checks availability as well as the setting, because a stored 1 may come from a time when the
// multitap could be used.
int launcher_multitap_enabled(const LauncherModel *m)
{
    return launcher_multitap_available(m) && m->settings.multitap != 0;
}

void launcher_multitap_toggle(LauncherModel *m)
{
    if (!launcher_multitap_available(m))
        return;
    m->settings.multitap = m->settings.multitap ? 0 : 1;
    // The selected player stays among those the new count serves.
    const int count =
        m->settings.multitap ? (m->player_limit < LAUNCHER_PLAYERS ? m->player_limit : LAUNCHER_PLAYERS) : 2;
    // player counts from zero. With a limit of 5 and player 4 selected, switching the multitap off
    // gives a count of 2 and moves the selection to 1.
    if (m->player >= count)
        m->player = count < 1 ? 0 : count - 1;
}

// Besides the multitap conditions, the row needs multitap_analog_row set or an analog_mode other
// than 2; either one is enough.
int launcher_multitap_analog_available(const LauncherModel *m)
{
    return m && m->player_limit > 2 && on_profile(m, "psx") && !(!m->multitap_analog_row && m->analog_mode == 2);
}

int launcher_multitap_analog_enabled(const LauncherModel *m)
{
    return launcher_multitap_analog_available(m) && m->settings.multitap_analog != 0;
}

void launcher_multitap_analog_toggle(LauncherModel *m)
{
    if (launcher_multitap_analog_available(m))
        m->settings.multitap_analog = m->settings.multitap_analog ? 0 : 1;
}

int launcher_stylus_available(const LauncherModel *m)
{
    return m && m->stylus_row;
}

// The setting is signed: a negative value is off, while 0, never chosen, counts as on.
int launcher_stylus_enabled(const LauncherModel *m)
{
    return m && m->stylus_row && m->settings.stylus >= 0;
}

void launcher_stylus_toggle(LauncherModel *m)
{
    // Writes 1 or -1 and not 0, so a choice stays distinct from an untouched setting; the first
    // toggle from 0 switches the stylus off.
    if (m && m->stylus_row)
        m->settings.stylus = m->settings.stylus < 0 ? 1 : -1;
}

// ---------------------------------------------------------------------------
// Transfer Pak ports

int launcher_pak_port_count(const LauncherModel *m)
{
    if (!m)
        return 0;
    // Repeats the multitap rule of launcher_player_count, so the two must be changed together.
    int c = players(m);
    if (on_profile(m, "psx") && c > 2 && !m->settings.multitap)
        c = 2;
    // A profile with its own limit flag follows the player count alone.
    if (!m->profile || !m->profile->tpak_limit)
        c = c < m->pak_port_limit ? c : m->pak_port_limit;
    // The lower bound is 0, not 1, because a pak_port_limit of zero or less means no ports at all.
    return clamp(c, 0, LAUNCHER_PAK_PORTS);
}

// The guard in front of every per-port array access below; it also rejects a null model.
static bool port_ok(const LauncherModel *m, int port)
{
    return m && port >= 0 && port < launcher_pak_port_count(m);
}

void launcher_pak_cart_set(LauncherModel *m, int port, const char *path)
{
    if (!port_ok(m, port))
        return;
    launcher_text_copy(m->settings.pak_cart_path[port], sizeof m->settings.pak_cart_path[port], path);
    // A chosen cartridge switches the pak on, even if it was switched off before. An empty path
    // leaves the state alone.
    if (m->settings.pak_cart_path[port][0])
        m->settings.pak_state[port] = 1;
    launcher_pak_info_refresh(m, port);
}

void launcher_pak_save_set(LauncherModel *m, int port, const char *path)
{
    if (!port_ok(m, port))
        return;
    // The page's entry for the default save is a plain text, so it is turned into a null path here
    // and not stored as a file name.
    if (path && strcmp(path, "Use default") == 0)
        path = nullptr;
    launcher_text_copy(m->settings.pak_save_path[port], sizeof m->settings.pak_save_path[port], path);
    launcher_pak_info_refresh(m, port);
}

void launcher_pak_remove(LauncherModel *m, int port)
{
    if (!port_ok(m, port))
        return;
    m->settings.pak_cart_path[port][0] = 0;
    m->settings.pak_save_path[port][0] = 0;
    // State 0 with an empty cartridge path reads as absent in launcher_pak_present, and lets a
    // later cartridge decide again.
    m->settings.pak_state[port] = 0;
    launcher_pak_info_refresh(m, port);
}

int launcher_pak_present(const LauncherModel *m, int port)
{
    if (!port_ok(m, port))
        return 0;
    // Positive is on and negative is off, both explicit; 0 leaves the answer to whether a
    // cartridge path is set.
    const int state = m->settings.pak_state[port];
    if (state != 0)
        return state > 0;
    return m->settings.pak_cart_path[port][0] != 0;
}

// Keeps the cartridge and save paths, so switching off and on again brings back the same pak.
void launcher_pak_toggle(LauncherModel *m, int port)
{
    if (port_ok(m, port))
        m->settings.pak_state[port] = launcher_pak_present(m, port) ? -1 : 1;
}

// ---------------------------------------------------------------------------
// Audio device, MSU-1, solar sensor, display extras

void launcher_audio_device_set(LauncherModel *m, const char *name)
{
    if (m)
        launcher_text_copy(m->settings.audio_device, sizeof m->settings.audio_device, name);
}

// The pointer may lead into the model's settings, so it must not be freed and its text changes
// with the setting. The placeholder is for display and is not stored.
const char *launcher_audio_device_name(const LauncherModel *m)
{
    if (!m)
        return "";
    return m->settings.audio_device[0] ? m->settings.audio_device : "(system default)";
}

void launcher_msu1_music_toggle(LauncherModel *m)
{
    if (m && m->msu1)
        m->settings.msu1_enabled = m->settings.msu1_enabled ? 0 : 1;
}

// Stored whether or not m->msu1 is set; the toggle above is what checks that flag.
void launcher_msu1_folder_set(LauncherModel *m, const char *path)
{
    if (m)
        launcher_text_copy(m->settings.msu1_folder, sizeof m->settings.msu1_folder, path);
}

static bool blank(char c)
{
    return c == ' ' || c == '\t';
}

// Without leading and trailing blanks and tabs, then cut to the field.
static void solar_text(char *out, size_t size, const char *text)
{
    // Cleared before text is read, so text must not point at the same field. Null text leaves the
    // field empty.
    out[0] = 0;
    if (!text)
        return;
    while (blank(*text))
        text++;
    size_t n = strlen(text);
    while (n && blank(text[n - 1]))
        n--;
    // Blanks are trimmed before the cut, so they do not use up room: "  AB 12 " is stored as "AB
    // 12".
    if (n > size - 1)
        n = size - 1;
    memcpy(out, text, n);
    out[n] = 0;
}

void launcher_solar_postal_code_set(LauncherModel *m, const char *text)
{
    if (m && m->solar_page)
        solar_text(m->settings.solar_postal_code, sizeof m->settings.solar_postal_code, text);
}

void launcher_solar_country_set(LauncherModel *m, const char *text)
{
    if (m && m->solar_page)
        solar_text(m->settings.solar_country, sizeof m->settings.solar_country, text);
}

void launcher_solar_live_set(LauncherModel *m, int fixed_level)
{
    if (m && m->solar_page)
        m->settings.solar_live = fixed_level != 0;
}

void launcher_solar_level_set(LauncherModel *m, int level)
{
    if (m && m->solar_page)
        m->settings.solar_level = clamp(level, 0, 8);
}

// Out-of-range values are moved to the nearest bound and not refused: 250 is stored as 300 and
// 1500 as 1200.
void launcher_solar_full_sun_set(LauncherModel *m, int watts)
{
    if (m && m->solar_page)
        m->settings.solar_full_sun = clamp(watts, 300, 1200);
}

void launcher_display_integer_scaling_toggle(LauncherModel *m)
{
    if (m && m->integer_scaling_row)
        m->settings.integer_scale = m->settings.integer_scale ? 0 : 1;
}

void launcher_hd_pack_toggle(LauncherModel *m)
{
    if (m && m->hd_pack_row)
        m->settings.hd_pack_enabled = m->settings.hd_pack_enabled ? 0 : 1;
}

// Accepted even without the row that the toggle requires, so a folder can be set independently of
// it.
void launcher_hd_pack_folder_set(LauncherModel *m, const char *path)
{
    if (m)
        launcher_text_copy(m->settings.hd_pack_dir, sizeof m->settings.hd_pack_dir, path);
}
