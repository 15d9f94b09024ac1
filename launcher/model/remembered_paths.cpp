// Remembered paths: one-line files ("rom.cfg", "disc.cfg", "bios.cfg") in
// the working folder and the program's folder, written whole through the
// atomic writer so a failed write leaves the previous path in place. A path
// holding CR or LF, or longer than a remembered line can be, is never
// written: its file is left as it was rather than cut or split.
#include "launcher_model.h"

#include "file_io.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// The order is shared with the texts arrays that launcher_paths_persist builds (content, disc,
// BIOS); changing one without the other would put a path into the wrong file.
static const char *const cfg_names[3] = {"rom.cfg", "disc.cfg", "bios.cfg"};

// Largest joined disc list, without its newline.
static const size_t DISC_TEXT_MAX = 4159;

// The strict comparison leaves room for the terminator in a LAUNCHER_CFG_LINE_MAX buffer. An empty
// string passes, which is how a request to remove a file gets through to the writer. The path must
// not be null.
static bool rememberable(const char *path)
{
    const size_t n = strlen(path);
    return n < LAUNCHER_CFG_LINE_MAX && !strchr(path, '\r') && !strchr(path, '\n');
}

// Returns nonzero when the file ends up as asked: holding the text plus one newline, or absent
// when the text is null or empty.
int launcher_cfg_write(const char *folder, const char *name, const char *text)
{
    if (!name || !name[0])
        return 0;
    char path[LAUNCHER_BUILT_PATH_MAX];
    int n;
    // A slash is added only when the folder lacks a trailing separator, so "/a" and "/a/" both
    // give "/a/rom.cfg". Without a folder the name is used as given, relative to the working
    // folder.
    if (folder && folder[0]) {
        const char last = folder[strlen(folder) - 1];
        n = snprintf(path, sizeof path, last == '/' || last == '\\' ? "%s%s" : "%s/%s", folder, name);
    } else {
        n = snprintf(path, sizeof path, "%s", name);
    }
    // snprintf returns the length it needed, so a value at or past the buffer size means a cut
    // path; going on would write or unlink a different file.
    if (n < 1 || (size_t)n >= sizeof path)
        return 0;
    // A file that was already missing counts as success, because the wanted end state is no file.
    if (!text || !text[0])
        return unlink(path) == 0 || errno == ENOENT;
    // LF has to pass here because a disc list is joined with it; single paths go through
    // rememberable before they arrive.
    if (strchr(text, '\r'))
        return 0;
    const size_t len = strlen(text);
    char *line = (char *)malloc(len + 1);
    if (!line)
        return 0;
    memcpy(line, text, len);
    // The newline takes the terminator's place, so line is not a C string from here on and its
    // length must be passed along.
    line[len] = '\n';
    const int ok = cyc_file_write_atomic(path, line, len + 1);
    free(line);
    return ok;
}

// The remembered path of one file, when it names a file that opens.
static int read_path_from(const char *file, char out[LAUNCHER_CFG_LINE_MAX])
{
    // Reading into a local leaves out untouched unless the line both reads and names a file that
    // opens.
    char line[LAUNCHER_CFG_LINE_MAX];
    if (!launcher_cfg_read_line(file, line) || !launcher_file_opens(line))
        return 0;
    memcpy(out, line, sizeof line);
    return 1;
}

// Tries the working folder first, then the program's folder. A stale path in the first copy does
// not end the search, since read_path_from also requires the named file to open. On failure out is
// an empty string.
int launcher_cfg_read_path(const char *name, char out[LAUNCHER_CFG_LINE_MAX])
{
    out[0] = 0;
    if (!name || !name[0])
        return 0;
    if (read_path_from(name, out))
        return 1;
    char folder[LAUNCHER_BUILT_PATH_MAX], path[LAUNCHER_BUILT_PATH_MAX];
    if (launcher_program_folder(folder, sizeof folder) && launcher_path_join(folder, name, path, sizeof path) &&
        read_path_from(path, out))
        return 1;
    out[0] = 0;
    return 0;
}

// The number of slots that may be indexed. The cap also bounds the paths array in
// launcher_paths_persist, and 0 means that disc_set must not be read.
static int disc_slots(const LauncherModel *m)
{
    if (!m->disc_set || m->disc_count < 1)
        return 0;
    return m->disc_count > LAUNCHER_DISCS ? LAUNCHER_DISCS : m->disc_count;
}

// The user's path of a slot, else the descriptor's default, else "".
static const char *slot_path(const LauncherModel *m, int slot)
{
    if (m->disc_paths[slot][0])
        return m->disc_paths[slot];
    const char *d = m->disc_set[slot].default_path;
    return d ? d : "";
}

// Counts the slots whose path opens, descriptor defaults included, so a disc the user never picked
// can still be present.
int launcher_disc_files_present(const LauncherModel *model)
{
    if (!model)
        return 0;
    int present = 0;
    for (int i = 0, n = disc_slots(model); i < n; i++)
        if (launcher_file_opens(slot_path(model, i)))
            present++;
    return present;
}

// Writes the three files into a folder (null: the working folder). A null
// text leaves its file alone; an empty one removes it.
static void write_cfgs(const char *folder, const char *const texts[3])
{
    // Results are ignored on purpose of the loop: a failure on one file does not keep the others
    // from being written.
    for (int i = 0; i < 3; i++)
        if (texts[i])
            launcher_cfg_write(folder, cfg_names[i], texts[i]);
}

static void write_cfgs_everywhere(const char *const texts[3])
{
    write_cfgs(nullptr, texts);
    char folder[LAUNCHER_BUILT_PATH_MAX];
    if (launcher_program_folder(folder, sizeof folder))
        write_cfgs(folder, texts);
}

// Either hands the paths to the host's callbacks or writes the three files, never both. A null
// model removes the remembered files instead.
void launcher_paths_persist(const LauncherModel *m)
{
    if (!m) {
        // Empty strings, not nulls: write_cfgs would skip a null and leave the old file behind.
        const char *const none[3] = {"", "", ""};
        write_cfgs_everywhere(none);
        return;
    }
    // Content that is not chosen, or a BIOS that is not required, becomes "" and so deletes its
    // file. The checks below turn an unwritable path into null instead, which keeps the earlier
    // file.
    const char *content = m->content_chosen ? m->content_path : "";
    const char *bios = m->bios_required ? m->settings.bios_path : "";
    if (!rememberable(content))
        content = nullptr;
    if (!rememberable(bios))
        bios = nullptr;

    // With fewer than two slots disc.cfg receives the same text as rom.cfg.
    const char *disc = content;
    char joined[DISC_TEXT_MAX + 1];
    const int slots = disc_slots(m);
    if (slots > 1) {
        const char *paths[LAUNCHER_DISCS];
        bool overflow = false, unsafe = false;
        int filled = 0;
        size_t len = 0;
        joined[0] = 0;
        // The loop keeps visiting slots after an overflow, because the host callback still needs
        // the full paths array, the filled count and the unsafe flag.
        for (int i = 0; i < slots; i++) {
            paths[i] = slot_path(m, i);
            if (paths[i][0])
                filled++;
            if (!rememberable(paths[i]))
                unsafe = true;
            // Slots after the first cost one more byte for the newline: paths of 10 and 12
            // characters add 10 and 13, 23 in total. An empty slot still adds its newline, so line
            // positions keep matching slot numbers.
            const size_t add = strlen(paths[i]) + (i ? 1 : 0);
            // Overflow is sticky; otherwise a later short path could be appended after a skipped
            // one and land on the wrong line.
            if (overflow || len + add > DISC_TEXT_MAX) {
                overflow = true;
                continue;
            }
            if (i)
                joined[len++] = '\n';
            memcpy(joined + len, paths[i], add - (i ? 1 : 0));
            len += add - (i ? 1 : 0);
            joined[len] = 0;
        }
        // The host receives the separate paths, so an overflow of the joined text does not matter
        // to it. An unsafe path or a null BIOS suppresses the call, and no files are written
        // either way.
        if (m->host_saves_paths) {
            if (m->path_save_discs && !unsafe && bios)
                m->path_save_discs(m->bios_user_data, paths, slots, bios, filled);
            return;
        }
        // Null leaves disc.cfg alone. When the list overflowed or none of its discs opens, disc
        // keeps the content path assigned above.
        if (unsafe)
            disc = nullptr;
        else if (!overflow && launcher_disc_files_present(m) > 0)
            disc = joined;
    } else if (m->host_saves_paths) {
        if (m->path_save_single && content && bios)
            m->path_save_single(m->bios_user_data, content, bios);
        return;
    }

    const char *const texts[3] = {content, disc, bios};
    write_cfgs_everywhere(texts);

    // Beside a game a job built, so the rebuilt program finds them too.
    const char *built = m->built_game_path;
    const char *slash = strrchr(built, '/');
    if (built[0] && slash && strlen(built) < LAUNCHER_CFG_LINE_MAX) {
        char folder[LAUNCHER_CFG_LINE_MAX];
        // The root slash is kept: "/game" gives the folder "/", while "/a/game" gives "/a". The
        // length check above bounds this copy.
        const size_t n = slash == built ? 1 : (size_t)(slash - built);
        memcpy(folder, built, n);
        folder[n] = 0;
        write_cfgs(folder, texts);
    }
}

// A digest list counts only when both its pointer and its count are set.
static bool has_expectations(const LauncherModel *m)
{
    return m->has_expected_crc32 || (m->expected_sha256 && m->expected_sha256_count) ||
           (m->expected_sha1 && m->expected_sha1_count);
}

static bool has_supported_dump(const LauncherModel *m)
{
    for (int i = 0; m->known_dumps && i < m->known_dump_count; i++)
        if (m->known_dumps[i].supported)
            return true;
    return false;
}

// Remembers one verified or uncheckable content file for games that are neither disc based nor
// built by a job; every refusal leaves the existing files as they were.
void launcher_remember_content(const LauncherModel *m)
{
    if (!m || m->build_enabled || m->disc_count > 1 || (m->profile && m->profile->disc_based))
        return;
    if (!m->content_chosen || !m->content_path[0] || !launcher_file_opens(m->content_path))
        return;
    // Where digests or supported dumps exist to compare with, the content must have been verified;
    // without them, a file that opens is enough.
    if ((has_expectations(m) || has_supported_dump(m)) && m->content_status != LAUNCHER_CONTENT_VERIFIED)
        return;
    char real[PATH_MAX];
    // The resolved absolute path stays valid when the program is started from another folder. The
    // line check runs on this form because it can be longer than the chosen one.
    if (!realpath(m->content_path, real) || !rememberable(real))
        return;
    const char *name = m->cfg_name && m->cfg_name[0] ? m->cfg_name : "rom.cfg";
    launcher_cfg_write(nullptr, name, real);
    // The program's copy; a name with a folder joins to itself.
    char folder[LAUNCHER_BUILT_PATH_MAX], path[LAUNCHER_BUILT_PATH_MAX];
    // The folder argument is null because path already includes the program's folder.
    if (launcher_program_folder(folder, sizeof folder) && launcher_path_join(folder, name, path, sizeof path))
        launcher_cfg_write(nullptr, path, real);
}

// Copies the settings out first, then remembers the content. A null host_block skips only the
// copy.
void launcher_settings_hand_back(const LauncherModel *model, LauncherSettings *host_block)
{
    if (!model)
        return;
    if (host_block)
        memcpy(host_block, &model->settings, sizeof *host_block);
    launcher_remember_content(model);
}

void launcher_defaults_restore(LauncherModel *m)
{
    if (!m || !m->defaults_present)
        return;
    // The whole block is replaced first and repaired afterwards, so defaults outside the rows'
    // choices do not stay: depth and interval go through their normalizers, and run_ahead is held
    // to the same 0..4 as launcher_run_ahead_set.
    m->settings = m->defaults;
    LauncherSettings *s = &m->settings;
    s->rewind_depth = launcher_rewind_depth_normalized(s->rewind_depth);
    s->rewind_interval = launcher_rewind_interval_normalized(s->rewind_interval);
    if (s->run_ahead < 0)
        s->run_ahead = 0;
    if (s->run_ahead > 4)
        s->run_ahead = 4;
    m->defaults_confirm_open = 0;
}

void launcher_defaults_restore_cancel(LauncherModel *m)
{
    if (m)
        m->defaults_confirm_open = 0;
}

void launcher_pak_info_refresh(LauncherModel *m, int port)
{
    if (!m || port < 0 || port >= LAUNCHER_PAK_PORTS)
        return;
    // Cleared before anything can return, so an empty cart path or a failed query cannot leave the
    // previous pak's details showing.
    memset(&m->pak_infos[port], 0, sizeof m->pak_infos[port]);
    m->pak_info_valid[port] = 0;
    const char *cart = m->settings.pak_cart_path[port];
    if (!m->pak_info || !cart[0])
        return;
    const char *save = m->settings.pak_save_path[port][0] ? m->settings.pak_save_path[port] : nullptr;
    // Filled in a local, so whatever a failed call wrote never reaches the model.
    LauncherPakInfo info;
    memset(&info, 0, sizeof info);
    if (m->pak_info(cart, save, &info, nullptr)) {
        m->pak_infos[port] = info;
        m->pak_info_valid[port] = 1;
    }
}
