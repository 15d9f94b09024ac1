// Read-outs of the content state and the disc set for the game panel, the
// footer and "Copy details", and the page switch. They change only the
// page, the selected player and the confirmation mark.
#include "launcher_model.h"

#include <cstdio>
#include <cstring>

// Answers from a LauncherModel that other code has already filled, without judging content itself.
// Disc queries first bound the slot by the number of usable slots, so a null model, missing set or
// bad index yields 0, -1 or an empty string. Paths come from the user's choice before the
// descriptor's default, and the presence queries test that same path. The status line feeds the
// longer report. The page setters also tell the host, through netplay_active, when netplay pages
// are entered and left.
static int disc_slots(const LauncherModel *m)
{
    if (!m || !m->disc_set || m->disc_count < 1)
        return 0;
    return m->disc_count > LAUNCHER_DISCS ? LAUNCHER_DISCS : m->disc_count;
}

static bool slot_ok(const LauncherModel *m, int slot)
{
    return slot >= 0 && slot < disc_slots(m);
}

int launcher_disc_count(const LauncherModel *m)
{
    return disc_slots(m);
}

int launcher_disc_selected(const LauncherModel *m)
{
    const int n = disc_slots(m);
    if (n == 0)
        return -1;
    const int s = m->disc_selected;
    // Clamps a stale selection into the set: with n = 3, a stored 5 gives 2 and a stored -1 gives
    // 0. The model itself is not corrected here.
    return s < 0 ? 0 : s >= n ? n - 1 : s;
}

int launcher_disc_number(const LauncherModel *m, int slot)
{
    if (!slot_ok(m, slot))
        return 0;
    const int n = m->disc_set[slot].number;
    // A descriptor number below 1 counts as not given, so slot 1 with number 0 is shown as disc 2.
    return n < 1 ? slot + 1 : n;
}

// The text is built in the model's own disc_labels entry, which is why m is not const. The
// returned pointer stays tied to the model, and the next call for the same slot rewrites it.
const char *launcher_disc_label(LauncherModel *m, int slot)
{
    if (!slot_ok(m, slot))
        return "";
    const char *label = m->disc_set[slot].label;
    if (label && label[0])
        launcher_text_copy(m->disc_labels[slot], sizeof m->disc_labels[slot], label);
    else
        snprintf(m->disc_labels[slot], sizeof m->disc_labels[slot], "Disc %d", launcher_disc_number(m, slot));
    return m->disc_labels[slot];
}

const char *launcher_disc_path(const LauncherModel *m, int slot)
{
    if (!slot_ok(m, slot))
        return "";
    if (m->disc_paths[slot][0])
        return m->disc_paths[slot];
    const char *d = m->disc_set[slot].default_path;
    return d ? d : "";
}

// Works from the descriptor's default even when the user has stored another path for the slot.
// Both slash styles end a folder name, so "a/b\c.bin" gives "c.bin".
const char *launcher_disc_default_file_name(const LauncherModel *m, int slot)
{
    if (!slot_ok(m, slot) || !m->disc_set[slot].default_path)
        return "";
    const char *base = m->disc_set[slot].default_path;
    for (const char *p = base; *p; p++)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    return base;
}

int launcher_disc_present(const LauncherModel *m, int slot)
{
    const char *p = launcher_disc_path(m, slot);
    return p[0] && launcher_file_opens(p);
}

int launcher_disc_present_count(const LauncherModel *m)
{
    int present = 0;
    for (int i = 0, n = disc_slots(m); i < n; i++)
        present += launcher_disc_present(m, i);
    return present;
}

const char *launcher_rom_path(const LauncherModel *m)
{
    return m ? m->content_path : "";
}

const char *launcher_game_path(const LauncherModel *m)
{
    if (!m)
        return "";
    // A patched file takes precedence over the chosen one. Inspecting content clears
    // patched_rom_path, so the answer falls back to content_path until a new patched path is set.
    return m->patched_rom_path[0] ? m->patched_rom_path : m->content_path;
}

int launcher_rom_verified(const LauncherModel *m)
{
    return m && m->content_chosen && m->content_status == LAUNCHER_CONTENT_VERIFIED;
}

// Returns what snprintf returns, the full length of the text, which can be size or more when the
// buffer cut it short. With no content and no content_word it writes "No ROM loaded" and returns
// 13.
int launcher_content_status_line(const LauncherModel *m, char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    buffer[0] = 0;
    if (!m)
        return 0;
    const char *word = m->content_word && m->content_word[0] ? m->content_word : "ROM";
    const char *format;
    switch (m->content_status) {
    case LAUNCHER_CONTENT_VERIFIED: format = "%s verified"; break;
    case LAUNCHER_CONTENT_NOT_VERIFIED: format = "%s not verified"; break;
    case LAUNCHER_CONTENT_WRONG: format = "Wrong %s"; break;
    case LAUNCHER_CONTENT_UNKNOWN: format = "%s not recognized"; break;
    case LAUNCHER_CONTENT_ARCHIVE: format = "Archive, not a %s"; break;
    case LAUNCHER_CONTENT_UNREADABLE: format = "%s unreadable"; break;
    // The remaining states are split by whether a file was chosen at all.
    default: format = m->content_chosen ? "%s not recognized" : "No %s loaded"; break;
    }
    return snprintf(buffer, size, format, word);
}

int launcher_content_report(const LauncherModel *m, char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    // The lines below are appended, so the buffer has to start as an empty string.
    buffer[0] = 0;
    if (!m)
        return 0;
    char line[64];
    launcher_content_status_line(m, line, sizeof line);
    launcher_text_append(buffer, size, "%s: %s\n", m->title ? m->title : "", line);
    launcher_text_append(buffer, size, "File: %s\n", m->content_chosen ? m->content_path : "(none)");
    // The three digests are filled together, so SHA-256 stands for all of them; a disc image or
    // unreadable file has none.
    if (m->content_sha256_hex[0]) {
        launcher_text_append(buffer, size, "SHA-256: %s\n", m->content_sha256_hex);
        launcher_text_append(buffer, size, "SHA-1: %s\n", m->content_sha1_hex);
        launcher_text_append(buffer, size, "CRC32: %s\n", m->content_crc32_hex);
    }
    if (m->identified_as[0])
        launcher_text_append(buffer, size, "Identified as: %s\n", m->identified_as);
    char needs[640];
    launcher_content_needs_text(m, needs);
    if (needs[0])
        launcher_text_append(buffer, size, "Required: %s\n", needs);
    if (m->explanation[0])
        launcher_text_append(buffer, size, "%s\n", m->explanation);
    // Counts what is really in the buffer, unlike the status line's return value.
    return (int)strlen(buffer);
}

void launcher_page_set(LauncherModel *m, int page)
{
    if (!m || page < 0 || page > LAUNCHER_PAGE_SIGN_IN)
        return;
    if (m->netplay_on) {
        const bool netplay_page = page == LAUNCHER_PAGE_LOBBY_LIST || page >= LAUNCHER_PAGE_LOBBY_ROOM;
        if (netplay_page && !m->netplay_active_raised) {
            // The flag makes the host hear of each entry once: moving from the lobby list to a
            // room raises nothing new. It is set even without a callback.
            m->netplay_active_raised = 1;
            if (m->netplay_active)
                m->netplay_active(1, page);
        } else if (page == LAUNCHER_PAGE_DASHBOARD && m->netplay_active_raised) {
            m->netplay_active_raised = 0;
            if (m->netplay_active)
                m->netplay_active(0, 0);
        }
    }
    // Leaving the lobby list closes its restart prompt, while setting the list page again keeps it
    // open.
    if (m->page == LAUNCHER_PAGE_LOBBY_LIST && page != LAUNCHER_PAGE_LOBBY_LIST)
        m->netplay_restart_open = 0;
    // Stored last, so during the callbacks above m->page still holds the old page.
    m->page = page;
}

void launcher_page_open_controller(LauncherModel *m, int player)
{
    if (!m)
        return;
    m->page = LAUNCHER_PAGE_CONTROLLER;
    // Out-of-range players are pulled to the nearest end instead of being refused.
    m->player = player < 0 ? 0 : player >= LAUNCHER_PLAYERS ? LAUNCHER_PLAYERS - 1 : player;
}

int launcher_defaults_available(const LauncherModel *m)
{
    return m && m->defaults_present;
}

void launcher_defaults_restore_request(LauncherModel *m)
{
    if (m && m->defaults_present)
        m->defaults_confirm_open = 1;
}
