// Disk images: the classifier, the side-stream builder, the importer that
// replaces the disk record, the loader that turns the cartridge into the RAM
// Adapter, and the file test the launcher asks before it wants a BIOS. The
// stream builder is the only code that reads the image layout; everything
// after the import walks the flat streams.
#include "cyc_cart.h"
#include "cart_internal.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A zeroed record would mean side 0 is inserted; -1 stands for an empty drive.
static CycFdsDisk empty_disk(void)
{
    CycFdsDisk d{};
    d.current_side = -1;
    return d;
}

CycFdsDisk cyc_fds_disk = empty_disk();

// byte period, rewind delay, end IRQ, open-bus mask, mirroring bit, end-of-head
// bit, standard CRC, battery bit.
const CycFdsProfileRow cyc_fds_profile_rows[CYC_FDS_KIND_COUNT] = {
    {149, 50000, 0, 0x2C, 0, 0, 0, 0, {}},
    {149, 50000, 1, 0x24, 1, 0, 1, 0, {}},
    {149, 50000, 1, 0x24, 1, 1, 1, 1, {}},
};

// Counts of zero bytes in a stream: the run before the first block and the run after each block.
enum : uint32_t {
    LEAD_IN = 3537,
    GAP = 122,
};

static const uint8_t hvc_magic[15] = {0x01, '*', 'N', 'I', 'N', 'T', 'E', 'N', 'D', 'O', '-', 'H', 'V', 'C', '*'};

// The zeroed profile doubles as the default in cyc_fds_load: no forced layout, computed CRCs and
// side 0 inserted.
void cyc_fds_profile_init(CycFdsProfile *p)
{
    memset(p, 0, sizeof *p);
}

static int side_letter(char c)
{
    return c == 'A' || c == 'a' ? 0 : c == 'B' || c == 'b' ? 1 : -1;
}

// Accepts a letter, a disk digit with a letter, or a plain side number up to 255. "B" gives 1,
// "2B" gives (2 - 1) * 2 + 1 = 3, and "12" gives 12. Null, empty and other text give -1.
int32_t cyc_fds_parse_side(const char *s)
{
    if (!s || !*s)
        return -1;
    if (side_letter(s[0]) >= 0 && !s[1])
        return side_letter(s[0]);
    if (s[0] >= '1' && s[0] <= '9' && side_letter(s[1]) >= 0 && !s[2])
        return (s[0] - '1') * 2 + side_letter(s[1]);
    int32_t v = 0;
    for (const char *p = s; *p; p++) {
        if (*p < '0' || *p > '9')
            return -1;
        v = v * 10 + (*p - '0');
        // Testing after each digit keeps v at 2,559 or less, so a long run of digits cannot
        // overflow.
        if (v > 255)
            return -1;
    }
    return v;
}

// Works from the low bit up, and the result is stored low byte first, both in the info block test
// and in the streams.
uint16_t cyc_fds_block_crc(const uint8_t *bytes, size_t size)
{
    // The register starts where the start mark 0x80 leaves a zero register.
    uint16_t crc = 0x8408;
    for (size_t i = 0; i < size; i++) {
        crc ^= bytes[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial
        // goes in without a branch.
        for (int b = 0; b < 8; b++)
            crc = (uint16_t)((crc >> 1) ^ (0x8408u & (0u - (crc & 1u))));
    }
    return crc;
}

// A disk-info block whose CRC follows it: the 65,536-byte layout.
static bool info_block_has_crc(const uint8_t *b, uint64_t size)
{
    // The block takes bytes 0 to 55 and its CRC bytes 56 and 57, so the next block's code, 2, must
    // be at 58. That needs at least 59 bytes.
    if (size < 59 || b[58] != 2)
        return false;
    return cyc_fds_block_crc(b, 56) == (uint16_t)(b[56] | b[57] << 8);
}

// Fills out on failure too, so the caller can read the status. The layout borrows b, which must
// outlive it. A size mismatch is recorded but does not refuse the image; having no side does.
int cyc_fds_image_classify(const uint8_t *b, size_t size, uint32_t forced_form, CycFdsImageLayout *out)
{
    memset(out, 0, sizeof *out);
    out->status = CYC_FDS_IMAGE_NO_DATA;
    out->data = b;
    out->size = size;
    if (!b)
        return 0;
    // The forced form skips the header test and needs no magic, just a non-empty image.
    const bool qd = forced_form == CYC_FDS_FORM_QD;
    uint64_t expected;
    if (size > 15 && !memcmp(b, "FDS\x1a", 4) && !qd) {
        out->form = CYC_FDS_FORM_HEADER;
        out->base = 16;
        out->side_size = CYC_FDS_SIDE_SIZE;
        // The count comes from the header, not from the file size, so the image may be shorter or
        // longer than it promises.
        out->side_count = b[4];
        expected = (uint64_t)out->side_count * CYC_FDS_SIDE_SIZE + 16;
    } else {
        const bool hvc = size >= 15 && !memcmp(b, hvc_magic, 15);
        if (!hvc && !(qd && size != 0))
            return 0;
        if (qd || info_block_has_crc(b, size)) {
            out->form = CYC_FDS_FORM_QD;
            out->side_size = CYC_FDS_QD_SIDE_SIZE;
        } else {
            out->form = CYC_FDS_FORM_RAW;
            out->side_size = CYC_FDS_SIDE_SIZE;
        }
        // Rounds down: two sides and a few extra bytes count as two sides and are marked long
        // below. Less than one side gives 0 and is refused.
        out->side_count = (uint32_t)(size / out->side_size);
        expected = (uint64_t)out->side_count * out->side_size;
    }
    // Can happen in the header form alone, since the other forms derive the expected size from the
    // file size.
    if (size < expected)
        out->mismatch |= CYC_FDS_SIZE_SHORT;
    if (size > expected)
        out->mismatch |= CYC_FDS_SIZE_LONG;
    if (out->side_count == 0) {
        out->status = CYC_FDS_IMAGE_NO_SIDE;
        return 0;
    }
    out->status = CYC_FDS_IMAGE_OK;
    return 1;
}

// Writes what fits; counts everything.
struct StreamOut {
    uint8_t *buf;
    size_t cap;
    uint32_t n;
};

// Counting goes on past the end of the buffer, so a pass without a buffer and a writing pass run
// the same code and give the same length.
static inline void put(StreamOut *o, uint8_t v)
{
    if (o->buf && o->n < o->cap)
        o->buf[o->n] = v;
    o->n++;
}

// Turns one side into a flat stream: lead-in, then mark, block, CRC and gap for each block, then
// zeros up to the side size. A null buffer measures. The return value is the full length, even if
// the buffer was smaller. A raw 56-byte info block takes 1 + 56 + 2 + 122 = 181 bytes.
uint32_t cyc_fds_side_stream_build(const CycFdsImageLayout *l, uint32_t side, int structured, int fixed_crc,
                                   uint8_t *buffer, size_t buffer_size)
{
    StreamOut o = {buffer, buffer ? buffer_size : 0, 0};
    // Signed, because the size word of a file block is read from before e, which can fall before
    // the start of the image.
    const int64_t start = (int64_t)(l->base + (uint64_t)side * l->side_size);
    const int64_t isize = (int64_t)l->size;
    const int64_t ss = l->side_size;
    const bool qd = l->form == CYC_FDS_FORM_QD;
    // Image byte at side position e; past either end of the image reads 0.
    auto at = [&](int64_t e) -> uint8_t {
        const int64_t p = start + e;
        return p >= 0 && p < isize ? l->data[p] : 0;
    };
    // Side byte at e for the structured size word: outside the side reads 0.
    auto side_at = [&](int64_t e) -> uint8_t { return e >= 0 && e < ss ? at(e) : 0; };

    for (uint32_t i = 0; i < LEAD_IN; i++)
        put(&o, 0);
    int64_t e = 0;
    for (;;) {
        // A side that lies wholly past the end of the image becomes a stream of zeros.
        if (start + e >= isize)
            break;
        const uint8_t code = at(e);
        int64_t length;
        switch (code) {
        // Block lengths include the code byte.
        case 1: length = 56; break;
        case 2: length = 2; break;
        case 3: length = 16; break;
        case 4: {
            // The size word is bytes 13 and 14 of the 16-byte header block just before this one,
            // so it starts at e - 3. In the QD form two CRC bytes lie between the blocks, which
            // makes it e - 5.
            const int64_t lo = qd ? e - 5 : e - 3;
            uint32_t file_size;
            if (structured)
                file_size = lo + 1 >= ss ? side_at(lo) : (uint32_t)(side_at(lo) | side_at(lo + 1) << 8);
            else
                file_size = (uint32_t)(at(lo) | at(lo + 1) << 8);
            // Adds the code byte, so an empty file still has a block of length 1.
            length = (int64_t)file_size + 1;
            break;
        }
        default: length = -1; break;
        }
        if (length < 0) {
            if (structured) {
                // Whatever follows is passed through behind one mark.
                put(&o, 0x80);
                // Stops at the side size, so the next side's bytes do not leak in. Without
                // structured, the unknown byte simply ends the blocks.
                for (int64_t k = e; k < ss; k++)
                    put(&o, at(k));
            }
            break;
        }
        // A QD block carries its CRC in the image, so those two bytes are copied as part of the
        // block and none are appended later.
        const int64_t n = length + (qd ? 2 : 0);
        // Structured takes a block if it ends before the side's last byte; one that ends exactly
        // there is left out. The other mode checks that the block's last byte exists in the image,
        // so a block may run beyond its side.
        const bool taken = structured ? e + n < ss : start + e + n - 1 < isize;
        if (!taken)
            break;
        put(&o, 0x80);
        // Computed over the bytes as written, with past-the-end bytes as 0.
        uint16_t crc = 0x8408;
        for (int64_t k = 0; k < n; k++) {
            const uint8_t v = at(e + k);
            put(&o, v);
            crc ^= v;
            for (int b = 0; b < 8; b++)
                crc = (uint16_t)((crc >> 1) ^ (0x8408u & (0u - (crc & 1u))));
        }
        if (!qd) {
            put(&o, fixed_crc ? 0x4D : (uint8_t)crc);
            put(&o, fixed_crc ? 0x62 : (uint8_t)(crc >> 8));
        }
        for (uint32_t i = 0; i < GAP; i++)
            put(&o, 0);
        // Reached by blocks that fill or overrun the side, which the structured test has already
        // refused.
        if (e + n >= ss)
            break;
        e += n;
    }
    // Gives every stream at least the side size. Lead-in, marks and gaps can push it beyond that,
    // so callers must use the returned length.
    while (o.n < (uint32_t)ss)
        put(&o, 0);
    return o.n;
}

uint32_t cyc_fds_side_stream_from_image(const CycFdsImageLayout *l, uint32_t side, int structured, int fixed_crc,
                                        uint8_t *buffer, size_t buffer_size)
{
    return cyc_fds_side_stream_build(l, side, structured, fixed_crc, buffer, buffer_size);
}

// Also takes a partly filled array: the entries come from calloc, and free ignores null pointers.
static void free_sides(CycFdsSide *sides, uint32_t count)
{
    if (!sides)
        return;
    for (uint32_t i = 0; i < count; i++) {
        free(sides[i].data);
        free(sides[i].untouched);
    }
    free(sides);
}

// Builds all the new sides before touching cyc_fds_disk, so a refused image or a failed allocation
// leaves the old disk in place. The image bytes are not kept.
int cyc_fds_image_import(const uint8_t *bytes, size_t size, const CycFdsProfile *p)
{
    CycFdsImageLayout l;
    const uint32_t forced = p && p->qd_layout ? (uint32_t)CYC_FDS_FORM_QD : 0u;
    if (!p || !cyc_fds_image_classify(bytes, size, forced, &l))
        return 0;
    const int structured = p->kind != CYC_FDS_KIND_MESEN;
    const int fixed_crc = p->crc_mode == 1;
    CycFdsSide *sides = (CycFdsSide *)calloc(l.side_count, sizeof *sides);
    if (!sides)
        return 0;
    for (uint32_t s = 0; s < l.side_count; s++) {
        const uint32_t n = cyc_fds_side_stream_build(&l, s, structured, fixed_crc, nullptr, 0);
        // malloc(0) may return null, which the test below would take for a lack of memory.
        const size_t alloc = n ? n : 1;
        sides[s].data = (uint8_t *)malloc(alloc);
        sides[s].untouched = (uint8_t *)malloc(alloc);
        if (!sides[s].data || !sides[s].untouched ||
            cyc_fds_side_stream_build(&l, s, structured, fixed_crc, sides[s].data, n) != n) {
            // s + 1 includes the current side, which may hold one or both of its buffers.
            free_sides(sides, s + 1);
            return 0;
        }
        // The second copy is the baseline the disk save compares with to find changed sides.
        memcpy(sides[s].untouched, sides[s].data, n);
        sides[s].length = sides[s].untouched_length = n;
    }
    CycFdsDisk *d = &cyc_fds_disk;
    // Pointers into the old sides are invalid from here on.
    free_sides(d->sides, d->side_count);
    memset(d, 0, sizeof *d);
    d->kind = p->kind;
    d->crc_mode = p->crc_mode;
    d->write_at = p->write_at;
    d->crc_check = p->crc_check;
    d->write_protect = p->write_protect;
    d->qd_layout = p->qd_layout;
    d->boot_side = p->boot_side;
    d->sides = sides;
    d->side_count = l.side_count;
    d->image_has_crc = l.form == CYC_FDS_FORM_QD;
    // A boot side outside the image, such as 2 for a two-sided one, starts with an empty drive.
    d->current_side = p->boot_side >= 0 && (uint32_t)p->boot_side < l.side_count ? p->boot_side : -1;
    return 1;
}

// Needs a BIOS of exactly 8,192 bytes and copies it, so the caller keeps both inputs. On failure
// the current cartridge stays as it was.
int cyc_fds_load(const uint8_t *bios, size_t bios_size, const uint8_t *image, size_t image_size,
                 const CycFdsProfile *profile)
{
    if (!bios || bios_size != 8192)
        return 0;
    CycFdsProfile defaults;
    cyc_fds_profile_init(&defaults);
    uint8_t *prg = (uint8_t *)malloc(8192);
    uint8_t *chr = (uint8_t *)calloc(8192, 1);
    // The import comes last in this test because it replaces the disk. By then both allocations
    // have succeeded and no later step returns a failure, so disk and cartridge change together.
    if (!prg || !chr || !cyc_fds_image_import(image, image_size, profile ? profile : &defaults)) {
        free(prg);
        free(chr);
        return 0;
    }
    memcpy(prg, bios, 8192);

    free(cyc_cart.prg_data);
    free(cyc_cart.chr_data);
    memset(&cyc_cart, 0, sizeof cyc_cart);
    CycCart *c = &cyc_cart;
    c->prg_data = prg;
    c->prg_size = 8192;
    c->prg_pages = 2;
    c->chr_data = chr;
    c->chr_size = 8192;
    c->chr_pages = 8;
    c->chr_is_ram = 1;
    c->chr_ram_offset = 0;
    c->chr_ram_size = 8192;
    c->header.prg_size = 8192;
    c->header.prg_ram_size = 32768;
    c->header.chr_ram_size = 8192;
    c->header.mapper = 20;
    c->header.vertical = 1;
    c->mapper = 20;
    c->wram_size = 32768;
    c->mirroring = 1;
    // Called once the cartridge fields are filled in, so that neither call meets a half-built
    // record.
    cart_machine_image_changed();
    cyc_cart_power_on();
    return 1;
}

// ---------------------------------------------------------------------------
// File test

// Reads exactly n bytes at offset; 0 on a short read or an error.
static bool read_at(int fd, uint64_t offset, uint8_t *out, size_t n)
{
    // pread may return fewer bytes than asked, hence the loop; 0 means the file ended early. It
    // leaves the descriptor's own position alone.
    size_t got = 0;
    while (got < n) {
        const ssize_t r = pread(fd, out + got, n - got, (off_t)(offset + got));
        if (r <= 0)
            return false;
        got += (size_t)r;
    }
    return true;
}

// NES 2.0 ROM size from its two header bytes: units or the exponent form;
// 0 when it would exceed 64 MiB.
static bool nes2_size(uint8_t lsb, uint8_t msb_nibble, uint32_t unit, uint64_t *size)
{
    if (msb_nibble == 0x0F) {
        // The upper six bits are the exponent and the lower two pick a factor of 1, 3, 5 or 7: 57
        // gives 3 << 14 = 49,152. 107 is the last value with exponent 26, and 1 << 26 is already
        // 64 MiB, so larger exponents cannot fit.
        if (lsb > 107)
            return false;
        const uint64_t v = (uint64_t)((lsb & 3) * 2 + 1) << (lsb >> 2);
        if (v > 0x4000000)
            return false;
        *size = v;
        return true;
    }
    *size = ((uint64_t)lsb + (uint64_t)msb_nibble * 256u) * unit;
    // The plain form needs no limit test: at most 255 + 14 * 256 = 3,839 units, which is below 64
    // MiB even with 16,384-byte units.
    return true;
}

// CRC-32 of the file from offset to its end, read in blocks.
static bool file_crc32(int fd, uint64_t offset, uint64_t size, uint32_t *crc)
{
    enum : size_t { BLOCK = 65536 };
    uint8_t *block = (uint8_t *)malloc(BLOCK);
    if (!block)
        return false;
    uint32_t c = 0;
    bool ok = true;
    for (uint64_t p = offset; ok && p < size;) {
        const size_t n = size - p < BLOCK ? (size_t)(size - p) : BLOCK;
        ok = read_at(fd, p, block, n);
        c = cyc_ines_crc32(c, block, n);
        p += n;
    }
    free(block);
    *crc = c;
    return ok;
}

// A ".qd" name holding a whole cartridge image is a cartridge.
static bool complete_cartridge(int fd, const uint8_t *h, uint64_t size)
{
    const bool nes2 = (h[7] & 0x0C) == 0x08;
    const bool trainer = (h[6] & 0x04) != 0;
    uint64_t prg, chr;
    if (nes2) {
        if (!nes2_size(h[4], h[9] & 0x0F, 16384, &prg) || !nes2_size(h[5], h[9] >> 4, 8192, &chr))
            return false;
    } else {
        prg = h[4] * 16384ull;
        chr = h[5] * 8192ull;
    }
    if (prg < 4096)
        return false;
    // A trainer adds 512 bytes after the 16-byte header.
    const uint64_t head = trainer ? 528 : 16;
    if (size < head + prg)
        return false;
    // When a plain iNES header disagrees with the file size, the CHR size may come from the ROM
    // database instead. An entry must match both the CRC of everything after the header and the
    // PRG size; with no match the header's value stands.
    if (!nes2 && !trainer && size != head + prg + chr) {
        uint32_t crc;
        if (!file_crc32(fd, 16, size, &crc))
            return false;
        for (uint32_t i = 0; i < cyc_rom_db_count; i++) {
            if (cyc_rom_db[i].crc32 == crc && cyc_rom_db[i].prg_size == prg) {
                chr = cyc_rom_db[i].chr_size;
                break;
            }
        }
    }
    // Extra bytes at the end are allowed; missing ones are not.
    return size >= head + prg + chr;
}

// Compares the text after the last dot in two spellings, so "a.qd.bak" and "a.Qd" do not match.
static bool qd_name(const char *path)
{
    const char *dot = strrchr(path, '.');
    return dot && (!strcmp(dot, ".qd") || !strcmp(dot, ".QD"));
}

int cyc_image_is_disk(const char *path)
{
    if (!path || !*path)
        return 0;
    // Non-blocking open, so that a FIFO is answered without waiting for a writer.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st;
    int result = 0;
    // Leaves out directories, devices and pipes, whose size would say nothing about an image.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const uint64_t size = (uint64_t)st.st_size;
        // 59 bytes is what the info block test needs. A shorter file leaves zeros at the end.
        uint8_t h[59] = {};
        const size_t head = size < sizeof h ? (size_t)size : sizeof h;
        if (read_at(fd, 0, h, head)) {
            const bool ines = size >= 16 && !memcmp(h, "NES\x1a", 4);
            if (qd_name(path)) {
                // The name and the size of one side are enough here, as this form may have no
                // magic, but a file that proves to be a whole cartridge is turned down.
                result = size >= CYC_FDS_QD_SIDE_SIZE && !(ines && complete_cartridge(fd, h, size));
            } else if (size >= 5 && !memcmp(h, "FDS\x1a", 4)) {
                result = h[4] != 0;
            } else if (size >= 15 && !memcmp(h, hvc_magic, 15)) {
                // h holds 59 bytes while the whole file's size is passed on; that works because
                // info_block_has_crc reads nothing beyond b[58].
                const uint32_t side =
                    size > 58 && info_block_has_crc(h, size) ? CYC_FDS_QD_SIDE_SIZE : CYC_FDS_SIDE_SIZE;
                // Asks for one whole side, matching the classifier, which refuses an image with
                // none.
                result = size >= side;
            }
        }
    }
    close(fd);
    return result;
}
