// The ROM-patch page, PLAY's patch step and the MSU-1 copy. A patched ROM is
// cached under the hashes of the ROM and the patch, so the same pair always
// lands on one name; it is published by writing "<name>.tmp", syncing it and
// renaming it over the name, so a failure leaves any earlier file whole.
#include "launcher_model.h"

#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// Turns the chosen ROM and patch into a patched file on disk and records where it lies. The
// setters change the patch choice and drop the recorded result, so a stale path is not used after
// a change. launcher_patch_build then reads both files, applies the patch, hashes the output,
// compares it with an expected hash if there is one, and publishes it; the result fields are
// filled after the rename. The MSU-1 path is separate: it applies an IPS patch, writes a copy
// beside the ROM and has that copy inspected as the new content.
static const char *const text_select_first = "Select a patch file first.";
static const char *const text_not_verified = "The source ROM must verify before applying a patch.";
static const char *const text_unavailable = "Patch file or cache directory is unavailable.";
static const char *const text_unreadable = "Could not read the source ROM or patch file.";
static const char *const text_rejected = "Patch rejected: wrong source, invalid data, or checksum failure.";
static const char *const text_other_release = "This executable was built for a different patch release.";
static const char *const text_too_long = "The patched-ROM cache path is too long.";
static const char *const text_write_failed = "Could not write the patched-ROM cache.";
static const char *const text_publish_failed = "Could not publish the patched-ROM cache.";
static const char *const text_prepared = "Patch prepared and checksum-verified.";

// Forgets the built ROM in the model alone; the patched_* values in the settings stay until
// launcher_patch_clear or a later build changes them.
static void built_clear(LauncherModel *m)
{
    m->patched_rom_path[0] = 0;
    m->patched_rom_sha1[0] = 0;
}

// Choosing a path also switches the patch on, and a null or empty path switches it off. The old
// status text goes too, since it spoke of the previous patch.
void launcher_patch_path_set(LauncherModel *m, const char *path)
{
    if (!m || !m->patch_offered)
        return;
    launcher_text_copy(m->settings.patch_path, sizeof m->settings.patch_path, path ? path : "");
    m->settings.patch_enabled = m->settings.patch_path[0] != 0;
    built_clear(m);
    m->patch_status[0] = 0;
}

// Without a path the switch is forced off and the status says why, so the patch cannot be enabled
// with nothing to apply.
void launcher_patch_enable_toggle(LauncherModel *m)
{
    if (!m || !m->patch_offered)
        return;
    if (m->settings.patch_path[0]) {
        built_clear(m);
        m->settings.patch_enabled = !m->settings.patch_enabled;
    } else {
        m->settings.patch_enabled = 0;
        launcher_text_copy(m->patch_status, sizeof m->patch_status, text_select_first);
    }
}

// Works even when no patch is offered, unlike the two setters above, so leftover settings can be
// wiped in any case.
void launcher_patch_clear(LauncherModel *m)
{
    if (!m)
        return;
    m->settings.patch_enabled = 0;
    m->settings.patch_path[0] = 0;
    m->settings.patched_source[0] = 0;
    m->settings.patched_sha1[0] = 0;
    m->settings.patched_crc32[0] = 0;
    built_clear(m);
    m->patch_status[0] = 0;
}

// Returns 0, the failure result of launcher_patch_build, so a failing step can set its message and
// leave in one statement.
static int status(LauncherModel *m, const char *text)
{
    launcher_text_copy(m->patch_status, sizeof m->patch_status, text);
    return 0;
}

// Accepts both kinds of separator and returns a pointer into path, which lets callers get the
// folder length by subtraction. A path that ends in a separator gives an empty name.
static const char *file_name_of(const char *path)
{
    const char *name = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

// The content file's extension for the cache name: from the last '.', kept
// when shorter than 13 characters with the dot, else ".rom".
static const char *cache_extension(const char *content_path)
{
    // Searching the bare name keeps a dot in a folder from counting: "/roms.v2/game" has no
    // extension and gets ".rom".
    const char *dot = strrchr(file_name_of(content_path), '.');
    return dot && strlen(dot) < 13 ? dot : ".rom";
}

// Writes the whole buffer to a new file and syncs it; 0 on any failure.
static int write_synced(const char *path, const uint8_t *data, size_t size)
{
    // O_TRUNC lets a temporary file left by an earlier run be reused, while O_NOFOLLOW makes the
    // open fail if the last path component is a symbolic link.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return 0;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    // The data must reach the disk before the caller renames the file, or a crash could leave the
    // final name on incomplete contents.
    const int synced = done == size && fsync(fd) == 0;
    // close stands first so that the descriptor is released even when writing or syncing failed;
    // its own error counts as a failure too.
    return close(fd) == 0 && synced;
}

// Returns 1 when the launch can go on, either with a freshly built ROM or with no patch wanted,
// and 0 with patch_status set when a step fails. A null model gives 0. The patch is applied again
// on each call, even if the cached file already exists.
int launcher_patch_build(LauncherModel *m)
{
    if (!m)
        return 0;
    LauncherSettings *s = &m->settings;
    // With the patch off, the source setting names the plain content and both checksums are
    // emptied, so no earlier patched result lingers in the settings.
    if (!m->patch_offered || !s->patch_enabled) {
        built_clear(m);
        launcher_text_copy(s->patched_source, sizeof s->patched_source, m->content_path);
        s->patched_sha1[0] = 0;
        s->patched_crc32[0] = 0;
        return 1;
    }
    // The content hash becomes part of the cache name, so it has to be present and belong to a
    // verified ROM.
    if (!m->content_chosen || m->content_status != LAUNCHER_CONTENT_VERIFIED || !m->content_sha1_hex[0])
        return status(m, text_not_verified);
    if (!s->patch_path[0] || !m->patch_cache_dir || !m->patch_cache_dir[0])
        return status(m, text_unavailable);

    // rom starts as null because the failure branch below frees it even when its own read was the
    // one that failed.
    uint8_t *rom = nullptr, *patch = nullptr, *output = nullptr;
    size_t rom_size = 0, patch_size = 0, output_size = 0;
    if (!launcher_file_read_all(m->content_path, LAUNCHER_PATCH_LIMIT, &rom, &rom_size) ||
        !launcher_file_read_all(s->patch_path, LAUNCHER_PATCH_LIMIT, &patch, &patch_size)) {
        free(rom);
        return status(m, text_unreadable);
    }
    const int applied = rom_patch_apply(rom, rom_size, patch, patch_size, &output, &output_size);
    free(rom);
    uint8_t digest[20];
    char patch_hex[41], output_hex[41];
    // Hashed before the result of applying is tested, because the patch buffer is freed on both
    // paths and its hash is needed for the cache name.
    sha1_digest(patch, patch_size, digest);
    sha1_hex(digest, patch_hex);
    free(patch);
    if (!applied)
        return status(m, text_rejected);
    sha1_digest(output, output_size, digest);
    sha1_hex(digest, output_hex);
    // Compares the patched output, not the patch file, with the hash this build expects; without
    // an expected hash any successfully applied patch passes.
    if (m->patch_expected_sha1 && m->patch_expected_sha1[0] &&
        !launcher_text_equal_nocase(m->patch_expected_sha1, output_hex)) {
        free(output);
        return status(m, text_other_release);
    }
    // Padded to eight lowercase digits: 0x1a2b is stored as "00001a2b".
    snprintf(s->patched_crc32, sizeof s->patched_crc32, "%08x", crc32_update(output, output_size));

    const char *dir = m->patch_cache_dir;
    // The directory was checked to be non-empty above; on an empty string this index would fall
    // before the array.
    const char last = dir[strlen(dir) - 1];
    char name[512], temporary[520];
    // With the folder "/cache" and a .sfc ROM this gives "/cache/<ROM hash>-<patch hash>.sfc"; the
    // slash is added when the folder does not already end in a separator.
    const int length = snprintf(name, sizeof name, "%s%s%s-%s%s", dir, last == '/' || last == '\\' ? "" : "/",
                                m->content_sha1_hex, patch_hex, cache_extension(m->content_path));
    // snprintf returns the length it needed, so a value of 512 or more means the name was cut and
    // could clash with another.
    if (length < 0 || (size_t)length >= sizeof name) {
        free(output);
        return status(m, text_too_long);
    }
    // name holds at most 511 characters, so with ".tmp" and the terminator 516 of the 520 bytes
    // are used. The temporary file shares the folder, which keeps the rename within one file
    // system.
    snprintf(temporary, sizeof temporary, "%s.tmp", name);
    const int written = write_synced(temporary, output, output_size);
    free(output);
    if (!written) {
        unlink(temporary);
        return status(m, text_write_failed);
    }
    if (rename(temporary, name) != 0) {
        unlink(temporary);
        return status(m, text_publish_failed);
    }
    // The rename is durable once the folder's entry is synced.
    const int folder = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or synced is no failure: the ROM is already in place under
    // its name.
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    // Reached after publishing, so a recorded path names a file that was completely written.
    launcher_text_copy(m->patched_rom_path, sizeof m->patched_rom_path, name);
    launcher_text_copy(m->patched_rom_sha1, sizeof m->patched_rom_sha1, output_hex);
    launcher_text_copy(s->patched_sha1, sizeof s->patched_sha1, output_hex);
    launcher_text_copy(s->patched_source, sizeof s->patched_source, m->content_path);
    launcher_text_copy(m->patch_status, sizeof m->patch_status, text_prepared);
    return 1;
}

// Does nothing unless the prompt is open and both content and patch are given. Failures go to
// stderr and not to patch_status, and leave the prompt state unchanged.
void launcher_msu1_patch_build(LauncherModel *m)
{
    if (!m || !m->msu1_prompt_open || !m->content_chosen || !m->msu1_patch_path || !m->msu1_patch_path[0])
        return;
    uint8_t *rom = nullptr, *patch = nullptr, *output = nullptr;
    size_t rom_size = 0, patch_size = 0, output_size = 0;
    if (!launcher_file_read_all(m->content_path, LAUNCHER_PATCH_LIMIT, &rom, &rom_size) ||
        !launcher_file_read_all(m->msu1_patch_path, LAUNCHER_PATCH_LIMIT, &patch, &patch_size)) {
        free(rom);
        return;
    }
    const int applied = ips_apply(rom, rom_size, patch, patch_size, &output, &output_size);
    free(rom);
    free(patch);
    if (!applied) {
        fprintf(stderr, "launcher: IPS patch failed (%s)\n", m->msu1_patch_path);
        return;
    }
    // <folder>/<stem>.msu1<extension>: game.sfc becomes game.msu1.sfc.
    const char *path = m->content_path;
    const char *name = file_name_of(path);
    const char *dot = strrchr(name, '.');
    // The folder part includes its separator: in "/roms/game.sfc" it is 6 long and the stem 4. A
    // name without a dot is all stem, so "game" becomes "game.msu1".
    const int folder_length = (int)(name - path);
    const int stem_length = dot ? (int)(dot - name) : (int)strlen(name);
    char copy[600];
    const int length =
        snprintf(copy, sizeof copy, "%.*s%.*s.msu1%s", folder_length, path, stem_length, name, dot ? dot : "");
    if (length < 0 || (size_t)length >= sizeof copy) {
        free(output);
        fprintf(stderr, "launcher: cannot write %s\n", copy);
        return;
    }
    char reason[160];
    const int written = cyc_file_write_atomic_ex(copy, output, output_size, reason, sizeof reason);
    free(output);
    if (!written) {
        fprintf(stderr, "launcher: cannot write %s\n", copy);
        return;
    }
    fprintf(stderr, "launcher: wrote MSU-1 patched ROM: %s\n", copy);
    // Set after the copy is written, so a failed attempt does not count as handled. The inspection
    // then takes the copy in place of the original ROM.
    m->msu1_patch_handled = 1;
    launcher_content_inspect(m, copy);
}

// Declines the copy: the prompt closes and counts as handled, with no file written.
void launcher_patch_skip(LauncherModel *m)
{
    if (m && m->msu1_prompt_open) {
        m->msu1_prompt_open = 0;
        m->msu1_patch_handled = 1;
    }
}
