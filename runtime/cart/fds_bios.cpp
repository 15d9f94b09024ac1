// The RAM Adapter BIOS check: the sidecar that names a BIOS's CRC-32 and size,
// the check of one file and the search over the places a BIOS may come from.
// Paths come from the user, so a file is opened without blocking, refused
// unless it is a regular file, and streamed: only its first 8,192 bytes are
// ever held, and holes of a sparse file are folded into the CRC unread.
#include "cyc_cart.h"
#include "cyc_hash.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// CRC-32 over a run of zero bytes, in log time: the register update for one
// zero bit is a linear map over GF(2); squaring it gives 2, 4, 8... bits.

static uint32_t gf2_times(const uint32_t *mat, uint32_t vec)
{
    uint32_t sum = 0;
    for (; vec; vec >>= 1, mat++)
        if (vec & 1)
            sum ^= *mat;
    return sum;
}

static void gf2_square(uint32_t *square, const uint32_t *mat)
{
    for (int n = 0; n < 32; n++)
        square[n] = gf2_times(mat, mat[n]);
}

// The running CRC (as cyc_crc32 gives it) after len more zero bytes.
static uint32_t crc32_zeros(uint32_t crc, uint64_t len)
{
    if (!len)
        return crc;
    uint32_t reg = ~crc, even[32], odd[32];
    odd[0] = 0xEDB88320u; // one zero bit
    for (int n = 1; n < 32; n++)
        odd[n] = 1u << (n - 1);
    gf2_square(even, odd); // two bits
    gf2_square(odd, even); // four bits
    for (;;) {
        gf2_square(even, odd); // first pass: one byte
        if (len & 1)
            reg = gf2_times(even, reg);
        if (!(len >>= 1))
            break;
        gf2_square(odd, even);
        if (len & 1)
            reg = gf2_times(odd, reg);
        if (!(len >>= 1))
            break;
    }
    return ~reg;
}

// ---------------------------------------------------------------------------
// Opening a path the user gave

// A read-only descriptor for a regular file, or -1. O_NONBLOCK keeps a FIFO
// from waiting for a writer.
static int open_regular(const char *path, struct stat *st)
{
    if (!path || !*path)
        return -1;
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// ---------------------------------------------------------------------------
// The sidecar

int cyc_fds_bios_sidecar_path(const char *bios_path, char *out, size_t out_size)
{
    if (!out || !out_size)
        return 0;
    out[0] = 0;
    if (!bios_path || !*bios_path)
        return 0;
    const size_t len = strlen(bios_path);
    size_t stem = len;
    for (size_t i = len; i-- > 0;) {
        if (bios_path[i] == '/' || bios_path[i] == '\\')
            break;
        if (bios_path[i] == '.') {
            stem = i;
            break;
        }
    }
    if (stem + 6 > out_size)
        return 0;
    memcpy(out, bios_path, stem);
    memcpy(out + stem, ".toml", 6);
    return 1;
}

static const char *skip_blanks(const char *p)
{
    while (*p == ' ' || *p == '\t')
        p++;
    return p;
}

// "0x..." in quotes or a bare 0x... number, then only blanks: 1 with the value.
static int parse_hex(const char *p, uint32_t *value)
{
    const bool quoted = *p == '"';
    if (quoted)
        p++;
    if (p[0] != '0' || (p[1] != 'x' && p[1] != 'X'))
        return 0;
    p += 2;
    uint32_t v = 0;
    int digits = 0;
    for (;; p++, digits++) {
        const char c = *p;
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        if (digits == 8)
            return 0;
        v = v << 4 | (uint32_t)d;
    }
    if (!digits)
        return 0;
    if (quoted && *p++ != '"')
        return 0;
    if (*skip_blanks(p))
        return 0;
    *value = v;
    return 1;
}

static int parse_decimal(const char *p, uint32_t *value)
{
    uint64_t v = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; p++, digits++) {
        v = v * 10 + (uint64_t)(*p - '0');
        if (v > UINT32_MAX)
            return 0;
    }
    if (!digits || *skip_blanks(p))
        return 0;
    *value = (uint32_t)v;
    return 1;
}

int cyc_fds_bios_sidecar_read(const char *bios_path, CycFdsBiosSidecar *out)
{
    memset(out, 0, sizeof *out);
    char name[1024];
    if (!cyc_fds_bios_sidecar_path(bios_path, name, sizeof name))
        return 0;
    struct stat st;
    const int fd = open_regular(name, &st);
    if (fd < 0)
        return 0;
    FILE *f = fdopen(fd, "rb");
    if (!f) {
        close(fd);
        return 0;
    }
    // Lines of up to 255 characters; a longer line is skipped whole.
    char line[258];
    bool continued = false;
    while (fgets(line, sizeof line, f)) {
        size_t n = strlen(line);
        const bool whole = n && line[n - 1] == '\n';
        const bool skip = continued || (!whole && n > 255);
        continued = !whole && !feof(f);
        if (skip)
            continue;
        while (n && (line[n - 1] == '\n' || line[n - 1] == '\r' || line[n - 1] == ' ' || line[n - 1] == '\t'))
            line[--n] = 0;
        const char *p = skip_blanks(line);
        const char *key = p;
        while ((*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '_')
            p++;
        const size_t key_len = (size_t)(p - key);
        p = skip_blanks(p);
        if (*p != '=')
            continue;
        p = skip_blanks(p + 1);
        auto is = [&](const char *k) { return key_len == strlen(k) && !memcmp(key, k, key_len); };
        uint32_t v;
        if (is("crc32") && parse_hex(p, &v)) {
            out->crc32 = v;
            out->has_crc32 = 1;
        } else if (is("size") && parse_decimal(p, &v)) {
            out->size = v;
            out->has_size = 1;
        } else if (is("hle_id_check") && parse_hex(p, &v)) {
            out->hle_id_check = v;
            out->has_hle_id_check = 1;
        } else if (is("hle_id_pointer") && parse_hex(p, &v)) {
            out->hle_id_pointer = v;
            out->has_hle_id_pointer = 1;
        }
    }
    fclose(f);
    return 1;
}

uint32_t cyc_fds_bios_meta_read(const char *bios_path, uint32_t *expected_size)
{
    CycFdsBiosSidecar sc;
    cyc_fds_bios_sidecar_read(bios_path, &sc);
    if (sc.has_size && expected_size)
        *expected_size = sc.size;
    return sc.has_crc32 ? sc.crc32 : CYC_FDS_BIOS_STANDARD_CRC;
}

uint32_t cyc_fds_bios_expected(const char *bios_path, uint32_t given_crc, uint32_t *expected_size)
{
    uint32_t size = CYC_FDS_BIOS_SIZE;
    const uint32_t crc = cyc_fds_bios_meta_read(bios_path, &size);
    if (expected_size)
        *expected_size = size;
    return given_crc ? given_crc : crc;
}

// ---------------------------------------------------------------------------
// Checking one file

static void copy_text(char *out, size_t size, const char *text)
{
    snprintf(out, size, "%s", text ? text : "");
}

enum : size_t { STREAM_CHUNK = 1 << 16 };

// Feeds the bytes [from, to) of fd into the CRC through buf (STREAM_CHUNK
// bytes); the part below 8,192 goes to head. 0 on a read error or a file cut
// short while reading.
static int stream_range(int fd, uint64_t from, uint64_t to, uint32_t *crc, uint8_t *head, uint8_t *buf)
{
    while (from < to) {
        const size_t want = to - from < STREAM_CHUNK ? (size_t)(to - from) : STREAM_CHUNK;
        const ssize_t got = pread(fd, buf, want, (off_t)from);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return 0;
        *crc = cyc_crc32(*crc, buf, (size_t)got);
        if (from < CYC_FDS_BIOS_SIZE) {
            const uint64_t room = CYC_FDS_BIOS_SIZE - from;
            memcpy(head + from, buf, (size_t)got < room ? (size_t)got : (size_t)room);
        }
        from += (uint64_t)got;
    }
    return 1;
}

// CRC-32 of the whole file (st_size bytes), data extents read, holes folded
// in as zeros. Without hole support the whole file is read. The chunk buffer
// is on the heap: a thread-local one would grow every thread's static TLS
// past what small-stack threads (SDL's audio thread) can hold.
static int stream_extents(int fd, uint64_t size, uint32_t *crc, uint8_t *head, uint8_t *buf)
{
    *crc = 0;
    uint64_t pos = 0;
    while (pos < size) {
        off_t data = lseek(fd, (off_t)pos, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) // only a hole up to the end
                data = (off_t)size;
            else
                return stream_range(fd, pos, size, crc, head, buf);
        }
        uint64_t start = (uint64_t)data > size ? size : (uint64_t)data;
        *crc = crc32_zeros(*crc, start - pos); // the head buffer starts zeroed
        if (start >= size)
            break;
        off_t hole = lseek(fd, data, SEEK_HOLE);
        uint64_t end = hole < 0 || (uint64_t)hole > size ? size : (uint64_t)hole;
        if (end <= start)
            end = size;
        if (!stream_range(fd, start, end, crc, head, buf))
            return 0;
        pos = end;
    }
    return 1;
}

static int stream_file(int fd, uint64_t size, uint32_t *crc, uint8_t *head)
{
    uint8_t *buf = (uint8_t *)malloc(STREAM_CHUNK);
    if (!buf)
        return 0;
    const int ok = stream_extents(fd, size, crc, head, buf);
    free(buf);
    return ok;
}

int32_t cyc_fds_bios_check_file(const char *path, uint32_t given_crc, int keep_data, CycFdsBiosCheck *out)
{
    memset(out, 0, sizeof *out);
    if (!path)
        path = "";
    copy_text(out->path, sizeof out->path, path);
    out->expected_size = CYC_FDS_BIOS_SIZE;
    out->expected_crc = cyc_fds_bios_expected(path, given_crc, &out->expected_size);

    struct stat st;
    const int fd = open_regular(path, &st);
    uint8_t *head = fd >= 0 ? (uint8_t *)calloc(1, CYC_FDS_BIOS_SIZE) : nullptr;
    if (fd < 0 || !head || !stream_file(fd, (uint64_t)st.st_size, &out->crc, head)) {
        if (fd >= 0)
            close(fd);
        free(head);
        out->status = CYC_FDS_BIOS_CANNOT_READ;
        out->crc = 0;
        snprintf(out->message, sizeof out->message, "Cannot read %s", *path ? path : "(no file)");
        return out->status;
    }
    close(fd);
    out->file_size = (uint64_t)st.st_size;

    if (out->file_size == out->expected_size && out->file_size == CYC_FDS_BIOS_SIZE && out->crc == out->expected_crc) {
        out->status = CYC_FDS_BIOS_OK;
        snprintf(out->message, sizeof out->message, "FDS BIOS OK (CRC %08X)", out->crc);
        if (keep_data) {
            out->data = head;
            head = nullptr;
        }
    } else {
        out->status = CYC_FDS_BIOS_NOT_BIOS;
        snprintf(out->message, sizeof out->message,
                 "Not the FDS BIOS: %" PRIu64 " bytes, CRC %08X (expected %u bytes, CRC %08X)", out->file_size,
                 out->crc, out->expected_size, out->expected_crc);
    }
    free(head);
    return out->status;
}

// ---------------------------------------------------------------------------
// The search

static const char gone_prefix_ok[] = "The selected file is gone; ";
static const char gone_prefix_none[] = "The selected file is gone. ";

int32_t cyc_fds_bios_find(const CycFdsBiosSources *sources, int keep_data, CycFdsBiosCheck *out)
{
    struct Candidate {
        const char *path;
        const char *label;
        bool config;
    } candidates[3];
    int count = 0;
    const char *cli = sources && sources->cli_path && *sources->cli_path ? sources->cli_path : nullptr;
    const uint32_t given = sources ? sources->given_crc : 0;
    if (cli) {
        candidates[count++] = {cli, "--fds-bios", false};
    } else if (sources) {
        if (sources->config_path && *sources->config_path)
            candidates[count++] = {sources->config_path, "config.ini [FDS] Bios", true};
        if (sources->build_path && *sources->build_path)
            candidates[count++] = {sources->build_path, "game.toml [fds] bios", false};
    }

    bool config_missing = false;
    for (int i = 0; i < count; i++) {
        const Candidate &c = candidates[i];
        // "Cannot be opened" is what makes a settings path count as gone; a
        // file that opens but is unusable for another reason is not gone.
        const int fd = open(c.path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (c.config)
                config_missing = true;
            continue;
        }
        close(fd);
        if (cyc_fds_bios_check_file(c.path, given, keep_data, out) == CYC_FDS_BIOS_CANNOT_READ)
            continue;
        copy_text(out->source, sizeof out->source, c.label);
        if (out->status == CYC_FDS_BIOS_OK && !c.config)
            snprintf(out->message, sizeof out->message, "%sFDS BIOS OK (CRC %08X), from %s",
                     config_missing ? gone_prefix_ok : "", out->crc, c.label);
        return out->status;
    }

    memset(out, 0, sizeof *out);
    out->status = CYC_FDS_BIOS_CANNOT_READ;
    out->expected_size = CYC_FDS_BIOS_SIZE;
    if (cli) {
        copy_text(out->source, sizeof out->source, "--fds-bios");
        copy_text(out->path, sizeof out->path, cli);
        snprintf(out->message, sizeof out->message, "Cannot read --fds-bios %s", cli);
    } else {
        snprintf(out->message, sizeof out->message, "%sNo FDS BIOS selected", config_missing ? gone_prefix_none : "");
    }
    return out->status;
}
