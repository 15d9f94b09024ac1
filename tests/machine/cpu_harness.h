// A small NROM machine for CPU tests: a 32 KB program image built in memory,
// a power-on, and a recorder of every bus cycle through the trace callback.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "cyc_cart.h"
#include "cyc_machine.h"
#include "cyc_mods.h"

namespace harness
{

struct Cycle {
    char type; // 'R', 'W', '-' (no access)
    uint16_t addr;
    uint8_t value;
    uint8_t last;
};

inline std::vector<Cycle> &log()
{
    static std::vector<Cycle> cycles;
    return cycles;
}

// Called at the end of every recorded cycle with its index (0 = first cycle
// after recording started); tests use it to raise lines at exact cycles.
inline void (*&on_cycle())(size_t)
{
    static void (*fn)(size_t);
    return fn;
}

inline void record(const CycTraceCycle *c)
{
    log().push_back({cyc_trace_line_letter(*c), c->address, c->value, c->last});
    if (on_cycle())
        on_cycle()(log().size() - 1);
}

inline void recording(bool on)
{
    log().clear();
    cyc_trace_on = on;
    cyc_trace_callback = on ? record : nullptr;
}

// "R8001 R1000 W1201" style rendering of the recorded cycles.
inline std::string render(const std::vector<Cycle> &cycles)
{
    std::string s;
    char buf[16];
    for (const Cycle &c : cycles) {
        snprintf(buf, sizeof buf, "%s%c%04X", s.empty() ? "" : " ", c.type, c.addr);
        s += buf;
    }
    return s;
}

// Loads a 32 KB NROM image whose PRG holds `program` at $8000 and the
// vectors NMI $9000, reset $8000, IRQ/BRK $9100; powers the machine on and
// runs the reset step. RAM is zeroed, S = $FD, I = 1.
inline void boot(std::initializer_list<uint8_t> program = {}, uint16_t at = 0x8000, bool run_reset = true,
                 uint8_t align = 0)
{
    std::vector<uint8_t> image(16 + 32768 + 8192, 0);
    memcpy(image.data(), "NES\x1A", 4);
    image[4] = 2;
    image[5] = 1;
    uint8_t *prg = image.data() + 16;
    memset(prg, 0xEA, 32768); // NOP everywhere
    size_t i = 0;
    for (uint8_t b : program)
        prg[(at - 0x8000) + i++] = b;
    prg[0x7FFA] = 0x00;
    prg[0x7FFB] = 0x90;
    prg[0x7FFC] = 0x00;
    prg[0x7FFD] = 0x80;
    prg[0x7FFE] = 0x00;
    prg[0x7FFF] = 0x91;
    char err[200];
    if (!cyc_cart_load_ines_ex(image.data(), image.size(), err, sizeof err))
        abort();

    recording(false);
    on_cycle() = nullptr;
    memset(&cyc_cpu, 0, sizeof cyc_cpu);
    cyc_credit = CycCredit{};
    cyc_cpu.ram_init = 1; // zeros
    cyc_ram_write_observer = cyc_bus_default_write_observer;
    cyc_mod_runtime.rom_patches = nullptr;
    cyc_mod_runtime.rom_patch_count = 0;
    cyc_line_callback = nullptr;
    cyc_line_callback_scanline = -1;
    cyc_machine_set_region(0);
    cyc_machine_power_on(align);
    cyc_machine_reset();
    if (run_reset)
        cyc_cpu_reset_step();
}

// Writes bytes into the PRG image after boot (ROM is plain memory here).
inline void poke_rom(uint16_t at, std::initializer_list<uint8_t> bytes)
{
    for (uint8_t b : bytes) {
        uint32_t entry = (uint32_t)cyc_cart.prg_off[(at >> 12) & 7];
        cyc_cart.prg_data[entry | (at & 0xFFF)] = b;
        at++;
    }
}

// Runs one instruction (or interrupt sequence) and returns its cycles.
inline std::vector<Cycle> step()
{
    recording(true);
    cyc_cpu_step();
    std::vector<Cycle> out = log();
    recording(false);
    return out;
}

inline uint8_t pushed(int depth) // byte pushed `depth` pushes ago (1 = last)
{
    return cyc_hw.ram[0x100 | (uint8_t)(cyc_cpu.s + depth)];
}

} // namespace harness
