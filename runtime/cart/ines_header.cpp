// iNES / NES 2.0 header parser with the database repairs. A pure function of
// the image bytes: the loader, the runner and the build tools share it.
#include "cyc_cart.h"
#include "cyc_hash.h"

#include <cstdarg>
#include <cstring>

// Decodes the 16-byte header at the start of a cartridge image into one record, then corrects that
// record from a ROM table keyed by a CRC-32 of the PRG and CHR bytes. The parse reads the header
// fields, derives or reads the RAM sizes, checks the ROM sizes against the image length, then
// applies a table row or, without one, a few per-mapper fallbacks. Work RAM stated by an old
// header is put back last. The record is built in a local copy, so a refused image leaves the
// caller's output untouched.
static int refuse(char *err, size_t err_size, const char *fmt, ...)
{
    // A caller may pass no buffer, as cyc_ines_parse_header does; the 0 result is then the whole
    // answer.
    if (err && err_size) {
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(err, err_size, fmt, ap);
        va_end(ap);
    }
    return 0;
}

uint32_t cyc_ines_crc32(uint32_t crc, const uint8_t *bytes, size_t size)
{
    return cyc_crc32(crc, bytes, size);
}

// A row matches under its corrected mapper or under the wrong number headers carry for it, so a
// bad header still finds its repair. The first match in table order wins.
const CycRomDbEntry *cyc_rom_db_find(uint32_t crc, uint16_t mapper)
{
    for (uint32_t i = 0; i < cyc_rom_db_count; i++) {
        const CycRomDbEntry *row = &cyc_rom_db[i];
        if (row->crc32 == crc && (row->mapper == mapper || row->header_mapper == mapper))
            return row;
    }
    return nullptr;
}

// NES 2.0 ROM size: (b9 nibble, b4/b5 byte) in units, or the exponent form.
static int nes2_rom_size(uint8_t lsb, uint8_t msb_nibble, uint32_t unit, uint32_t *size)
{
    // The plain form needs no limit check: a nibble of at most 14 gives at most 3839 units, under
    // 64 MiB even at 16384 bytes each.
    if (msb_nibble == 0x0F) {
        // 107 is the last byte with a shift of 26, and 1 << 26 is exactly 64 MiB; from 108 on even
        // the smallest multiplier is too large.
        if (lsb > 107)
            return 0;
        // The low two bits pick a multiplier of 1, 3, 5 or 7 and the upper six a shift. The result
        // is in bytes, so unit is not applied: $3D gives 3 << 15 = 98304.
        uint64_t v = (uint64_t)((lsb & 3) * 2 + 1) << (lsb >> 2);
        // The multiplier can pass the limit below a shift of 26: $62 gives 5 << 24, which is 80
        // MiB.
        if (v > 0x4000000)
            return 0;
        *size = (uint32_t)v;
        return 1;
    }
    *size = ((uint32_t)lsb + (uint32_t)msb_nibble * 256u) * unit;
    return 1;
}

static uint32_t nibble_ram(uint8_t n)
{
    // 0 means no RAM, not 64 bytes; 7 gives 64 << 7 = 8192.
    return n ? 64u << n : 0u;
}

// iNES 1.0: work RAM, CHR RAM and board quirks from the mapper number.
static void ines1_ram_defaults(CycInesHeader *h, uint8_t b8)
{
    // The caller must have set mapper, battery and chr_size and zeroed both PRG RAM sizes, since
    // some paths write just one of the two.
    const uint32_t m = h->mapper;
    const int bat = h->battery;
    uint32_t w = 0;
    // A nonzero byte 8 counts 8 KB units and replaces the per-mapper guess; 0 is taken as not
    // stated.
    if (b8) {
        w = b8 * 8192u;
    } else {
        switch (m) {
        case 1:
        case 155: w = 32768; break;
        case 5: w = 65536; break;
        case 4:
        case 10:
        case 21:
        case 23:
        case 24:
        case 25:
        case 26:
        case 68:
        case 69:
        case 73:
        case 85:
        case 118: w = 8192; break;
        case 34: w = h->chr_size > 8192 ? 8192 : 0; break;
        case 18:
        case 19:
        case 206:
        case 210: w = bat ? 8192 : 0; break;
        default: w = 0; break;
        }
    }
    if (bat)
        h->prg_nvram_size = w;
    else
        h->prg_ram_size = w;
    // These boards override the size found above, even one stated in byte 8.
    switch (m) {
    case 157:
        h->prg_ram_size = 0;
        h->prg_nvram_size = bat ? 128 : 0;
        break;
    case 153:
        h->prg_ram_size = 0;
        h->prg_nvram_size = 8192;
        break;
    case 159:
        h->prg_ram_size = 0;
        h->prg_nvram_size = 128;
        break;
    case 16:
        h->prg_ram_size = 0;
        h->prg_nvram_size = bat ? 256 : 0;
        break;
    case 80:
    case 207:
    case 82: {
        uint32_t n = m == 82 ? 5120 : 128;
        h->prg_ram_size = bat ? 0 : n;
        h->prg_nvram_size = bat ? n : 0;
        break;
    }
    case 210:
        if (!bat)
            h->prg_ram_size = h->prg_nvram_size = 0;
        break;
    default: break;
    }
    if (h->chr_size == 0)
        h->chr_ram_size = m == 13 ? 16384 : m == 96 ? 32768 : 8192;
    // This board has CHR RAM beside its CHR ROM, so the size is set even when chr_size is not 0.
    if (m == 119)
        h->chr_ram_size = 8192;
    if (m == 77) {
        h->chr_ram_size = 8192;
        h->four_screen = 1;
    }
}

bool cyc_ines_old_tail(const uint8_t *bytes, size_t size)
{
    // NES 2.0 headers are excluded because they keep real data in these bytes, such as the timing
    // in byte 12.
    if (!bytes || size < 16 || memcmp(bytes, "NES\x1A", 4) != 0 || (bytes[7] & 0x0C) == 0x08)
        return false;
    return (bytes[12] | bytes[13] | bytes[14] | bytes[15]) != 0;
}

int cyc_ines_old_tail_notice(const uint8_t *bytes, size_t size, char *line, size_t line_size)
{
    if (!cyc_ines_old_tail(bytes, size) || !line || !line_size)
        return 0;
    char text[10];
    for (int i = 0; i < 9; i++) {
        const uint8_t c = bytes[7 + i];
        // A quote is masked too, because the text is printed between quotes.
        text[i] = c >= 0x20 && c < 0x7F && c != '"' ? (char)c : '.';
    }
    text[9] = 0;
    snprintf(line, line_size,
             "[cyc cart] iNES header bytes 12-15 are not zero (\"%s\" in bytes 7-15): bytes 7-15 ignored, mapper %u "
             "from byte 6\n",
             text, bytes[6] >> 4);
    return 1;
}

int cyc_ines_parse(const uint8_t *bytes, size_t size, CycInesHeader *out, char *err, size_t err_size)
{
    if (!bytes || size < 16)
        return refuse(err, err_size, "[cyc cart] image is %zu bytes, an iNES header needs 16",
                      bytes ? size : (size_t)0);
    if (memcmp(bytes, "NES\x1A", 4) != 0)
        return refuse(err, err_size, "[cyc cart] not an iNES image: the file does not begin with \"NES\" $1A");

    // An old header with text in its tail reads as if bytes 7-15 were zero.
    const bool old_tail = cyc_ines_old_tail(bytes, size);
    const uint8_t b4 = bytes[4], b5 = bytes[5], b6 = bytes[6];
    // Without this, a letter D ($44) in byte 7 would add $40 to the mapper and turn 1 into 65.
    const uint8_t b7 = old_tail ? 0 : bytes[7], b8 = old_tail ? 0 : bytes[8];
    CycInesHeader h;
    memset(&h, 0, sizeof h);
    h.nes2 = (b7 & 0x0C) == 0x08;
    h.mapper = (uint16_t)((b6 >> 4) | (b7 & 0xF0));
    h.four_screen = (b6 >> 3) & 1;
    h.vertical = b6 & 1;
    h.battery = (b6 >> 1) & 1;
    h.trainer = (b6 >> 2) & 1;
    h.console_type = b7 & 3;
    h.data_offset = h.trainer ? 528 : 16;

    if (h.nes2) {
        const uint8_t b9 = bytes[9];
        h.submapper = b8 >> 4;
        h.mapper |= (uint16_t)((b8 & 0x0F) << 8);
        if (!nes2_rom_size(b4, b9 & 0x0F, 16384, &h.prg_size))
            return refuse(err, err_size, "[cyc cart] NES 2.0 PRG size byte $%02X is out of range (64 MiB at most)", b4);
        if (!nes2_rom_size(b5, b9 >> 4, 8192, &h.chr_size))
            return refuse(err, err_size, "[cyc cart] NES 2.0 CHR size byte $%02X is out of range (64 MiB at most)", b5);
        h.prg_ram_size = nibble_ram(bytes[10] & 0x0F);
        h.prg_nvram_size = nibble_ram(bytes[10] >> 4);
        h.chr_ram_size = nibble_ram(bytes[11] & 0x0F);
        h.chr_nvram_size = nibble_ram(bytes[11] >> 4);
        h.timing = bytes[12] & 3;
    } else {
        h.prg_size = b4 * 16384u;
        h.chr_size = b5 * 8192u;
        ines1_ram_defaults(&h, b8);
    }
    // Kept because a database row may replace h.mapper, and the work RAM rule at the end goes by
    // the header's own number.
    const uint16_t header_mapper = h.mapper;

    if (h.prg_size < 4096)
        return refuse(err, err_size, "[cyc cart] PRG ROM is %u bytes, a cartridge needs at least 4096", h.prg_size);
    // Must come before the subtraction below, which would wrap for an image cut off inside its
    // trainer.
    if (size < h.data_offset)
        return refuse(err, err_size, "[cyc cart] image is %zu bytes, shorter than its %s", size,
                      h.trainer ? "header and 512-byte trainer" : "header");
    const uint64_t rest = size - h.data_offset;
    const uint8_t *data = bytes + h.data_offset;

    // An understated CHR size in an old header, explained by a database row.
    if (!h.nes2 && !h.trainer && rest != (uint64_t)h.prg_size + h.chr_size && h.chr_size != 0) {
        // Hashes everything after the header, since the stated CHR size is what is in doubt. With
        // 32 KB PRG, 8 KB stated CHR and 64 KB of data, a row with 32 KB CHR fits exactly and
        // corrects the size.
        const uint32_t crc = cyc_ines_crc32(0, data, (size_t)rest);
        for (uint32_t i = 0; i < cyc_rom_db_count; i++) {
            const CycRomDbEntry *row = &cyc_rom_db[i];
            if (row->crc32 == crc && row->prg_size == h.prg_size && row->chr_size != 0 &&
                (row->mapper == h.mapper || row->header_mapper == h.mapper) &&
                rest == (uint64_t)h.prg_size + row->chr_size) {
                h.chr_size = row->chr_size;
                break;
            }
        }
    }

    // The first test keeps the second subtraction from wrapping. Bytes beyond the CHR ROM are
    // accepted and stay out of the CRC below.
    if (rest < h.prg_size || rest - h.prg_size < h.chr_size)
        return refuse(err, err_size,
                      "[cyc cart] image is %zu bytes, its header needs %llu (PRG %u + CHR %u after %llu header bytes)",
                      size, (unsigned long long)(h.data_offset + h.prg_size + h.chr_size), h.prg_size, h.chr_size,
                      (unsigned long long)h.data_offset);

    int matched = 0;
    // Other NES 2.0 headers keep their own values; on these two mappers submapper 0 still gets a
    // lookup.
    if (!h.nes2 || ((h.mapper == 185 || h.mapper == 210) && h.submapper == 0)) {
        const uint32_t crc = cyc_ines_crc32(0, data, (size_t)h.prg_size + h.chr_size);
        const CycRomDbEntry *row = cyc_rom_db_find(crc, h.mapper);
        if (row) {
            matched = 1;
            h.mapper = row->mapper;
            h.submapper = row->submapper;
            // 0 in the row keeps the header's bit, 2 sets vertical, and other values clear it.
            if (row->mirroring != 0)
                h.vertical = row->mirroring == 2;
            h.four_screen = row->four_screen != 0;
            if (row->has_ram) {
                h.prg_ram_size = row->prg_ram;
                h.prg_nvram_size = row->prg_nvram;
                h.battery = row->prg_nvram != 0;
            }
        }
    }
    if (!matched) {
        // With no row, the four-screen bit on this mapper is read as a submapper choice and then
        // cleared.
        if (h.mapper == 78 && h.submapper == 0 && !h.nes2 && h.four_screen) {
            h.submapper = 3;
            h.four_screen = 0;
        }
        // Only NES 2.0 headers that state no work RAM get here: the iNES 1.0 defaults already gave
        // 80, 82 and 207 a size, and 552 does not fit in an old header.
        if ((h.mapper == 80 || h.mapper == 207 || h.mapper == 82 || h.mapper == 552) && h.prg_ram_size == 0 &&
            h.prg_nvram_size == 0)
            h.prg_ram_size = (h.mapper == 82 || h.mapper == 552) ? 5120 : 128;
        if (h.mapper == 210 && h.submapper == 0)
            h.submapper = h.battery ? 1 : 2;
    }
    // A header that states its work RAM on these boards wins over the database.
    if (!h.nes2 && b8 != 0 &&
        (header_mapper == 1 || header_mapper == 2 || header_mapper == 4 || header_mapper == 155)) {
        // Recomputed on a copy so that just the work RAM and battery results reach h. The battery
        // bit is reread from byte 6 because a row may have changed it: byte 8 = 2 with that bit
        // set gives 16384 bytes of prg_nvram_size.
        CycInesHeader ram = h;
        ram.mapper = header_mapper;
        ram.prg_ram_size = ram.prg_nvram_size = 0;
        ram.battery = (b6 >> 1) & 1;
        ines1_ram_defaults(&ram, b8);
        h.prg_ram_size = ram.prg_ram_size;
        h.prg_nvram_size = ram.prg_nvram_size;
        h.battery = h.prg_nvram_size != 0;
    }
    *out = h;
    return 1;
}

int cyc_ines_parse_header(const uint8_t *bytes, size_t size, CycCartHeader *out)
{
    return cyc_ines_parse(bytes, size, out, nullptr, 0);
}
