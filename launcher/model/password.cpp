// The game password: the first line of a text file, or a 22-byte record at
// an offset of a binary file kept for another product of the family. Both
// are rewritten whole through the atomic writer, so a failed write leaves
// the previous file; the record file keeps every byte around the record.
#include "launcher_model.h"

#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// Loads and saves the password that the model keeps in password_text, from whichever source is
// configured; a given record path wins over a given text path. Loading empties the field first and
// fills it once the file has passed its checks, so an empty field also stands for a failed load.
// Saving writes the file and then loads it again, so the model ends up showing what is stored and
// not what was typed. The check byte is computed by one function for both directions, which keeps
// written records readable.
static const char RECORD_MAGIC[8] = {'S', 'K', 'X', 'P', 'A', 'S', 'S', 0};
static const uint8_t RECORD_VERSION = 1;
static const int32_t RECORD_FILE_SIZE = 2048;
// A record file larger than this is not a password file; it is left alone.
static const size_t RECORD_FILE_MAX = (size_t)16 << 20;

// Mixes the digits in order, so swapped digits usually change the result. With digits 1 and 2
// first, c starts at 0x01 ^ 0x9A = 155, then becomes 155 * 33 ^ 2 = 5113. Unsigned wrap-around is
// harmless, as just the low byte is returned. Changing any step makes existing records fail to
// load.
uint8_t launcher_password_check_byte(const uint8_t digits[12])
{
    uint32_t c = digits[0] ^ 0x9Au;
    for (int i = 1; i < 12; i++)
        c = (c * 33u) ^ digits[i];
    return (uint8_t)c;
}

static bool given(const char *text)
{
    return text && text[0];
}

// Returns the bytes gathered before the end of file, an error or a full buffer. An error looks the
// same as a short file, so callers must compare the count with what they need.
static int read_upto(int fd, char *buf, size_t want)
{
    size_t got = 0;
    while (got < want) {
        const ssize_t n = read(fd, buf + got, want - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += (size_t)n;
    }
    return (int)got;
}

static void load_text(LauncherModel *m)
{
    const int fd = launcher_file_open_regular(m->password_path, nullptr);
    if (fd < 0)
        return;
    // As large as the model's field; reading one byte less leaves room for the terminator, and a
    // longer line is cut.
    char buf[sizeof m->password_text];
    const int got = read_upto(fd, buf, sizeof buf - 1);
    close(fd);
    size_t n = 0;
    while (n < (size_t)got && buf[n] != '\n' && buf[n] != 0)
        n++;
    // Drops the carriage return of a CRLF file: "1234\r\n" stops at n = 5 and ends as "1234".
    while (n && (buf[n - 1] == '\r' || buf[n - 1] == '\n'))
        n--;
    memcpy(m->password_text, buf, n);
    m->password_text[n] = 0;
}

static void load_record(LauncherModel *m)
{
    const int fd = launcher_file_open_regular(m->password_record_path, nullptr);
    if (fd < 0)
        return;
    LauncherPasswordRecord r;
    const off_t at = m->password_record_offset > 0 ? m->password_record_offset : 0;
    // The seek must land exactly on the offset and the whole record must be read; a file that ends
    // inside the record counts as having none.
    const bool read_ok = lseek(fd, at, SEEK_SET) == at && read_upto(fd, (char *)&r, sizeof r) == (int)sizeof r;
    close(fd);
    if (!read_ok || memcmp(r.magic, RECORD_MAGIC, sizeof r.magic) != 0 || r.version != RECORD_VERSION)
        return;
    // The range check guarantees one character per digit in the text built below, whatever the
    // check byte says.
    for (int i = 0; i < 12; i++)
        if (r.digits[i] < 1 || r.digits[i] > 8)
            return;
    if (launcher_password_check_byte(r.digits) != r.check)
        return;
    const uint8_t *d = r.digits;
    // Digits 1 2 3 4 5 6 7 8 1 2 3 4 become "1234-5678-1234", a form that parse_digits accepts
    // again.
    snprintf(m->password_text, sizeof m->password_text, "%u%u%u%u-%u%u%u%u-%u%u%u%u", d[0], d[1], d[2], d[3], d[4],
             d[5], d[6], d[7], d[8], d[9], d[10], d[11]);
}

void launcher_password_load(LauncherModel *m)
{
    if (!m)
        return;
    m->password_text[0] = 0;
    if (given(m->password_record_path))
        load_record(m);
    else if (given(m->password_path))
        load_text(m);
}

static void save_text(LauncherModel *m, const char *text)
{
    const size_t n = text ? strlen(text) : 0;
    // The extra byte is for the line feed; the buffer is written by length and has no terminator.
    // Null or empty text writes a lone line feed, which loads as an empty password.
    char *line = (char *)malloc(n + 1);
    if (!line)
        return;
    if (n)
        memcpy(line, text, n);
    line[n] = '\n';
    cyc_file_write_atomic(m->password_path, line, n + 1);
    free(line);
}

// Twelve digits 1..8, with blanks, tabs, line ends and '-' between them.
static bool parse_digits(const char *text, uint8_t digits[12])
{
    int count = 0;
    for (const char *p = text; *p; p++) {
        if (*p == '\t' || *p == '\n' || *p == '\r' || *p == ' ' || *p == '-')
            continue;
        // A thirteenth digit is refused here, before it could be stored past the array.
        if (*p < '1' || *p > '8' || count == 12)
            return false;
        digits[count++] = (uint8_t)(*p - '0');
    }
    return count == 12;
}

// Text that is not a full password leaves the file untouched, and the reload in
// launcher_password_save then brings the stored password back.
static void save_record(LauncherModel *m, const char *text)
{
    uint8_t digits[12];
    if (!given(text) || !parse_digits(text, digits))
        return;
    size_t size = m->password_record_file_size > 0 ? (size_t)m->password_record_file_size : RECORD_FILE_SIZE;
    const size_t offset = m->password_record_offset > 0 ? (size_t)m->password_record_offset : 0;
    // The last record byte lies at offset + 21 and must be inside the file. With offset 2040 and
    // size 2048, 2061 is outside, so the size grows to 2062.
    if (offset + 21 >= size)
        size = offset + 22;

    uint8_t *old = nullptr;
    size_t old_size = 0;
    char reason[160];
    const int status = cyc_file_read_checked(m->password_record_path, 0, RECORD_FILE_MAX, "the password file", &old,
                                             &old_size, reason, sizeof reason);
    // A missing file is fine and is built from zeros; after any other failure, writing would lose
    // contents that could not be read.
    if (status != CYC_READ_OK && status != CYC_READ_MISSING)
        return;
    // An existing file never shrinks; calloc zeroes whatever lies beyond its old end.
    const size_t total = old_size > size ? old_size : size;
    uint8_t *bytes = (uint8_t *)calloc(total, 1);
    if (!bytes) {
        free(old);
        return;
    }
    if (old && old_size)
        memcpy(bytes, old, old_size);
    free(old);

    LauncherPasswordRecord r;
    memcpy(r.magic, RECORD_MAGIC, sizeof r.magic);
    r.version = RECORD_VERSION;
    memcpy(r.digits, digits, sizeof digits);
    r.check = launcher_password_check_byte(digits);
    // The struct is stored as it lies in memory, so its layout is the file format and must stay
    // free of padding.
    memcpy(bytes + offset, &r, sizeof r);
    cyc_file_write_atomic(m->password_record_path, bytes, total);
    free(bytes);
}

void launcher_password_save(LauncherModel *m, const char *text)
{
    if (!m)
        return;
    if (given(m->password_record_path))
        save_record(m, text);
    else if (given(m->password_path))
        save_text(m, text);
    else
        return;
    launcher_password_load(m);
}
