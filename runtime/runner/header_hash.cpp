// The cartridge-metadata hash that ties a program to the header of the ROM it
// was built from. The generator and the runner share this code.
#include "build_constants.h"

#include <cstring>

// Folds a cartridge header into one 32-bit value: FNV-1a over the sizes and mapper, low byte
// first, then one multiply and shift per remaining field with constants the caller supplies.
// cyc_header_hash_of_build hashes a header in its own form, while cyc_header_hash_matches tries
// several forms against an expected value. Field order and byte widths are part of the result, so
// changing either changes the hashes.
void cyc_runner_ram_adapter_header(CycCartHeader *h)
{
    memset(h, 0, sizeof *h);
    h->prg_size = 8192;
    h->prg_ram_size = 32768;
    h->chr_ram_size = 8192;
    h->mapper = 20;
    h->vertical = 1;
}

static uint32_t fnv_bytes(uint32_t h, uint32_t v, int n)
{
    for (int i = 0; i < n; i++) {
        h ^= (v >> (8 * i)) & 0xFF;
        h *= 16777619u;
    }
    return h;
}

uint32_t cyc_header_hash(const CycCartHeader *r, uint8_t nes2_value, uint8_t timing_value,
                         const uint32_t mix[CYC_HEADER_HASH_MIXES])
{
    uint32_t h = 2166136261u;
    const uint32_t sizes[6] = {r->prg_size,       r->chr_size,     r->prg_ram_size,
                               r->prg_nvram_size, r->chr_ram_size, r->chr_nvram_size};
    for (uint32_t s : sizes)
        h = fnv_bytes(h, s, 4);
    h = fnv_bytes(h, r->mapper, 2);
    const uint32_t fields[CYC_HEADER_HASH_MIXES] = {r->submapper, nes2_value, r->four_screen, r->vertical,
                                                    r->battery,   r->trainer, timing_value,   r->console_type};
    for (int i = 0; i < CYC_HEADER_HASH_MIXES; i++) {
        h ^= fields[i];
        h *= mix[i];
        h ^= h >> 15;
    }
    return h;
}

uint32_t cyc_header_hash_of_build(const CycCartHeader *r, const uint32_t mix[CYC_HEADER_HASH_MIXES])
{
    uint8_t nes2 = r->nes2 ? 1 : 0;
    // Without NES 2.0 the timing is hashed as 0, the same pair (0, 0) that the matching below
    // tries.
    return cyc_header_hash(r, nes2, nes2 ? r->timing : 0, mix);
}

int cyc_header_timing_ok(const CycCartHeader *r, int pal)
{
    if (!r->nes2)
        return 1;
    return pal ? (r->timing == 1 || r->timing == 2) : (r->timing == 0 || r->timing == 2);
}

int cyc_header_hash_matches(const CycCartHeader *r, int pal, uint32_t expected,
                            const uint32_t mix[CYC_HEADER_HASH_MIXES])
{
    // Mapper 71 is tried only in the record's own NES 2.0 form.
    const uint8_t first = r->mapper == 71 ? (r->nes2 ? 1 : 0) : 0;
    // For mapper 71 first equals last, so one form is tried; for the others the loop runs over 0
    // and 1.
    const uint8_t last = r->mapper == 71 ? first : 1;
    for (uint8_t nes2 = first; nes2 <= last; nes2++) {
        if (nes2 == 0) {
            if (cyc_header_hash(r, 0, 0, mix) == expected)
                return 1;
            continue;
        }
        // Timing 2 goes with either region, as in cyc_header_timing_ok; the other candidate is 1
        // for PAL and 0 otherwise.
        const uint8_t timings[2] = {(uint8_t)(pal ? 1 : 0), 2};
        for (uint8_t t : timings)
            if (cyc_header_hash(r, 1, t, mix) == expected)
                return 1;
    }
    return 0;
}
