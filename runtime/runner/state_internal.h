// Shared by the save-state files: tags, section sizes and the host pair.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "cyc_cart.h"
#include "cyc_machine.h"
#include "cyc_state.h"

// Fixes the byte-level vocabulary of a save state: section tags, section sizes and integer helpers
// that store the low byte first on any host. The static_asserts stop the build when a record in
// memory drifts from the size or offset written here. state_host and its installed flag are set
// together by cyc_state_set_host_section.
enum : uint32_t {
    TAG_CPU = cyc_state_tag("CPU "),
    TAG_HW = cyc_state_tag("HW  "),
    TAG_TIME = cyc_state_tag("TIME"),
    TAG_REGN = cyc_state_tag("REGN"),
    TAG_ZAPP = cyc_state_tag("ZAPP"),
    TAG_CART = cyc_state_tag("CART"),
    TAG_CHRR = cyc_state_tag("CHRR"),
    TAG_PPU = cyc_state_tag("PPU "),
    TAG_PICI = cyc_state_tag("PICI"),
    TAG_PICL = cyc_state_tag("PICL"),
    TAG_PICB = cyc_state_tag("PICB"),
    TAG_APU = cyc_state_tag("APU "),
    TAG_AOUT = cyc_state_tag("AOUT"),
    TAG_TRAC = cyc_state_tag("TRAC"),
    TAG_FDSM = cyc_state_tag("FDSM"),
    TAG_FDSH = cyc_state_tag("FDSH"),
    TAG_HOST = cyc_state_tag("HOST"),
    TAG_MOD = cyc_state_tag("MOD "),
    TAG_END = cyc_state_tag("END "),
};

// The header is 8 magic bytes plus six 32-bit words, a section head a tag plus a length. The sizes
// from STATE_TIME to STATE_FDS_HLE feed cyc_state_layout_hash, so changing one changes the hash.
enum : uint32_t {
    STATE_HEADER = 32,
    STATE_SECTION_HEAD = 8,
    STATE_MAX_SECTIONS = 256,
    STATE_TIME = 8,
    STATE_REGN = 8,
    STATE_ZAPP = 24,
    STATE_TRAC = 12,
    STATE_PICI = CYC_PPU_PIXELS * 2,
    STATE_PICL = CYC_PPU_HEIGHT * 6,
    STATE_PICB = CYC_PPU_PIXELS,
    // The disk system's BIOS-call block ("FDSH"), fixed by its format.
    STATE_FDS_HLE = 80,
    // CycCart's two buffer pointers, written as zero.
    STATE_CART_PRG_POINTER = 0,
    STATE_CART_CHR_POINTER = 16,
};
static_assert(sizeof(CycZapper) == STATE_ZAPP);
static_assert(sizeof(CycPpuLine) * CYC_PPU_HEIGHT == STATE_PICL);
// append_cart zeroes 8 bytes at each of these offsets; if a pointer moved, it would wipe other
// fields and save the address.
static_assert(offsetof(CycCart, prg_data) == STATE_CART_PRG_POINTER);
static_assert(offsetof(CycCart, chr_data) == STATE_CART_CHR_POINTER);

extern CycStateHostSection state_host;
extern uint8_t state_host_installed;

// Writes the reason into the caller's buffer; returns false.
inline bool state_fail(char *error, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));
inline bool state_fail(char *error, size_t size, const char *format, ...)
{
    // Without a buffer the message is dropped, but the result is still false, so callers can
    // return this call directly.
    if (error && size) {
        va_list ap;
        va_start(ap, format);
        vsnprintf(error, size, format, ap);
        va_end(ap);
    }
    return false;
}

inline void state_put32(uint8_t *p, uint32_t v)
{
    // 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}
inline void state_put64(uint8_t *p, uint64_t v)
{
    for (int i = 0; i < 8; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}
inline uint32_t state_get32(const uint8_t *p)
{
    // Each byte is widened first, since shifting a promoted int by 24 could reach its sign bit.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline uint64_t state_get64(const uint8_t *p)
{
    return (uint64_t)state_get32(p) | (uint64_t)state_get32(p + 4) << 32;
}
