// The APU's named fields for the state hash and the text state dump.
#include <cstddef>

#include "apu.h"

namespace
{
// Walks one table of named byte ranges inside the global APU record, both for a running hash and
// for a text dump. Each row holds a name, an offset and a size, so the two functions visit the
// same bytes in the same order and pass over padding between members. The row order is part of the
// hash: moving a row changes the result for an unchanged APU.
struct Field {
    const char *name;
    uint8_t offset;
    uint8_t count;
};
} // namespace

// Offset and size are constants narrowed to bytes inside braces, so a member beyond offset 255 or
// longer than 255 bytes stops the build instead of wrapping.
#define F(name)                                                                                                        \
    {                                                                                                                  \
#name, offsetof(CycApu, name), sizeof(CycApu::name)                                                            \
    }
// The DMC buffer rows come in this order, unlike the record.
static const Field fields[] = {
    F(put),
    F(five_step),
    F(irq_inhibit),
    F(reset_delay),
    F(counter),
    F(quarter),
    F(half),
    F(frame_irq),
    F(frame_irq_clear),
    F(frame_irq_out),
    F(len),
    F(reg),
    F(dmc_irq_enable),
    F(dmc_loop),
    F(dmc_irq),
    F(dmc_rate),
    F(dmc_timer),
    F(dmc_level),
    F(dmc_sample_addr),
    F(dmc_sample_len),
    F(dmc_bytes),
    F(dmc_addr),
    F(dmc_buffer),
    F(dmc_shifter),
    F(dmc_have_buffer),
    F(dmc_out_silent),
    F(dmc_bits),
    F(dmc_silent),
    F(dmc_playing),
    F(dmc_enable),
    F(dmc_enable_delay),
    F(dmc_start_delay),
    F(dmc_dma_cooldown),
    F(implicit_abort),
    F(implicit_abort_armed),
    F(dmc_dma),
    F(dmc_dma_halt),
    F(oam_dma),
    F(oam_dma_first),
    F(oam_dma_halt),
    F(oam_dma_aligned),
    F(oam_dma_page),
    F(oam_dma_index),
    F(oam_dma_value),
    F(strobe),
    F(strobed),
    F(shift),
    F(shift_delay),
    F(buttons),
};
#undef F
static_assert(sizeof fields / sizeof fields[0] == 49);

uint64_t cyc_apu_hash_fields(uint64_t h)
{
    const uint8_t *base = (const uint8_t *)&cyc_apu;
    uint64_t x = 0;
    // Position counts: bytes 1, 2 give 1 * 131 + 2 = 133, while 2, 1 give 263. Wider members enter
    // in the host's byte order.
    for (const Field &f : fields)
        for (int i = 0; i < f.count; i++)
            x = x * 131 + base[f.offset + i];
    return h ^ (x + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
}

void cyc_apu_dump_fields(FILE *out)
{
    const uint8_t *base = (const uint8_t *)&cyc_apu;
    for (const Field &f : fields) {
        fprintf(out, "apu.%s", f.name);
        // A space precedes each group of 32 bytes, so long members stay readable.
        for (int i = 0; i < f.count; i++)
            fprintf(out, "%s%02X", i % 32 == 0 ? " " : "", base[f.offset + i]);
        fputc('\n', out);
    }
}
