// The machine's two summary hashes: the memory hash over every memory the
// game can change and the state hash over latches, timing and registers.
#include "apu.h"
#include "audio_out.h"
#include "bus.h"
#include "cyc_cart.h"
#include "general_path.h"
#include "machine.h"
#include "ppu.h"
#include "zapper.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// acc = acc * 131 + byte over the bytes in order.
static uint64_t acc(uint64_t a, const uint8_t *bytes, size_t size)
{
    // Order counts: bytes 1, 2 give 133 and bytes 2, 1 give 263. Overflow wraps modulo 2^64. From
    // a start of 0, leading zero bytes leave no mark.
    for (size_t i = 0; i < size; i++)
        a = a * 131 + bytes[i];
    return a;
}

// Each memory is accumulated from 0 and then mixed into the running hash, so the order of the
// mixes is part of the result. Null CHR RAM or WRAM is skipped, not mixed as 0.
uint64_t cyc_diag_hash_memories(uint64_t seed, const uint8_t *ram, const uint8_t *ciram, uint32_t ciram_size,
                                const uint8_t *oam, const uint8_t *palette, const uint8_t *chr_ram,
                                uint32_t chr_ram_size, const uint8_t *wram, uint32_t wram_size, const uint16_t *picture)
{
    uint64_t h = seed;
    h = cyc_hash_mix(h, acc(0, ram, 2048));
    h = cyc_hash_mix(h, acc(0, ciram, ciram_size));
    // OAM and palette share one accumulator; palette bytes are 6-bit.
    uint64_t a = acc(0, oam, 256);
    for (int i = 0; i < 32; i++)
        a = a * 131 + (palette[i] & 0x3F);
    h = cyc_hash_mix(h, a);
    if (chr_ram)
        h = cyc_hash_mix(h, acc(0, chr_ram, chr_ram_size));
    if (wram)
        h = cyc_hash_mix(h, acc(0, wram, wram_size));
    // Pixels are 16-bit values folded in whole, so the byte-wise acc would give another result.
    uint64_t p = 0;
    for (int i = 0; i < CYC_PPU_PIXELS; i++)
        p = p * 131 + picture[i];
    return cyc_hash_mix(h, p);
}

// The cycle count is the seed, so timing enters this hash along with the contents.
uint64_t cyc_diag_memory_hash(void)
{
    uint32_t ciram_size, chr_size, wram_size;
    uint8_t *ciram = cyc_machine_nametable_ram(&ciram_size);
    uint8_t *chr = cyc_machine_chr_ram(&chr_size);
    uint8_t *wram = cyc_machine_wram(&wram_size);
    uint64_t h = cyc_diag_hash_memories(cyc_hw.cycles, cyc_hw.ram, ciram, ciram_size, cyc_ppu.oam, cyc_ppu.palette, chr,
                                        chr_size, wram, cyc_cart.wram_size, cyc_ppu_picture);
    const CycCart &c = cyc_cart;
    const CycEeprom *eeproms[2] = {&c.eeprom, &c.eeprom2};
    // The size is capped at the data array; an EEPROM of size 0 adds nothing.
    for (const CycEeprom *e : eeproms)
        for (unsigned i = 0; i < e->size && i < sizeof e->data; i++)
            h = cyc_hash_mix(h, e->data[i]);
    unsigned exram = cyc_cart_board()->exram_size;
    for (unsigned i = 0; i < exram; i++)
        h = cyc_hash_mix(h, c.exram[i]);
    if (cyc_fds_is_disk_system())
        h = cyc_fds_hash_mix(h);
    return h;
}

uint64_t cyc_diag_state_hash(void)
{
    const CycHw &hw = cyc_hw;
    // Scanline, dot, tick and align get separate bit ranges: scanline 2 and dot 3 with the rest 0
    // give 0x30002.
    uint64_t h =
        (uint64_t)cyc_ppu.scanline | (uint64_t)cyc_ppu.dot << 16 | (uint64_t)hw.tick << 32 | (uint64_t)hw.align << 40;
    uint64_t v = hw.cpu_addr;
    v = v * 131 + hw.cpu_reading;
    v = v * 131 + hw.data_bus;
    v = v * 131 + hw.internal_bus;
    v = v * 131 + hw.data_driven;
    v = v * 131 + hw.irq_line;
    h = cyc_hash_mix(h, v);
    // Extra lines, the Zapper and PAL are mixed only when in use, so a machine without them hashes
    // as if they did not exist.
    if (cyc_extra.scanlines || cyc_extra.active)
        h = cyc_hash_mix(h, (uint64_t)cyc_extra.scanlines | (uint64_t)cyc_extra.line << 16 |
                                (uint64_t)cyc_extra.active << 32);
    const CycZapper &z = cyc_zapper;
    if (z.port) {
        h = cyc_hash_mix(h, z.light_clock);
        h = cyc_hash_mix(h, z.light_deadline);
        // The 16-bit casts keep a negative coordinate from sign-extending over the port and
        // trigger bits.
        h = cyc_hash_mix(h, (uint64_t)(uint16_t)z.x | (uint64_t)(uint16_t)z.y << 16 | (uint64_t)z.port << 32 |
                                (uint64_t)z.trigger << 40);
    }
    // The low 1 marks PAL even at phase 0; phase 2 mixes 0x201.
    if (cyc_region.pal)
        h = cyc_hash_mix(h, (uint64_t)cyc_region.phase << 8 | 1);
    h = cyc_cart_state_hash(h);
    h = cyc_ppu_hash_fields(h);
    return cyc_apu_hash_fields(h);
}

// The logging functions below do not test this flag themselves.
uint8_t cyc_diag_interrupts_on;
static CycIrqEvent irq_events[CYC_DIAG_IRQ_EVENTS_MAX];
static uint32_t irq_events_logged; // this frame, also those past the array

// Switching either way also drops the events logged so far.
void cyc_diag_log_interrupts(int on)
{
    cyc_diag_interrupts_on = on ? 1 : 0;
    irq_events_logged = 0;
}

// Once the array is full the earliest events stay and later ones are only counted.
static void log_irq_event(uint64_t cycle, uint8_t kind, uint8_t sources)
{
    if (irq_events_logged < CYC_DIAG_IRQ_EVENTS_MAX)
        irq_events[irq_events_logged] = {cycle, kind, sources};
    irq_events_logged += 1;
}

// The sources are the lines up at this moment, recorded for an NMI or reset too, so they need not
// be its cause.
void cyc_diag_interrupt_taken(uint16_t vector)
{
    uint8_t sources = cyc_cart_irq_line() ? CYC_IRQ_FROM_BOARD : 0;
    if (cyc_apu.frame_irq_out)
        sources |= CYC_IRQ_FROM_FRAME_COUNTER;
    if (cyc_apu.dmc_irq)
        sources |= CYC_IRQ_FROM_DMC;
    // Any other vector counts as an IRQ.
    const uint8_t kind = vector == 0xFFFA ? CYC_IRQ_EVENT_NMI
                         : vector == 0xFFFC ? CYC_IRQ_EVENT_RESET
                                            : CYC_IRQ_EVENT_IRQ;
    log_irq_event(cyc_machine_cycles(), kind, sources);
}

// For this kind the board bit means that the counter stands at 0 with its IRQ enabled, read as of
// the call.
void cyc_diag_counter_clocked(uint64_t cycle)
{
    const bool at_zero = cyc_cart.irq_counter == 0 && cyc_cart.irq_enable;
    log_irq_event(cycle, CYC_IRQ_EVENT_COUNTER, at_zero ? CYC_IRQ_FROM_BOARD : 0);
}

// Closes the frame's log: the count is reset here, so a second call finds no events. A non-null
// events buffer needs room for CYC_DIAG_IRQ_EVENTS_MAX entries.
void cyc_diag_frame_record(CycFrameRecord *out, CycIrqEvent *events, uint32_t *count)
{
    const uint32_t n = irq_events_logged < CYC_DIAG_IRQ_EVENTS_MAX ? irq_events_logged : CYC_DIAG_IRQ_EVENTS_MAX;
    // Callers supply the cycle of counter clocks, so entries may arrive out of order. The stable
    // sort keeps logging order within one cycle, which the hash depends on.
    std::stable_sort(irq_events, irq_events + n,
                     [](const CycIrqEvent &a, const CycIrqEvent &b) { return a.cycle < b.cycle; });
    // Seeding with the full count lets events past the array still affect the hash.
    uint64_t h = irq_events_logged;
    for (uint32_t i = 0; i < n; i++)
        h = cyc_hash_mix(h, irq_events[i].cycle << 16 | (uint64_t)irq_events[i].kind << 8 | irq_events[i].sources);
    out->interrupts = h;
    if (events)
        memcpy(events, irq_events, n * sizeof *events);
    if (count)
        *count = n;
    irq_events_logged = 0;
    out->state = cyc_diag_state_hash();
    out->memory = cyc_diag_memory_hash();
    // Records are hashed as raw bytes, so any padding in them counts too.
    out->ppu = acc(0, (const uint8_t *)&cyc_ppu, sizeof cyc_ppu);
    out->mask = acc(0, cyc_ppu_bg_mask, sizeof cyc_ppu_bg_mask);
    out->lines = acc(0, (const uint8_t *)cyc_ppu_lines, sizeof cyc_ppu_lines);
    out->zapper = acc(0, (const uint8_t *)&cyc_zapper, sizeof cyc_zapper);
}

// Names the first difference in this fixed order, or returns null when all seven hashes agree.
const char *cyc_diag_frame_record_difference(const CycFrameRecord *a, const CycFrameRecord *b)
{
    if (a->state != b->state)
        return "state hash";
    if (a->memory != b->memory)
        return "memory hash";
    if (a->ppu != b->ppu)
        return "PPU record";
    if (a->mask != b->mask)
        return "opaque mask";
    if (a->lines != b->lines)
        return "line log";
    if (a->zapper != b->zapper)
        return "Zapper record";
    if (a->interrupts != b->interrupts)
        return "interrupt log";
    return nullptr;
}

static void describe_irq_event(char *text, size_t size, const CycIrqEvent *e)
{
    if (!e) {
        snprintf(text, size, "nothing");
        return;
    }
    // Indexed by kind, so the order must follow the CYC_IRQ_EVENT_* values.
    static const char *const names[] = {"IRQ", "NMI", "reset", "board counter clock"};
    const char *name = e->kind < 4 ? names[e->kind] : "?";
    if (e->kind == CYC_IRQ_EVENT_COUNTER) {
        snprintf(text, size, "%s at cycle %llu%s", name, (unsigned long long)e->cycle,
                 e->sources ? ", to 0 with its IRQ on" : "");
        return;
    }
    snprintf(text, size, "%s at cycle %llu, sources up:%s%s%s%s", name, (unsigned long long)e->cycle,
             e->sources & CYC_IRQ_FROM_BOARD ? " board" : "", e->sources & CYC_IRQ_FROM_FRAME_COUNTER ? " frame counter" : "",
             e->sources & CYC_IRQ_FROM_DMC ? " DMC" : "", e->sources ? "" : " none");
}

void cyc_diag_interrupts_difference(const CycIrqEvent *a, uint32_t na, const CycIrqEvent *b, uint32_t nb, char *text,
                                    size_t size)
{
    uint32_t i = 0;
    while (i < na && i < nb && a[i] == b[i])
        i++;
    // The stored events all match, so differing hashes must come from events that were counted but
    // not kept.
    if (i == na && i == nb) {
        snprintf(text, size, "interrupt logs differ past their first %u events", (unsigned)CYC_DIAG_IRQ_EVENTS_MAX);
        return;
    }
    char one[96], other[96];
    // A log that ended early reads "nothing": with 2 and 3 events and the first two equal, event 3
    // is reported.
    describe_irq_event(one, sizeof one, i < na ? &a[i] : nullptr);
    describe_irq_event(other, sizeof other, i < nb ? &b[i] : nullptr);
    snprintf(text, size, "interrupt log event %u of the frame: general path %s; every shortcut %s", (unsigned)i + 1,
             one, other);
}

void cyc_diag_audio_restart(int32_t rate)
{
    // Clearing comes first so that whatever enabling sets up survives.
    memset(&cyc_audio_out, 0, sizeof cyc_audio_out);
    cyc_audio_enable(rate);
}

// Reads until no samples are left. The accumulator runs across reads, so block sizes do not affect
// the result, and a sample of -1 enters as 65535.
uint64_t cyc_diag_audio_hash(void)
{
    int16_t samples[4096];
    uint64_t a = 0;
    size_t n;
    while ((n = cyc_audio_read(samples, 4096)) > 0)
        for (size_t i = 0; i < n; i++)
            a = a * 131 + (uint16_t)samples[i];
    return a;
}

void cyc_diag_zapper_sweep(uint64_t f)
{
    // Frame 0 aims at (64, 100) with the trigger off, frame 6 at (30, 178) with it on. The steps
    // share no factor with 256 or 240, so x takes every column in 256 successive frames and y
    // every row in 240.
    cyc_zapper_set((uint32_t)((f * 37 + 64) % 256), (uint32_t)((f * 53 + 100) % 240), (uint8_t)(f % 10 >= 6));
}
