// The netplay hand-off: a match the game negotiated before it restarted
// waits in a launch record named by VANTRY_NETPLAY_LAUNCH. The host's
// netplay table parses and settles it; the answer goes to a one-line JSON
// status file beside the record for the process that wrote it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file_io.h"
#include "launcher_shell.h"
#include "shell_seams.h"

// Turns a launch record into a started match in a fixed order: check the provider table, read the
// record, parse it, take the match, clear the mods, and only then report launch_done and fill the
// settings and the path. Each failure goes through refuse, which logs the reason, writes it to the
// status file and returns LAUNCHER_RUN_CLOSED. Success writes an ok status and returns
// LAUNCHER_RUN_PLAY. The text given to the parser is a heap buffer that each later exit has to
// free.
enum { LAUNCH_RECORD_MAX = 4194304 };

// Control bytes become blanks, quotes and backslashes are escaped, and
// every byte that does not start a valid UTF-8 sequence becomes U+FFFD, so
// the line stays JSON whatever the reason text holds.
void launcher_netplay_status_json(int ok, const char *why, char *out, size_t size)
{
    if (!out || size == 0)
        return;
    if (ok) {
        snprintf(out, size, "{\"ok\":true}\n");
        return;
    }
    size_t used = 0;
    auto put = [&](const char *bytes, size_t n) {
        if (used + n + 4 > size) // room for the closing "}, newline and NUL
            return false;
        // A piece is copied whole or not at all, so a cut does not leave half an escape or half a
        // UTF-8 sequence in the line.
        memcpy(out + used, bytes, n);
        used += n;
        return true;
    };
    put("{\"ok\":false,\"why\":\"", 19);
    const unsigned char *s = (const unsigned char *)(why ? why : "");
    while (*s) {
        const unsigned char c = *s;
        // Stays 0 for bytes that cannot lead a sequence: continuation bytes, 0xC0 and 0xC1, which
        // could only start overlong forms, and everything from 0xF5 up.
        size_t len = 0;
        if (c < 0x80)
            len = 1;
        else if (c >= 0xC2 && c <= 0xDF)
            len = 2;
        else if (c >= 0xE0 && c <= 0xEF)
            len = 3;
        else if (c >= 0xF0 && c <= 0xF4)
            len = 4;
        bool valid = len > 0;
        // Stops at the first byte that is no continuation byte. The closing NUL is none, so a
        // sequence cut off by the end of the text is not read past it.
        for (size_t k = 1; valid && k < len; k++)
            valid = (s[k] & 0xC0) == 0x80;
        if (valid && len == 3) // no overlong forms, no surrogates
            valid = !(c == 0xE0 && s[1] < 0xA0) && !(c == 0xED && s[1] > 0x9F);
        // The same limits for four bytes: after F0 a second byte below 0x90 would be overlong,
        // after F4 one above 0x8F would pass U+10FFFF.
        if (valid && len == 4)
            valid = !(c == 0xF0 && s[1] < 0x90) && !(c == 0xF4 && s[1] > 0x8F);
        bool fits;
        if (!valid) {
            fits = put("\xEF\xBF\xBD", 3);
            // Only the lead byte is given up, and reading resumes right behind it: E2 28 becomes
            // U+FFFD followed by "(".
            len = 1;
        } else if (c < 32) {
            fits = put(" ", 1);
        } else if (c == '"' || c == '\\') {
            const char esc[2] = {'\\', (char)c};
            fits = put(esc, 2);
        } else {
            fits = put((const char *)s, len);
        }
        if (!fits)
            break;
        s += len;
    }
    memcpy(out + used, "\"}\n", 4);
}

static void write_status(const char *record, int ok, const char *why)
{
    if (!record || !*record)
        return;
    char path[1100];
    const int n = snprintf(path, sizeof path, "%s.status", record);
    // A cut path would name some other file, so no status is written at all.
    if (n <= 0 || (size_t)n >= sizeof path)
        return;
    char line[2048];
    launcher_netplay_status_json(ok, why, line, sizeof line);
    // A failed write is only logged and does not change the result of the hand-off.
    if (!cyc_file_write_atomic(path, line, strlen(line)))
        fprintf(stderr, "netplay handoff: cannot write %s\n", path);
}

static int refuse(const char *record, const char *why)
{
    fprintf(stderr, "netplay handoff: %s\n", why);
    write_status(record, 0, why);
    return LAUNCHER_RUN_CLOSED;
}

int launcher_netplay_handoff(const char *record, LauncherSettings *settings, const LauncherHostConfig *host,
                             const char *default_game_path, char *out_path, size_t out_size)
{
    char why[1400];
    const LauncherNetplayProvider *table = host ? host->netplay_provider : nullptr;
    // These two calls are required; error_key and launch_done are optional and checked where they
    // are used.
    if (!table || !table->parse_launch || !table->take_launch)
        return refuse(record, "this build of the game cannot start a match it did not negotiate itself; update the "
                              "game");
    uint8_t *bytes = nullptr;
    size_t size = 0;
    char reason[160];
    const int got =
        cyc_file_read_checked(record, 1, LAUNCH_RECORD_MAX, "a launch record", &bytes, &size, reason, sizeof reason);
    if (got == CYC_READ_SIZE) {
        snprintf(why, sizeof why, "the launch record %s is empty or too large", record);
        return refuse(record, why);
    }
    // The parser takes text: the bytes and a closing NUL.
    uint8_t *text = got == CYC_READ_OK ? (uint8_t *)realloc(bytes, size + 1) : nullptr;
    // Null after a failed read or a failed realloc. In the second case the old block is still
    // owned here, so bytes is freed, and reason needs its own text because the read had succeeded.
    if (!text) {
        free(bytes);
        if (got == CYC_READ_OK)
            snprintf(reason, sizeof reason, "out of memory");
        snprintf(why, sizeof why, "cannot read the launch record %s: %s", record, reason);
        return refuse(record, why);
    }
    text[size] = '\0';

    char error[512] = "";
    // Zero means success here, while take_launch below reports success with a nonzero value.
    if (table->parse_launch(table->user_data, (const char *)text, error, (int)sizeof error) != 0) {
        free(text);
        error[sizeof error - 1] = '\0';
        return refuse(record, error[0] ? error : "the game refused the launch record");
    }
    LauncherNetplayLaunch launch;
    // Zeroed first so that valid reads as 0 if the table leaves it untouched, which counts as a
    // refusal even when take_launch reports success.
    memset(&launch, 0, sizeof launch);
    if (!table->take_launch(table->user_data, &launch) || launch.valid == 0) {
        free(text);
        const char *key = table->error_key ? table->error_key(table->user_data) : nullptr;
        const bool has_key = key && *key;
        // The key is limited to 1000 characters so that it fits into why together with the
        // sentence before it.
        snprintf(why, sizeof why, "the game could not settle the match%s%.1000s", has_key ? ": " : "",
                 has_key ? key : "");
        return refuse(record, why);
    }
    const char *game = default_game_path ? default_game_path : "";
    // Runs before launch_done and before any output is written, so a refusal here leaves settings
    // and out_path as they were. host needs no check: the table could only come from one.
    if (launcher_mods_apply_lobby(host->mod_provider, game) == 0) {
        free(text);
        return refuse(record, "the game's mods could not be cleared for the match");
    }
    if (table->launch_done)
        table->launch_done(table->user_data);
    if (settings)
        settings->netplay_match = launch;
    if (out_path && out_size)
        snprintf(out_path, out_size, "%s", game);
    free(text);
    fprintf(stderr, "netplay handoff: %s -> session %u, slot %d\n", record, launch.session_id, launch.slot);
    write_status(record, 1, nullptr);
    return LAUNCHER_RUN_PLAY;
}
