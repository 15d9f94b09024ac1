// Cartridge image loading: validation of the parsed header against what the
// boards can run, and the PRG, CHR and work-RAM buffers of CycCart.
#include "cyc_cart.h"
#include "cart_internal.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

// Turns an iNES image into the running cartridge, which lives in this one global record. A load
// parses the header, tests it against limits common to every board and then against the rules of
// its mapper, and allocates both new buffers before it touches the record, so a refusal here
// leaves the previous cartridge in place. After that the old buffers are freed, the record is
// cleared and refilled, and power-on runs last. The work-RAM page lookup at the end depends on the
// sizes stored by the load.
CycCart cyc_cart;

// Returns 0 so that a caller can report and fail in one statement. A null or zero-sized buffer
// skips the formatting, and a message that is too long is cut to fit.
static int refuse(char *err, size_t err_size, const char *fmt, ...)
{
    if (err && err_size) {
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(err, err_size, fmt, ap);
        va_end(ap);
    }
    return 0;
}

// Doubles from 1 until v is covered: 40960 gives 65536, an exact power stays as it is, and 0 gives
// 1.
static uint32_t pow2_at_least(uint32_t v)
{
    uint32_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

enum : uint32_t { KB = 1024 };

// Board-specific layout rules; 1 when the board accepts the header.
static int board_accepts(const CycInesHeader *h, const char **why)
{
    const uint32_t prg = h->prg_size, chr = h->chr_size;
    const uint32_t w = h->prg_ram_size + h->prg_nvram_size;
    // Apart from mappers 77 and 119, validate has already made sure that only CHR ROM or CHR RAM
    // is present, so this sum is the size of whichever one the cartridge has.
    const uint32_t t = h->chr_size + h->chr_ram_size + h->chr_nvram_size;
    const uint32_t sub = h->submapper;
    const int four = h->four_screen;
    *why = "unsupported layout for this board";
    switch (h->mapper) {
    case 1:
    case 155:
        // The comma expression stores the specific reason and yields 0; a plain "return 0" below
        // keeps the general reason set above.
        if (four)
            return *why = "MMC1 boards have no four-screen RAM", 0;
        if (prg > 512 * KB || t > 128 * KB || w > 32 * KB)
            return *why = "MMC1 sizes exceed 512 KB PRG, 128 KB CHR or 32 KB work RAM", 0;
        // The upper CHR bank bit of MMC1 selects the 256 KB PRG half on these boards, so it can't
        // also address a large CHR.
        if (prg > 256 * KB && t > 8 * KB)
            return *why = "MMC1 with over 256 KB PRG allows only 8 KB CHR", 0;
        // Large work RAM together with large CHR is accepted only as exactly 16 KB beside at most
        // 64 KB: 16 KB with 128 KB CHR is refused, as is 32 KB with 16 KB CHR.
        if (h->nes2 && prg <= 256 * KB && w > 8 * KB && t > 8 * KB) {
            if (w != 16 * KB || t > 64 * KB)
                return 0;
            if (!(sub == 0 || sub == 3 || (sub == 5 && prg == 32 * KB) || sub == 7))
                return 0;
        }
        switch (sub) {
        case 0:
        case 3:
        case 7: return 1;
        case 1: return prg == 512 * KB && t == 8 * KB && w == 8 * KB;
        case 2: return t == 8 * KB && w == 16 * KB && prg <= 256 * KB;
        case 4: return t == 8 * KB && w == 32 * KB;
        case 5: return prg == 32 * KB;
        default: return *why = "unknown MMC1 submapper", 0;
        }
    case 2:
    case 3:
    case 7:
    case 21:
    case 34:
    case 85: return sub <= 2;
    case 5:
        if (sub != 0 || four || prg > 1024 * KB || chr > 1024 * KB)
            return 0;
        // With both kinds of RAM, each is judged alone and the list of totals below is not
        // consulted: 8 KB plus 32 KB passes although 40 KB is not in that list.
        if (h->prg_ram_size && h->prg_nvram_size) {
            const uint32_t a = h->prg_ram_size, b = h->prg_nvram_size;
            return (a == 8 * KB || a == 32 * KB) && (b == 8 * KB || b == 32 * KB);
        }
        return w == 0 || w == 8 * KB || w == 16 * KB || w == 32 * KB || w == 64 * KB || w == 128 * KB;
    case 16:
        if (!(sub == 0 || sub == 4 || sub == 5) || h->prg_ram_size)
            return 0;
        // The 256 bytes are the serial EEPROM, whose size the loader later takes from this field;
        // submapper 4 must declare none.
        if (!(h->prg_nvram_size == 0 || (h->prg_nvram_size == 256 && sub != 4)))
            return 0;
        return prg <= 256 * KB && chr <= 256 * KB;
    case 18: return sub == 0 && !four && w <= 8 * KB;
    case 19: return chr && sub <= 5 && !four && w <= 8 * KB && !(sub == 1 && w);
    case 20: return *why = "disk images load through the disk system", 0;
    case 23:
    case 25: return sub <= 3;
    case 32: return sub <= 1 && !four;
    case 40: return chr <= 8 * KB && prg == 64 * KB && w == 0 && sub == 0 && !four;
    case 68: return sub == 0 && !four && chr && w <= 8 * KB;
    case 71:
    case 206:
    case 232: return sub <= 1;
    case 78: return (sub == 0 || sub == 1 || sub == 3) && !four;
    case 80:
    case 82:
    case 207:
    case 552: return sub == 0 && !four && w <= 8 * KB;
    case 96: return sub == 0 && !chr && h->chr_ram_size == 32 * KB && prg <= 128 * KB;
    case 118: return sub == 0 && !four;
    case 153:
        return sub == 0 && h->prg_ram_size == 0 && h->prg_nvram_size == 8192 && !chr && h->chr_ram_size == 8192 &&
               !h->chr_nvram_size && prg <= 512 * KB;
    case 157:
        return sub == 0 && !chr && !h->prg_ram_size && (h->prg_nvram_size == 0 || h->prg_nvram_size == 128) &&
               h->chr_ram_size == 8192 && !h->chr_nvram_size && prg <= 256 * KB;
    case 159: return sub == 0 && !h->prg_ram_size && h->prg_nvram_size == 128 && prg <= 256 * KB && chr <= 256 * KB;
    case 185: return (sub == 0 || (sub >= 4 && sub <= 7)) && chr == 8 * KB && prg <= 32 * KB && w == 0;
    case 210:
        if (!(sub == 1 || sub == 2) || !chr || four)
            return 0;
        return sub == 1 ? w <= 8 * KB : w == 0;
    default: return sub == 0;
    }
}

// Layout checks shared by every board; 1 when the header can be loaded.
static int validate(const CycInesHeader *h, char *err, size_t err_size)
{
    const uint32_t m = h->mapper;
    if (!cyc_board_supported(m))
        return refuse(err, err_size, "[cyc cart] mapper %u has no board in this program", m);
    if (h->console_type != 0)
        return refuse(err, err_size, "[cyc cart] console type %u is not a NES or Famicom", h->console_type);
    if (h->nes2 && h->timing == 3)
        return refuse(err, err_size, "[cyc cart] Dendy timing is not supported");
    // Added in 64 bits, because two sizes of 0x80000000 would wrap to 0 in 32 bits and pass. Later
    // 32-bit sums of these fields rely on this limit.
    if ((uint64_t)h->prg_ram_size + h->prg_nvram_size > 0x20000)
        return refuse(err, err_size, "[cyc cart] work RAM of %u bytes exceeds 131072",
                      h->prg_ram_size + h->prg_nvram_size);
    if ((uint64_t)h->chr_ram_size + h->chr_nvram_size > 0x100000)
        return refuse(err, err_size, "[cyc cart] CHR RAM of %u bytes exceeds 1048576",
                      h->chr_ram_size + h->chr_nvram_size);
    const uint32_t chr_ram = h->chr_ram_size + h->chr_nvram_size;
    if (m == 119) {
        if (h->submapper || h->four_screen || h->chr_size < 1 || h->chr_size > 65536 || h->chr_ram_size != 8192 ||
            h->chr_nvram_size)
            return refuse(err, err_size, "[cyc cart] TQROM needs up to 64 KB CHR ROM beside 8 KB CHR RAM");
    } else if (m == 77) {
        if (h->submapper || !h->four_screen || h->chr_size < 1 || h->chr_size > 32768 || h->chr_ram_size != 8192 ||
            h->chr_nvram_size || h->prg_size > 0x80000)
            return refuse(err, err_size,
                          "[cyc cart] Irem LROG017 needs four-screen, up to 32 KB CHR ROM and 8 KB CHR RAM");
    } else if ((h->chr_size != 0) == (chr_ram != 0)) {
        // The two tests are equal when both memories are present or both are absent, so exactly
        // one must exist.
        return refuse(err, err_size, "[cyc cart] the board needs either CHR ROM or CHR RAM (CHR ROM %u, CHR RAM %u)",
                      h->chr_size, chr_ram);
    }
    const char *why = "";
    if (!board_accepts(h, &why))
        return refuse(err, err_size, "[cyc cart] %s (mapper %u submapper %u): %s", cyc_board_name(m), m, h->submapper,
                      why);
    if (!cart_board_built(m))
        return refuse(err, err_size, "[cyc cart] %s (mapper %u) is not supported yet", cyc_board_name(m), m);
    return 1;
}

int cyc_cart_load_ines_ex(const uint8_t *bytes, size_t size, char *err, size_t err_size)
{
    CycInesHeader h;
    if (!cyc_ines_parse(bytes, size, &h, err, err_size))
        return 0;
    if (!validate(&h, err, err_size))
        return 0;

    // The buffer is rounded up to a power of two and calloc leaves the tail zero: 40 KB of PRG
    // gets 64 KB, giving 16 pages while prg_size stays 40960.
    const uint32_t prg_buf = pow2_at_least(h.prg_size < 2 ? 2 : h.prg_size);
    const int chr_is_ram = h.chr_size == 0;
    const int chr_both = h.mapper == 77 || h.mapper == 119;
    const uint32_t chr_ram = h.chr_ram_size + h.chr_nvram_size;
    const uint32_t chr_pow2 =
        pow2_at_least(chr_is_ram ? (chr_ram < 4096 ? 4096 : chr_ram) : (h.chr_size < 4096 ? 4096 : h.chr_size));
    // On the two boards with both memories, the 8 KB of RAM follows the rounded ROM: 64 KB of ROM
    // puts it at offset 65536 in a 73728-byte buffer. chr_pages counts the ROM part only.
    const uint32_t chr_buf = chr_pow2 + (chr_both ? 8192 : 0);

    uint8_t *prg = (uint8_t *)calloc(prg_buf, 1);
    uint8_t *chr = (uint8_t *)calloc(chr_buf, 1);
    // Either allocation may have succeeded alone, so both are freed; free ignores a null pointer.
    if (!prg || !chr) {
        free(prg);
        free(chr);
        return refuse(err, err_size, "[cyc cart] out of memory for %u PRG and %u CHR bytes", prg_buf, chr_buf);
    }
    const uint8_t *data = bytes + h.data_offset;
    memcpy(prg, data, h.prg_size);
    if (!chr_is_ram)
        memcpy(chr, data + h.prg_size, h.chr_size);

    // Must come before the memset, which erases the only pointers to the old buffers. On the first
    // load they are null and nothing is freed.
    free(cyc_cart.prg_data);
    free(cyc_cart.chr_data);
    memset(&cyc_cart, 0, sizeof cyc_cart);
    cart_machine_image_changed();

    CycCart *c = &cyc_cart;
    c->prg_data = prg;
    c->prg_size = h.prg_size;
    c->prg_pages = prg_buf / 4096;
    c->chr_data = chr;
    c->chr_size = chr_is_ram ? chr_ram : h.chr_size;
    c->chr_pages = chr_pow2 / 1024;
    c->chr_is_ram = (uint8_t)chr_is_ram;
    c->chr_ram_offset = chr_both ? chr_pow2 : 0;
    c->chr_ram_size = chr_both ? 8192 : chr_is_ram ? chr_ram : 0;
    c->header = h;
    c->mapper = h.mapper;
    c->wram_size = h.prg_ram_size + h.prg_nvram_size;
    c->mirroring = h.vertical;

    if (h.mapper == 153)
        memset(c->wram, 0xFF, 8192);
    CycEeprom *eeproms[2] = {&c->eeprom, &c->eeprom2};
    for (CycEeprom *e : eeproms) {
        // Erased EEPROM cells read 0xFF, and both serial lines idle high. Boards without an EEPROM
        // get this too, but their size stays 0 from the memset.
        memset(e->data, 0xFF, sizeof e->data);
        e->scl = e->sda = 1;
    }
    if (h.mapper == 157) {
        // This board has a fixed 256-byte EEPROM; the second takes its size from the header, which
        // board_accepts limits to 0 or 128.
        c->eeprom.size = 256;
        c->eeprom2.size = (uint16_t)h.prg_nvram_size;
    } else if (h.mapper == 16 || h.mapper == 159) {
        c->eeprom.size = (uint16_t)h.prg_nvram_size;
    }
    cyc_cart_power_on();
    return 1;
}

int cyc_cart_load_ines(const uint8_t *bytes, size_t size)
{
    return cyc_cart_load_ines_ex(bytes, size, nullptr, 0);
}

// Turns an 8 KB bank number into a page entry, either open bus or an offset into work RAM; how the
// bits of k count depends on the RAM fitted.
int32_t cyc_cart_wram_page(uint32_t k)
{
    const CycInesHeader *h = &cyc_cart.header;
    const uint32_t size = cyc_cart.wram_size;
    if (size == 0)
        return CYC_PAGE_OPEN;
    const uint32_t r = h->prg_ram_size, n = h->prg_nvram_size;
    if (r && n) {
        const uint32_t c = (k & 3) * 8192;
        // Bit 2 picks the chip, with volatile RAM stored first and battery RAM after it. With 8 KB
        // and 32 KB, k = 2 gives 8192 + 16384 = 24576, while k = 6 wraps to 0.
        return CYC_PAGE_WRAM | (int32_t)((k & 4) ? c % r : r + c % n);
    }
    switch (size) {
    case 8192: return (k & 4) ? CYC_PAGE_OPEN : CYC_PAGE_WRAM;
    // Two 8 KB chips: only bit 2 matters, so banks 0 to 3 repeat the first and 4 to 7 the second.
    case 16384: return CYC_PAGE_WRAM | (int32_t)(((k >> 2) & 1) * 8192);
    case 32768: return (k & 4) ? CYC_PAGE_OPEN : CYC_PAGE_WRAM | (int32_t)((k & 3) * 8192);
    // Other sizes wrap: with 64 KB, bank 9 is 73728 % 65536 = 8192, while 128 KB uses all 16
    // banks.
    default: return CYC_PAGE_WRAM | (int32_t)(((k & 15) * 8192) % size);
    }
}
