// The exerciser fixture on the machine, for native-against-interpreter tests:
// a power-on from the image, register and RAM set-ups, a recorder of every bus
// cycle and hook call, and one step either through the chunk the page tables
// give for the PC or through the interpreter.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cyc_cart.h"
#include "cyc_machine.h"
#include "cyc_native.h"
#include "mod_runtime.h"

namespace nh
{

struct Cycle {
    char type;
    uint16_t addr;
    uint8_t value;
    uint8_t last;
    bool operator==(const Cycle &o) const
    {
        return type == o.type && addr == o.addr && value == o.value && last == o.last;
    }
};

struct Run {
    std::vector<Cycle> cycles;
    std::vector<std::string> calls; // hook calls in order
};

inline Run &rec()
{
    static Run r;
    return r;
}

// Called after every recorded cycle with its index.
inline void (*&on_cycle())(size_t)
{
    static void (*fn)(size_t);
    return fn;
}

inline void record(const CycTraceCycle *c)
{
    rec().cycles.push_back({cyc_trace_line_letter(*c), c->address, c->value, c->last});
    if (on_cycle())
        on_cycle()(rec().cycles.size() - 1);
}

inline uint8_t read_hook(uint16_t pc, uint16_t off, uint8_t v)
{
    char buf[48];
    snprintf(buf, sizeof buf, "read %04X %03X %02X", pc, off, v);
    rec().calls.push_back(buf);
    return (uint8_t)(v ^ 0x5A);
}

inline void rts_hook(void)
{
    char buf[48];
    snprintf(buf, sizeof buf, "rts pc=%04X s=%02X", cyc_cpu.pc, cyc_cpu.s);
    rec().calls.push_back(buf);
}

inline void observer(uint16_t off, uint8_t v, uint8_t *)
{
    char buf[48];
    snprintf(buf, sizeof buf, "watch %03X %02X", off, v);
    rec().calls.push_back(buf);
}

inline const std::vector<uint8_t> &image()
{
    static std::vector<uint8_t> bytes;
    if (bytes.empty()) {
        FILE *f = fopen(CYC_FIXTURE_DIR "/native_ops.nes", "rb");
        if (!f)
            abort();
        uint8_t buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            bytes.insert(bytes.end(), buf, buf + n);
        fclose(f);
    }
    return bytes;
}

// Power-on and the reset sequence; the bus sits between cycles afterwards.
// An NROM board keeps no state that power-on does not set again, so the
// image is loaded only when another is (a test before may have loaded one).
inline void boot(void)
{
    static uint32_t loaded_hash;
    char err[200];
    if (!loaded_hash || cyc_machine_prg_hash() != loaded_hash) {
        if (!cyc_cart_load_ines_ex(image().data(), image().size(), err, sizeof err))
            abort();
        loaded_hash = cyc_machine_prg_hash();
    }
    cyc_trace_on = 0;
    cyc_trace_callback = nullptr;
    memset(&cyc_cpu, 0, sizeof cyc_cpu);
    cyc_credit = CycCredit{};
    memset(&cyc_hw, 0, sizeof cyc_hw);
    cyc_region = CycRegion{};
    cyc_extra = CycExtra{};
    cyc_ram_write_observer = cyc_bus_default_write_observer;
    cyc_mod_runtime.rom_patches = nullptr;
    cyc_mod_runtime.rom_patch_count = 0;
    cyc_trace_reset();
    cyc_cart_power_on();
    cyc_ppu_power_on();
    cyc_apu_reset();
    cyc_apu_step_cycle();
    cyc_hw.tick = 1;
    cyc_native_install();
    cyc_machine_reset();
    cyc_cpu_reset_step();
}

// Register, flag, hook and RAM set-ups the instructions run under.
struct Setup {
    const char *name;
    uint8_t a, x, y, s;
    const char *flags; // "NVDIZC", '-' for clear
    bool hooks;        // read and RTS hooks installed
    int watched;       // RAM offset with its watched flag set, -1 none
};

inline void apply(const Setup &s)
{
    for (int i = 0; i < 0x800; i++)
        cyc_hw.ram[i] = (uint8_t)(i * 7 + 3);
    // Pointers: ($10) $02F0, ($30) $20F2 (PPU), ($40) $7FF0 (runs into ROM
    // with Y), ($FF)/($00) wraps to $0310, ($F0) $8000, ($0F)/($EF) RAM.
    const uint8_t ptr[][3] = {{0x10, 0xF0, 0x02}, {0x30, 0xF2, 0x20}, {0x40, 0xF0, 0x7F}, {0xF0, 0x00, 0x80},
                              {0x0F, 0x40, 0x06}, {0xEF, 0x80, 0x05}, {0x80, 0x15, 0x40}};
    for (const auto &p : ptr) {
        cyc_hw.ram[p[0]] = p[1];
        cyc_hw.ram[(p[0] + 1) & 0xFF] = p[2];
    }
    cyc_hw.ram[0xFF] = 0x10;
    cyc_hw.ram[0x00] = 0x03;
    cyc_hw.ram[0x210] = 0x00; // JMP ($0210) -> $9000
    cyc_hw.ram[0x211] = 0x90;
    cyc_hw.ram[0x2FF] = 0x03; // JMP ($02FF) -> ($0200 << 8) | $03
    cyc_hw.ram[0x200] = 0xF0;
    cyc_cpu.a = s.a;
    cyc_cpu.x = s.x;
    cyc_cpu.y = s.y;
    cyc_cpu.s = s.s;
    uint8_t *f[6] = {&cyc_cpu.flag_n, &cyc_cpu.flag_v, &cyc_cpu.flag_d,
                     &cyc_cpu.flag_i, &cyc_cpu.flag_z, &cyc_cpu.flag_c};
    for (int i = 0; i < 6; i++)
        *f[i] = s.flags[i] != '-';
    cyc_cpu.read_hook = s.hooks ? read_hook : nullptr;
    cyc_cpu.rts_hook = s.hooks ? rts_hook : nullptr;
    if (s.watched >= 0) {
        cyc_cpu.watched[s.watched] = 1;
        cyc_ram_write_observer = observer;
    }
}

inline void recording(bool on)
{
    rec() = Run{};
    cyc_trace_on = on;
    cyc_trace_callback = on ? record : nullptr;
}

// The chunk the page tables give for pc, or null.
inline CycChunkFn chunk_for(uint16_t pc)
{
    uint32_t off;
    const CycNativePage *p = cyc_native_find_page(pc, &off);
    if (!p || !((p->entry_bitmap[off >> 3] >> (off & 7)) & 1))
        return nullptr;
    return p->chunks[off >> 10];
}

// Every entry PC of the tables, in address order, for the plain variant.
inline std::vector<uint16_t> entries(void)
{
    std::vector<uint16_t> out;
    for (uint32_t pc = 0x8000; pc <= 0xFFFF; pc++)
        if (cyc_native_has_entry((uint16_t)pc))
            out.push_back((uint16_t)pc);
    return out;
}

} // namespace nh
