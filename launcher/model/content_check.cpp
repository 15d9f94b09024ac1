// Content identification: a chosen file is measured, its header skipped and
// the rest streamed once through the hash core, so memory stays flat
// whatever the file's size. Only the first 16 bytes are held: they decide
// the skipped header and the archive magic. Every inspection starts by
// clearing the previous content state; nothing here fails to its caller.
#include "launcher_model.h"

#include "cyc_hash.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// Turns a path into a verdict stored in the LauncherModel. inspect records the path and resets old
// results, lets judge_file compare digests on consoles without discs, then matches the path to a
// disc slot and asks for disc identification where the profile is disc based. Disc selection and
// path changes end in inspect again, so the selected slot and the content stay in step. The BIOS
// functions keep a separate verdict, which inspect refreshes when the host's judge also looks at
// the content. Failures become status values and messages in the model.
static const char TEXT_SBI_REFUSED[] = "Select a supported disc first, then select its matching SBI file.";
static const char TEXT_UNREADABLE[] = "This file could not be read.";
static const char TEXT_EMPTY[] = "This file is empty.";
static const char TEXT_NOT_OPENED[] = "This file could not be opened. It may have been moved or deleted.";
static const char TEXT_BIOS_FAILED[] = "BIOS verification failed.";
static const char TEXT_BIOS_NOT_FOUND[] = "BIOS file not found.";
static const char TEXT_OPENBIOS[] = "Using OpenBIOS.";

// Fixed product code of a disc console's content without identification.
static const char DEFAULT_DISC_SERIAL[] = "DISC-00001";

// identify_unknown is handed the content's bytes; larger files, beyond the
// largest cartridge of the consoles served, get the generic explanation.
static const size_t IDENTIFY_MAX = (size_t)64 << 20;

static const char *word_of(const LauncherModel *m)
{
    return m->content_word && m->content_word[0] ? m->content_word : "ROM";
}

static bool ends_with_sbi(const char *path)
{
    const size_t n = path ? strlen(path) : 0;
    // The length test comes first because path + n - 4 would otherwise point before a short
    // string.
    return n >= 4 && launcher_text_equal_nocase(path + n - 4, ".sbi");
}

static const char *file_name_of(const char *path)
{
    const char *base = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    return base;
}

// Bounds every slot index used with disc_set and disc_paths in the functions below. The model must
// not be null here.
static int disc_slots(const LauncherModel *m)
{
    if (!m->disc_set || m->disc_count < 1)
        return 0;
    return m->disc_count > LAUNCHER_DISCS ? LAUNCHER_DISCS : m->disc_count;
}

// The user's path of a slot, else the descriptor's default, else "".
static const char *slot_path(const LauncherModel *m, int slot)
{
    // The slot must already be within disc_slots, since neither the index nor disc_set is checked.
    if (m->disc_paths[slot][0])
        return m->disc_paths[slot];
    const char *d = m->disc_set[slot].default_path;
    return d ? d : "";
}

static int slot_number(const LauncherModel *m, int slot)
{
    const int n = m->disc_set[slot].number;
    return n < 1 ? slot + 1 : n;
}

// Says whether there is anything to verify against. Known dumps count only when a row is marked
// supported; rows that merely name other dumps set no requirement.
int launcher_has_expectations(const LauncherModel *m)
{
    if (!m)
        return 0;
    if (m->has_expected_crc32 || (m->expected_sha256 && m->expected_sha256_count) ||
        (m->expected_sha1 && m->expected_sha1_count))
        return 1;
    for (int i = 0; m->known_dumps && i < m->known_dump_count; i++)
        if (m->known_dumps[i].supported)
            return 1;
    return 0;
}

static bool given(const char *text)
{
    return text && text[0];
}

// Builds the phrase that follows "needs" in explanations. Supported dumps are joined as "A
// (SHA-256 ...) or B (CRC32 ...)", each with just its strongest given hash. The bare expected
// hashes are used when no supported row exists, and out stays empty when nothing is required.
void launcher_content_needs_text(const LauncherModel *m, char out[640])
{
    out[0] = 0;
    if (!m)
        return;
    int rows = 0;
    for (int i = 0; m->known_dumps && i < m->known_dump_count; i++) {
        const LauncherKnownDump *d = &m->known_dumps[i];
        if (!d->supported)
            continue;
        launcher_needs_append(out, "%s%s", rows++ ? " or " : "", given(d->name) ? d->name : "the supported ROM");
        if (given(d->sha256_hex))
            launcher_needs_append(out, " (SHA-256 %s)", d->sha256_hex);
        else if (given(d->sha1_hex))
            launcher_needs_append(out, " (SHA-1 %s)", d->sha1_hex);
        else if (given(d->crc32_hex))
            launcher_needs_append(out, " (CRC32 %s)", d->crc32_hex);
    }
    if (rows)
        return;
    // One hash is enough for the text, so only the first entry of an expected list is named,
    // although judge_file accepts any entry.
    if (m->expected_sha256 && m->expected_sha256_count) {
        // 32 bytes become 64 hex digits plus the terminator.
        char hex[65];
        cyc_hash_hex(m->expected_sha256[0], 32, hex);
        launcher_needs_append(out, "the ROM it was built from (SHA-256 %s)", hex);
    } else if (m->expected_sha1 && m->expected_sha1_count && m->expected_sha1[0]) {
        launcher_needs_append(out, "the ROM it was built from (SHA-1 %s)", m->expected_sha1[0]);
    } else if (m->has_expected_crc32) {
        launcher_needs_append(out, "the ROM it was built from (CRC32 %08X)", (unsigned)m->expected_crc32);
    }
}

// The archive a file's first bytes announce, or null.
static const char *archive_kind(const uint8_t *head, size_t size)
{
    // ZIP files start with "PK" and one of three record marks: 3,4 for a normal entry, 5,6 for an
    // empty archive and 7,8 for a split one. Each size test keeps the comparison inside the bytes
    // that were read.
    if (size > 3 && head[0] == 0x50 && head[1] == 0x4B &&
        ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6) || (head[2] == 7 && head[3] == 8)))
        return "ZIP";
    static const uint8_t seven[6] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
    static const uint8_t rar[6] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07};
    if (size > 5 && memcmp(head, seven, 6) == 0)
        return "7-Zip";
    if (size > 5 && memcmp(head, rar, 6) == 0)
        return "RAR";
    if (size > 1 && head[0] == 0x1F && head[1] == 0x8B)
        return "gzip";
    return nullptr;
}

// Gathers partial reads until want bytes have arrived and retries after a signal. End of file
// before that counts as failure, so callers never work on a half-filled buffer; a want of 0
// succeeds at once.
static int read_full(int fd, uint8_t *buf, size_t want)
{
    size_t got = 0;
    while (got < want) {
        const ssize_t n = read(fd, buf + got, want - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        got += (size_t)n;
    }
    return 1;
}

// The results of one pass over a file, all covering the same bytes after the skipped header.
struct Digests {
    uint32_t crc;
    uint8_t sha256[32];
    uint8_t sha1[20];
};

// Streams size bytes of fd, the first `head_size` already read into head,
// through the three digests, leaving out the first `skip` bytes. 0 on a
// short read.
static int hash_stream(int fd, const uint8_t *head, size_t head_size, uint64_t size, uint64_t skip, Digests *out)
{
    CycSha256 sha256;
    CycSha1 sha1;
    uint32_t crc = 0;
    cyc_sha256_init(&sha256);
    cyc_sha1_init(&sha1);
    // at is the offset of the piece within the file. With skip = 512, the 16 head bytes are
    // dropped whole; the next piece starts at 16, so its first 496 bytes are dropped and hashing
    // begins exactly at offset 512.
    auto feed = [&](const uint8_t *bytes, uint64_t at, size_t n) {
        if (at + n <= skip)
            return;
        const size_t from = at >= skip ? 0 : (size_t)(skip - at);
        crc = cyc_crc32(crc, bytes + from, n - from);
        cyc_sha256_update(&sha256, bytes + from, n - from);
        cyc_sha1_update(&sha1, bytes + from, n - from);
    };
    feed(head, 0, head_size);
    // Static storage keeps 64 KiB off the stack, but it is shared by all calls, so only one stream
    // may be hashed at a time.
    static uint8_t chunk[1 << 16];
    for (uint64_t at = head_size; at < size;) {
        // The last piece is cut to what remains, because read_full treats asking beyond the end as
        // a failure.
        const size_t want = size - at < sizeof chunk ? (size_t)(size - at) : sizeof chunk;
        if (!read_full(fd, chunk, want))
            return 0;
        feed(chunk, at, want);
        at += want;
    }
    // Reached only after a full read, so a failed stream leaves *out untouched.
    out->crc = crc;
    cyc_sha256_final(&sha256, out->sha256);
    cyc_sha1_final(&sha1, out->sha1);
    return 1;
}

// The bytes after the skipped header, for the host's identify_unknown; null
// when too large or unreadable.
static uint8_t *read_after_skip(const char *path, uint64_t size, uint64_t skip, size_t *out_size)
{
    // The first test keeps size - skip from wrapping around and refuses a file that has nothing
    // after its header.
    if (size <= skip || size - skip > IDENTIFY_MAX)
        return nullptr;
    // Opens the file anew because judge_file's descriptor has already been read to the end. The
    // caller frees the returned buffer.
    const int fd = launcher_file_open_regular(path, nullptr);
    if (fd < 0)
        return nullptr;
    const size_t n = (size_t)(size - skip);
    uint8_t *data = (uint8_t *)malloc(n);
    if (data && (lseek(fd, (off_t)skip, SEEK_SET) != (off_t)skip || !read_full(fd, data, n))) {
        free(data);
        data = nullptr;
    }
    close(fd);
    *out_size = n;
    return data;
}

// An absent or empty expected hash never matches, not even an empty computed one.
static bool hex_equal(const char *want, const char *have)
{
    return given(want) && launcher_text_equal_nocase(want, have);
}

// A known-dump row matches when each of its hashes that is given matches,
// and at least one is given.
static bool dump_matches(const LauncherKnownDump *d, const LauncherModel *m)
{
    // Both arrays use the same order, so index i pairs a wanted hash with the computed one. The
    // model's hex strings must be filled before this is called.
    const char *const wants[3] = {d->sha256_hex, d->sha1_hex, d->crc32_hex};
    const char *const haves[3] = {m->content_sha256_hex, m->content_sha1_hex, m->content_crc32_hex};
    int any = 0;
    for (int i = 0; i < 3; i++) {
        if (!given(wants[i]))
            continue;
        // One contradicting hash rejects the row: a matching CRC32 does not help when the row's
        // SHA-1 differs.
        if (!hex_equal(wants[i], haves[i]))
            return false;
        any = 1;
    }
    return any;
}

// Replaces the explanation along with the status, so an empty text removes what an earlier step
// wrote.
static void set_status(LauncherModel *m, int status, const char *text)
{
    m->content_status = status;
    launcher_text_copy(m->explanation, sizeof m->explanation, text);
}

// Steps 5 and 6 of an inspection on a chosen non-disc file that opened.
static void judge_file(LauncherModel *m, int fd, uint64_t size)
{
    uint8_t head[16];
    // A 10-byte file gives 10 here; asking for all 16 would make read_full report it as
    // unreadable.
    const size_t head_size = size < sizeof head ? (size_t)size : sizeof head;
    if (!read_full(fd, head, head_size)) {
        set_status(m, LAUNCHER_CONTENT_UNREADABLE, TEXT_UNREADABLE);
        return;
    }
    // From here on, every digest describes the content without its header, so the same dump
    // matches with or without one that is recognized.
    const uint64_t skip = launcher_content_skip(head, head_size, size);

    Digests d;
    if (!hash_stream(fd, head, head_size, size, skip, &d)) {
        set_status(m, LAUNCHER_CONTENT_UNREADABLE, TEXT_UNREADABLE);
        return;
    }
    // The hex forms must be in the model before the comparisons below, since dump_matches and the
    // SHA-1 check read them from there.
    cyc_hash_hex(d.sha256, 32, m->content_sha256_hex);
    cyc_hash_hex(d.sha1, 20, m->content_sha1_hex);
    snprintf(m->content_crc32_hex, sizeof m->content_crc32_hex, "%08X", (unsigned)d.crc);

    m->crc_match = m->has_expected_crc32 && d.crc == m->expected_crc32;
    // The expected hashes of one kind are alternatives, so a single equal entry is enough.
    for (uint64_t i = 0; m->expected_sha256 && i < m->expected_sha256_count; i++)
        if (memcmp(m->expected_sha256[i], d.sha256, 32) == 0)
            m->sha256_match = 1;
    for (uint64_t i = 0; m->expected_sha1 && i < m->expected_sha1_count; i++)
        if (hex_equal(m->expected_sha1[i], m->content_sha1_hex))
            m->sha1_match = 1;

    const LauncherKnownDump *dump = nullptr;
    for (int i = 0; m->known_dumps && i < m->known_dump_count; i++) {
        const LauncherKnownDump *row = &m->known_dumps[i];
        if (!dump_matches(row, m))
            continue;
        // The first match is kept unless a later one is supported and it is not. If rows 0 and 2
        // match and only row 2 is supported, row 2 wins; a second supported match changes nothing.
        if (!dump || (row->supported && !dump->supported))
            dump = row;
    }
    if (dump)
        launcher_text_copy(m->identified_as, sizeof m->identified_as, dump->name);

    const bool want_crc = m->has_expected_crc32;
    const bool want_sha256 = m->expected_sha256 && m->expected_sha256_count;
    const bool want_sha1 = m->expected_sha1 && m->expected_sha1_count;
    const bool expectations = want_crc || want_sha256 || want_sha1;
    // Every kind of expectation that was given has to hold. With a CRC32 and a SHA-1 configured, a
    // CRC32 match alone does not verify the file here.
    if (expectations && (!want_crc || m->crc_match) && (!want_sha256 || m->sha256_match) &&
        (!want_sha1 || m->sha1_match)) {
        set_status(m, LAUNCHER_CONTENT_VERIFIED, "");
        return;
    }
    const char *word = word_of(m);
    // A file that matches a known dump is never called an archive, whatever its first bytes look
    // like.
    const char *archive = dump ? nullptr : archive_kind(head, head_size);
    if (archive) {
        m->content_status = LAUNCHER_CONTENT_ARCHIVE;
        snprintf(m->explanation, sizeof m->explanation,
                 "This is a %s archive, not a %s. Extract it first, then select the %s file that was inside.", archive,
                 word, word);
        return;
    }
    // A supported dump verifies the content even when the separate expectations above were not
    // met.
    if (dump && dump->supported) {
        set_status(m, LAUNCHER_CONTENT_VERIFIED, "");
        return;
    }
    bool supported_row = false;
    for (int i = 0; m->known_dumps && i < m->known_dump_count; i++)
        if (m->known_dumps[i].supported)
            supported_row = true;
    // Without expectations or supported rows there is nothing to be wrong against, so the file is
    // only marked as not verified and gets no explanation, even if it was identified.
    if (!expectations && !supported_row) {
        set_status(m, LAUNCHER_CONTENT_NOT_VERIFIED, "");
        return;
    }
    char needs[640];
    launcher_content_needs_text(m, needs);
    const char *title = given(m->title) ? m->title : "This game";
    char *text = m->explanation;
    const size_t cap = sizeof m->explanation;
    text[0] = 0;
    // Here the file is a known dump but not a supported one, so the text can say what it is as
    // well as what is needed.
    if (dump) {
        m->content_status = LAUNCHER_CONTENT_WRONG;
        launcher_text_append(text, cap, "This is %s. %s needs %s.", given(dump->name) ? dump->name : "a different ROM",
                             title, needs);
        if (given(dump->note))
            launcher_text_append(text, cap, " %s", dump->note);
        return;
    }
    m->content_status = LAUNCHER_CONTENT_UNKNOWN;
    char named[512] = "";
    if (m->identify_unknown) {
        size_t n = 0;
        uint8_t *data = read_after_skip(m->content_path, size, skip, &n);
        // A false answer discards whatever the host wrote into named. A null buffer skips the call
        // and leads to the generic wording below.
        if (data && !m->identify_unknown(m->identify_unknown_data, data, n, named, (int32_t)sizeof named))
            named[0] = 0;
        // The host fills this buffer, so its end is forced before it is used as a string.
        named[sizeof named - 1] = 0;
        free(data);
    }
    if (named[0])
        launcher_text_append(text, cap, "This file matches no known dump. %s %s needs %s.", named, title, needs);
    else
        launcher_text_append(text, cap,
                             "This file matches no known dump: it may be another revision or region, a hack, a "
                             "translation or a bad dump. %s needs %s.",
                             title, needs);
    if (given(m->known_dump_note))
        launcher_text_append(text, cap, " %s", m->known_dump_note);
}

// Runs before each identification so that no field of the previous disc survives when the new one
// gets no answer.
static void clear_disc_fields(LauncherModel *m)
{
    m->disc_serial[0] = 0;
    m->disc_region[0] = 0;
    m->disc_header_ok = 0;
    m->disc_state = 0;
    m->disc_tracks = 0;
    m->disc_flag = 0;
    m->disc_text[0] = 0;
    m->disc_note[0] = 0;
    m->disc_sbi_state = 0;
}

// Tries three sources in order: the host's disc_identify, then the profile's fallback, then fixed
// values for a chosen file. The first one that answers ends the search.
static void identify_disc(LauncherModel *m)
{
    clear_disc_fields(m);
    if (m->disc_identify && m->content_chosen) {
        LauncherDiscVerification v;
        memset(&v, 0, sizeof v);
        if (m->disc_identify(m->content_path, &v, m->profile, nullptr)) {
            // The texts come from the host, so each is terminated before being copied.
            v.serial[sizeof v.serial - 1] = 0;
            v.region[sizeof v.region - 1] = 0;
            v.disc_text[sizeof v.disc_text - 1] = 0;
            v.note[sizeof v.note - 1] = 0;
            launcher_text_copy(m->disc_serial, sizeof m->disc_serial, v.serial);
            launcher_text_copy(m->disc_region, sizeof m->disc_region, v.region);
            m->disc_header_ok = v.header_ok != 0;
            m->disc_state = v.state;
            m->disc_tracks = v.track_count;
            m->disc_flag = v.tracks_ok;
            launcher_text_copy(m->disc_text, sizeof m->disc_text, v.disc_text);
            launcher_text_copy(m->disc_note, sizeof m->disc_note, v.note);
            m->disc_sbi_state = v.sbi_state;
            // The identification can also end the launcher: its close flag is turned into a close
            // request.
            if (v.close) {
                m->end_requested = 1;
                m->action = LAUNCHER_ACTION_CLOSE;
            }
            return;
        }
    }
    if (m->profile && m->profile->disc_identify_fallback) {
        LauncherDiscVerification v;
        memset(&v, 0, sizeof v);
        if (m->profile->disc_identify_fallback(m, &v))
            return;
    }
    // Neither source answered, so the chosen disc gets placeholder values. The region is the
    // subtitle if there is one, otherwise "NTSC-U".
    if (m->content_chosen) {
        launcher_text_copy(m->disc_serial, sizeof m->disc_serial, DEFAULT_DISC_SERIAL);
        launcher_text_copy(m->disc_region, sizeof m->disc_region, given(m->subtitle) ? m->subtitle : "NTSC-U");
        m->disc_header_ok = 1;
        m->disc_state = 1;
    }
}

// Brings the selected slot in line with the content that was just chosen. Without a disc set the
// selection is -1; otherwise it always ends up as a valid slot.
static void follow_disc_set(LauncherModel *m)
{
    const int n = disc_slots(m);
    if (n == 0) {
        m->disc_selected = -1;
        return;
    }
    if (m->disc_selected < 0 || m->disc_selected >= n)
        m->disc_selected = 0;
    if (m->content_chosen) {
        char stem[128], other[128];
        launcher_file_stem_lower(m->content_path, stem);
        int found = -1;
        for (int i = 0; i < n && found < 0; i++) {
            const char *p = slot_path(m, i);
            launcher_file_stem_lower(p, other);
            // A slot matches by its exact path or by the same lower-cased stem, and the lowest
            // matching slot wins. The p[0] test keeps slots without a path out of the stem
            // comparison.
            if (strcmp(p, m->content_path) == 0 || (p[0] && strcmp(stem, other) == 0))
                found = i;
        }
        // A file that belongs to no slot becomes the path of the selected one, replacing the path
        // stored there.
        if (found >= 0)
            m->disc_selected = found;
        else
            launcher_text_copy(m->disc_paths[m->disc_selected], sizeof m->disc_paths[0], m->content_path);
    }
    m->settings.disc_number = slot_number(m, m->disc_selected);
}

// depth counts SBI resolutions: a resolver that answers another SBI file is
// refused rather than followed.
static void inspect(LauncherModel *m, const char *path, int depth)
{
    // Locked content can be inspected again but not exchanged: any other path, including an empty
    // one, is ignored.
    if (m->content_locked && strcmp(path ? path : "", m->content_path) != 0)
        return;
    // An SBI file accompanies a disc and is never content itself. This branch comes before the
    // clearing below, so a refused or failed SBI leaves the current content as it was.
    if (ends_with_sbi(path)) {
        m->job_error[0] = 0;
        if (depth > 0 || !m->content_chosen || !m->sbi_resolve) {
            launcher_text_copy(m->job_error, sizeof m->job_error, TEXT_SBI_REFUSED);
            return;
        }
        char resolved[512] = "";
        char content[512];
        // The host works on a copy, so the model's own path is not handed out.
        memcpy(content, m->content_path, sizeof content);
        if (m->sbi_resolve(content, path, resolved, (int32_t)sizeof resolved, m->job_error,
                           (int32_t)sizeof m->job_error)) {
            resolved[sizeof resolved - 1] = 0;
            // If a.sbi resolves to b.sbi, this call arrives with depth 1 and is refused with a
            // message; any other path is inspected as ordinary content.
            inspect(m, resolved, depth + 1);
        }
        m->job_error[sizeof m->job_error - 1] = 0;
        return;
    }

    m->job_error[0] = 0;
    if (path && path[0]) {
        m->content_chosen = 1;
        launcher_text_copy(m->content_path, sizeof m->content_path, path);
    } else {
        m->content_chosen = 0;
        m->content_path[0] = 0;
    }
    m->content_sha1_hex[0] = 0;
    // A patched file was made for the earlier content, so launcher_game_path must stop returning
    // it.
    m->patched_rom_path[0] = 0;
    m->patched_rom_sha1[0] = 0;
    launcher_text_copy(m->content_file_name, sizeof m->content_file_name,
                       m->content_chosen ? file_name_of(m->content_path) : "(none)");
    m->content_size_text[0] = 0;
    m->crc_match = m->sha1_match = m->sha256_match = 0;
    m->content_status = LAUNCHER_CONTENT_NONE;
    m->content_sha256_hex[0] = 0;
    m->content_crc32_hex[0] = 0;
    m->identified_as[0] = 0;
    m->explanation[0] = 0;

    // Disc images are not hashed here. Their content_status stays at none, and identify_disc
    // describes them through the disc fields instead.
    const bool disc_console = m->profile && m->profile->disc_based;
    bool opened = false;
    if (m->content_chosen) {
        int not_regular = 0;
        const int fd = launcher_file_open_regular(m->content_path, &not_regular);
        if (fd >= 0) {
            opened = true;
            struct stat st;
            // A failed fstat is treated like an empty file, so size 0 covers both.
            const uint64_t size = fstat(fd, &st) == 0 && st.st_size > 0 ? (uint64_t)st.st_size : 0;
            // 131072 bytes are one Mbit, so a file of 524288 bytes reads "0.50 MB (4 Mbit)". The
            // Mbit figure is rounded down.
            if (size > 0)
                snprintf(m->content_size_text, sizeof m->content_size_text, "%.2f MB (%ld Mbit)",
                         (double)size / 1048576.0, (long)(size / 131072));
            if (!disc_console && size > 0)
                judge_file(m, fd, size);
            close(fd);
        } else if (not_regular && !disc_console) {
            // A FIFO, folder or device opens without waiting but is never read.
            set_status(m, LAUNCHER_CONTENT_UNREADABLE, TEXT_UNREADABLE);
        }
        // judge_file always sets a status, so none at this point means it was not run: the file
        // was empty or did not open.
        if (!disc_console && m->content_status == LAUNCHER_CONTENT_NONE)
            set_status(m, LAUNCHER_CONTENT_UNREADABLE, opened ? TEXT_EMPTY : TEXT_NOT_OPENED);
    }
    if (!m->content_size_text[0])
        launcher_text_copy(m->content_size_text, sizeof m->content_size_text, "--");

    // Comes before identification so that the slot and settings.disc_number are settled when the
    // profile's fallback receives the model.
    follow_disc_set(m);
    if (disc_console)
        identify_disc(m);
    // The patch is offered only for content whose CRC32 matched, so without an expected CRC32 the
    // prompt stays closed.
    m->msu1_prompt_open =
        m->msu1 && given(m->msu1_patch_path) && m->content_chosen && m->crc_match && !m->msu1_patch_handled;
    // bios_verify is given the content path as well, so its verdict may change with the content.
    // bios_check does not see the content and needs no new run.
    if (m->bios_required && m->bios_verify)
        launcher_bios_check(m);
}

// A null or empty path unloads the content. Counting of SBI resolutions starts at 0 for each
// outside call.
void launcher_content_inspect(LauncherModel *model, const char *path)
{
    if (model)
        inspect(model, path, 0);
}

// ---------------------------------------------------------------------------
// BIOS verdict

static const char *content_or_empty(const LauncherModel *m)
{
    return m->content_chosen ? m->content_path : "";
}

// Calls the host's judge for a path; -1 without one.
static int ask_host(LauncherModel *m, const char *path, LauncherBiosVerdict *v)
{
    // The verdict starts zeroed, so what the host leaves unset reads as false or as an empty
    // message.
    memset(v, 0, sizeof *v);
    int answer = -1;
    // bios_verify takes precedence when both callbacks exist. The result is 1 or 0 for the host's
    // answer, kept apart from -1 so that callers can use their own rules when nobody judged.
    if (m->bios_verify)
        answer = m->bios_verify(m->bios_user_data, path, content_or_empty(m), v) ? 1 : 0;
    else if (m->bios_check)
        answer = m->bios_check(path, v, nullptr, nullptr) ? 1 : 0;
    v->message[sizeof v->message - 1] = 0;
    return answer;
}

static void set_bios_message(LauncherModel *m, const char *text)
{
    launcher_text_copy(m->bios_message, sizeof m->bios_message, text);
}

// Recomputes the BIOS verdict for the stored path from nothing. All flags and the message are
// reset first, so callers with a message to keep must set it again afterwards.
void launcher_bios_check(LauncherModel *m)
{
    if (!m)
        return;
    m->bios_builtin = 0;
    m->bios_refused = 0;
    m->bios_usable = 0;
    m->bios_retail = 0;
    m->bios_needs_prepare = 0;
    m->bios_message[0] = 0;
    if (!m->bios_required) {
        m->bios_usable = 1;
        return;
    }
    const char *path = m->settings.bios_path;
    LauncherBiosVerdict v;
    const int answer = ask_host(m, path, &v);
    // With no host judge, opening is the only test: no path means OpenBIOS, a file that opens is
    // usable, and one that does not is reported as not found.
    if (answer < 0) {
        if (!path[0]) {
            m->bios_usable = 1;
            set_bios_message(m, TEXT_OPENBIOS);
        } else if (launcher_file_opens(path)) {
            m->bios_usable = 1;
        } else {
            set_bios_message(m, TEXT_BIOS_NOT_FOUND);
        }
        return;
    }
    if (answer == 0) {
        set_bios_message(m, TEXT_BIOS_FAILED);
        return;
    }
    // Set for a chosen file as well, because launcher_system_page_visible and
    // launcher_bios_missing both rely on it.
    m->bios_builtin = v.usable_without_file != 0;
    if (path[0]) {
        m->bios_usable = v.usable_without_file || v.usable;
        m->bios_retail = v.retail != 0;
        m->bios_needs_prepare = v.needs_preparing != 0;
        set_bios_message(m, v.message);
        return;
    }
    m->bios_retail = v.retail != 0;
    // No file is chosen here. The host's message is preferred, and the OpenBIOS text appears only
    // where the model has no bios_word of its own.
    if (v.usable_without_file || v.usable) {
        m->bios_usable = 1;
        if (v.message[0])
            set_bios_message(m, v.message);
        else if (!given(m->bios_word))
            set_bios_message(m, TEXT_OPENBIOS);
    } else if (v.message[0]) {
        set_bios_message(m, v.message);
    }
}

// The path as stored: resolved through realpath when it resolves.
static void resolve_bios_path(const char *path, char out[512])
{
    // Cleared before path is read, so path must not point into out; callers pass a separate
    // string.
    out[0] = 0;
    if (!path || !path[0])
        return;
    char real[PATH_MAX];
    // realpath fails for a file that does not exist, and the path is then kept as given, so a
    // missing BIOS can still be stored and reported.
    launcher_text_copy(out, 512, realpath(path, real) ? real : path);
}

// Takes the path without asking, which also settles any open switch prompt. The verdict is
// refreshed before the paths are persisted.
void launcher_bios_apply(LauncherModel *m, const char *path)
{
    if (!m)
        return;
    resolve_bios_path(path, m->settings.bios_path);
    m->bios_switch_prompt = 0;
    m->bios_pending_path[0] = 0;
    launcher_bios_check(m);
    launcher_paths_persist(m);
}

void launcher_bios_set(LauncherModel *m, const char *path)
{
    if (!m)
        return;
    char chosen[512];
    resolve_bios_path(path, chosen);
    // Compared after resolving, so another spelling of the current file, such as one through a
    // symbolic link, changes nothing.
    if (strcmp(chosen, m->settings.bios_path) == 0)
        return;
    LauncherBiosVerdict v;
    const int answer = ask_host(m, chosen, &v);
    // Clearing the path, or working without a host judge, needs no confirmation.
    if (answer < 0 || !chosen[0]) {
        launcher_bios_apply(m, chosen);
        return;
    }
    // A failed check is turned into a verdict that needs preparing, so the user gets the prompt
    // below rather than a plain refusal.
    if (answer == 0) {
        memset(&v, 0, sizeof v);
        v.needs_preparing = 1;
        launcher_text_copy(v.message, sizeof v.message, TEXT_BIOS_FAILED);
    }
    const bool usable = v.usable || v.usable_without_file;
    if (usable && !v.needs_preparing) {
        launcher_bios_apply(m, chosen);
        return;
    }
    if (v.needs_preparing) {
        const char *text = v.message[0] ? v.message
                                        : "This retail BIOS is not compiled into the current build. Generate & "
                                          "rebuild to add it (or Use OpenBIOS).";
        // The file is only remembered at this point. Outside the setup the stored BIOS path stays
        // in force while the prompt is open.
        memcpy(m->bios_pending_path, chosen, sizeof chosen);
        set_bios_message(m, text);
        if (!m->setup_wizard_open) {
            m->bios_switch_prompt = 1;
            return;
        }
        // The first-run setup takes the file at once; undo restores the
        // path the setup started from.
        char prompt_text[256];
        launcher_text_copy(prompt_text, sizeof prompt_text, text);
        // Saves the path only on the first pick. Choosing A and then B still leads undo back to
        // the path from before A.
        if (!m->bios_undo_pending) {
            memcpy(m->bios_previous_path, m->settings.bios_path, sizeof m->bios_previous_path);
            m->bios_undo_pending = 1;
        }
        memcpy(m->settings.bios_path, chosen, sizeof chosen);
        launcher_bios_check(m);
        // The check above cleared the message, so the reason is put back unless the check produced
        // one of its own.
        if (!m->bios_message[0])
            set_bios_message(m, prompt_text);
        return;
    }
    // Neither usable nor preparable: the stored path stays and only the refusal is shown.
    set_bios_message(m, v.message[0] ? v.message : "That file is not a usable BIOS.");
    m->bios_refused = 1;
}

void launcher_bios_recheck(LauncherModel *m)
{
    if (!m)
        return;
    m->bios_switch_prompt = 0;
    m->bios_refused = 0;
    // An open undo means the setup was under way, so it is shown again. The saved mark is dropped,
    // and the next pick there records a new starting path.
    if (m->bios_undo_pending) {
        m->bios_undo_pending = 0;
        m->setup_wizard_open = 1;
    }
    launcher_bios_check(m);
}

int launcher_system_page_visible(const LauncherModel *m)
{
    return m && m->bios_required && !m->bios_builtin;
}

// A BIOS that works without a file is never missing, whatever the verdict on the chosen path.
int launcher_bios_missing(const LauncherModel *m)
{
    return m && m->bios_required && !m->bios_builtin && !m->bios_usable;
}

// ---------------------------------------------------------------------------
// Disc set

void launcher_disc_select(LauncherModel *m, int slot)
{
    if (!m || slot < 0 || slot >= disc_slots(m) || slot == m->disc_selected)
        return;
    m->disc_selected = slot;
    // inspect can overwrite disc_paths through follow_disc_set, so it is given a copy instead of a
    // pointer into that array.
    char path[512];
    launcher_text_copy(path, sizeof path, slot_path(m, slot));
    inspect(m, path, 0);
}

// Stores a path for one slot, which need not be the selected one. An empty path returns the slot
// to its default.
void launcher_disc_path_set(LauncherModel *m, int slot, const char *path)
{
    if (!m || slot < 0 || slot >= disc_slots(m))
        return;
    char stored[512];
    launcher_text_copy(stored, sizeof stored, path);
    // Resolved here and not in inspect, because the SBI belongs to this slot's disc, which may
    // differ from the current content.
    if (ends_with_sbi(stored)) {
        char disc[512];
        launcher_text_copy(disc, sizeof disc, slot_path(m, slot));
        if (!disc[0] || !m->sbi_resolve) {
            launcher_text_copy(m->job_error, sizeof m->job_error, TEXT_SBI_REFUSED);
            return;
        }
        char resolved[512] = "";
        if (!m->sbi_resolve(disc, stored, resolved, (int32_t)sizeof resolved, m->job_error,
                            (int32_t)sizeof m->job_error))
            return;
        resolved[sizeof resolved - 1] = 0;
        // The same limit as in inspect: one resolution, and the answer must not be another SBI
        // file.
        if (ends_with_sbi(resolved)) {
            launcher_text_copy(m->job_error, sizeof m->job_error, TEXT_SBI_REFUSED);
            return;
        }
        memcpy(stored, resolved, sizeof stored);
    }
    memcpy(m->disc_paths[slot], stored, sizeof stored);
    // Only the selected slot affects the content. The path is looked up again so that a cleared
    // slot is inspected with its default.
    if (slot == m->disc_selected) {
        char again[512];
        launcher_text_copy(again, sizeof again, slot_path(m, slot));
        inspect(m, again, 0);
    }
}

// Rewrites every place of `word` (any case), `sep` and `from` not followed
// by a digit with `to`. 1 when something was rewritten and the result fits.
static int rewrite_number(const char *path, const char *word, const char *sep, int from, int to, char out[512])
{
    char number[16], target[16];
    snprintf(number, sizeof number, "%d", from);
    snprintf(target, sizeof target, "%d", to);
    const size_t wn = strlen(word), sn = strlen(sep), nn = strlen(number), tn = strlen(target);
    size_t o = 0;
    int rewritten = 0;
    for (size_t i = 0; path[i];) {
        // The tests run left to right and stop at the first mismatch, so a later offset is read
        // only once the text before it is known to exist.
        bool hit = strncasecmp(path + i, word, wn) == 0 && strncmp(path + i + wn, sep, sn) == 0 &&
                   strncmp(path + i + wn + sn, number, nn) == 0;
        // The following digit matters: looking for disc 1 must not turn "Disc 10" into "Disc 20".
        const char after = hit ? path[i + wn + sn + nn] : 0;
        if (hit && after >= '0' && after <= '9')
            hit = false;
        if (hit) {
            // The limit leaves a byte for the terminator; a result that would not fit is dropped,
            // not cut.
            if (o + wn + sn + tn >= 512)
                return 0;
            // Word and separator are copied from the path to keep their case: from 1 to 2, "Game
            // (Disc 1).cue" becomes "Game (Disc 2).cue".
            memcpy(out + o, path + i, wn + sn);
            memcpy(out + o + wn + sn, target, tn);
            o += wn + sn + tn;
            i += wn + sn + nn;
            rewritten = 1;
        } else {
            if (o + 1 >= 512)
                return 0;
            out[o++] = path[i++];
        }
    }
    out[o] = 0;
    return rewritten;
}

// Fills slots whose file does not open by guessing names from slots whose file does. Returns how
// many were filled; a set with fewer than two discs has no siblings.
int launcher_disc_find_siblings(LauncherModel *m)
{
    if (!m)
        return 0;
    const int n = disc_slots(m);
    if (n < 2)
        return 0;
    static const char *const words[2] = {"disc", "cd"};
    static const char *const seps[2] = {" ", ""};
    int found = 0;
    for (int a = 0; a < n; a++) {
        char anchor[512];
        // Kept as a copy because storing a sibling below can change the slot paths while this
        // anchor is still in use.
        launcher_text_copy(anchor, sizeof anchor, slot_path(m, a));
        if (!launcher_file_opens(anchor))
            continue;
        for (int t = 0; t < n; t++) {
            // Working paths are never replaced. A slot filled from one anchor opens from then on,
            // so later anchors leave it alone.
            if (t == a || launcher_file_opens(slot_path(m, t)))
                continue;
            bool stored = false;
            // For disc 1 the order is "disc 1", "disc1", "cd 1", "cd1", and the first rewritten
            // path that opens is taken.
            for (int w = 0; w < 2 && !stored; w++)
                for (int s = 0; s < 2 && !stored; s++) {
                    char candidate[512];
                    if (rewrite_number(anchor, words[w], seps[s], slot_number(m, a), slot_number(m, t), candidate) &&
                        launcher_file_opens(candidate)) {
                        // Goes through the normal setter so that filling the selected slot also
                        // inspects its content.
                        launcher_disc_path_set(m, t, candidate);
                        stored = true;
                    }
                }
            if (stored)
                found++;
        }
    }
    return found;
}
